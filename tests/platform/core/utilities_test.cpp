/*
 * Covers four small helpers: the seeded random source, the Euler and quaternion conversions, event
 * subscription and the data folder's path building. Each test builds its own objects and shares no
 * state with the others.
 */
#include <gtest/gtest.h>

#include "platform/core/data_folder.h"
#include "platform/core/euler.h"
#include "platform/core/event.h"
#include "platform/core/random.h"

namespace arena {
namespace {

TEST(Random, IsRepeatableAndStaysInItsRanges) {
    Random a(42);
    Random b(42);
    bool sawMin = false;
    bool sawMax = false;
    for (int i = 0; i < 2000; ++i) {
        const int value = a.Range(0, 3);
        EXPECT_EQ(value, b.Range(0, 3));
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 3) << "the upper end is excluded";
        sawMin |= value == 0;
        sawMax |= value == 2;
        const float f = a.Range(-2.0f, 5.0f);
        // b draws a float too and drops it, so that both generators have made the same draws when
        // the integers are compared in the next round.
        b.Range(-2.0f, 5.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 5.0f);
    }
    EXPECT_TRUE(sawMin && sawMax);
    EXPECT_EQ(a.Range(4, 4), 4) << "an empty range gives its lower end";
}

TEST(Euler, RoundTripsInTheWireRange) {
    const std::vector<glm::vec3> cases = {
        {0, 0, 0}, {0, 90, 0}, {0, 180, 0}, {0, 270, 0}, {30, 45, 60}, {350, 10, 5}, {10, 200, 300}};
    for (const glm::vec3& degrees : cases) {
        const glm::vec3 back = EulerFromQuat(QuatFromEuler(degrees));
        const glm::quat a = QuatFromEuler(degrees);
        const glm::quat b = QuatFromEuler(back);
        // q and -q are the same rotation, hence the absolute value of the dot product. The angles
        // are not compared directly, as different triples can stand for one rotation.
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << degrees.x << "," << degrees.y << "," << degrees.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
    }
    EXPECT_NEAR(EulerFromQuat(QuatFromEuler({0, -90, 0})).y, 270.0f, 1e-3f);
    // Turning +90 about y takes forward (+z) to right (+x).
    const glm::vec3 forward = QuatFromEuler({0, 90, 0}) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(forward.x, 1.0f, 1e-6f);
}

TEST(Event, CallsSubscribersInOrderAndForgetsTheUnsubscribed) {
    Event<int> event;
    std::vector<int> seen;
    event.Subscribe([&](int v) { seen.push_back(v); });
    const auto second = event.Subscribe([&](int v) { seen.push_back(v * 10); });
    event.Invoke(1);
    event.Unsubscribe(second);
    // Had the second handler stayed, 20 would follow the 2 in seen.
    event.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 10, 2}));
}

TEST(DataFolder, AppendsTheGamesRootedNamesAndReportsMissingFiles) {
    // The names start with a slash, so joining them with the path operator / would discard the
    // folder: an absolute right side replaces the left.
    DataFolder data("/nonexistent/arena-data");
    EXPECT_EQ(data.FullPath("/TextData/Map.txt"), std::filesystem::path("/nonexistent/arena-data/TextData/Map.txt"));
    const auto result = data.ReadWholeFile("/TextData/Map.txt");
    EXPECT_FALSE(result.text);
    EXPECT_NE(result.error.find("/nonexistent/arena-data/TextData/Map.txt"), std::string::npos);
}

}  // namespace
}  // namespace arena
