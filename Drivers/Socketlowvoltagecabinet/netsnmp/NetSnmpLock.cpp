#include "NetSnmpLock.h"

namespace lvc {

// One for the whole process as far as this library goes: the plug-in is
// loaded once, and every device of it shares this instance.
std::mutex& netSnmpMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace lvc
