#include "DeferredSends.h"

#include <cerrno>

namespace lvc {
namespace {

// The sends being kept: under netSnmpMutex(), which every Keeping scope lies
// within, so one at a time in the process.
DeferredSends* keeping = nullptr;

}  // namespace

DeferredSends::Keeping::Keeping(DeferredSends& sends, bool keep)
    : sends_(keep && sends.transport_ != nullptr ? &sends : nullptr) {
    if (sends_ == nullptr) return;
    sends_->send_ = sends_->transport_->f_send;
    sends_->transport_->f_send = &DeferredSends::keep;
    keeping = sends_;
}

DeferredSends::Keeping::~Keeping() {
    if (sends_ == nullptr) return;
    sends_->transport_->f_send = sends_->send_;
    keeping = nullptr;
}

// Answers as the transport's send would for a datagram that went out whole.
int DeferredSends::keep(netsnmp_transport* transport, const void* packet, int length,
                        void** /*opaque*/, int* /*olength*/) {
    DeferredSends* sends = keeping;
    if (sends == nullptr || transport != sends->transport_ || length < 0) {
        errno = EINVAL;
        return -1;
    }
    if (sends->kept_ == sends->datagrams_.size()) sends->datagrams_.emplace_back();
    std::vector<unsigned char>& datagram = sends->datagrams_[sends->kept_++];
    const auto* bytes = static_cast<const unsigned char*>(packet);
    datagram.assign(bytes, bytes + length);
    return length;
}

bool DeferredSends::sendKept() {
    const std::size_t count = kept_;
    kept_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<unsigned char>& datagram = datagrams_[i];
        // The transport's address for the agent, as for a request's own send.
        if (send_ == nullptr || send_(transport_, datagram.data(),
                                      static_cast<int>(datagram.size()), nullptr, nullptr) < 0)
            return false;
    }
    return true;
}

}  // namespace lvc
