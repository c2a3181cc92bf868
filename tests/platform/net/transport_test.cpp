#include <gtest/gtest.h>

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "net_test_harness.h"

namespace arena {
namespace {

using net_testing::kCubeTemplate;
using net_testing::kPingServerRpc;
using net_testing::kShowClientRpc;
using net_testing::NetPeer;
using net_testing::Probe;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

class TransformSyncTest : public net_testing::HostAndTwoClients {
protected:
    // A cube the host spawns, once both clients have it, and its copy on the first.
    struct Spawned {
        SceneObject& object;
        const Transform& seen;
    };
    Spawned SpawnCube() {
        SceneObject& made = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
        ReplicatedObject& replicated = *made.GetComponent<ReplicatedObject>();
        replicated.Spawn(true);
        StepAll({&host, &first, &second}, 10);
        return {made, first.runtime->FindSpawned(replicated.NetworkObjectId())->GetTransform()};
    }
};

TEST_F(TransformSyncTest, OwnersMotionReachesEveryCopySmoothlyThroughTheServer) {
    Transform& walker = first.runtime->GetPlayerObject(1)->GetTransform();
    Transform& onHost = host.runtime->GetPlayerObject(1)->GetTransform();
    Transform& onSecond = second.runtime->GetPlayerObject(1)->GetTransform();
    const float step = 0.05f;  // 2.5 units a second at 50 frames a second
    float previous = onSecond.Position().x;
    float largestJump = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
        walker.SetPosition(walker.Position() + glm::vec3(step, 0, 0));
        walker.SetRotation(glm::quat(glm::radians(glm::vec3(0, frame * 2.0f, 0))));
        StepAll({&host, &first, &second});
        const float x = onSecond.Position().x;
        EXPECT_GE(x, previous - 1e-4f) << "frame " << frame;
        largestJump = std::max(largestJump, x - previous);
        previous = x;
    }
    // Interpolated, the copy moves about as far each frame as the owner: no tick-sized jumps.
    EXPECT_LT(largestJump, 2.5f * step);
    EXPECT_GT(onSecond.Position().x, 0.0f);
    StepAll({&host, &first, &second}, 20);
    for (const Transform* copy : {&onHost, &onSecond}) {
        EXPECT_LT(glm::length(copy->Position() - walker.Position()), 0.01f);
        EXPECT_NEAR(copy->EulerAngles().y, walker.EulerAngles().y, 0.3f);
    }
}

TEST_F(TransformSyncTest, ACharacterSettingOffIsSentAndRelayedAtOnceAndShownWithoutDelay) {
    Transform& walker = first.runtime->GetPlayerObject(1)->GetTransform();
    Transform& onSecond = second.runtime->GetPlayerObject(1)->GetTransform();
    // The host's own character keeps moving, so the client has something to acknowledge at
    // every tick.
    Transform& tank = host.runtime->GetPlayerObject(0)->GetTransform();
    auto step = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            tank.SetPosition(tank.Position() + glm::vec3(0, 0, 0.02f));
            StepAll({&host, &first, &second}, 1, 0.01);
        }
    };
    for (int trial = 0; trial < 3; ++trial) {
        // Long enough for every state to be acknowledged and the walker's copies to come to rest.
        step(60 + trial);
        const glm::vec3 rest = onSecond.Position();
        walker.SetPosition(walker.Position() + glm::vec3(0.5f, 0, 0));
        const std::uint64_t sentBefore = first.runtime->GetStats().transformEntriesSent;
        int sentAt = -1;
        int shownAt = -1;
        for (int frame = 0; frame < 30 && shownAt < 0; ++frame) {
            step(1);
            if (sentAt < 0 && first.runtime->GetStats().transformEntriesSent > sentBefore) sentAt = frame;
            if (glm::distance(onSecond.Position(), rest) > 0.01f) shownAt = frame;
        }
        ASSERT_GE(sentAt, 0) << "trial " << trial;
        ASSERT_GE(shownAt, 0) << "trial " << trial;
        // The owner sends it in the frame it moves, whatever the phase of its ticks (the
        // acknowledgements it sends meanwhile do not hold it back); the server passes it on in
        // its next frame, not at its next tick five frames on.
        EXPECT_EQ(sentAt, 0) << "trial " << trial;
        EXPECT_LE(shownAt - sentAt, 2) << "trial " << trial;
    }
}

TEST_F(TransformSyncTest, TheServerSendsEachClientOneDatagramATickWithEverythingInOrder) {
    Probe& ownOnFirst = *first.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>();
    Probe& ownOnHost = *host.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>();
    Transform& walker = first.runtime->GetPlayerObject(1)->GetTransform();
    Transform& tank = host.runtime->GetPlayerObject(0)->GetTransform();
    const Transform& walkerOnSecond = second.runtime->GetPlayerObject(1)->GetTransform();
    const Transform& tankOnFirst = first.runtime->GetPlayerObject(0)->GetTransform();
    StepAll({&host, &first, &second}, 20);
    ownOnFirst.calls.clear();
    const std::size_t spawnedBefore = first.runtime->SpawnedObjects().size();
    const enet_uint32 hostSentBefore = host.transport->Host()->totalSentPackets;
    const enet_uint32 firstSentBefore = first.transport->Host()->totalSentPackets;
    // A second of 10 ms frames, each with a call, a value change, a spawn, a despawn and motion.
    constexpr int kFrames = 100;
    std::vector<std::string> shows;
    SceneObject* previous = nullptr;
    for (int frame = 0; frame < kFrames; ++frame) {
        ownOnHost.SendClientRpc(kShowClientRpc, glm::vec3(static_cast<float>(frame), 0, 0));
        ownOnHost.health.SetValue(100 + frame);
        SceneObject& made = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
        made.GetComponent<ReplicatedObject>()->Spawn(true);
        if (previous != nullptr) previous->GetComponent<ReplicatedObject>()->Despawn(true);
        previous = &made;
        walker.SetPosition(walker.Position() + glm::vec3(0.05f, 0, 0));
        tank.SetPosition(tank.Position() + glm::vec3(0, 0, 0.05f));
        shows.push_back("show " + std::to_string(static_cast<float>(frame)));
        StepAll({&host, &first, &second}, 1, 0.01);
    }
    const enet_uint32 hostSent = host.transport->Host()->totalSentPackets - hostSentBefore;
    const enet_uint32 firstSent = first.transport->Host()->totalSentPackets - firstSentBefore;
    StepAll({&host, &first, &second}, 30);
    // The ticks of the second, one more for the tick it started in, and one for an ENet ping.
    const auto ticks = static_cast<enet_uint32>(kFrames * 0.01 * host.runtime->networkTickRate) + 2;
    EXPECT_LE(hostSent, 2 * ticks);
    // The client's own ticks, which carry its acknowledgements of what it got too.
    EXPECT_LE(firstSent, ticks);
    EXPECT_EQ(ownOnFirst.calls, shows);
    ASSERT_GE(ownOnFirst.healthChanges.size(), static_cast<std::size_t>(kFrames));
    for (std::size_t i = ownOnFirst.healthChanges.size() - kFrames; i + 1 < ownOnFirst.healthChanges.size(); ++i) {
        EXPECT_EQ(ownOnFirst.healthChanges[i].second + 1, ownOnFirst.healthChanges[i + 1].second);
    }
    EXPECT_EQ(ownOnFirst.health.Value(), 100 + kFrames - 1);
    EXPECT_EQ(first.runtime->SpawnedObjects().size(), spawnedBefore + 1);
    EXPECT_LT(glm::distance(walkerOnSecond.Position(), walker.Position()), 0.01f);
    EXPECT_LT(glm::distance(tankOnFirst.Position(), tank.Position()), 0.01f);
}

TEST_F(TransformSyncTest, DatagramsOfMessagesTravelRangeCodedAndArriveWhole) {
    Probe& ownOnHost = *host.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>();
    Probe& ownOnFirst = *first.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>();
    StepAll({&host, &first, &second}, 20);
    ownOnFirst.calls.clear();
    const auto callSlot = static_cast<std::size_t>(net_protocol::MessageKind::RemoteCall);
    const std::uint64_t callBytesBefore = host.runtime->GetStats().bytesSentByKind[callSlot];
    const enet_uint32 sentBefore = host.transport->Host()->totalSentData;
    // Calls alike, as a burst of shots makes them: one bundle a client, much of it repeated.
    constexpr int kCalls = 40;
    for (int i = 0; i < kCalls; ++i) ownOnHost.SendClientRpc(kShowClientRpc, glm::vec3(1.0f, 2.0f, 3.0f));
    StepAll({&host, &first, &second}, 10);
    const std::uint64_t callBytes = host.runtime->GetStats().bytesSentByKind[callSlot] - callBytesBefore;
    const enet_uint32 sent = host.transport->Host()->totalSentData - sentBefore;
    // What went out, ENet's framing and everything else of those frames on, is
    // well under the calls' own bytes.
    EXPECT_LT(2 * static_cast<std::uint64_t>(sent), callBytes);
    EXPECT_EQ(ownOnFirst.calls, std::vector<std::string>(kCalls, "show 1.000000"));
}

TEST_F(TransformSyncTest, ServerOwnedObjectsFollowAndStillOnesCostNothing) {
    SceneObject& enemy = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
    auto& replicated = *enemy.GetComponent<ReplicatedObject>();
    replicated.Spawn(true);
    StepAll({&host, &first, &second}, 10);
    for (int frame = 0; frame < 25; ++frame) {
        enemy.transform.SetPosition(enemy.transform.Position() + glm::vec3(0, 0, 0.1f));
        StepAll({&host, &first, &second});
    }
    StepAll({&host, &first, &second}, 20);
    const Transform& seen = first.runtime->FindSpawned(replicated.NetworkObjectId())->GetTransform();
    EXPECT_LT(glm::length(seen.Position() - enemy.transform.Position()), 0.01f);

    // Nothing moves: each of the four objects is sent to each of the two clients at most once,
    // where moving they would go every tick.
    const auto sentBefore = host.runtime->GetStats().transformEntriesSent;
    StepAll({&host, &first, &second}, 40);
    EXPECT_LE(host.runtime->GetStats().transformEntriesSent - sentBefore, 8u);
}

TEST_F(TransformSyncTest, AServerObjectOnAStraightPathCostsStatesOnlyWhereItBendsAndItsCopyKeepsToIt) {
    const auto [walker, seen] = SpawnCube();
    // Two legs of 1.5 s at 3 units a second, along x and then along z.
    const glm::vec3 corner(4.5f, 0.0f, 0.0f);
    const glm::vec3 end(4.5f, 0.0f, 4.5f);
    const auto offLeg = [](const glm::vec3& point, const glm::vec3& from, const glm::vec3& to) {
        const float along = std::clamp(glm::dot(point - from, to - from) / glm::dot(to - from, to - from), 0.0f, 1.0f);
        return glm::distance(point, from + along * (to - from));
    };
    const auto sentBefore = host.runtime->GetStats().transformEntriesSent;
    // The copy plays two ticks and a step (six frames) behind.
    constexpr int kBehind = 6;
    std::vector<glm::vec3> walked{glm::vec3(0.0f)};
    float farthest = 0.0f;
    float lag = 0.0f;
    for (int frame = 1; frame <= 150; ++frame) {
        const float distance = 0.06f * static_cast<float>(frame);
        walked.push_back(distance <= 4.5f ? glm::vec3(distance, 0.0f, 0.0f) : corner + glm::vec3(0.0f, 0.0f, distance - 4.5f));
        walker.transform.SetPosition(walked.back());
        StepAll({&host, &first, &second});
        farthest = std::max(farthest, std::min(offLeg(seen.Position(), glm::vec3(0.0f), corner), offLeg(seen.Position(), corner, end)));
        if (frame > 2 * kBehind) lag = std::max(lag, glm::distance(seen.Position(), walked[frame - kBehind]));
    }
    StepAll({&host, &first, &second}, 20);
    // A state a tick would be 60 for each of the two clients.
    EXPECT_LT(host.runtime->GetStats().transformEntriesSent - sentBefore, 30u);
    // The copy goes on between states, cuts the corner by a little, and comes to rest where the
    // object stands.
    EXPECT_LT(lag, 0.1f);
    EXPECT_LT(farthest, 0.1f);
    EXPECT_LT(glm::distance(seen.Position(), end), 0.01f);
}

TEST_F(TransformSyncTest, ACopyCarriedOnThatFallsBehindCatchesUpWithoutAJump) {
    const auto [walker, seen] = SpawnCube();
    // 3 units a second, then a tenth faster: the copy carried on at the first pace falls behind
    // until a state corrects it.
    std::vector<float> shown;
    for (int frame = 0; frame < 150; ++frame) {
        walker.transform.SetPosition(walker.transform.Position() + glm::vec3(frame < 60 ? 0.06f : 0.066f, 0.0f, 0.0f));
        StepAll({&host, &first, &second});
        shown.push_back(seen.Position().x);
    }
    float largestChange = 0.0f;
    for (std::size_t frame = 30; frame < shown.size(); ++frame) {
        const float advance = shown[frame] - shown[frame - 1];
        const float before = shown[frame - 1] - shown[frame - 2];
        largestChange = std::max(largestChange, std::fabs(advance - before));
    }
    EXPECT_LT(largestChange, 0.02f);
}

TEST_F(TransformSyncTest, AnObjectThatCreptLessThanThePathAllowsIsShownExactlyWhereItComesToRest) {
    const auto [box, seen] = SpawnCube();
    for (int frame = 0; frame < 60; ++frame) {
        box.transform.SetPosition(box.transform.Position() + glm::vec3(0.0005f, 0.0f, 0.0f));
        StepAll({&host, &first, &second});
    }
    ASSERT_LT(glm::length(box.transform.Position()), NetworkTransform::kPathTolerance);
    StepAll({&host, &first, &second}, 20);
    EXPECT_LT(glm::distance(seen.Position(), box.transform.Position()), 0.005f);
}

TEST_F(TransformSyncTest, ABodyFlickeringBetweenNeighbouringRotationsCostsNothingWhileATurnGoes) {
    SceneObject& chip = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
    auto& replicated = *chip.GetComponent<ReplicatedObject>();
    const glm::quat resting = glm::angleAxis(0.4f, glm::vec3(0.0f, 1.0f, 0.0f));
    chip.transform.SetRotation(resting);
    replicated.Spawn(true);
    StepAll({&host, &first, &second}, 20);
    const Transform& seen = first.runtime->FindSpawned(replicated.NetworkObjectId())->GetTransform();
    // Rotations a packed step or two away from the resting one, about the axis it turns on.
    const auto stepsAway = [&](int steps) {
        std::uint32_t packed = net_protocol::QuantizeRotation(resting);
        for (int i = 0; i < 3; ++i) {
            const int shift = 20 - 10 * i;
            const std::uint32_t component = (packed >> shift) & 1023u;
            if (component == 511u || component == 512u) continue;  // the axes it does not turn about
            packed = (packed & ~(1023u << shift)) | ((component + static_cast<std::uint32_t>(steps)) << shift);
        }
        return net_protocol::DequantizeRotation(packed);
    };
    const struct {
        const char* what;
        int steps;
        bool sent;
    } cases[] = {
        {"a step either way", 1, false},
        {"a turn past what the copy may be off by", 40, true},
    };
    for (const auto& testCase : cases) {
        const auto sentBefore = host.runtime->GetStats().transformEntriesSent;
        for (int frame = 0; frame < 40; ++frame) {
            chip.transform.SetRotation(frame % 2 == 0 ? stepsAway(testCase.steps) : resting);
            StepAll({&host, &first, &second});
        }
        chip.transform.SetRotation(resting);
        StepAll({&host, &first, &second}, 20);
        const auto sent = host.runtime->GetStats().transformEntriesSent - sentBefore;
        if (testCase.sent) {
            EXPECT_GT(sent, 8u) << testCase.what;
        } else {
            EXPECT_EQ(sent, 0u) << testCase.what;
        }
        EXPECT_LT(glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(seen.Rotation(), resting))))), 0.3f)
            << testCase.what;
    }
    // Moving, the states go, with the rotation the copy holds: it does not flicker along.
    const glm::quat held = seen.Rotation();
    float largestTurn = 0.0f;
    for (int frame = 0; frame < 40; ++frame) {
        chip.transform.SetPosition(chip.transform.Position() + glm::vec3(0.05f, 0.0f, 0.0f));
        chip.transform.SetRotation(frame % 2 == 0 ? stepsAway(1) : resting);
        StepAll({&host, &first, &second});
        const float dot = std::min(1.0f, std::fabs(glm::dot(seen.Rotation(), held)));
        largestTurn = std::max(largestTurn, glm::degrees(2.0f * std::acos(dot)));
    }
    StepAll({&host, &first, &second}, 20);
    EXPECT_LT(glm::distance(seen.Position(), chip.transform.Position()), 0.01f);
    EXPECT_LT(largestTurn, 0.05f);
}

TEST_F(TransformSyncTest, OnlyTheOwnerMayMoveAnObject) {
    // Client 2 claims to move client 1's character.
    PayloadWriter writer;
    net_protocol::TransformBatch batch;
    // Numbered past the client's own batches, so it is no duplicate of one.
    batch.header.sequence = 1000;
    net_protocol::TransformEntry entry;
    entry.networkObjectId = host.runtime->GetPlayerObject(1)->NetworkObjectId();
    entry.position[0] = 1000;
    batch.entries.push_back(net_protocol::MakeDelta(entry, nullptr, 0));
    net_protocol::Encode(writer, batch);
    net_testing::SendRaw(second.transport->ServerPeer(), writer.Bytes(), net_protocol::kTransformChannel);
    StepAll({&host, &first, &second}, 10);
    EXPECT_EQ(host.runtime->GetPlayerObject(1)->GetTransform().Position(), glm::vec3(0.0f));
    EXPECT_EQ(host.CountLinesContaining("it does not own object"), 1u);
}

TEST_F(TransformSyncTest, ARelayedObjectAtRestCostsNothingOnceEveryReceiverAcknowledgedIt) {
    Transform& walker = first.runtime->GetPlayerObject(1)->GetTransform();
    const Transform& onSecond = second.runtime->GetPlayerObject(1)->GetTransform();
    const auto droppedBefore = second.runtime->GetStats().droppedMessages;
    for (int frame = 0; frame < 30; ++frame) {
        walker.SetPosition(walker.Position() + glm::vec3(0.05f, 0, 0.02f));
        StepAll({&host, &first, &second});
    }
    StepAll({&host, &first, &second}, 20);
    EXPECT_LT(glm::distance(onSecond.Position(), walker.Position()), 0.01f);
    const auto ownerSent = first.runtime->GetStats().transformEntriesSent;
    const auto relayed = host.runtime->GetStats().transformEntriesSent;
    StepAll({&host, &first, &second}, 200);
    EXPECT_EQ(first.runtime->GetStats().transformEntriesSent, ownerSent);
    EXPECT_EQ(host.runtime->GetStats().transformEntriesSent, relayed);
    // Setting off again, the relay goes on from each receiver's acknowledged state.
    walker.SetPosition(walker.Position() + glm::vec3(0.3f, 0, 0));
    StepAll({&host, &first, &second}, 20);
    EXPECT_LT(glm::distance(onSecond.Position(), walker.Position()), 0.01f);
    EXPECT_EQ(second.runtime->GetStats().droppedMessages, droppedBefore);
}

TEST_F(TransformSyncTest, AChangeAgainstAStateTheServerDoesNotHoldIsDroppedAndLoggedOnce) {
    ReplicatedObject& own = *host.runtime->GetPlayerObject(2);
    const glm::vec3 before = own.GetTransform().Position();
    const auto droppedBefore = host.runtime->GetStats().droppedMessages;
    net_protocol::TransformEntry claimed;
    claimed.networkObjectId = own.NetworkObjectId();
    claimed.position[0] = 300;
    net_protocol::TransformEntry made = claimed;
    made.position[0] = 0;
    for (std::uint16_t sequence = 1000; sequence < 1010; ++sequence) {
        // Numbered past the client's own batches, a change against one it never sent, named by
        // the change or, timed from that batch, by the batch as the one its changes share.
        net_protocol::TransformBatch batch;
        batch.header.sequence = sequence;
        batch.header.baselineOffset = sequence % 2 == 0 ? 0 : 7;
        batch.entries.push_back(net_protocol::MakeDelta(claimed, &made, 7));
        net_testing::SendRaw(second.transport->ServerPeer(), net_protocol::ToBytes(batch), net_protocol::kTransformChannel);
    }
    StepAll({&host, &first, &second}, 10);
    EXPECT_EQ(own.GetTransform().Position(), before);
    EXPECT_GE(host.runtime->GetStats().droppedMessages - droppedBefore, 10u);
    EXPECT_EQ(host.CountLinesContaining("this peer does not hold"), 1u);
    EXPECT_EQ(host.ErrorCount(), 0u);
}

TEST(LossTest, NoTransformIsDroppedWithoutLoss) {
    NetPeer host;
    NetPeer client;
    StartHostWith(host, {&client});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->SpawnedObjects().size() == 2; }));
    SceneObject& mover = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
    mover.GetComponent<ReplicatedObject>()->Spawn(true);
    StepAll({&host, &client}, 5);
    const auto sentBefore = host.runtime->GetStats().transformBatchesSent;
    const auto receivedBefore = client.runtime->GetStats().transformBatchesReceived;
    for (int frame = 0; frame < 300; ++frame) {
        // Round a tight circle, so no state carries on from the one before.
        const float angle = static_cast<float>(frame) * 0.1f;
        mover.transform.SetPosition(2.0f * glm::vec3(std::cos(angle), 0.0f, std::sin(angle)));
        StepAll({&host, &client});
    }
    StepAll({&host, &client}, 10);
    const auto sent = host.runtime->GetStats().transformBatchesSent - sentBefore;
    EXPECT_GE(sent, 100u);
    EXPECT_EQ(client.runtime->GetStats().transformBatchesReceived - receivedBefore, sent);
}

// Drops one datagram in five, chosen from the datagram's bytes so no state is needed.
int DropOneInFive(ENetHost* host, ENetEvent*) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < host->receivedDataLength; ++i) {
        hash ^= host->receivedData[i];
        hash *= 16777619u;
    }
    return hash % 5 == 0 ? 1 : 0;
}

TEST(LossTest, ReliableCallsArriveOnceAndInOrderAtTwentyPercentLoss) {
    NetPeer host;
    NetPeer client;
    host.runtime->peerTimeoutMs = 20000;
    client.runtime->peerTimeoutMs = 20000;
    StartHostWith(host, {&client});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->SpawnedObjects().size() == 2; }));
    host.transport->Host()->intercept = &DropOneInFive;
    client.transport->Host()->intercept = &DropOneInFive;

    Probe& onHost = *host.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>();
    Probe& onClient = *client.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>();
    constexpr int kCalls = 60;
    std::vector<std::string> expectedUp;
    std::vector<std::string> expectedDown;
    for (int i = 0; i < kCalls; ++i) {
        onClient.SendServerRpc(kPingServerRpc, std::int32_t{i});
        onHost.SendClientRpcTo(kShowClientRpc, ClientRpcParams{std::vector<ClientId>{1}}, glm::vec3(float(i), 0, 0));
        expectedUp.push_back("ping 1 " + std::to_string(i));
        expectedDown.push_back("show " + std::to_string(float(i)));
        StepAll({&host, &client});
    }
    ASSERT_TRUE(StepUntil({&host, &client},
                          [&] { return onHost.calls.size() >= kCalls && onClient.calls.size() >= kCalls; }, 15.0));
    StepAll({&host, &client}, 20);
    // Loss really happened: ENet had to send reliable packets again.
    EXPECT_GT(client.transport->ServerPeer()->packetsLost + net_testing::ConnectedPeers(host).front()->packetsLost, 0u);
    EXPECT_EQ(onHost.calls, expectedUp);
    EXPECT_EQ(onClient.calls, expectedDown);
}

int DropEverything(ENetHost*, ENetEvent*) { return 1; }

TEST(LossTest, AMessageLostOverAndOverIsRetriedAtTheLinksPaceNotBackedOffForSeconds) {
    NetPeer host;
    NetPeer client;
    StartHostWith(host, {&client});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->SpawnedObjects().size() == 2; }));
    Probe& onClient = *client.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>();
    Probe& onHost = *host.runtime->GetPlayerObject(1)->Object().GetComponent<Probe>();
    // For three seconds nothing reaches the host, shorter than the 5 s peer timeout.
    host.transport->Host()->intercept = &DropEverything;
    onClient.SendServerRpc(kPingServerRpc, std::int32_t{7});
    const auto dark = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < dark) StepAll({&host, &client});
    const ENetPeer& server = *client.transport->ServerPeer();
    ASSERT_FALSE(enet_list_empty(&server.sentReliableCommands));
    const auto& oldest = *reinterpret_cast<const ENetOutgoingCommand*>(enet_list_front(&server.sentReliableCommands));
    // Doubling from a loopback round trip would wait over a second by now. ENet may have doubled
    // it once since the last frame limited it.
    EXPECT_LE(oldest.roundTripTimeout, 2 * UdpTransport::kRetransmitFloorMs);
    host.transport->Host()->intercept = nullptr;
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return onHost.calls.size() == 1; }, 2.0));
    EXPECT_EQ(onHost.calls, (std::vector<std::string>{"ping 1 7"}));
    EXPECT_TRUE(client.runtime->IsConnectedClient());
}

// Notes where its object stands when the frame hooks run and when the presentation step runs.
class PoseRecorder : public Component {
public:
    void OnFrame() override { atFrame.push_back(GetTransform().Position()); }
    void OnPresent() override { atPresent.push_back(GetTransform().Position()); }

    std::vector<glm::vec3> atFrame;
    std::vector<glm::vec3> atPresent;
};

// A client with or without presentation watching a server-owned object move.
class InterpolationTest : public ::testing::TestWithParam<bool> {
protected:
    InterpolationTest() : client(GetParam()) {}

    void SetUp() override {
        StartHostWith(host, {&client});
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->SpawnedObjects().size() == 2; }));
        mover = &host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
        ReplicatedObject& replicated = *mover->GetComponent<ReplicatedObject>();
        replicated.Spawn(true);
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->FindSpawned(replicated.NetworkObjectId()); }));
        copy = &client.runtime->FindSpawned(replicated.NetworkObjectId())->Object();
        recorder = &copy->AddComponent<PoseRecorder>();
        StepAll({&host, &client}, 2);
        recorder->atFrame.clear();
        recorder->atPresent.clear();
    }

    NetPeer host;
    NetPeer client;
    SceneObject* mover = nullptr;
    SceneObject* copy = nullptr;
    PoseRecorder* recorder = nullptr;
};

TEST_P(InterpolationTest, CopiesMoveOnceAFrameAfterTheFrameHooksWithOrWithoutPresentation) {
    constexpr int kFrames = 40;
    std::vector<glm::vec3> afterFrame;
    glm::vec3 before = copy->transform.Position();
    for (int frame = 0; frame < kFrames; ++frame) {
        mover->transform.SetPosition(glm::vec3(0.1f * frame, 0.0f, 0.0f));
        StepAll({&host, &client});
        afterFrame.push_back(copy->transform.Position());
    }
    ASSERT_EQ(recorder->atFrame.size(), static_cast<std::size_t>(kFrames));
    int moves = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // The frame hooks see where the last frame left the copy; it moves after them.
        EXPECT_EQ(recorder->atFrame[frame], before) << "frame " << frame;
        if (afterFrame[frame] != before) ++moves;
        EXPECT_GE(afterFrame[frame].x, before.x - 1e-4f) << "frame " << frame;
        before = afterFrame[frame];
    }
    if (GetParam()) {
        // With presentation it moves in the presentation step, before what draws it runs.
        EXPECT_EQ(recorder->atPresent, afterFrame);
    } else {
        EXPECT_TRUE(recorder->atPresent.empty());
    }
    // Smoothly: it moves in most frames, not only at the transform ticks.
    EXPECT_GT(moves, kFrames / 2);
    StepAll({&host, &client}, 20);
    EXPECT_LT(glm::length(copy->transform.Position() - mover->transform.Position()), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Presentation, InterpolationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Watched" : "Headless";
                         });

}  // namespace
}  // namespace arena
