/*
 * Checks how Log thins out repeated lines: a key's first line is written, further ones within a
 * second are counted, and the count goes out with a later line or a flush. The fixture replaces
 * the log's time source with its own number, so a test passes the time by adding to it and no test
 * sleeps. Written lines land in a capture sink, where their number, text and level are compared.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/capture_log_sink.h"
#include "platform/core/log.h"

namespace arena {
namespace {

struct LimitedLog : ::testing::Test {
    void SetUp() override {
        log.AddSink(lines);
        // The lambda reads the field on every call, so a change to it moves the log's clock at
        // once.
        log.SetTimeSource([this] { return now; });
    }
    Log log;
    std::shared_ptr<CaptureLogSink> lines = std::make_shared<CaptureLogSink>();
    double now = 100.0;
};

TEST_F(LimitedLog, TheFirstLineOfAKeyIsWrittenThenOneASecondWithTheCountHeldBack) {
    // The first call is written and the other 999 are held back.
    for (int i = 0; i < 1000; ++i) log.ErrorLimited("refused", "Refused a call");
    ASSERT_EQ(lines->lines.size(), 1u);
    EXPECT_EQ(lines->lines[0].text, "Refused a call");
    EXPECT_EQ(lines->lines[0].level, LogLevel::Error);

    now += 0.5;
    log.ErrorLimited("refused", "Refused a call");
    EXPECT_EQ(lines->lines.size(), 1u) << "still within the second";
    now += 0.5;
    // Exactly one second after the written line is late enough. The count is 999 plus the one at
    // half a second, and the text is that of the new call, not of those held back.
    log.ErrorLimited("refused", "Refused another call");
    ASSERT_EQ(lines->lines.size(), 2u);
    EXPECT_EQ(lines->lines[1].text, "Refused another call (1000 more like this)");

    now += 5.0;
    log.ErrorLimited("refused", "Refused a call");
    ASSERT_EQ(lines->lines.size(), 3u);
    EXPECT_EQ(lines->lines[2].text, "Refused a call") << "nothing was held back since";
}

TEST_F(LimitedLog, KeysAreLimitedApart) {
    log.ErrorLimited("a", "line a");
    log.WarningLimited("b", "line b");
    log.ErrorLimited("a", "line a");
    ASSERT_EQ(lines->lines.size(), 2u);
    EXPECT_EQ(lines->lines[1].text, "line b");
    EXPECT_EQ(lines->lines[1].level, LogLevel::Warning);
}

TEST_F(LimitedLog, AFlushWritesTheCountOfAKeyThatWentQuietOnceItsSecondHasPassed) {
    log.ErrorLimited("flood", "Flood");
    // Time stands still, so all 41 are held back behind the line written above.
    for (int i = 0; i < 41; ++i) log.ErrorLimited("flood", "Flood");
    log.FlushLimited();
    EXPECT_EQ(lines->lines.size(), 1u) << "the second has not passed";
    now += 1.0;
    log.FlushLimited();
    ASSERT_EQ(lines->lines.size(), 2u);
    EXPECT_EQ(lines->lines[1].text, "Flood (41 more like this)");
    log.FlushLimited();
    EXPECT_EQ(lines->lines.size(), 2u) << "written once";
}

TEST_F(LimitedLog, ManyKeysShareOneEntryPastTheBound) {
    // The clock does not move, so each key within the bound gets its one line. The 100 keys beyond
    // it share an entry: the first of them is written and 99 are held back.
    for (std::size_t i = 0; i < Log::kMaxLimitedKeys + 100; ++i) log.ErrorLimited("key " + std::to_string(i), "line");
    EXPECT_EQ(lines->lines.size(), Log::kMaxLimitedKeys + 1) << "the keys past the bound are held back together";
}

}  // namespace
}  // namespace arena
