// A record the host hands back: taken only at its exact size, then published
// as a round of its own with the round's time in its last seven bytes.
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "HexBytes.h"
#include "LoadedPlugin.h"
#include "StandinTime.h"

namespace {

// The time takes the last 591 - 584 = 7 bytes, offsets 584 to 590. Loading rewrites them, so
// comparisons with the given record stop at 584.
constexpr std::size_t kRecordSize = 591;
constexpr std::size_t kTimeOffset = 584;

// Copies the record's raw memory, so two snapshots compare byte for byte, whatever fields the
// bytes belong to.
std::string recordBytes(const lowvoltagecabinet& c) {
    return std::string(reinterpret_cast<const char*>(&c.data_), sizeof c.data_);
}

// A record whose every byte differs from its neighbours and from a new
// device's, with a data id that is not the device's.
std::string sampleRecord(std::size_t size) {
    std::string bytes(size, '\0');
    // Byte i holds (7i + 3) mod 256: 3, 10, 17, and after 255 at i = 36 comes 6. As 7 is odd, the
    // pattern repeats only every 256 bytes, so a copy shifted by a few bytes shows.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    const std::int32_t foreignId = 98765;
    std::memcpy(&bytes[0], &foreignId, sizeof foreignId);
    return bytes;
}

// Goes through the same whole-second local clock and conversion on each call, so two calls can
// bracket the time of a round run between them.
std::uint32_t stampSeconds() {
    return get_ttime(boost::posix_time::second_clock::local_time()).time32;
}

class LoadFromCacheTest : public LoadedPluginTest {
protected:
    void SetUp() override {
        LoadedPluginTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the device would be made after a failed set-up.
        if (HasFatalFailure()) return;
        device_ = makeDevice();
        // Unlike the 98765 in the sample records, so the tests can tell whose id ends up in the
        // record.
        device_->dataId = 5;
        ASSERT_EQ(device_->InitSetting(Json::Value(Json::objectValue)), 1);
    }

    // Hands `bytes` over through the byte overload or through the string one.
    int load(const std::string& bytes, bool asString) {
        if (asString) return device_->LoadFromCache(bytes);
        return device_->LoadFromCache(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
    }

    DevicePtr device_;
};

TEST_F(LoadFromCacheTest, WrongSizesAreRefusedWithoutARound) {
    for (const bool asString : {false, true}) {
        // One byte short, one byte long (590 and 592) and empty: the size has to match exactly,
        // not just reach a minimum.
        for (const std::size_t size : {kRecordSize - 1, kRecordSize + 1, std::size_t{0}}) {
            SCOPED_TRACE(std::to_string(size) + (asString ? " bytes as a string" : " bytes"));
            const std::string before = recordBytes(cabinet(device_));
            // Made anew in each pass, so the empty list below speaks for this one load.
            DeviceCallLog log(*device_);
            EXPECT_EQ(load(sampleRecord(size), asString), 0);
            EXPECT_EQ(recordBytes(cabinet(device_)), before);
            EXPECT_FALSE(device_->recordReady);
            EXPECT_TRUE(log.names().empty());
        }
    }
    // The right size doesn't make up for a null pointer: the load is refused with 0.
    EXPECT_EQ(device_->LoadFromCache(nullptr, static_cast<int>(kRecordSize)), 0);
}

TEST_F(LoadFromCacheTest, ARecordOfTheRightSizeIsPublishedWithTheRoundsTime) {
    for (const bool asString : {false, true}) {
        SCOPED_TRACE(asString ? "as a string" : "as bytes");
        const std::string given = sampleRecord(kRecordSize);
        DeviceCallLog log(*device_);
        const std::uint32_t earliest = stampSeconds();
        EXPECT_EQ(load(given, asString), 1);
        const std::uint32_t latest = stampSeconds();

        const std::string now = recordBytes(cabinet(device_));
        EXPECT_EQ(now.substr(0, kTimeOffset), given.substr(0, kTimeOffset))
            << "bytes 0 to 583, the foreign data id included, are the given ones";
        EXPECT_EQ(cabinet(device_).data_.data_id, 98765);
        const TTime stamp{cabinet(device_).data_.round_time_32,
                          cabinet(device_).data_.round_time_16,
                          cabinet(device_).data_.round_time_8};
        EXPECT_GE(stamp.time32, earliest);
        EXPECT_LE(stamp.time32, latest);
        EXPECT_EQ(stamp.time16, 0u) << "the round's time has whole seconds";
        EXPECT_EQ(stamp.time8, 0u);
        EXPECT_TRUE(device_->recordReady);

        const std::vector<standin::HostCall> calls = log.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().call, "SendSP");
        EXPECT_EQ(calls.front().args["size"].asUInt(), kRecordSize);
        // Compared with the record as it stands after the load, not with the given bytes: the host
        // must be sent the new time, so stamping comes before sending.
        EXPECT_EQ(calls.front().args["data"].asString(),
                  lvc::toHex(reinterpret_cast<const unsigned char*>(now.data()), kRecordSize));
        EXPECT_EQ(calls.back().call, "SaveDeviceHistory");
        EXPECT_EQ(calls.back().args["data"], calls.front().args["data"]);
    }
}

TEST_F(LoadFromCacheTest, AFailingHostCallReachesTheCallerAfterTheRecordWasTaken) {
    standin::hostBehaviour().beforeCall = [](const std::string& call) {
        if (call == "SendSP") throw std::runtime_error("host refuses");
    };
    const std::string given = sampleRecord(kRecordSize);
    EXPECT_THROW(load(given, false), std::runtime_error);
    // The exception undoes nothing: the given bytes stay in the device and the record still counts
    // as ready.
    EXPECT_EQ(recordBytes(cabinet(device_)).substr(0, kTimeOffset), given.substr(0, kTimeOffset));
    EXPECT_TRUE(device_->recordReady);
}

}  // namespace
