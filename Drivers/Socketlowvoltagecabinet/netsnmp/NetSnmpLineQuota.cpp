/*
 * Passes each device's first lines of a minute, counts the rest, and reports that count once the
 * minute is over. No timer runs here: the report waits for the next admit call, which may bring no
 * lines at all.
 */
#include "NetSnmpLineQuota.h"

#include <utility>

#include "LinePart.h"

namespace lvc {
namespace {

const char* linesWord(unsigned long n) { return n == 1 ? " line" : " lines"; }

std::string peerText(const std::string& peer) {
    return peer.empty() ? std::string() : " about " + peer;
}

}  // namespace

std::vector<std::string> NetSnmpLineQuota::admit(std::vector<KeptLine> lines, unsigned long unkept,
                                                 Clock::time_point now) {
    std::vector<std::string> out;
    // Ended windows go first, so a line arriving exactly 60 s after the start opens a new one.
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (now - it->second.start < kWindow) {
            ++it;
            continue;
        }
        if (it->second.leftOut > 0) {
            std::string text = "lowvoltagecabinet: ";
            appendLineParts(text, it->second.leftOut, linesWord(it->second.leftOut), " of net-snmp",
                            peerText(it->first), " left out in the last minute");
            out.push_back(std::move(text));
        }
        it = windows_.erase(it);
    }
    for (KeptLine& line : lines) {
        // A running window is kept as it is: of five lines from one peer, three go out and leftOut
        // becomes 2.
        Window& window = windows_.try_emplace(line.peer, Window{now, 0, 0}).first->second;
        if (window.written < kLinesPerMinute) {
            ++window.written;
            out.push_back(std::move(line.text));
        } else {
            ++window.leftOut;
        }
    }
    if (unkept > 0) {
        std::string text = "lowvoltagecabinet: ";
        appendLineParts(text, unkept, linesWord(unkept), " of net-snmp left out: too many at once");
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace lvc
