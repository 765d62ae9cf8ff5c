// Captures what this process writes to standard error (file descriptor 2,
// so the C library's and net-snmp's writes too) while the object lives.
#pragma once

#include <string>

namespace lvc_test {

class StderrCapture {
public:
    StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture();  // puts standard error back

    // Everything written since the capture began.
    std::string text() const;

private:
    int saved_;
    int file_;
};

}  // namespace lvc_test
