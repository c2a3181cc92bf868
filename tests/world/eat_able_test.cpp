/*
 * Runs prizes on hand-stepped engines, so fifteen seconds of game time pass in a few calls. The
 * first two tests use one engine without a network and check the spin and the lifetime. The
 * fixture tests spawn a prize on a host and follow its copy on a client, holding weak references
 * to both objects that read null once an object is destroyed. Choosing which peers to step decides
 * whose clock runs, and so whether the client's own timer or the server's despawn comes first.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/core/euler.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/world/world_peer.h"
#include "world/eat_able.h"

namespace arena {
namespace {

using net_testing::StartHostWith;
using net_testing::StepUntil;
using testing::ManualEngine;
using world_testing::kPrizeTemplate;
using world_testing::WorldPeer;

float DegreesBetween(const glm::vec3& a, const glm::vec3& b) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
    // the clamp keeps it in range.
    return glm::degrees(std::acos(glm::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

TEST(EatAble, SpinsHalfADegreePerFrameAboutItsOwnUpAxis) {
    const struct {
        int framesPerSecond;
        glm::vec3 startEuler;
        // Half a degree for each frame: 60 frames give 30 degrees and 30 frames give 15. Scaling
        // by frame time would make both equal.
        float degreesPerSecond;
    } cases[] = {{60, {0.0f, 0.0f, 0.0f}, 30.0f}, {30, {0.0f, 0.0f, 0.0f}, 15.0f}, {60, {30.0f, 40.0f, 0.0f}, 30.0f},
                 {30, {0.0f, 10.0f, 25.0f}, 15.0f}};
    for (const auto& c : cases) {
        ManualEngine m;
        SceneObject& prize = m.engine->CreateObject("Apple");
        prize.transform.SetRotation(QuatFromEuler(c.startEuler));
        prize.AddComponent<EatAble>();
        // The tilted starts tell the prize's own up axis from the world's: a turn about the
        // world's would carry this vector away.
        const glm::vec3 up = prize.transform.Up();
        const glm::vec3 forward = prize.transform.Forward();
        for (int frame = 0; frame < c.framesPerSecond; ++frame) m.Step(1.0 / c.framesPerSecond);
        // The measured angle has no sign, so a turn the wrong way would pass here; the cross
        // product below settles the direction.
        EXPECT_NEAR(DegreesBetween(forward, prize.transform.Forward()), c.degreesPerSecond, 0.05f)
            << c.framesPerSecond << " fps";
        EXPECT_NEAR(glm::length(prize.transform.Up() - up), 0.0f, 1e-4f) << "the own up axis stays put";
        // Turning with the positive yaw of the engine's Euler angles.
        EXPECT_GT(glm::dot(glm::cross(forward, prize.transform.Forward()), up), 0.0f);
    }
}

TEST(EatAble, RemovesItsObjectFifteenSecondsAfterItStarts) {
    ManualEngine m;
    SceneObject& prize = m.engine->CreateObject("Apple");
    prize.AddComponent<EatAble>();
    const Ref<SceneObject> alive = MakeRef(&prize);
    m.Step(0.25);  // starts here
    // Quarter seconds are exact in binary, so 59 of them make 14.75 without rounding and the next
    // step lands on 15.
    m.Run(14.75, 0.25);
    EXPECT_NE(alive.Get(), nullptr) << "still there 14.75 s after the start";
    m.Step(0.25);
    EXPECT_EQ(alive.Get(), nullptr) << "gone 15 s after the start";
}

// A host and a client with one prize spawned by the server.
class PrizeOnTheNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        StartHostWith(host, {&client});
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->SpawnedObjects().size() == 2; }));
        id = host.Spawn(kPrizeTemplate, {1.0f, 0.5f, 1.0f}).NetworkObjectId();
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.CopyOf<EatAble>(id) != nullptr; }));
        // Taken while both copies exist, since CopyOf finds nothing once an object has been
        // despawned.
        onHost = MakeRef(&host.CopyOf<EatAble>(id)->Object());
        onClient = MakeRef(&client.CopyOf<EatAble>(id)->Object());
    }

    std::size_t Errors() const { return host.ErrorCount() + client.ErrorCount(); }

    WorldPeer host;
    WorldPeer client;
    NetworkObjectId id = kNoNetworkObject;
    Ref<SceneObject> onHost;
    Ref<SceneObject> onClient;
};

TEST_F(PrizeOnTheNetwork, IsGoneFifteenSecondsAfterItsSpawnOnEveryPeer) {
    const double spawnedAt = host.engine->GetTime().time;
    // Negative means not gone yet, so only the first step that finds the reference empty is
    // recorded.
    double hostGone = -1.0;
    double clientGone = -1.0;
    ASSERT_TRUE(StepUntil({&host, &client}, [&] {
        if (hostGone < 0.0 && !onHost) hostGone = host.engine->GetTime().time - spawnedAt;
        if (clientGone < 0.0 && !onClient) clientGone = host.engine->GetTime().time - spawnedAt;
        return !onHost && !onClient;
    }, 10.0, 0.1));
    EXPECT_NEAR(hostGone, 15.0, 0.25);
    EXPECT_NEAR(clientGone, 15.0, 0.25);
    EXPECT_TRUE(host.runtime->FindSpawned(id) == nullptr);
    EXPECT_TRUE(client.runtime->FindSpawned(id) == nullptr);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(PrizeOnTheNetwork, AClientCopyThatGoesFirstMeetsTheServersDespawnQuietly) {
    // Only the client's clock advances, so its own timer removes the copy while the host's prize
    // has barely aged.
    ASSERT_TRUE(StepUntil({&client}, [&] { return !onClient; }, 10.0, 0.5));
    EXPECT_NE(onHost.Get(), nullptr);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return !onHost; }, 10.0, 0.5));
    // Further steps let the despawn reach a client that no longer has the object.
    net_testing::StepAll({&host, &client}, 20);
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(client.CountLinesContaining("Dropped"), 0u);
}

TEST_F(PrizeOnTheNetwork, TheServersDespawnThatComesFirstLeavesTheClientsTimerNothingToDo) {
    ASSERT_TRUE(StepUntil({&host}, [&] { return !onHost; }, 10.0, 0.5));
    const double clientClock = client.engine->GetTime().time;
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return !onClient; }));
    EXPECT_LT(client.engine->GetTime().time - clientClock, 2.0) << "removed by the server's despawn";
    // Forty steps of half a second make 20 s, well past the moment the client's timer would have
    // been due.
    net_testing::StepAll({&host, &client}, 40, 0.5);
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace arena
