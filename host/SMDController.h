// The host's controller; devices only hold a weak reference to it.
#ifndef LVC_HOST_SMDCONTROLLER_H  // not #pragma once: see host/abi-probe/HostAbiProbe.cpp
#define LVC_HOST_SMDCONTROLLER_H

class SMDController {
public:
    virtual ~SMDController();
};

#endif  // LVC_HOST_SMDCONTROLLER_H
