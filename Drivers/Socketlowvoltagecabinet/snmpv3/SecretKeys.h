// Every secret of SNMPv3 and how it is overwritten with zeros: the key type
// the settings and the localized keys hold, the one wipe they all use, the
// keys in a session template, and the stack that net-snmp's localization
// leaves Ku on.
#pragma once

#include <array>
#include <cstddef>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace lvc {

// Zeros that the compiler may not leave out because the bytes die next.
// Inline: the settings are copied in code built against the plug-in's headers.
inline void wipeBytes(void* bytes, std::size_t length) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i) p[i] = 0;
}

// Key bytes that are overwritten with zeros when replaced or destroyed.
class SecretKey {
public:
    SecretKey() = default;
    SecretKey(const SecretKey& other) : length_(other.length_), bytes_(other.bytes_) {}
    SecretKey& operator=(const SecretKey& other) {
        if (this != &other) {
            wipe();
            bytes_ = other.bytes_;
            length_ = other.length_;
        }
        return *this;
    }
    ~SecretKey() { wipe(); }

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return length_; }
    static constexpr std::size_t capacity() { return kCapacity; }
    void setSize(std::size_t length) { length_ = length; }
    void wipe() {
        wipeBytes(bytes_.data(), bytes_.size());
        length_ = 0;
    }

private:
    static constexpr std::size_t kCapacity =
        USM_AUTH_KU_LEN < USM_PRIV_KU_LEN ? USM_AUTH_KU_LEN : USM_PRIV_KU_LEN;
    std::size_t length_ = 0;
    std::array<unsigned char, kCapacity> bytes_{};
};

// Overwrites the keys a template holds (Ku, copied into it) with zeros.
void wipeSessionKeys(snmp_session& session);

// After net-snmp localized a user's keys (opening a session with Ku whose
// engine id is known, making the user for a discovered one, or the driver's
// own localization through it): its localization leaves Ku in a stack
// buffer below the caller's frame that it never clears.
// Zeros that much stack below the caller.
void scrubStackBelow();

}  // namespace lvc
