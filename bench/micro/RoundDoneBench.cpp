// RoundDone of a cabinet device with every reading checked, against the stand-in host.
#include <iostream>
#include <streambuf>
#include <string>

#include <benchmark/benchmark.h>

#include "FullSignalSet.h"
#include "HostCalls.h"
#include "lowvoltagecabinet.h"

namespace {

// Takes the "rvSize is" line of every round without a write per round to a
// terminal, so the numbers show the round's work and not the console's.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class QuietStdout {
public:
    QuietStdout() : saved_(std::cout.rdbuf(&null_)) {}
    ~QuietStdout() { std::cout.rdbuf(saved_); }

private:
    NullBuffer null_;
    std::streambuf* saved_;
};

void roundDoneInMode(benchmark::State& state, int mode) {
    standin::resetHostBehaviour();
    standin::setHostObserver({});
    lowvoltagecabinet device;
    device.dataId = 1;
    loadFullSignalSet(device, mode);
    QuietStdout quiet;
    for (auto _ : state) device.RoundDone();
    state.counters["signals"] = (mode == 1 || mode == 5) ? fullSignalCount() : 0;
}

// Mode 5 on the cabinet's own readings ("check_readings"): the record's
// numbers written into last round's object and listed for the checks in the
// same pass. With `moving`, every reading takes another value each round, so
// that every value text and every description is written again.
void roundDoneOnRecordReadings(benchmark::State& state, bool moving) {
    standin::resetHostBehaviour();
    standin::setHostObserver({});
    lowvoltagecabinet device;
    device.dataId = 1;
    loadFullSignalSet(device, 5);
    device.check_readings_ = 1;
    lowvoltagecabinet_Data_t records[2] = {};
    writeFullSignalReadings(records[0], 0.0f);
    writeFullSignalReadings(records[1], 0.25f);
    QuietStdout quiet;
    std::size_t round = 0;
    for (auto _ : state) {
        device.data_ = records[moving ? round++ % 2 : 0];
        device.RoundDone();
    }
    state.counters["signals"] = fullSignalCount();
}

// Every reading moved since the round before: the checks write each value's
// text again, as on a cabinet whose readings change from round to round.
void roundDoneWithReadingsMovingInMode(benchmark::State& state, int mode) {
    standin::resetHostBehaviour();
    standin::setHostObserver({});
    lowvoltagecabinet device;
    device.dataId = 1;
    loadFullSignalSet(device, mode);
    Json::Value moved = device.jsonData_;
    for (const std::string& name : moved.getMemberNames())
        moved[name] = moved[name].asFloat() + 0.25f;
    QuietStdout quiet;
    for (auto _ : state) {
        device.jsonData_.swap(moved);
        device.RoundDone();
    }
    state.counters["signals"] = fullSignalCount();
}

void BM_RoundDone_Mode5(benchmark::State& state) { roundDoneInMode(state, 5); }
void BM_RoundDone_Mode5_RecordReadings(benchmark::State& state) {
    roundDoneOnRecordReadings(state, false);
}
void BM_RoundDone_Mode5_RecordReadingsMoving(benchmark::State& state) {
    roundDoneOnRecordReadings(state, true);
}
void BM_RoundDone_Mode1(benchmark::State& state) { roundDoneInMode(state, 1); }
// No check step: what every round costs before any signal is checked.
void BM_RoundDone_Mode3(benchmark::State& state) { roundDoneInMode(state, 3); }
void BM_RoundDone_Mode5_ReadingsMoving(benchmark::State& state) {
    roundDoneWithReadingsMovingInMode(state, 5);
}
void BM_RoundDone_Mode1_ReadingsMoving(benchmark::State& state) {
    roundDoneWithReadingsMovingInMode(state, 1);
}

}  // namespace

BENCHMARK(BM_RoundDone_Mode5);
BENCHMARK(BM_RoundDone_Mode5_RecordReadings);
BENCHMARK(BM_RoundDone_Mode5_RecordReadingsMoving);
BENCHMARK(BM_RoundDone_Mode1);
BENCHMARK(BM_RoundDone_Mode3);
BENCHMARK(BM_RoundDone_Mode5_ReadingsMoving);
BENCHMARK(BM_RoundDone_Mode1_ReadingsMoving);
