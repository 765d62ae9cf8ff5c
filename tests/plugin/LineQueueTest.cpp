// Lines of many threads wait their turn for one output. Waiting behind lines
// that do go out is no reason to drop one: a host that routes std::cout into
// a slow log of its own gets every line, each whole.
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LineOutput.h"

namespace {

// A host's log that takes each write, slowly: it keeps what it was given.
class SlowLog : public std::streambuf {
public:
    explicit SlowLog(std::chrono::milliseconds perWrite) : perWrite_(perWrite) {}
    std::string text() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::this_thread::sleep_for(perWrite_);
        const std::lock_guard<std::mutex> lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::chrono::milliseconds perWrite_;
    std::mutex mutex_;
    std::string text_;
};

// std::cout routed to `log` while it lives.
class RoutedCout {
public:
    explicit RoutedCout(std::streambuf* log) : saved_(std::cout.rdbuf(log)) {}
    ~RoutedCout() { std::cout.rdbuf(saved_); }
    RoutedCout(const RoutedCout&) = delete;
    RoutedCout& operator=(const RoutedCout&) = delete;

private:
    std::streambuf* saved_;
};

TEST(LineQueue, LinesBehindASlowHostLogAllComeOutWhole) {
    // Together they wait well beyond one line's budget, and well within the
    // longest a line waits behind others.
    constexpr int kThreads = 10;
    const auto perWrite = lvc::kLineBudget / 4;
    static_assert(kThreads * lvc::kLineBudget / 4 > 2 * lvc::kLineBudget);
    static_assert(2 * (kThreads * lvc::kLineBudget / 4) < lvc::kLineQueueLimit);

    SlowLog log(perWrite);
    {
        const RoutedCout routed(&log);
        std::vector<std::thread> writers;
        for (int i = 0; i < kThreads; ++i)
            writers.emplace_back([i] { lvc::infoLine("line of writer ", i, " comes out whole"); });
        for (std::thread& t : writers) t.join();
    }

    std::map<std::string, int> seen;
    const std::string text = log.text();
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        ++seen[text.substr(at, end - at)];
    std::map<std::string, int> expected;
    for (int i = 0; i < kThreads; ++i)
        expected["line of writer " + std::to_string(i) + " comes out whole"] = 1;
    EXPECT_EQ(seen, expected) << text;
}

}  // namespace
