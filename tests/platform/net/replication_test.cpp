/*
 * Checks that what the server does to its objects shows up on the clients: spawns, despawns,
 * values, parents, active flags, poses, scene changes and animator parameters. A typical test
 * changes the host's copy, steps all peers together until a condition holds, and then compares the
 * clients' copies, which it finds by network id. All peers live in one process, so a test can hold
 * the server's object and a client's copy side by side. The order matters: an object is spawned
 * before its id is read, and its copies are looked up only after the wait for them has succeeded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "net_test_harness.h"

namespace arena {
namespace {

using net_testing::kCubeTemplate;
using net_testing::NetPeer;
using net_testing::Probe;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

// Makes a cube on one peer without spawning it, so other peers learn nothing of it until Spawn is
// called. The template must be registered on that peer, as the result of Find is followed
// unchecked.
ReplicatedObject& MakeCube(NetPeer& peer, glm::vec3 at = glm::vec3(0.0f)) {
    const Template* cube = peer.Templates().Find(kCubeTemplate);
    return *peer.engine->CreateInstance(*cube, at, glm::quat(1, 0, 0, 0)).GetComponent<ReplicatedObject>();
}

// A host and two clients, connected, each with its three characters.
class ReplicationTest : public ::testing::Test {
protected:
    // The three characters are the baseline for the counts in the tests: one more spawned object
    // makes four. If this assertion fails, the test body is not run.
    void SetUp() override {
        StartHostWith(host, {&first, &second});
        ASSERT_TRUE(Settle([&] { return Everywhere(3); }));
    }

    // Returns false if the condition did not come true, so tests assert on the result before they
    // touch copies that might be missing.
    bool Settle(const std::function<bool()>& condition) { return StepUntil({&host, &first, &second}, condition); }
    // Asks for the exact number, so it can wait for objects to disappear as well as to arrive.
    bool Everywhere(std::size_t spawnedCount) const {
        return host.runtime->SpawnedObjects().size() == spawnedCount &&
               first.runtime->SpawnedObjects().size() == spawnedCount &&
               second.runtime->SpawnedObjects().size() == spawnedCount;
    }

    NetPeer host;
    NetPeer first;
    NetPeer second;
};

TEST_F(ReplicationTest, SpawnAndDespawnReachEveryPeer) {
    ReplicatedObject& cube = MakeCube(host, glm::vec3(1, 2, 3));
    cube.Spawn(true);
    const NetworkObjectId id = cube.NetworkObjectId();
    ASSERT_TRUE(Settle([&] { return Everywhere(4); }));
    for (NetPeer* peer : {&first, &second}) {
        Probe* copy = peer->ProbeOf(id);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Object().name, "Cube(Clone)");
        EXPECT_EQ(copy->GetTransform().Position(), glm::vec3(1, 2, 3));
        EXPECT_EQ(copy->spawns, 1);
        EXPECT_FALSE(copy->IsOwner());
        EXPECT_TRUE(copy->OwnerClientId() == kServerClientId);
    }
    // Spawned without naming an owner, the cube belongs to the server, and the host is the server.
    EXPECT_TRUE(host.ProbeOf(id)->IsOwner());

    Probe* firstCopy = first.ProbeOf(id);
    // A Ref can still be asked after its object is destroyed and then gives null, whereas
    // firstCopy must not be used once the despawn has arrived.
    const Ref<SceneObject> firstObject = MakeRef(&firstCopy->Object());
    cube.Despawn(true);
    ASSERT_TRUE(Settle([&] { return Everywhere(3); }));
    EXPECT_EQ(firstObject.Get(), nullptr);
    EXPECT_EQ(first.ErrorCount() + second.ErrorCount() + host.ErrorCount(), 0u);
}

TEST_F(ReplicationTest, ASynchronisedObjectSpawnsWhereItsStatesWouldPutItAtItsOwnScale) {
    // A template that makes its instances small, as a projectile's does.
    for (NetPeer* peer : {&host, &first, &second}) {
        // Registered on all three peers before the first pellet is spawned, since a client builds
        // its copy from its own template.
        peer->Templates().Register(Template("Pellet", [](SceneObject& object) {
            object.transform.localScale = glm::vec3(0.25f);
            object.AddComponent<ReplicatedObject>();
            object.AddComponent<Probe>();
            object.AddComponent<NetworkTransform>();
        }));
    }
    // Neither the position nor the rotation consists of round numbers, so the rounding done for
    // the trip shows up and is held to the limits below.
    const glm::vec3 at(1.3f, 0.01f, -2.7f);
    const glm::quat turned = glm::angleAxis(0.9f, glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f)));
    const struct {
        const char* what;
        std::optional<glm::vec3> scale;
        glm::vec3 expected;
    } cases[] = {
        {"as its template makes it", std::nullopt, glm::vec3(0.25f)},
        {"grown to one", glm::vec3(1.0f), glm::vec3(1.0f)},
        {"stretched", glm::vec3(0.25f, 2.0f, 0.25f), glm::vec3(0.25f, 2.0f, 0.25f)},
    };
    // The pellets are not despawned between the cases, so the expected count climbs from 3 to 6.
    std::size_t spawned = 3;
    for (const auto& testCase : cases) {
        SceneObject& made = host.engine->CreateInstance(*host.Templates().Find("Pellet"), at, turned);
        // The scale is changed before Spawn, so the copies have to be told of it: their template
        // alone would give 0.25.
        if (testCase.scale) made.transform.localScale = *testCase.scale;
        ReplicatedObject& pellet = *made.GetComponent<ReplicatedObject>();
        pellet.Spawn(true);
        ASSERT_TRUE(Settle([&] { return Everywhere(spawned + 1); })) << testCase.what;
        ++spawned;
        for (NetPeer* peer : {&first, &second}) {
            const Transform& copy = peer->ProbeOf(pellet.NetworkObjectId())->GetTransform();
            EXPECT_EQ(copy.localScale, testCase.expected) << testCase.what;
            // Half a step of 1/128 on each of three axes, taken along the diagonal, comes to about
            // 0.0068. For example, 1.3 rounds to 166/128 = 1.296875, which is off by about 0.0031.
            // The scale above is compared exactly instead.
            EXPECT_LE(glm::distance(copy.Position(), at), 0.5f / 128.0f * std::sqrt(3.0f)) << testCase.what;
            // The angle between two unit quaternions is twice the arc cosine of their dot product.
            // fabs is needed because q and -q are the same rotation, and min because rounding can
            // push the product just above 1, where acos gives no number.
            const float degrees = glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(copy.Rotation(), turned)))));
            EXPECT_LT(degrees, 0.5f) << testCase.what;
        }
    }
    EXPECT_EQ(first.ErrorCount() + second.ErrorCount() + host.ErrorCount(), 0u);
}

// The objects are destroyed through the engine and not despawned one by one, so the clients must
// hear of the parent and of the child that goes with it.
TEST_F(ReplicationTest, DestroyingOnTheServerRemovesTheObjectWithItsSpawnedChildren) {
    ReplicatedObject& parent = MakeCube(host);
    ReplicatedObject& child = MakeCube(host);
    parent.Spawn(true);
    child.Spawn(true);
    child.GetTransform().SetParent(&parent.GetTransform());
    ASSERT_TRUE(Settle([&] { return Everywhere(5); }));
    host.engine->Destroy(parent.Object());
    ASSERT_TRUE(Settle([&] { return Everywhere(3); }));
    // A few more frames give a late message about an object that is already gone, such as a second
    // despawn for the child, time to arrive and show up as an error.
    StepAll({&host, &first, &second}, 5);
    EXPECT_EQ(first.ErrorCount() + second.ErrorCount(), 0u);
}

TEST_F(ReplicationTest, ValuesReachEveryCopyWithOneNotificationPerRealChange) {
    ReplicatedObject& cube = MakeCube(host);
    cube.Spawn(true);
    const NetworkObjectId id = cube.NetworkObjectId();
    ASSERT_TRUE(Settle([&] { return Everywhere(4); }));
    Probe& server = *host.ProbeOf(id);
    // The repeated 7 changes nothing and must not be announced. The 7 in between must be, although
    // 4 follows in the same frame, so each copy records 10 to 7 and then 7 to 4.
    server.health.SetValue(7);
    server.health.SetValue(7);
    server.health.SetValue(4);
    server.flag.SetValue(true);
    server.label.SetValue(FixedText32("Player 12"));
    // The label is written last, so its arrival stands for the writes made before it.
    ASSERT_TRUE(Settle([&] { return second.ProbeOf(id)->label.Value() == FixedText32("Player 12"); }));
    for (Probe* copy : {&server, first.ProbeOf(id), second.ProbeOf(id)}) {
        EXPECT_EQ(copy->health.Value(), 4);
        EXPECT_TRUE(copy->flag.Value());
        EXPECT_EQ(copy->healthChanges, (std::vector<std::pair<int, int>>{{10, 7}, {7, 4}}));
    }
    // A client's write is not the server's: its copy keeps the replicated value.
    first.ProbeOf(id)->health.SetValue(99);
    StepAll({&host, &first, &second}, 3);
    EXPECT_EQ(first.ProbeOf(id)->health.Value(), 4);
    EXPECT_EQ(server.health.Value(), 4);
}

TEST_F(ReplicationTest, LateJoinerGetsSceneObjectsValuesParentActiveFlagAndPose) {
    host.engine->GetScenes().LoadSceneAsync("Arena");
    // Four is the three characters plus the object placed in the scene.
    ASSERT_TRUE(Settle([&] { return Everywhere(4) && first.engine->GetScenes().ActiveSceneName() == "Arena"; }));
    ReplicatedObject& box = MakeCube(host, glm::vec3(2, 0, 2));
    ReplicatedObject& chip = MakeCube(host);
    box.Spawn(true);
    chip.Spawn(true);
    chip.GetTransform().SetParent(&box.GetTransform());
    // Set after the parent, so it is relative to the box: (0, 3, 0) under a box at (2, 0, 2) puts
    // the chip at (2, 3, 2) in the world.
    chip.GetTransform().localPosition = glm::vec3(0, 3, 0);
    chip.Object().SetActive(false);
    host.ProbeOf(box.NetworkObjectId())->health.SetValue(3);
    // Lets the changes go out to the clients already present, so that the late joiner has to get
    // them as part of the current state and not as updates.
    StepAll({&host, &first, &second}, 3);

    NetPeer late;
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    // Four from before, the box and the chip, and the late joiner's own character make seven.
    ASSERT_TRUE(StepUntil({&host, &first, &second, &late}, [&] { return late.runtime->SpawnedObjects().size() == 7; }));
    EXPECT_EQ(late.engine->GetScenes().ActiveSceneName(), "Arena");
    Probe* lateBox = late.ProbeOf(box.NetworkObjectId());
    Probe* lateChip = late.ProbeOf(chip.NetworkObjectId());
    ASSERT_NE(lateBox, nullptr);
    ASSERT_NE(lateChip, nullptr);
    EXPECT_EQ(lateBox->health.Value(), 3);
    // The value that arrived with the spawn is announced once, from the default.
    EXPECT_EQ(lateBox->healthChanges, (std::vector<std::pair<int, int>>{{10, 3}}));
    // The chip's health still has its starting value, so there is no change to announce when it
    // spawns.
    EXPECT_TRUE(lateChip->healthChanges.empty());
    EXPECT_EQ(lateChip->GetTransform().Parent(), &lateBox->GetTransform());
    EXPECT_EQ(lateChip->GetTransform().Position(), glm::vec3(2, 3, 2));
    EXPECT_FALSE(lateChip->Object().ActiveSelf());
    // The scene-placed object is the late joiner's own "Placed", not a new one.
    SceneObject* placed = late.engine->Find("Placed");
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->GetComponent<ReplicatedObject>()->IsSpawned());
    EXPECT_EQ(placed->GetComponent<ReplicatedObject>()->NetworkObjectId(),
              host.engine->Find("Placed")->GetComponent<ReplicatedObject>()->NetworkObjectId());
    EXPECT_EQ(late.ErrorCount(), 0u);
}

TEST_F(ReplicationTest, SceneSwitchReportsLoadCompleteOncePerPeerAndMatchesPlacedObjects) {
    std::vector<std::pair<std::uint64_t, std::string>> reports;
    // Subscribed before the load begins, so that the host's own report is not missed.
    host.runtime->LoadComplete().Subscribe([&](std::uint64_t client, const std::string& scene, LoadSceneMode mode) {
        EXPECT_EQ(mode, LoadSceneMode::Single);
        reports.emplace_back(client, scene);
    });
    ReplicatedObject& doomed = MakeCube(host);
    doomed.Spawn(true);
    ASSERT_TRUE(Settle([&] { return Everywhere(4); }));
    host.engine->GetNetworkSession()->LoadSceneForAll("Arena");
    // The number of spawned objects cannot signal the switch: it is four before, with the cube,
    // and four after, with the scene's placed object. Hence the wait for one report per peer.
    ASSERT_TRUE(Settle([&] { return reports.size() == 3; }));
    StepAll({&host, &first, &second}, 5);
    // The peers may finish loading in any order, so the reports are sorted before they are
    // compared. The frames stepped just before would also bring in a duplicate report.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, std::string>>{{0, "Arena"}, {1, "Arena"}, {2, "Arena"}}));
    // The destroy-with-scene cube went with the old scene; the characters stayed; "Placed" is
    // one object known by one id everywhere.
    EXPECT_TRUE(Everywhere(4));
    const NetworkObjectId placed = host.engine->Find("Placed")->GetComponent<ReplicatedObject>()->NetworkObjectId();
    for (NetPeer* peer : {&host, &first, &second}) {
        EXPECT_EQ(peer->engine->GetScenes().ActiveSceneName(), "Arena");
        // Looking the object up by id and by name must lead to the same probe; otherwise a client
        // would have spawned a second object beside its own placed one.
        EXPECT_EQ(peer->ProbeOf(placed), peer->engine->Find("Placed")->GetComponent<Probe>());
        EXPECT_EQ(peer->ProbeOf(placed)->spawns, 1);
        EXPECT_NE(peer->runtime->GetPlayerObject(1), nullptr);
    }
    EXPECT_EQ(first.ErrorCount() + second.ErrorCount() + host.ErrorCount(), 0u);
}

// The server looks for changed parents and active flags only after some object's parent or
// active flag, or the set of spawned objects, has changed: each case's change must still reach
// every client, alone in its frame or beside other changes.
TEST_F(ReplicationTest, ParentAndActiveChangesReachClientsAloneInTheirFrameOrAmongOthers) {
    ReplicatedObject& box = MakeCube(host, glm::vec3(2, 0, 2));
    ReplicatedObject& chip = MakeCube(host, glm::vec3(-2, 0, -2));
    // Not spawned until a case spawns it, with the chip already under it.
    ReplicatedObject& holder = MakeCube(host, glm::vec3(0, 0, 4));
    box.Spawn(true);
    chip.Spawn(true);
    ASSERT_TRUE(Settle([&] { return Everywhere(5); }));
    const NetworkObjectId boxId = box.NetworkObjectId();
    const NetworkObjectId chipId = chip.NetworkObjectId();
    Transform& chipTransform = chip.GetTransform();
    struct Case {
        const char* what;
        std::function<void()> change;
        // A function and not a value because the holder has no network id until its case has
        // spawned it, so it must be called after the change.
        std::function<NetworkObjectId()> parent;  // the chip's on every client afterwards
        bool active;
    };
    // Also the expected answer when the chip's parent on the server is an object that has not been
    // spawned.
    const auto none = [] { return kNoNetworkObject; };
    // Each case starts from the state the one before left, so their order matters. When the holder
    // spawns, for example, the chip is already under it from the previous case, and nothing about
    // the chip itself changes in that frame.
    const Case cases[] = {
        {"hidden alone", [&] { chip.Object().SetActive(false); }, none, false},
        {"shown beside a new spawn",
         [&] {
             chip.Object().SetActive(true);
             MakeCube(host).Spawn(true);
         },
         none, true},
        {"picked up alone", [&] { chipTransform.SetParent(&box.GetTransform()); }, [&] { return boxId; }, true},
        {"dropped and hidden at once",
         [&] {
             chipTransform.SetParent(nullptr);
             chip.Object().SetActive(false);
         },
         none, false},
        {"shown under an object nobody knows",
         [&] {
             chipTransform.SetParent(&holder.GetTransform());
             chip.Object().SetActive(true);
         },
         none, true},
        {"its parent spawns, nothing else changes", [&] { holder.Spawn(true); },
         [&] { return holder.NetworkObjectId(); }, true},
        {"hidden and shown again in one frame",
         [&] {
             chip.Object().SetActive(false);
             chip.Object().SetActive(true);
         },
         [&] { return holder.NetworkObjectId(); }, true},
    };
    for (const Case& testCase : cases) {
        // Lets the changes of the previous case go out first, so that this case's change does not
        // share a frame with them.
        StepAll({&host, &first, &second}, 3);
        testCase.change();
        const NetworkObjectId parentId = testCase.parent();
        const auto matches = [&](NetPeer& peer) {
            Probe* copy = peer.ProbeOf(chipId);
            if (copy == nullptr || copy->Object().ActiveSelf() != testCase.active) return false;
            const Transform* parent = copy->GetTransform().Parent();
            // If the server's parent is unknown to the network, the client's copy must have no
            // parent at all, even though the chip hangs under the holder on the server.
            if (parentId == kNoNetworkObject) return parent == nullptr;
            Probe* parentCopy = peer.ProbeOf(parentId);
            return parentCopy != nullptr && parent == &parentCopy->GetTransform();
        };
        EXPECT_TRUE(Settle([&] { return matches(first) && matches(second); })) << testCase.what;
    }
    EXPECT_EQ(first.ErrorCount() + second.ErrorCount() + host.ErrorCount(), 0u);
}

TEST_F(ReplicationTest, ParentingInLocalSpaceMovesWithTheParentOnClients) {
    // This is the host's copy of client 1's character. The server parents the chip to it, while
    // client 1 remains the one who moves it.
    ReplicatedObject& carrier = *host.runtime->GetPlayerObject(1);
    ReplicatedObject& chip = MakeCube(host, glm::vec3(5, 0, 5));
    chip.Spawn(true);
    ASSERT_TRUE(Settle([&] { return Everywhere(4); }));
    // The server picks the chip up: child of client 1's character, synchronised in local space.
    chip.GetTransform().SetParent(&carrier.GetTransform());
    chip.GetTransform().localPosition = glm::vec3(0, 3, 0);
    chip.Object().GetComponent<NetworkTransform>()->SetInLocalSpace(true);
    const NetworkObjectId chipId = chip.NetworkObjectId();
    ASSERT_TRUE(Settle([&] {
        return first.ProbeOf(chipId)->GetTransform().Parent() != nullptr &&
               second.ProbeOf(chipId)->GetTransform().Parent() != nullptr;
    }));
    // Client 1 walks its character; everybody sees the chip three units above it.
    Transform& walker = first.runtime->GetPlayerObject(1)->GetTransform();
    // Fifty frames of 0.1 units carry the character 5 units along x. The moves are made on client
    // 1's own copy, so they must travel to the host and on to client 2.
    for (int i = 0; i < 50; ++i) {
        walker.SetPosition(walker.Position() + glm::vec3(0.1f, 0, 0));
        StepAll({&host, &first, &second});
    }
    // Gives the host and the second client time to catch up with the last position before it is
    // compared.
    StepAll({&host, &first, &second}, 30);
    const glm::vec3 expected = walker.Position() + glm::vec3(0, 3, 0);
    for (NetPeer* peer : {&host, &second}) {
        Probe* seen = peer->ProbeOf(chipId);
        EXPECT_EQ(seen->GetTransform().Parent(), &peer->runtime->GetPlayerObject(1)->GetTransform());
        EXPECT_LT(glm::length(seen->GetTransform().Position() - expected), 0.02f);
        EXPECT_TRUE(seen->Object().GetComponent<NetworkTransform>()->inLocalSpace);
    }
    // Dropped again: back in world space, detached on every client.
    chip.GetTransform().SetParent(nullptr);
    chip.Object().GetComponent<NetworkTransform>()->SetInLocalSpace(false);
    ASSERT_TRUE(Settle([&] { return second.ProbeOf(chipId)->GetTransform().Parent() == nullptr; }));
    StepAll({&host, &first, &second}, 10);
    // Detaching keeps the chip where it was in the world, so the position expected while it was
    // carried still applies.
    EXPECT_LT(glm::length(second.ProbeOf(chipId)->GetTransform().Position() - expected), 0.02f);
}

// Hands out instances from a list and takes them back, counting both.
class CountingHandler : public TemplateInstanceHandler {
public:
    explicit CountingHandler(NetPeer& peer) : m_Peer(peer) {}
    // Takes the instance that was returned last, or makes a new cube if none is idle. The pose is
    // set in both cases, because a new cube stands at the origin and a reused one where it was
    // last, and the object is switched on because Destroy switched it off.
    ReplicatedObject* Instantiate(ClientId, const glm::vec3& position, const glm::quat& rotation) override {
        ++instantiated;
        ReplicatedObject* object = idle.empty() ? &MakeCube(m_Peer) : idle.back();
        if (!idle.empty()) idle.pop_back();
        object->Object().SetActive(true);
        object->GetTransform().SetPosition(position);
        object->GetTransform().SetRotation(rotation);
        return object;
    }
    // The object stays alive: it is only hidden and kept for the next Instantiate, which is why a
    // copy can come back as the same instance.
    void Destroy(ReplicatedObject& object) override {
        ++destroyed;
        object.Object().SetActive(false);
        idle.push_back(&object);
    }
    int instantiated = 0;
    int destroyed = 0;
    std::vector<ReplicatedObject*> idle;

private:
    NetPeer& m_Peer;
};

TEST_F(ReplicationTest, TemplateHandlersMakeAndTakeBackCopies) {
    std::vector<CountingHandler*> handlers;
    for (NetPeer* peer : {&host, &first, &second}) {
        auto handler = std::make_unique<CountingHandler>(*peer);
        // The pointer is taken before the handler is moved into the runtime, which owns it from
        // then on; the test keeps it just to read the counts.
        handlers.push_back(handler.get());
        peer->runtime->TemplateHandlers().AddHandler(*peer->Templates().Find(kCubeTemplate), std::move(handler));
    }
    // On the server the test asks the handler for the instance itself and then spawns it. On the
    // clients the runtime calls the handler when the spawn arrives.
    ReplicatedObject& shot = *handlers[0]->Instantiate(1, glm::vec3(1, 0, 0), glm::quat(1, 0, 0, 0));
    shot.SpawnWithOwnership(1, true);
    ASSERT_TRUE(Settle([&] { return Everywhere(4); }));
    EXPECT_EQ(handlers[1]->instantiated, 1);
    EXPECT_EQ(handlers[2]->instantiated, 1);
    EXPECT_TRUE(first.ProbeOf(shot.NetworkObjectId())->IsOwner());
    const Ref<SceneObject> firstCopy = MakeRef(&first.ProbeOf(shot.NetworkObjectId())->Object());

    shot.Despawn(true);
    ASSERT_TRUE(Settle([&] { return Everywhere(3); }));
    // The server's handler is included: despawning hands the instance back there too, which is
    // what lets the next Instantiate return the same shot.
    for (CountingHandler* handler : handlers) EXPECT_EQ(handler->destroyed, 1);
    // Taken back, not destroyed: the same instance serves the next spawn.
    ASSERT_NE(firstCopy.Get(), nullptr);
    EXPECT_FALSE(firstCopy.Get()->ActiveSelf());
    ReplicatedObject& again = *handlers[0]->Instantiate(0, glm::vec3(2, 0, 0), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(&again, &shot);
    again.Spawn(true);
    ASSERT_TRUE(Settle([&] { return Everywhere(4); }));
    EXPECT_EQ(&first.ProbeOf(again.NetworkObjectId())->Object(), firstCopy.Get());
    EXPECT_TRUE(firstCopy.Get()->ActiveSelf());
    EXPECT_EQ(firstCopy.Get()->transform.Position(), glm::vec3(2, 0, 0));
}

TEST_F(ReplicationTest, AnimatorParametersAndStatesFollowTheServer) {
    using net_testing::AnimatorRecord;
    SceneObject& runner = host.engine->CreateInstance(*host.Templates().Find(net_testing::kAnimatedTemplate));
    auto& link = *runner.GetComponent<NetworkAnimatorLink>();
    // Set before the spawn, so the clients receive it with the object's first state and record it
    // as their first event.
    link.SetBool("isRun", true);
    runner.GetComponent<ReplicatedObject>()->Spawn(true);
    const NetworkObjectId id = runner.GetComponent<ReplicatedObject>()->NetworkObjectId();
    ASSERT_TRUE(Settle([&] { return Everywhere(4); }));
    link.Play("fire");
    link.SetBool("isRun", false);
    // The second false changes nothing and must add no event, so three events are expected in all.
    link.SetBool("isRun", false);
    StepAll({&host, &first, &second}, 5);
    const std::vector<std::string> expected = {"isRun=true", "play fire", "isRun=false"};
    EXPECT_EQ(runner.GetComponent<AnimatorRecord>()->events, expected);
    for (NetPeer* peer : {&first, &second}) {
        SceneObject& copy = peer->runtime->FindSpawned(id)->Object();
        EXPECT_EQ(copy.GetComponent<AnimatorRecord>()->events, expected);
        EXPECT_FALSE(copy.GetComponent<NetworkAnimatorLink>()->GetBool("isRun"));
    }
    // A late joiner starts from the current parameters; plays from before are history.
    link.SetBool("isRun", true);
    // This client joins after the play, while isRun is true again, so a single event is expected
    // from it: neither "play fire" nor the earlier false is repeated.
    NetPeer late;
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    ASSERT_TRUE(StepUntil({&host, &first, &second, &late}, [&] { return late.runtime->FindSpawned(id) != nullptr; }));
    EXPECT_EQ(late.runtime->FindSpawned(id)->Object().GetComponent<AnimatorRecord>()->events,
              (std::vector<std::string>{"isRun=true"}));
}

}  // namespace
}  // namespace arena
