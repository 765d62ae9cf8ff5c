/*
 * Points descriptor 2 at a temporary file and keeps a duplicate of the old target to restore.
 */
#include "StderrCapture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace lvc_test {

StderrCapture::StderrCapture() {
    char path[] = "/tmp/lvc-stderr-XXXXXX";
    file_ = mkstemp(path);
    if (file_ < 0) throw std::runtime_error("cannot create a file for standard error");
    // The file has no name from here on and vanishes once its descriptors close.
    unlink(path);
    // Text buffered earlier still goes to the old target.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(file_);
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::string out;
    char buf[4096];
    off_t offset = 0;
    for (;;) {
        // Descriptor 2 shares its file offset with file_, so a plain read would move where the
        // next write lands.
        const ssize_t n = pread(file_, buf, sizeof(buf), offset);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
    return out;
}

}  // namespace lvc_test
