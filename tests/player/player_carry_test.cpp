/*
 * Plays the picking up, carrying, throwing and pushing of a box's chips, and the collecting of
 * prizes, in engines stepped by hand. Objects are spawned on the host, and a pick press is a flag
 * that the character takes in a later step. HostCarryTest and the prize table run a lone host and
 * look at the outcome after a fixed number of frames. CarryTwoPlayersTest adds a client, so its
 * tests step both peers until the replicated state arrives. Results are read from replicated
 * values, chip parents, bodies and captured log lines.
 */
#include <gtest/gtest.h>

#include "platform/audio/sound_source.h"
#include "player_test_harness.h"

namespace arena {
namespace {

using player_testing::HoldStick;
using player_testing::kBoxTemplate;
using player_testing::PlayerPeer;
using player_testing::ReleaseStick;
using player_testing::StepAll;
using player_testing::StepUntil;

// The name must belong to a known template that carries a ReplicatedObject, since both are
// dereferenced unchecked. The peer must be the one with server authority; the tests pass the host.
ReplicatedObject& SpawnAt(PlayerPeer& peer, const char* templateName, const glm::vec3& at) {
    const Template* made = peer.engine->GetTemplates().Find(templateName);
    SceneObject& object = peer.engine->CreateInstance(*made, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    ReplicatedObject& replicated = *object.GetComponent<ReplicatedObject>();
    replicated.Spawn(true);
    return replicated;
}

// Two decimals, to match the position as it is logged: (1, 0.5, 2) becomes "(1.00, 0.50, 2.00)".
std::string VectorText(const glm::vec3& v) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return text;
}

// A host alone in the arena, its character standing at a spawn point facing +z.
class HostCarryTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = host.HostAloneInArena();
        // A fatal failure here keeps the test body from running, so the tests may use player
        // without checking it.
        ASSERT_NE(player, nullptr);
        // A copy of the starting point; it does not follow the character when it walks.
        at = player->GetTransform().Position();
    }

    // A box whose near face is half a unit in front of the character.
    Box& BoxInFront() {
        ReplicatedObject& made = SpawnAt(host, kBoxTemplate, at + glm::vec3(0.0f, 0.0f, 1.0f));
        for (int i = 0; i < 5; ++i) host.Step();
        return *made.Object().GetComponent<Box>();
    }
    // The character clears the flag when it takes the press. A press it can't take yet stays set,
    // which the dead character's test relies on.
    void PressPick() {
        host.PickButton().pressed = true;
        host.Step();
    }
    std::vector<SceneObject*> Chips(const Box& box) const {
        std::vector<SceneObject*> chips;
        for (const Ref<SceneObject>& chip : box.m_GoList) {
            // A Ref to a destroyed chip yields null and is left out, so the result can be shorter
            // than the box's list.
            if (SceneObject* object = chip.Get()) chips.push_back(object);
        }
        return chips;
    }

    PlayerPeer host;
    PlayerMove* player = nullptr;
    glm::vec3 at{0.0f};
};

TEST_F(HostCarryTest, APickTakesUpAllChipsOfTheBoxAboveTheCharacter) {
    Box& box = BoxInFront();
    // Read before the pick, because the log line expected below holds the place where the box
    // stood.
    const glm::vec3 boxAt = box.GetTransform().Position();
    const std::vector<SceneObject*> chips = Chips(box);
    ASSERT_EQ(chips.size(), 4u);
    PressPick();
    EXPECT_FALSE(host.PickButton().pressed);
    EXPECT_TRUE(player->m_HasPicked.Value());
    EXPECT_EQ(player->m_PickedUpObj.Get(), box.Replicated());
    EXPECT_TRUE(player->fireAudio->IsPlaying());
    EXPECT_EQ(player->fireAudio->clip, player->_pick);
    EXPECT_EQ(host.Lines(VectorText(boxAt)), 1);
    // Which of the four chips the pick hits is not fixed, so the lines are summed over all of
    // them: a total of 1 means one chip was named, once.
    int idLines = 0;
    for (SceneObject* chip : chips) {
        idLines += host.Lines(std::to_string(chip->GetComponent<ReplicatedObject>()->NetworkObjectId()));
        EXPECT_EQ(chip->transform.Parent(), &player->GetTransform());
        // While carried, a chip points at its carrier here; a drop points it back at its box.
        EXPECT_EQ(chip->GetComponent<Breakable>()->_parnet.Get(), &player->Object());
        EXPECT_TRUE(chip->GetComponent<RigidBody>()->isKinematic);
        // With the character as parent, the chip's replicated position has to be relative to it,
        // or the chip would not follow its carrier on other peers.
        EXPECT_TRUE(chip->GetComponent<NetworkTransform>()->inLocalSpace);
        EXPECT_LT(glm::distance(chip->transform.Position(), player->GetTransform().Position() + glm::vec3(0, 3, 0)), 1e-4f);
    }
    // The hit chip's id, written once by the owner.
    EXPECT_EQ(idLines, 1);

    // The chips ride along.
    HoldStick(host.Stick(), {1.0f, 0.0f});
    for (int i = 0; i < 30; ++i) host.Step();
    ReleaseStick(host.Stick());
    for (SceneObject* chip : chips) {
        EXPECT_LT(glm::distance(chip->transform.Position(), player->GetTransform().Position() + glm::vec3(0, 3, 0)), 1e-3f);
    }
}

TEST_F(HostCarryTest, ADropThrowsTheRemainingChipsForwardAtThreeUnitsPerSecond) {
    Box& box = BoxInFront();
    const std::vector<SceneObject*> chips = Chips(box);
    PressPick();
    ASSERT_TRUE(player->m_HasPicked.Value());
    // A projectile takes one chip while it is carried; another chip was hidden meanwhile.
    host.engine->Destroy(*chips[1]);
    chips[2]->GetComponent<ShapeRenderer>()->enabled = false;
    // The removal gets a frame of its own, and the log is cleared after it, so the counts below
    // belong to the drop alone.
    host.Step();
    host.log->Clear();
    PressPick();
    EXPECT_FALSE(player->m_HasPicked.Value());
    EXPECT_EQ(player->m_PickedUpObj.Get(), nullptr);
    EXPECT_EQ(host.Lines("box剩余：3"), 1);
    // Seven lines: one for the number of chips left and two for each of the three chips.
    EXPECT_EQ(host.log->Count(LogLevel::Info), 1 + 2 * 3);
    // The drop also takes the destroyed chip out of the list, which held four entries.
    ASSERT_EQ(box.m_GoList.size(), 3u);
    const glm::vec3 forward = player->GetTransform().Forward();
    for (const Ref<SceneObject>& entry : box.m_GoList) {
        SceneObject* chip = entry.Get();
        ASSERT_NE(chip, nullptr);
        // chips[1] points at a destroyed object, so it may be compared but not dereferenced.
        EXPECT_NE(chip, chips[1]);
        EXPECT_EQ(chip->transform.Parent(), nullptr);
        EXPECT_EQ(chip->GetComponent<Breakable>()->_parnet.Get(), &box.Object());
        EXPECT_FALSE(chip->GetComponent<RigidBody>()->isKinematic);
        EXPECT_FALSE(chip->GetComponent<NetworkTransform>()->inLocalSpace);
        // This covers the chip hidden above too: a drop shows whatever chips are left.
        EXPECT_TRUE(chip->GetComponent<ShapeRenderer>()->enabled);
    }
    // The throw is measured after a step of physics. For a character facing (0, 0, 1) the expected
    // x is 0 and z is 3; the vertical part is left unchecked.
    host.Step();
    for (const Ref<SceneObject>& entry : box.m_GoList) {
        const glm::vec3 velocity = entry->GetComponent<RigidBody>()->Velocity();
        EXPECT_NEAR(velocity.x, forward.x * 3.0f, 0.05f);
        EXPECT_NEAR(velocity.z, forward.z * 3.0f, 0.05f);
    }
    // The next pick of any chip of the list takes up those three again.
    for (int i = 0; i < 100; ++i) host.Step();
    // The server takes up only a chip within the character's reach: it walks up to the thrown one.
    SceneObject& thrown = *box.m_GoList[0].Get();
    player->GetTransform().SetPosition(thrown.transform.Position() - forward * 0.8f);
    // Called directly, without the button or the search in front, so the server's own reach check
    // decides.
    player->PickupObjServerRpc(thrown.GetComponent<ReplicatedObject>()->NetworkObjectId());
    int carried = 0;
    // The character has child parts of its own, so the chips are told apart by their tag.
    for (Transform* child : player->GetTransform().Children()) carried += child->Object().CompareTag("Box1") ? 1 : 0;
    EXPECT_EQ(carried, 3);
}

// The sound belongs to the press, not to a successful pick. The press is used up without a target
// and without an error.
TEST_F(HostCarryTest, APickWithNothingInFrontOnlyPlaysTheSound) {
    PressPick();
    EXPECT_TRUE(player->fireAudio->IsPlaying());
    EXPECT_FALSE(player->m_HasPicked.Value());
    EXPECT_EQ(host.Errors(), 0);
}

TEST_F(HostCarryTest, ADeadCharacterCannotPickTheButtonWaitsUntilItLives) {
    Box& box = BoxInFront();
    player->TakeDamage(10);
    // With this flag down, the character's death is what is left to hold the press back.
    player->_isGameOver = false;
    PressPick();
    host.Step();
    // Two frames have passed and the press is still waiting. Once health is 5, the next step takes
    // it and picks up the box that stood in front all along.
    EXPECT_TRUE(host.PickButton().pressed);
    EXPECT_FALSE(player->m_HasPicked.Value());
    player->Health.SetValue(5);
    host.Step();
    EXPECT_FALSE(host.PickButton().pressed);
    EXPECT_TRUE(player->m_HasPicked.Value());
    EXPECT_EQ(player->m_PickedUpObj.Get(), box.Replicated());
}

TEST_F(HostCarryTest, WalkingIntoAChipPushesItAlongTheMoveTimesThePushForce) {
    Box& box = BoxInFront();
    player->m_PushForce = 2.0f;
    std::vector<std::pair<glm::vec3, std::uint64_t>> pushes;
    // The replacement records the call's arguments and then runs the real push. Without that
    // second part the chips would stay put and the movement check below would fail.
    host.engine->PerEngine<RemoteCallTable>().ReplaceServerRpc<PlayerMove, glm::vec3, std::uint64_t>(
        player_calls::kPushServerRpc, true, [&](PlayerMove& self, const glm::vec3& dir, std::uint64_t id) {
            pushes.emplace_back(dir, id);
            self.PushServerRpc(dir, id);
        });
    HoldStick(host.Stick(), {0.0f, 1.0f});
    ASSERT_TRUE(StepUntil({&host}, [&] { return !pushes.empty(); }, 5.0));
    const glm::vec3 facing = player->GetTransform().Forward();
    // The direction is the facing flattened to the ground and scaled by the push force: (0, 0, 1)
    // with force 2 gives (0, 0, 2).
    EXPECT_LT(glm::distance(pushes[0].first, glm::vec3(facing.x, 0.0f, facing.z) * 2.0f), 1e-3f);
    // The character may touch any of the box's chips first, so the id only has to belong to one of
    // them.
    bool ofTheBox = false;
    for (SceneObject* chip : Chips(box)) {
        ofTheBox = ofTheBox || chip->GetComponent<Breakable>()->NetworkObjectId() == pushes[0].second;
    }
    EXPECT_TRUE(ofTheBox);
    ReleaseStick(host.Stick());
    // Measured once the stick is let go, so the distance gained over the next ten frames comes
    // from the push already given, not from further walking input.
    const glm::vec3 pushedAt = Chips(box)[0]->GetComponent<RigidBody>()->WorldCenterOfMass();
    for (int i = 0; i < 10; ++i) host.Step();
    EXPECT_GT(Chips(box)[0]->GetComponent<RigidBody>()->WorldCenterOfMass().z, pushedAt.z + 0.05f);

    // Dead, it pushes nothing.
    pushes.clear();
    player->TakeDamage(10);
    player->_isGameOver = false;
    HoldStick(host.Stick(), {0.0f, 1.0f});
    for (int i = 0; i < 50; ++i) host.Step();
    EXPECT_TRUE(pushes.empty());
}

// A host and a client in the arena, each with its character.
class CarryTwoPlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player_testing::JoinArena(host, client));
        StepAll({&host, &client}, 10);
    }
    // Steps both peers until the condition holds and reports whether it did. Replicated state
    // arrives some frames late, so waiting for it is steadier than a fixed count.
    bool Settle(const std::function<bool()>& condition) { return StepUntil({&host, &client}, condition); }

    PlayerPeer host;
    PlayerPeer client;
};

TEST_F(CarryTwoPlayersTest, ABoxAnotherCharacterCarriesIsRefusedAndTheCarriedChipsFollowOnEveryPeer) {
    // Character 0 is the host's and character 1 the client's. Each peer has its own copy of both,
    // so pointers from one peer mean nothing on the other.
    PlayerMove& hosts = *host.Character(0);
    ReplicatedObject& made = SpawnAt(host, kBoxTemplate, hosts.GetTransform().Position() + glm::vec3(0, 0, 1));
    StepAll({&host, &client}, 5);
    Box& box = *made.Object().GetComponent<Box>();
    host.PickButton().pressed = true;
    StepAll({&host, &client}, 1);
    ASSERT_TRUE(hosts.m_HasPicked.Value());
    SceneObject* chip = box.m_GoList[2].Get();
    const NetworkObjectId chipId = chip->GetComponent<ReplicatedObject>()->NetworkObjectId();

    PlayerMove& own = *client.Character(1);
    // The request skips the client's button and its own checks, so the refusal has to come from
    // the server.
    own.SendServerRpc(player_calls::kPickupObjServerRpc, static_cast<std::uint64_t>(chipId));
    // Time for the request to reach the host and for a wrong change to come back; checked at once,
    // the unchanged flags would prove nothing.
    StepAll({&host, &client}, 10);
    EXPECT_FALSE(host.Character(1)->m_HasPicked.Value());
    EXPECT_FALSE(own.m_HasPicked.Value());
    EXPECT_EQ(chip->transform.Parent(), &hosts.GetTransform());
    EXPECT_EQ(chip->GetComponent<Breakable>()->_parnet.Get(), &hosts.Object());

    // The client sees the chips above the carrier, and the carrier's flag.
    ASSERT_TRUE(Settle([&] {
        // Null until the client knows the chip, hence the test for it before the parent and
        // position are read. The parent is compared with the client's own copy of the carrier.
        ReplicatedObject* seen = client.runtime->FindSpawned(chipId);
        const PlayerMove* carrier = client.Character(0);
        return seen != nullptr && carrier->m_HasPicked.Value() &&
               seen->GetTransform().Parent() == &carrier->GetTransform() &&
               glm::distance(seen->GetTransform().Position(), carrier->GetTransform().Position() + glm::vec3(0, 3, 0)) < 0.01f;
    }));
    EXPECT_EQ(host.Errors() + client.Errors(), 0);
}

// On every peer a carrier shows its load on its hull, and the chips' own shapes, held high over it
// by the server, are hidden until they are dropped.
TEST_F(CarryTwoPlayersTest, EveryPeerDrawsTheCarriedChipsOnTheCarriersHullUntilTheDrop) {
    PlayerMove& hosts = *host.Character(0);
    ReplicatedObject& made = SpawnAt(host, kBoxTemplate, hosts.GetTransform().Position() + glm::vec3(0, 0, 1));
    StepAll({&host, &client}, 5);
    // An id is the same on both peers, unlike a pointer, so the chip can be looked up on either.
    const NetworkObjectId chipId = made.Object().GetComponent<Box>()->m_GoList[0]->GetComponent<ReplicatedObject>()->NetworkObjectId();
    const auto carriedLook = [](PlayerPeer& peer) { return peer.Character(0)->m_CarriedLook.Get(); };
    // The chip must be spawned on the peer asked, because the lookup's result is used unchecked.
    // The first call comes after the client is seen to have it.
    const auto chipShown = [chipId](PlayerPeer& peer) {
        return peer.runtime->FindSpawned(chipId)->Object().GetComponent<ShapeRenderer>()->enabled;
    };
    for (PlayerPeer* peer : {&host, &client}) {
        // The load on the hull exists from the start and is switched on and off, so it must be
        // present but inactive before the pick.
        ASSERT_NE(carriedLook(*peer), nullptr);
        EXPECT_FALSE(carriedLook(*peer)->ActiveInHierarchy());
    }
    host.PickButton().pressed = true;
    // The flag and the chip's new parent are separate pieces of state and may arrive in different
    // frames, so both are awaited.
    ASSERT_TRUE(Settle([&] {
        return client.Character(0)->m_HasPicked.Value() &&
               client.runtime->FindSpawned(chipId)->GetTransform().Parent() == &client.Character(0)->GetTransform();
    }));
    // Extra frames in which each peer brings its display in line with the state that has just
    // arrived.
    StepAll({&host, &client}, 2);
    for (PlayerPeer* peer : {&host, &client}) {
        EXPECT_TRUE(carriedLook(*peer)->ActiveInHierarchy());
        EXPECT_FALSE(chipShown(*peer));
    }
    // The same button drops the load when the character already carries one.
    host.PickButton().pressed = true;
    ASSERT_TRUE(Settle([&] { return client.runtime->FindSpawned(chipId)->GetTransform().Parent() == nullptr; }));
    StepAll({&host, &client}, 2);
    for (PlayerPeer* peer : {&host, &client}) {
        EXPECT_FALSE(carriedLook(*peer)->ActiveInHierarchy());
        EXPECT_TRUE(chipShown(*peer));
    }
}

TEST_F(CarryTwoPlayersTest, ChipsCarriedWhenTheLevelChangesGoWithTheOldLevelOnEveryPeer) {
    PlayerMove& hosts = *host.Character(0);
    ReplicatedObject& made = SpawnAt(host, kBoxTemplate, hosts.GetTransform().Position() + glm::vec3(0, 0, 1));
    StepAll({&host, &client}, 5);
    host.PickButton().pressed = true;
    StepAll({&host, &client}, 1);
    ASSERT_TRUE(hosts.m_HasPicked.Value());
    // Collected before the level changes, since the chips themselves will be gone when the check
    // needs them.
    std::vector<NetworkObjectId> chipIds;
    for (const Ref<SceneObject>& chip : made.Object().GetComponent<Box>()->m_GoList) {
        chipIds.push_back(chip->GetComponent<ReplicatedObject>()->NetworkObjectId());
    }
    ASSERT_TRUE(Settle([&] {
        ReplicatedObject* seen = client.runtime->FindSpawned(chipIds.front());
        return seen != nullptr && seen->GetTransform().Parent() == &client.Character(0)->GetTransform();
    }));

    // Kept for comparison by address only: a different manager on the host shows that the new
    // level has replaced the old one.
    const GameManager* before = host.Match();
    host.runtime->LoadSceneForAll("Arena");
    ASSERT_TRUE(Settle([&] {
        return host.Match() != before && host.Match()->HasStarted() && client.Match() != nullptr &&
               client.Match()->HasStarted();
    }));
    StepAll({&host, &client}, 5);
    for (PlayerPeer* peer : {&host, &client}) {
        for (const NetworkObjectId id : chipIds) EXPECT_EQ(peer->runtime->FindSpawned(id), nullptr);
        // The client's character has carried nothing, so its number of children is the measure. A
        // chip left on the carrier would make the counts differ.
        EXPECT_TRUE(peer->Character(0)->GetTransform().Children().size() ==
                    client.Character(1)->GetTransform().Children().size())
            << "the carrier keeps only its own parts";
    }
    // The flag outlives the level; the next press drops nothing and ends empty-handed.
    EXPECT_TRUE(hosts.m_HasPicked.Value());
    host.PickButton().pressed = true;
    StepAll({&host, &client}, 1);
    EXPECT_FALSE(hosts.m_HasPicked.Value());
    EXPECT_EQ(host.Errors() + client.Errors(), 0);
}

TEST_F(CarryTwoPlayersTest, APrizeCollectedByAClientIsRemovedOnEveryPeerAndHealsOnce) {
    PlayerMove& own = *client.Character(1);
    host.Character(1)->TakeDamage(6);
    // 10 - 6 = 4. The damage is done on the host, and the client must have seen it before the
    // apple appears, so that the later 7 can only be the heal.
    ASSERT_TRUE(Settle([&] { return own.Health.Value() == 4; }));
    ReplicatedObject& apple = SpawnAt(host, "Prize Apple", host.Character(1)->GetTransform().Position() + glm::vec3(0, 0.5f, 0));
    const NetworkObjectId appleId = apple.NetworkObjectId();
    ASSERT_TRUE(Settle([&] {
        return host.runtime->FindSpawned(appleId) == nullptr && client.runtime->FindSpawned(appleId) == nullptr &&
               own.Health.Value() == 7;
    }));
    // Frames in which a second heal would show: 7 would grow to 10.
    StepAll({&host, &client}, 10);
    EXPECT_EQ(host.Character(1)->Health.Value(), 7);
    // The peer whose own character took the prize writes its id; the host, though it removes the
    // object, does not.
    EXPECT_EQ(client.Lines(std::to_string(appleId)), 1);
    EXPECT_EQ(host.Lines(std::to_string(appleId)), 0);
    EXPECT_EQ(host.Errors() + client.Errors(), 0);
}

// The prize table on a host: each case is a health before, a prize and what follows.
struct PrizeCase {
    const char* prize;
    std::int32_t healthBefore;
    std::int32_t healthAfter;
    std::int32_t missilesAfter;
    // The gain right after the collection, not what remains once the effect has run out.
    float moveSpeedGain;
};

// GoogleTest finds this by argument type and prints it for a failed case in place of the raw
// bytes.
void PrintTo(const PrizeCase& given, std::ostream* out) { *out << given.prize << " at health " << given.healthBefore; }

// HostCarryTest already derives from Test, so the parameter comes through the bare interface;
// TestWithParam would bring in a second Test base.
class PrizeTableTest : public HostCarryTest, public ::testing::WithParamInterface<PrizeCase> {};

TEST_P(PrizeTableTest, APrizeAppliesItsEffectPlaysTheSoundAndGoes) {
    const PrizeCase& given = GetParam();
    const float speedBefore = player->m_MoveSpeed;
    player->SetHealthServerRpc(given.healthBefore);
    // A starting health of 0 kills the character; this flag is lowered again so that the dead can
    // still collect in the cases below.
    player->_isGameOver = false;
    ReplicatedObject& prize = SpawnAt(host, ("Prize " + std::string(given.prize)).c_str(), at + glm::vec3(0, 0.5f, 0));
    // A Ref turns null when its object is destroyed, which a plain pointer would not show.
    const Ref<ReplicatedObject> taken = MakeRef(&prize);
    // Spawned on top of the character, the prize must be found, applied and removed within these
    // two frames.
    host.Step();
    host.Step();
    EXPECT_EQ(taken.Get(), nullptr);
    EXPECT_TRUE(player->prizeAudio->IsPlaying());
    EXPECT_EQ(player->prizeAudio->clip, player->_prize);
    EXPECT_EQ(player->Health.Value(), given.healthAfter);
    // Death follows health: an apple at 0 revives the character, while a missile at 0 leaves it
    // dead with the missile counted.
    EXPECT_EQ(player->IsDeath, given.healthAfter <= 0);
    EXPECT_EQ(player->_missileNum, given.missilesAfter);
    EXPECT_FLOAT_EQ(player->m_MoveSpeed, speedBefore + given.moveSpeedGain);
}

// An apple adds 3, so 9 + 3 = 12 is cut to 10 and 0 becomes 3. A cake adds 5, giving 4 + 5 = 9,
// and a cola adds 1 along with its speed.
INSTANTIATE_TEST_SUITE_P(
    Prizes, PrizeTableTest,
    ::testing::Values(PrizeCase{"Apple", 9, 10, 0, 0.0f},    // capped at full health
                      PrizeCase{"Apple", 0, 3, 0, 0.0f},     // the dead live again
                      PrizeCase{"Cake", 4, 9, 0, 0.0f},
                      PrizeCase{"Cola", 5, 6, 0, 20.0f},
                      PrizeCase{"Missile", 0, 0, 1, 0.0f},   // collected while dead: still dead
                      PrizeCase{"Bullet", 6, 6, 0, 0.0f}),
    [](const ::testing::TestParamInfo<PrizeCase>& info) {
        // Test names must be unique, and the prize alone is not: the two apples become
        // AppleAtHealth9 and AppleAtHealth0.
        return std::string(info.param.prize) + "AtHealth" + std::to_string(info.param.healthBefore);
    });

// Each gain is added and later taken away by itself. Restoring the base speed when the first one
// ends would also wipe out the second, which still has 2.04 s to run.
TEST_F(HostCarryTest, TwoColasTwoSecondsApartEachEndFiveSecondsAfterTheirOwnCollection) {
    const float base = player->m_MoveSpeed;
    SpawnAt(host, "Prize Cola", at + glm::vec3(0, 0.5f, 0));
    host.Step();
    host.Step();
    EXPECT_FLOAT_EQ(player->m_MoveSpeed, base + 20.0f);
    // A hundred frames of 20 ms are 2 s; the two frames for the next cola bring the distance
    // between the collections to 2.04 s.
    for (int i = 0; i < 100; ++i) host.Step();
    SpawnAt(host, "Prize Cola", at + glm::vec3(0, 0.5f, 0));
    host.Step();
    host.Step();
    EXPECT_FLOAT_EQ(player->m_MoveSpeed, base + 40.0f);
    // 5 s after the first: 4.96 s have passed since it was taken.
    for (int i = 0; i < 146; ++i) host.Step();
    EXPECT_FLOAT_EQ(player->m_MoveSpeed, base + 40.0f);
    // Two more frames bring the time since the first collection to 5.00 s, so its 20 goes and the
    // second's stays.
    host.Step();
    host.Step();
    EXPECT_FLOAT_EQ(player->m_MoveSpeed, base + 20.0f);
    // The second was taken 2.04 s after the first: its gain ends at 7.04 s.
    for (int i = 0; i < 100; ++i) host.Step();
    EXPECT_FLOAT_EQ(player->m_MoveSpeed, base + 20.0f);
    // 7.00 s have passed at this point. Three frames reach 7.06 s, just beyond the end at 7.04 s.
    for (int i = 0; i < 3; ++i) host.Step();
    EXPECT_FLOAT_EQ(player->m_MoveSpeed, base);
}

TEST_F(HostCarryTest, APrizeThisPeerTookAlreadyOnlyPlaysTheSound) {
    ReplicatedObject& prize = SpawnAt(host, "Prize Apple", at + glm::vec3(0, 0.5f, 0));
    // Marks the prize as taken before the character touches it, as if its removal were still on
    // the way.
    prize.Object().GetComponent<EatAble>()->_isEat = true;
    // Below full health, so that a heal by mistake would show as 8 and not vanish in the cap.
    player->SetHealthServerRpc(5);
    const Ref<ReplicatedObject> kept = MakeRef(&prize);
    host.Step();
    host.Step();
    EXPECT_NE(kept.Get(), nullptr);
    EXPECT_TRUE(player->prizeAudio->IsPlaying());
    EXPECT_EQ(player->Health.Value(), 5);
    EXPECT_EQ(host.Lines(std::to_string(prize.NetworkObjectId())), 0);
    // A removal request for a prize that is gone already changes nothing.
    host.engine->Destroy(prize.Object());
    player->DestroyPrizeServerRpc(prize.NetworkObjectId());
    EXPECT_EQ(host.Errors(), 0);
}

}  // namespace
}  // namespace arena
