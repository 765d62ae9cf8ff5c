// smdhost's --events output: one compact JSON object per line for every host
// call that carries data, e.g.
//   {"call":"SendSP","data":"07000000...","delayed":false,"kind":0,"size":591,
//    "fields":{"data_id":7,"tab1_col2":231.4,...}}
// With several devices in the run, "dataId" follows "call" and names the
// device that made the call.
#pragma once

#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "HostCalls.h"

namespace smdhost {

// "call" first, then the call's arguments by name; `fields`, a JSON object's
// text, goes last as "fields" when it is not empty; `dataId`, when there,
// goes second.
std::string formatEvent(const standin::HostCallView& call, const std::string& fields = {},
                        std::optional<int> dataId = std::nullopt);

class EventLog {
public:
    // "-" writes to standard output. Throws HostExit when the file cannot be opened.
    explicit EventLog(const std::string& path);

    // Safe from any thread; each line is flushed. False when the write failed.
    bool write(const standin::HostCallView& call, const std::string& fields = {},
               std::optional<int> dataId = std::nullopt);

private:
    std::mutex mutex_;
    std::ofstream file_;
    std::ostream* out_;
};

}  // namespace smdhost
