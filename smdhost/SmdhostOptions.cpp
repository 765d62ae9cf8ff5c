/*
 * Turns the argument list into one Options value, or throws at the first thing it cannot accept.
 * Tables of options drive the work: they declare the options to CLI11, tell which arguments carry
 * an empty value, and store what was given. CLI11 only sorts the arguments into texts and flags;
 * numbers are checked afterwards, by the store function of the table entry. The action is settled
 * in a fixed order: help, then unknown options, version, check, and last a dump or a run, the only
 * step for which values are stored.
 */
#include "SmdhostOptions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include <CLI/CLI.hpp>

#include "AppSettingOverrides.h"
#include "ClassicNumbers.h"
#include "HostExit.h"
#include "LvcVersion.h"

namespace smdhost {

const char* const kVersionLine = "smdhost " LVC_VERSION;

namespace {

const char* const kSeeHelp = "; see smdhost --help";

// The message quotes the value, so no secret may be passed here. The "appSetting" overrides are
// stored as given and do not come this way.
HostExit badValue(const std::string& option, const std::string& value, const char* expected) {
    return failure("invalid value \"" + value + "\" for " + option + ": expected " + expected);
}

long wholeNumber(const std::string& option, const std::string& text, long min, long max,
                 const char* expected) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Each test catches its own case. Empty text leaves end on the final zero byte, as a good
    // number does; "12x" leaves it on the x. On overflow strtol returns LONG_MAX, which --rounds
    // would accept as in range, so only errno tells.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < min || value > max)
        throw badValue(option, text, expected);
    return value;
}

// Bounded so that the clock arithmetic of the main loop cannot overflow.
constexpr double kMaxSeconds = 1e9;

double positiveSeconds(const std::string& option, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    // A host's global locale may have a decimal comma; smdhost's options do not.
    const double value = lvc::classicStrtod(text.c_str(), &end);
    // The range is written as a negated "inside" test so that NaN, for which both comparisons are
    // false, is refused too. Infinity fails the upper bound.
    if (text.empty() || *end != '\0' || errno == ERANGE || !(value > 0.0 && value <= kMaxSeconds))
        throw badValue(option, text, "a number of seconds above 0, at most 1e9");
    return value;
}

using Store = void (*)(Options&, const std::string& option, const std::string& value);

// The store function gets the option's name along with the text, so that a bad value is reported
// under the option it was given for. Lambdas without captures convert to this plain function
// pointer; one with a capture would not compile.
struct ValueOption {
    const char* name;
    const char* valueName;
    const char* help;
    Store store;
};

// The options that take a value and are no "appSetting" override, in the
// order --help lists them: these, the overrides, then kLastValueOptions.
const ValueOption kValueOptions[] = {
    {"--address", "ADDR",
     "the device address, a net-snmp peer name such as 127.0.0.1:16100; none: no walk goes out",
     [](Options& o, const std::string&, const std::string& v) { o.address = v; }},
    {"--data-id", "N", "the device's data id (default 1)",
     [](Options& o, const std::string& name, const std::string& v) {
         // The bounds are those of int, so the cast loses nothing where long is wider.
         o.dataId = static_cast<int>(wholeNumber(name, v, INT_MIN, INT_MAX, "a whole number"));
     }},
    {"--config", "FILE", "the device's JSON configuration, a JSON object (default {})",
     [](Options& o, const std::string&, const std::string& v) { o.config = v; }},
    {"--rounds", "N",
     "exit 0 once the device has published its Nth record (default: run until SIGINT or SIGTERM)",
     [](Options& o, const std::string& name, const std::string& v) {
         o.rounds = wholeNumber(name, v, 1, LONG_MAX, "a whole number above 0");
     }},
    {"--poll", "SECONDS", "time between RefreshStatus calls, fractions allowed (default 5)",
     [](Options& o, const std::string& name, const std::string& v) {
         o.pollSeconds = positiveSeconds(name, v);
     }},
    {"--cache", "FILE",
     "hand the file's record to LoadFromCache at start; replace it with every saved record",
     [](Options& o, const std::string&, const std::string& v) { o.cache = v; }},
    {"--events", "FILE",
     "write host calls as JSON lines to FILE (- for standard output) instead of listing records",
     [](Options& o, const std::string&, const std::string& v) { o.events = v; }},
    {"--devices", "FILE",
     "run every device of FILE, a JSON array of {\"address\", \"dataId\", \"config\", \"cache\"}, "
     "in one process",
     [](Options& o, const std::string&, const std::string& v) { o.devices = v; }},
    {"--deadline", "SECONDS",
     "with --rounds: exit 3 when they have not all come by then; without: a time limit (exit 0)",
     [](Options& o, const std::string& name, const std::string& v) {
         o.deadlineSeconds = positiveSeconds(name, v);
     }},
};

const ValueOption kLastValueOptions[] = {
    {"--dump", "FILE",
     "list the record in FILE and exit, without loading a plug-in or changing the file",
     [](Options& o, const std::string&, const std::string& v) { o.dump = v; }},
};

bool takesValue(const AppSettingOverride& o) { return o.kind != OverrideKind::Flag; }

// CLI11 prints the description ahead of the usage. To turn that round, make_description gives
// nothing and make_usage appends the description itself.
class SmdhostFormatter : public CLI::Formatter {
public:
    // The usage lines first, then what the program does.
    std::string make_usage(const CLI::App* app, std::string) const override {
        return "usage: smdhost [OPTIONS] PLUGIN\n       smdhost --devices FILE [OPTIONS] "
               "PLUGIN\n       smdhost --dump FILE\n       smdhost --version [PLUGIN]\n       "
               "smdhost --check PLUGIN\n\n" +
               app->get_description() + "\n";
    }
    std::string make_description(const CLI::App*) const override { return {}; }
};

const char* const kDescription =
    "smdhost plays the monitoring host: it loads the driver plug-in PLUGIN, makes one\n"
    "device (or, with --devices, each device of a list), configures it and drives its\n"
    "rounds, listing every published record.";

const char* const kFooter =
    "Exit codes: 0 the rounds came, or a signal (or a deadline without --rounds) ended the run;\n"
    "2 a bad argument, input file, plug-in or round; 3 the deadline passed first;\n"
    "130 or 143 a second SIGINT or SIGTERM ended the run at once.";

// The part of an unknown option that names it: a value after "=" may be a
// mistyped secret.
std::string optionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// "--opt=" gives the empty value, as "--opt ''" does; CLI11 would take the
// next argument instead.
std::vector<std::string> splitEmptyValues(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    bool positionalOnly = false;
    for (const std::string& arg : args) {
        // Everything after "--" is positional, so from here on an argument such as "--cache=" is
        // kept whole.
        if (arg == "--") positionalOnly = true;
        const auto named = [&](const char* name) { return arg == std::string(name) + "="; };
        const auto namedOne = [&](const ValueOption& o) { return named(o.name); };
        // Only the exact form "--name=" of an option that takes a value counts. "--cache=x" goes
        // on to CLI11 untouched, and so does "--quiet=", since a flag has no value to split off.
        const bool emptyValue =
            std::any_of(std::begin(kValueOptions), std::end(kValueOptions), namedOne) ||
            std::any_of(std::begin(kLastValueOptions), std::end(kLastValueOptions), namedOne) ||
            std::any_of(
                kAppSettingOverrides.begin(), kAppSettingOverrides.end(),
                [&](const AppSettingOverride& o) { return takesValue(o) && named(o.option); });
        if (!positionalOnly && emptyValue) {
            // "--cache=" becomes the two arguments "--cache" and "".
            out.push_back(arg.substr(0, arg.size() - 1));
            out.emplace_back();
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

// Positional arguments past the PLUGIN; an unknown option fails.
std::size_t extraPositionals(const CLI::App& app) {
    std::size_t extras = 0;
    for (const std::string& extra : app.remaining()) {
        if (extra == "--") continue;
        // A lone "-" is too short to be an option and counts as a positional argument.
        if (extra.size() > 1 && extra[0] == '-')
            throw failure("unknown option " + optionName(extra) + kSeeHelp);
        ++extras;
    }
    return extras;
}

// A dump, or a run of PLUGIN; anything else on the command line fails.
Options withAction(const CLI::App& app, Options options, const std::string& plugin,
                   std::size_t extras) {
    const bool havePlugin = app.count("PLUGIN") > 0;
    if (options.dump) {
        // Other options are found by their count, not by their value, so one given with its
        // default value is refused as well. Repeating --dump itself is allowed; the last FILE is
        // taken.
        bool others = havePlugin || extras > 0;
        for (const CLI::Option* o : app.get_options())
            if (o->count() > 0 && o->get_name() != "--dump") others = true;
        if (others) throw failure(std::string("--dump FILE takes no other argument") + kSeeHelp);
        options.action = Options::Action::Dump;
        return options;
    }
    if (!havePlugin || extras > 0) throw failure(std::string("expected one PLUGIN") + kSeeHelp);
    if (options.devices) {
        // Asks CLI11 whether the option was given, because Options cannot tell: --data-id 1 looks
        // the same there as the default.
        for (const char* single : {"--address", "--data-id", "--config", "--cache"})
            if (app.count(single) > 0)
                throw failure(std::string("--devices FILE takes no ") + single +
                              ": each device of the file has its own" + kSeeHelp);
    }
    options.plugin = plugin;
    return options;
}

// What the command line holds, as CLI11 fills it.
struct CommandLine {
    // Values are taken as text and checked here, so that the messages and
    // their limits are smdhost's own.
    std::map<std::string, std::string> values;
    bool quiet = false;
    bool version = false;
    bool check = false;
    std::string plugin;
};

// Every option in the order --help lists it.
void declareOptions(CLI::App& app, CommandLine& line) {
    const auto addValueOption = [&](const char* name, const char* valueName, const char* help) {
        // CLI11 keeps a reference to the string and fills it during the parse. A std::map never
        // moves its elements, so the references stay valid while later options add more entries.
        // With TakeLast, "--poll 1 --poll 2" gives 2 instead of an error.
        app.add_option(name, line.values[name], help)
            ->type_name(valueName)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    for (const ValueOption& o : kValueOptions) addValueOption(o.name, o.valueName, o.help);
    for (const AppSettingOverride& o : kAppSettingOverrides)
        if (takesValue(o)) addValueOption(o.option, o.placeholder, o.help);
    for (const ValueOption& o : kLastValueOptions) addValueOption(o.name, o.valueName, o.help);
    // These flags are bound to no variable; storedValues asks for their count instead.
    for (const AppSettingOverride& o : kAppSettingOverrides)
        if (!takesValue(o)) app.add_flag(o.option, o.help);
    app.add_flag("--quiet", line.quiet,
                 "list no records: only the lines of the plug-in and smdhost, as the host runs");
    app.add_flag("--version", line.version,
                 "print smdhost's version, and with a PLUGIN the version text that plug-in "
                 "carries (read from the file, not loaded), and exit");
    app.add_flag("--check", line.check,
                 "load PLUGIN as the host would and list what it needs of this system (its "
                 "libraries, net-snmp and its SNMPv3 protocols, glibc, the C++ runtime); "
                 "exit 0 when it loads, 1 when not");
    app.add_option("PLUGIN", line.plugin, "the driver plug-in, e.g. lowvoltagecabinet.so");
}

// Starts from fresh Options, so other known options beside --version are passed over, their values
// unchecked. Without a PLUGIN the name stays empty, which asks for smdhost's own version alone.
Options versionOptions(const std::string& plugin, std::size_t extras) {
    if (extras > 0) throw failure(std::string("--version takes at most one PLUGIN") + kSeeHelp);
    Options options;
    options.action = Options::Action::Version;
    options.plugin = plugin;
    return options;
}

Options checkOptions(const CLI::App& app, const std::string& plugin, std::size_t extras) {
    // Unlike --version, --check needs its PLUGIN and refuses every other option, even --quiet.
    bool others = app.count("PLUGIN") == 0 || extras > 0;
    for (const CLI::Option* o : app.get_options())
        if (o->count() > 0 && o->get_name() != "--check" && o->get_name() != "PLUGIN")
            others = true;
    if (others) throw failure(std::string("--check takes one PLUGIN and nothing else") + kSeeHelp);
    Options options;
    options.action = Options::Action::Check;
    options.plugin = plugin;
    return options;
}

// The values given, each checked and stored; the overrides as their keys.
Options storedValues(const CLI::App& app, CommandLine& line) {
    // Only options that were given are stored, so the defaults in Options stand for the rest. With
    // several bad values, the first in table order is reported, whatever their order on the
    // command line.
    Options options;
    for (const ValueOption& o : kValueOptions)
        if (app.count(o.name) > 0) o.store(options, o.name, line.values[o.name]);
    for (const ValueOption& o : kLastValueOptions)
        if (app.count(o.name) > 0) o.store(options, o.name, line.values[o.name]);
    // Override values get no check here, and a flag is stored as "1" to fit the same map of texts.
    for (const AppSettingOverride& o : kAppSettingOverrides)
        if (app.count(o.option) > 0)
            options.appSettings[o.key] = takesValue(o) ? line.values[o.option] : "1";
    options.quiet = line.quiet;
    return options;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    CLI::App app(kDescription, "smdhost");
    app.formatter(std::make_shared<SmdhostFormatter>());
    app.footer(kFooter);
    // Lets unknown arguments through the parse, so that extraPositionals can report them in
    // smdhost's words and without their values.
    app.allow_extras();
    // Must outlive the parse and the reads after it, since the declared options write into its
    // members.
    CommandLine line;
    declareOptions(app, line);

    // CLI11 takes its arguments in reverse order.
    std::vector<std::string> reversed = splitEmptyValues(args);
    std::reverse(reversed.begin(), reversed.end());
    // CallForHelp is itself a ParseError, so its handler has to come first; otherwise --help would
    // end as a failure.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        Options help;
        help.action = Options::Action::Help;
        help.helpText = app.help();
        return help;
    } catch (const CLI::ParseError& e) {
        // CLI11's own messages name options and counts, never values.
        throw failure(e.what() + std::string(kSeeHelp));
    }

    // Runs ahead of the actions, so an unknown option fails even beside --version or --check. With
    // both of those given, --version wins.
    const std::size_t extras = extraPositionals(app);
    if (line.version) return versionOptions(line.plugin, extras);
    if (line.check) return checkOptions(app, line.plugin, extras);
    // storedValues runs before withAction is entered, so a bad value such as "--poll abc" is
    // reported ahead of a missing PLUGIN or a conflict with --dump.
    return withAction(app, storedValues(app, line), line.plugin, extras);
}

}  // namespace smdhost
