// The stand-in host's record of what a device asked of it.
//
// Every host operation that a device calls is reported, in call order, to the
// observer installed here: the test suite records them, smdhost writes them
// out as JSON lines. The stand-in's answers that a test may want to steer
// (the batch check's result, a fault injected into a call) are set here too.
#pragma once

#include <functional>
#include <string>

#include <json/value.h>

class SMDVDevice;

namespace standin {

struct HostCall {
    std::string call;  // the operation's name, e.g. "SendSP"
    Json::Value args;  // its arguments by name; byte buffers as "data" (hex) and "size"
    bool carriesData;  // false for calls such as Reset and InitSetting
};

using HostObserver = std::function<void(const SMDVDevice& device, const HostCall& call)>;

// Installs the observer for all devices; an empty function removes it.
void setHostObserver(HostObserver observer);

// Behaviour of the stand-in that tests can steer; reset by resetHostBehaviour().
struct HostBehaviour {
    bool batchCheckResult = false;
    // Called at the start of every host operation with its name; may throw to
    // make that operation fail.
    std::function<void(const std::string& call)> beforeCall;
};

HostBehaviour& hostBehaviour();
void resetHostBehaviour();

std::string toHex(const unsigned char* data, unsigned int size);

}  // namespace standin
