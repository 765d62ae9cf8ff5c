// The host's compact 7-byte time value and the function that makes it.
#ifndef LVC_HOST_TTIME_H  // not #pragma once: see host/abi-probe/HostAbiProbe.cpp
#define LVC_HOST_TTIME_H

#include <cstdint>

#include <boost/date_time/posix_time/posix_time_types.hpp>

struct TTime {
    std::uint32_t time32;  // stored at record offset 584
    std::uint16_t time16;  // stored at record offset 588
    std::uint8_t time8;    // stored at record offset 590
};

TTime get_ttime(boost::posix_time::ptime t);

#endif  // LVC_HOST_TTIME_H
