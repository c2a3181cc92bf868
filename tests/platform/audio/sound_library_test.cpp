/*
 * Measures the synthesised clips as numbers: their names, lengths, loudness, loop seams and
 * repeatability. One library is built for the whole suite and shared by the tests, which only read
 * from it. Loudness is judged by root mean square over a stretch of samples, as a fraction of full
 * scale, so the limits do not depend on a clip's length. A table gives the expected name and
 * length range of each clip and also serves as the list of clips that must exist.
 */
#include "platform/audio/sound_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace arena {
namespace {

// Covers the samples from first up to but not including last, which must be greater than first or
// the division has no samples to divide by. A stretch held at 16384 gives about 0.5.
double Rms(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t last) {
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(last - first)) / 32767.0;
}

class SoundLibraryTest : public ::testing::Test {
protected:
    // Tests receive the same library, so a clip is looked up by several of them without being
    // built again.
    static void SetUpTestSuite() { library = new SoundLibrary(); }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }
    static SoundLibrary* library;
};
SoundLibrary* SoundLibraryTest::library = nullptr;

// Both limits are in seconds and inclusive.
struct ClipCase {
    const char* name;
    double minSeconds;
    double maxSeconds;
};

// Effects are short; the music pieces last a few bars.
const ClipCase kClips[] = {
    {"fire", 0.1, 0.3},          {"pick", 0.1, 0.3},          {"prize", 0.2, 0.6},
    {"score", 0.2, 0.6},         {"die", 0.5, 1.5},           {"damage", 0.15, 0.5},
    {"footsteps", 0.3, 0.6},     {"missileFlight", 0.5, 2.0}, {"hitEnemy", 0.1, 0.4},
    {"hitWall", 0.1, 0.4},       {"hitSteel", 0.2, 0.8},      {"hitWood", 0.1, 0.4},
    {"explosion", 0.8, 2.0},     {"prizeAppear", 0.3, 1.0},   {"crystalAlarm", 0.8, 2.0},
    {"musicMatchStart", 6.0, 12.0}, {"musicGameOver", 4.0, 10.0}, {"musicLevelCleared", 3.0, 8.0},
};

TEST_F(SoundLibraryTest, HoldsEveryClipOnceByName) {
    std::set<std::string> names;
    for (const auto& clip : library->All()) {
        ASSERT_NE(clip, nullptr);
        names.insert(clip->Name());
    }
    // The same number of distinct names, together with each table name being present, means the
    // library has no clip the table lacks. A new clip needs a row there.
    EXPECT_EQ(names.size(), std::size(kClips));
    for (const ClipCase& c : kClips) EXPECT_TRUE(names.contains(c.name)) << c.name;
    EXPECT_EQ(library->Find("explosion"), library->explosion);
    EXPECT_EQ(library->Find("hitSteel"), library->hitSteel);
    EXPECT_EQ(library->Find("nothing"), nullptr);
}

TEST_F(SoundLibraryTest, ClipsHaveTheirLengthsAndAreAudibleThroughout) {
    for (const ClipCase& c : kClips) {
        SCOPED_TRACE(c.name);
        const auto clip = library->Find(c.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_GE(clip->Length(), c.minSeconds);
        EXPECT_LE(clip->Length(), c.maxSeconds);
        const auto& samples = clip->Samples();
        EXPECT_GT(Rms(samples, 0, samples.size()), 0.03);
        // Sound starts at once: a game event must be heard when it happens.
        const std::size_t tenMs = static_cast<std::size_t>(clip->SampleRate() / 100);
        EXPECT_GT(Rms(samples, 0, tenMs), 0.01);
        // Compares magnitudes as int, because the lowest 16-bit sample, -32768, has no positive
        // 16-bit counterpart.
        const int peak = std::abs(*std::max_element(samples.begin(), samples.end(), [](auto a, auto b) {
            return std::abs(static_cast<int>(a)) < std::abs(static_cast<int>(b));
        }));
        EXPECT_GT(peak, 20000);
    }
    // No music piece goes quiet before its end.
    for (const auto& clip : {library->musicMatchStart, library->musicGameOver, library->musicLevelCleared}) {
        SCOPED_TRACE(clip->Name());
        const auto& samples = clip->Samples();
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            // Multiplying before dividing makes neighbouring quarters meet without a gap: 10
            // samples split at 2, 5 and 7, and the last quarter ends at 10.
            EXPECT_GT(Rms(samples, quarter * samples.size() / 4, (quarter + 1) * samples.size() / 4), 0.02);
        }
    }
}

TEST_F(SoundLibraryTest, LoopingClipsJoinWithoutAClick) {
    for (const auto& clip : {library->footsteps, library->missileFlight}) {
        SCOPED_TRACE(clip->Name());
        const auto& samples = clip->Samples();
        int largestStep = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
        }
        // In a loop the last sample is followed by the first, so that jump may be no larger than
        // the largest step already inside the clip.
        const int seam = std::abs(samples.front() - samples.back());
        EXPECT_LE(seam, largestStep);
    }
    // Each footstep has died away before the loop comes round.
    const auto& steps = library->footsteps->Samples();
    // Looks at the last tenth: of 1000 samples, those from 900 on.
    EXPECT_LT(Rms(steps, steps.size() * 9 / 10, steps.size()), 0.005);
}

TEST_F(SoundLibraryTest, SynthesisIsDeterministic) {
    const SoundLibrary again;
    const auto first = library->All();
    const auto second = again.All();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i]->Samples(), second[i]->Samples()) << first[i]->Name();
        // Different objects with equal samples show that the second library did its own synthesis
        // and was not handed the first one's clips.
        EXPECT_NE(first[i], second[i]);
    }
}

}  // namespace
}  // namespace arena
