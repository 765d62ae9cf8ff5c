/*
 * Turns smdhost's arguments into an Options value in one pass from left to right. Arguments
 * starting with two dashes take the next argument as their value, and all others are collected as
 * positional, of which there must be exactly one, the plug-in. Numbers go through two strict
 * parsers that accept a text only as a whole and within a range. Anything wrong is thrown as a
 * HostExit, so a returned Options is complete.
 */
#include "SmdhostOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "HostExit.h"

namespace smdhost {

const char* const kUsage =
    "usage: smdhost [--address ADDR] [--data-id N] [--config FILE] [--rounds N] "
    "[--poll SECONDS] [--cache FILE] [--events FILE] [--deadline SECONDS] PLUGIN";

namespace {

// Returns the exception instead of throwing it, so the throw stands in the parsers, where the end
// of the path is plain to see.
HostExit badValue(const std::string& option, const std::string& value, const char* expected) {
    return failure("invalid value \"" + value + "\" for " + option + ": expected " + expected);
}

long wholeNumber(const std::string& option, const std::string& text, long min, long max,
                 const char* expected) {
    // strtol sets errno on overflow but does not clear it, so an older ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // *end catches trailing characters, as in 12x. The ERANGE test matters where max is LONG_MAX:
    // strtol returns just that value on overflow, and the range test alone would let it pass.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < min || value > max)
        throw badValue(option, text, expected);
    return value;
}

// Bounded so that the clock arithmetic of the main loop cannot overflow.
constexpr double kMaxSeconds = 1e9;

double positiveSeconds(const std::string& option, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Written as a negated range so that nan is refused: every comparison with it is false. The
    // upper bound refuses inf.
    if (text.empty() || *end != '\0' || errno == ERANGE || !(value > 0.0 && value <= kMaxSeconds))
        throw badValue(option, text, "a number of seconds above 0, at most 1e9");
    return value;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A single dash does not make an option, so -x counts as a plug-in path.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) throw failure(arg + " needs a value; " + kUsage);
        // Taken whatever it looks like, which lets --data-id -5 work; it also means an option
        // whose value was left out swallows the option after it. A repeated option overwrites the
        // earlier value.
        const std::string& value = args[++i];
        if (arg == "--address") {
            options.address = value;
        } else if (arg == "--data-id") {
            options.dataId =
                static_cast<int>(wholeNumber(arg, value, INT_MIN, INT_MAX, "a whole number"));
        } else if (arg == "--config") {
            options.config = value;
        } else if (arg == "--rounds") {
            options.rounds = wholeNumber(arg, value, 1, LONG_MAX, "a whole number above 0");
        } else if (arg == "--poll") {
            options.pollSeconds = positiveSeconds(arg, value);
        } else if (arg == "--cache") {
            options.cache = value;
        } else if (arg == "--events") {
            options.events = value;
        } else if (arg == "--deadline") {
            options.deadlineSeconds = positiveSeconds(arg, value);
        } else {
            throw failure("unknown option " + arg + "; " + kUsage);
        }
    }
    if (positional.size() != 1) throw failure(std::string("expected one PLUGIN; ") + kUsage);
    options.plugin = positional.front();
    return options;
}

}  // namespace smdhost
