// One sampling round: the GETBULK walk of the cabinet's subtree.
#include "lowvoltagecabinet.h"

void lowvoltagecabinet::do_sample() {
    // TODO(walk issue)
}
