// A reason for smdhost to stop early: the line it prints and its exit code.
#pragma once

#include <stdexcept>
#include <string>

namespace smdhost {

// Exit codes of smdhost.
constexpr int kExitDone = 0;      // the rounds asked for came, or a signal ended the run
constexpr int kExitFailure = 2;   // bad arguments, configuration, plug-in or a failed round
constexpr int kExitDeadline = 3;  // the deadline passed before the rounds came

struct HostExit : std::runtime_error {
    HostExit(int exitCode, const std::string& message)
        : std::runtime_error(message), code(exitCode) {}
    int code;
};

inline HostExit failure(const std::string& message) { return HostExit(kExitFailure, message); }

}  // namespace smdhost
