/*
 * Turns a host call into one line of JSON and appends it to standard output or a file. The
 * constructor picks the sink once and points out_ at it; write() formats before it takes the
 * mutex, so the lock is held just for the output.
 */
#include "EventLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <json/writer.h>

#include "HostExit.h"
#include "LineOutput.h"

namespace smdhost {

std::string formatEvent(const standin::HostCallView& call, const std::string& fields,
                        std::optional<int> dataId) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    std::string line = "{\"call\":" + Json::writeString(builder, Json::Value(call.name()));
    if (dataId) line += ",\"dataId\":" + std::to_string(*dataId);
    // jsoncpp orders members by name; the call's name goes in front by hand.
    const Json::Value callArgs = call.args();
    // An empty object is skipped, since its bare braces would leave a stray comma; otherwise
    // {"a":1} loses its outer braces and "a":1 joins the object still open in line.
    if (callArgs.isObject() && !callArgs.empty()) {
        const std::string args = Json::writeString(builder, callArgs);
        line += "," + args.substr(1, args.size() - 2);
    }
    if (!fields.empty()) line += ",\"fields\":" + fields;
    return line + "}";
}

EventLog::EventLog(const std::string& path) : out_(&std::cout) {
    if (path == "-") return;
    file_.open(path, std::ios::out | std::ios::trunc);
    if (!file_) throw failure("cannot open events file " + path + ": " + std::strerror(errno));
    out_ = &file_;
}

bool EventLog::write(const standin::HostCallView& call, const std::string& fields,
                     std::optional<int> dataId) {
    const std::string line = formatEvent(call, fields, dataId) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_ == &std::cout) {
        // Shared with the device's own lines: the line goes out in one piece.
        lvc::writeLine(stdout, line);
        return std::ferror(stdout) == 0;
    }
    *out_ << line << std::flush;
    // The stream's error state stays set, so after one failed write later ones to the file return
    // false too.
    return static_cast<bool>(*out_);
}

}  // namespace smdhost
