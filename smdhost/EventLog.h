// smdhost's --events output: one compact JSON object per line for every host
// call that carries data, e.g.
//   {"call":"SendSP","data":"07000000...","delayed":false,"kind":0,"size":591,
//    "fields":{"data_id":7,"tab1_col2":231.4,...}}
#pragma once

#include <fstream>
#include <mutex>
#include <ostream>
#include <string>

#include "HostCalls.h"

namespace smdhost {

// "call" first, then the call's arguments by name; `fields`, a JSON object's
// text, goes last as "fields" when it is not empty.
std::string formatEvent(const standin::HostCallView& call, const std::string& fields = {});

class EventLog {
public:
    // "-" writes to standard output. Throws HostExit when the file cannot be opened.
    explicit EventLog(const std::string& path);

    // Safe from any thread; each line is flushed. False when the write failed.
    bool write(const standin::HostCallView& call, const std::string& fields = {});

private:
    std::mutex mutex_;
    std::ofstream file_;
    std::ostream* out_;
};

}  // namespace smdhost
