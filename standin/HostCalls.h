// The stand-in host's record of what a device asked of it.
//
// Every host operation that a device calls is reported, in call order, to the
// observer installed here: the test suite records them, smdhost writes them
// out as JSON lines. A call is reported as it was made: its arguments' JSON
// form is built only when the observer asks for it, and nothing at all is
// built while no observer is installed. The stand-in's answers that a test
// may want to steer (the batch check's result, a fault injected into a call)
// are set here too.
#pragma once

#include <cstring>

#include <functional>
#include <string>

#include <json/value.h>

class SMDVDevice;

namespace standin {

// A host call as kept: its name, its arguments by name (byte buffers as
// "data", in hex, and "size"), and whether it carries data (false for calls
// such as Reset and InitSetting).
struct HostCall {
    std::string call;
    Json::Value args;
    bool carriesData;
};

// A host call while it is being reported; valid during the report only.
class HostCallView {
public:
    // `makeArgs`: called as makeArgs() by args(); lives as long as the view.
    template <typename MakeArgs>
    HostCallView(const char* name, bool carriesData, const unsigned char* data, unsigned int size,
                 const MakeArgs& makeArgs)
        : name_(name),
          carriesData_(carriesData),
          data_(data),
          size_(size),
          argsSource_(&makeArgs),
          makeArgs_([](const void* source) { return (*static_cast<const MakeArgs*>(source))(); }) {}

    const char* name() const { return name_; }
    // Inline, so that comparing with a literal costs no call: every call
    // reported goes through its observer's checks of its name.
    bool is(const char* name) const { return std::strcmp(name_, name) == 0; }
    bool carriesData() const { return carriesData_; }
    // The byte buffer the call carried (SendSP, SaveDeviceHistory); none for other calls.
    const unsigned char* data() const { return data_; }
    unsigned int size() const { return size_; }
    // The arguments by name, built anew on each call.
    Json::Value args() const { return makeArgs_(argsSource_); }
    // The call as kept, with its arguments built.
    HostCall keep() const { return HostCall{name_, args(), carriesData_}; }

private:
    const char* name_;
    bool carriesData_;
    const unsigned char* data_;
    unsigned int size_;
    const void* argsSource_;
    Json::Value (*makeArgs_)(const void* source);
};

using HostObserver = std::function<void(const SMDVDevice& device, const HostCallView& call)>;

// The calls an observer is told of.
enum class ObservedCalls {
    All,
    // SendSP and SaveDeviceHistory only, the calls that carry a record. The
    // checks make a call per signal and limit every round, which an observer
    // that wants the records alone would be handed only to ignore.
    Records,
};

// Installs the observer for all devices; an empty function removes it.
void setHostObserver(HostObserver observer, ObservedCalls calls = ObservedCalls::All);

// Behaviour of the stand-in that tests can steer; reset by resetHostBehaviour().
struct HostBehaviour {
    bool batchCheckResult = false;
    // Called at the start of every host operation with its name; may throw to
    // make that operation fail.
    std::function<void(const std::string& call)> beforeCall;
};

HostBehaviour& hostBehaviour();
void resetHostBehaviour();

}  // namespace standin
