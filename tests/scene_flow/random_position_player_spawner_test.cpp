/*
 * Tests the spawner that answers connection approvals with a start position. Adding the component
 * to an object that has a NetworkRuntime installs its approval hook there, so the fixture creates
 * the runtime first and the tests add the spawner afterwards. Most tests then call that hook
 * directly through Approve and judge the response without any connection. The last one runs a host
 * with two clients, to show that the positions handed out reach the spawned characters on each
 * side.
 */
#include "scene_flow/random_position_player_spawner.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "scene_flow/server_player_spawn_points.h"
#include "tests/platform/core/manual_engine.h"
#include "tests/platform/net/net_test_harness.h"

namespace arena {
namespace {

using testing::ManualEngine;

struct SpawnerTest : ::testing::Test {
    ManualEngine m;
    SceneObject& root = m.engine->CreateObject("NetworkManager");
    NetworkRuntime& runtime = root.AddComponent<NetworkRuntime>();

    RandomPositionPlayerSpawner& AddSpawner() { return root.AddComponent<RandomPositionPlayerSpawner>(); }

    // Plays the runtime's part in an approval: a default response goes into the installed hook and
    // comes back as the hook left it. Without a hook the expectation fails and the default
    // response is returned, so the test goes on instead of calling an empty function.
    ConnectionApprovalResponse Approve(ClientId client, std::vector<std::uint8_t> payload = {}) {
        const ConnectionApprovalHook& hook = runtime.GetConnectionApprovalHook();
        EXPECT_TRUE(hook);
        ConnectionApprovalResponse response;
        if (hook) hook(ConnectionApprovalRequest{client, std::move(payload)}, response);
        return response;
    }
};

void ExpectApprovedAt(const ConnectionApprovalResponse& response, const glm::vec3& position) {
    EXPECT_TRUE(response.approved);
    EXPECT_TRUE(response.createPlayerObject);
    // ASSERT leaves this helper when there is no position, which keeps the dereference below from
    // reading an empty optional; the calling test still runs on.
    ASSERT_TRUE(response.position.has_value());
    EXPECT_EQ(*response.position, position);
    ASSERT_TRUE(response.rotation.has_value());
    // glm takes w first, so this is the identity rotation.
    EXPECT_EQ(*response.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(response.playerTemplate.has_value());
    EXPECT_FALSE(response.pending);
}

TEST_F(SpawnerTest, RoundRobinHandsOutTheSecondPositionFirstAndWrapsAround) {
    const glm::vec3 p0(1, 0, 1), p1(2, 0, 2), p2(3, 0, 3);
    RandomPositionPlayerSpawner& spawner = AddSpawner();
    spawner.SetSpawnMethod(SpawnMethod::RoundRobin);
    spawner.SetSpawnPositions({p0, p1, p2});

    // The index moves before it is read: from 0 it goes to 1, 2, back to 0 and then 1, which is
    // why p1 comes first and the index ends at 1. The same client id asks each time, so the turn
    // depends on the request and not on who sends it.
    for (const glm::vec3& expected : {p1, p2, p0, p1}) ExpectApprovedAt(Approve(7), expected);
    EXPECT_EQ(spawner.GetRoundRobinIndex(), 1);
    EXPECT_EQ(m.log->Count("GetNextSpawnPosition"), 4);
    EXPECT_EQ(m.log->Count(LogLevel::Error), 0);
}

TEST_F(SpawnerTest, DefaultSettingsApproveEveryRequestAtTheOrigin) {
    RandomPositionPlayerSpawner& spawner = AddSpawner();
    EXPECT_EQ(spawner.GetSpawnMethod(), SpawnMethod::Random);
    ASSERT_EQ(spawner.GetSpawnPositions().size(), 1u);

    // Neither the client id, up to the largest value, nor the payload, empty or 300 bytes long,
    // may change the answer.
    const std::vector<std::tuple<ClientId, std::vector<std::uint8_t>>> requests = {
        {0, {}}, {1, {0xFF, 0x00, 0x13}}, {~ClientId{0}, std::vector<std::uint8_t>(300, 0xAB)}};
    for (const auto& [client, payload] : requests) {
        SCOPED_TRACE(client);
        ExpectApprovedAt(Approve(client, payload), glm::vec3(0.0f));
    }
}

TEST_F(SpawnerTest, RandomDrawsEveryPositionOfTheList) {
    const std::vector<glm::vec3> positions = {{-5, 0, 0}, {0, 0, 5}, {5, 0, 0}, {0, 0, -5}};
    RandomPositionPlayerSpawner& spawner = AddSpawner();
    spawner.SetSpawnPositions(positions);

    std::set<std::size_t> drawn;
    // With four equally likely positions, the chance that 200 draws miss one of them is about 4 *
    // 0.75^200, far too small to make the test flaky.
    for (int i = 0; i < 200; ++i) {
        const ConnectionApprovalResponse response = Approve(static_cast<ClientId>(i));
        ASSERT_TRUE(response.approved && response.position);
        const auto at = std::find(positions.begin(), positions.end(), *response.position);
        ASSERT_NE(at, positions.end());
        drawn.insert(static_cast<std::size_t>(at - positions.begin()));
    }
    EXPECT_EQ(drawn.size(), positions.size());
    // Random draws leave the round-robin index where it was.
    EXPECT_EQ(spawner.GetRoundRobinIndex(), 0);
}

TEST_F(SpawnerTest, RunsAfterAHookTheRuntimeAlreadyHad) {
    std::vector<std::string> calls;
    // This hook must be set before the spawner is added, because the spawner takes over whatever
    // hook it finds at that moment. The 9s written here must be gone from the final answer.
    runtime.SetConnectionApprovalHook([&](const ConnectionApprovalRequest&, ConnectionApprovalResponse& response) {
        calls.push_back("earlier");
        response.position = glm::vec3(9.0f);
    });
    RandomPositionPlayerSpawner& spawner = AddSpawner();
    spawner.SetSpawnMethod(SpawnMethod::RoundRobin);
    spawner.SetSpawnPositions({{1, 1, 1}, {2, 2, 2}});

    ExpectApprovedAt(Approve(3), glm::vec3(2.0f));
    EXPECT_EQ(calls, std::vector<std::string>{"earlier"});
}

TEST_F(SpawnerTest, AnEmptyListApprovesAtTheOriginWithAnError) {
    for (const SpawnMethod method : {SpawnMethod::Random, SpawnMethod::RoundRobin}) {
        RandomPositionPlayerSpawner& spawner = AddSpawner();
        spawner.SetSpawnMethod(method);
        spawner.SetSpawnPositions({});
        // Both rounds add a spawner to the same runtime, and a spawner also runs the hook that was
        // there before it. Replacing the hook with a direct call keeps the first round's spawner
        // out of the second, so exactly one error is counted.
        runtime.SetConnectionApprovalHook(
            [&spawner](const ConnectionApprovalRequest& request, ConnectionApprovalResponse& response) {
                spawner.ConnectionApprovalWithRandomSpawnPos(request, response);
            });
        m.log->Clear();
        ExpectApprovedAt(Approve(1), glm::vec3(0.0f));
        EXPECT_EQ(m.log->Count(LogLevel::Error), 1);
        EXPECT_EQ(spawner.GetRoundRobinIndex(), 0);
    }
}

TEST_F(SpawnerTest, AnUnknownSpawnMethodEndsTheApprovalWithAnError) {
    RandomPositionPlayerSpawner& spawner = AddSpawner();
    // The value 2 is neither Random nor RoundRobin, so no position can be chosen and the response
    // stays unapproved.
    spawner.SetSpawnMethod(static_cast<SpawnMethod>(2));

    const ConnectionApprovalResponse response = Approve(1);
    EXPECT_FALSE(response.approved);
    EXPECT_FALSE(response.position.has_value());
    EXPECT_TRUE(m.log->Contains("GetNextSpawnPosition: spawn method 2 is not implemented"));
}

TEST(SpawnerWithoutRuntime, LogsThatNoHookCanBeInstalled) {
    ManualEngine m;
    SceneObject& root = m.engine->CreateObject("NetworkManager");
    root.AddComponent<ServerPlayerSpawnPoints>();
    root.AddComponent<RandomPositionPlayerSpawner>();
    EXPECT_EQ(m.log->Count(LogLevel::Error), 1);
}

TEST(SpawnerOnARunningSession, CharactersOfJoiningClientsStartAtTheHandedOutPositions) {
    using namespace net_testing;
    const glm::vec3 p0(-4, 0, 0), p1(0, 0, 4), p2(4, 0, 0);
    NetPeer host, first, second;
    auto& spawner = host.runtime->Object().AddComponent<RandomPositionPlayerSpawner>();
    spawner.SetSpawnMethod(SpawnMethod::RoundRobin);
    // The spawner is set up before the host starts, since the host's own client goes through
    // approval too and takes the first position.
    spawner.SetSpawnPositions({p0, p1, p2});

    StartHostWith(host, {&first, &second});
    ASSERT_TRUE(StepUntil({&host, &first, &second}, [&] {
        return host.runtime->ConnectedClientCount() == 3 && first.runtime->LocalClient() != nullptr &&
               second.runtime->LocalClient() != nullptr && first.runtime->LocalClient()->playerObject &&
               second.runtime->LocalClient()->playerObject;
    }));
    // The host's own client is approved first, then the others in the order they were let in.
    const std::vector<glm::vec3> handedOut = {p1, p2, p0};
    for (ClientId id = 0; id < 3; ++id) {
        ReplicatedObject* character = host.runtime->GetPlayerObject(id);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->Object().transform.Position(), handedOut[id]);
    }
    // Each client looks its position up by the id it was given, so the test holds whichever of the
    // two was let in first.
    for (NetPeer* client : {&first, &second}) {
        const NetworkClient* local = client->runtime->LocalClient();
        EXPECT_EQ(local->playerObject->Object().transform.Position(), handedOut[local->clientId]);
    }
    // One line per approval: the host's own client and the two that joined.
    EXPECT_EQ(host.CountLines("GetNextSpawnPosition"), 3u);
}

}  // namespace
}  // namespace arena
