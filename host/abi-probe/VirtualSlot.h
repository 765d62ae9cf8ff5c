// The slot in the virtual table that a pointer to a virtual member function
// names, under the Itanium C++ ABI, which carries the function's byte offset
// in the table in the pointer itself. The host ABI probe reads the host's
// slots with it, the plug-in's tests the plug-in's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host_abi {

// -1 when the pointer names no virtual function.
template <typename Pmf>
long virtualSlot(Pmf pmf) {
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    static_assert(sizeof(Pmf) == sizeof rep, "an Itanium member function pointer");
    std::memcpy(&rep, &pmf, sizeof rep);
#if defined(__arm__) || defined(__aarch64__)
    // ARM: the virtual flag is the adjustment's low bit; the pointer holds the offset.
    if ((rep.adj & 1) == 0) return -1;
    return static_cast<long>(rep.ptr / sizeof(void*));
#else
    // Elsewhere: a virtual function's pointer field holds 1 + its offset.
    if ((rep.ptr & 1) == 0) return -1;
    return static_cast<long>((rep.ptr - 1) / sizeof(void*));
#endif
}

}  // namespace host_abi
