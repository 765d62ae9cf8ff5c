#include "ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>

namespace lvc {
namespace {

// The read being handed over: under netSnmpMutex(), which every Handing
// scope lies within, so one at a time in the process.
ReadAhead* handing = nullptr;

// The waiting datagram's length: Linux tells the whole of it with MSG_TRUNC.
std::size_t waitingLength(int socket) {
    unsigned char first = 0;
    const ssize_t n = recv(socket, &first, sizeof(first), MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

}  // namespace

ReadAhead::~ReadAhead() { drop(); }

void ReadAhead::drop() {
    std::free(opaque_);
    opaque_ = nullptr;
    opaqueLength_ = 0;
    received_ = false;
}

void ReadAhead::receive() {
    drop();
    if (transport_ == nullptr || transport_->f_recv == nullptr) return;
    datagram_.resize(std::max(datagram_.size(), waitingLength(transport_->sock)));
    length_ = transport_->f_recv(transport_, datagram_.data(), static_cast<int>(datagram_.size()),
                                 &opaque_, &opaqueLength_);
    error_ = errno;
    received_ = true;
}

ReadAhead::Handing::Handing(ReadAhead& read, bool handOver)
    : read_(handOver && read.received_ ? &read : nullptr) {
    if (read_ == nullptr) return;
    read_->receive_ = read_->transport_->f_recv;
    read_->transport_->f_recv = &ReadAhead::handOver;
    handing = read_;
}

ReadAhead::Handing::~Handing() {
    if (read_ == nullptr) return;
    read_->transport_->f_recv = read_->receive_;
    handing = nullptr;
    read_->drop();
}

// Answers as the transport's receive did for the datagram received ahead.
int ReadAhead::handOver(netsnmp_transport* transport, void* packet, int length, void** opaque,
                        int* olength) {
    ReadAhead* read = handing;
    if (read == nullptr || transport != read->transport_ || !read->received_) {
        errno = EAGAIN;
        return -1;
    }
    read->received_ = false;
    if (read->length_ < 0) {
        errno = read->error_;
        return read->length_;
    }
    const int n = std::min(read->length_, length);
    if (n > 0) std::memcpy(packet, read->datagram_.data(), static_cast<std::size_t>(n));
    if (opaque != nullptr && olength != nullptr) {
        *opaque = read->opaque_;
        *olength = read->opaqueLength_;
        read->opaque_ = nullptr;
        read->opaqueLength_ = 0;
    }
    return n;
}

}  // namespace lvc
