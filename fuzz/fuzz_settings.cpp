// The settings step of a cabinet device, fed by the input: the JSON
// configuration before the first zero byte, the device's INI file
// ("./ini/1234.ini") after it; without a zero byte there is no file. Runs in a
// working directory of its own. The errors that the settings step lets reach
// its caller (the INI reader's, the property tree's, the JSON library's) are
// expected; any other exception, a crash, a leak or undefined behaviour is a
// finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <boost/property_tree/exceptions.hpp>
#include <json/reader.h>
#include <json/value.h>

#include "lowvoltagecabinet.h"

namespace {

constexpr int kDataId = 1234;
constexpr const char* kIniFile = "./ini/1234.ini";

// Once per process: a private working directory with the settings tree, and
// standard output (the settings step's log) silenced.
void enterWorkDir() {
    char dir[] = "/tmp/lvc-fuzz-settings-XXXXXX";
    if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) {
        std::perror("fuzz_settings: working directory");
        std::abort();
    }
    static const std::string path = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    });
    std::filesystem::create_directories("ini/veltra");
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (enterWorkDir(), true);
    (void)ready;

    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = size == 0 ? nullptr : std::memchr(data, 0, size);
    const std::size_t jsonLen = zero ? static_cast<const std::uint8_t*>(zero) - data : size;

    Json::Value config;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text, text + jsonLen, &config, &errors)) return 0;

    std::remove(kIniFile);
    if (zero) {
        std::ofstream ini(kIniFile, std::ios::binary);
        ini.write(text + jsonLen + 1, static_cast<std::streamsize>(size - jsonLen - 1));
    }

    lowvoltagecabinet device;
    device.dataId = kDataId;
    try {
        device.InitSetting(config);
    } catch (const boost::property_tree::ptree_error&) {
    } catch (const Json::Exception&) {}
    return 0;
}
