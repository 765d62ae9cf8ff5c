// How many of net-snmp's lines go out: at most a few a minute for each
// device, since a walk of malformed answers can make one line per datagram,
// and then one line saying how many were left out.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace lvc {

// One of net-snmp's lines, and the device (its address) whose walk made it;
// empty when it came outside a walk.
struct KeptLine {
    std::string peer;
    std::string text;
};

class NetSnmpLineQuota {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLinesPerMinute = 3;
    static constexpr auto kWindow = std::chrono::minutes(1);

    // The lines to write at `now`, in order: a line for each device whose
    // minute has passed with lines left out, then those of `lines` within
    // their device's share, then one for `unkept` lines that could not even
    // be kept.
    std::vector<std::string> admit(std::vector<KeptLine> lines, unsigned long unkept,
                                   Clock::time_point now);
    // No minute is running: nothing is left to say.
    bool idle() const { return windows_.empty(); }

private:
    struct Window {
        Clock::time_point start;
        int written = 0;
        unsigned long leftOut = 0;
    };
    std::map<std::string, Window> windows_;
};

}  // namespace lvc
