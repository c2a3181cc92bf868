/*
 * Checks the effects that the server sends to its clients, and the impact sounds. A table
 * describes each effect by how it is sent and what must then be visible and audible, and one
 * helper compares a peer with that description, so the same cases run on a dedicated server, a
 * host and a client. Other tests cover the push of a shattered crystal, finding the effects object
 * again after a scene change, and the choice of clip and return to the pool of the sound object.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat/hit_audio.h"
#include "platform/audio/sound_library.h"
#include "tests/combat/combat_peer.h"

namespace arena {
namespace {

using combat_testing::CombatPeer;
using combat_testing::kChip;
using combat_testing::StartHostWith;
using combat_testing::StepAll;
using combat_testing::StepUntil;
using namespace combat_templates;

struct Effect {
    const char* name;
    // Takes the Explosive as an argument, so the same effect can be sent from the server, the host
    // or a client.
    std::function<void(Explosive&)> send;
    // The objects that show it, out of the local pool or made anew.
    std::vector<const char*> shown;
    bool appearSound;
    // Whether the alert sound must be playing; false means that it must be silent, not that it
    // goes unchecked.
    bool alarm;
};

// No coordinate is zero, so an effect left at the origin would fail the position check.
const glm::vec3 kAt(1.0f, 0.5f, 2.0f);

std::vector<Effect> Effects() {
    // The missile is sent both with a list of positions and with none, and must look the same.
    // Crystal type 7 belongs to neither kind and is expected to show the chips of type 2.
    return {
        {"missile", [](Explosive& e) { e.SendMissileExplosioinClientRpc(std::vector<glm::vec3>(4, glm::vec3(0.0f)), kAt); },
         {kMissileExplosion}, false, false},
        {"missile without positions", [](Explosive& e) { e.SendMissileExplosioinClientRpc(std::nullopt, kAt); },
         {kMissileExplosion}, false, false},
        {"impact", [](Explosive& e) { e.SendBox1ExplosioinClientRpc(kAt); }, {kBulletImpact}, false, false},
        {"prize", [](Explosive& e) { e.SendAddPrizeEffectClientRpc(kAt); }, {kPrizeAppear}, true, false},
        {"crystal 1", [](Explosive& e) { e.SendCrystalExplosioinClientRpc(kAt, 1); }, {kCrystalChips1}, false, true},
        {"crystal 2", [](Explosive& e) { e.SendCrystalExplosioinClientRpc(kAt, 2); }, {kCrystalChips2}, false, true},
        {"crystal 7", [](Explosive& e) { e.SendCrystalExplosioinClientRpc(kAt, 7); }, {kCrystalChips2}, false, true},
    };
}

// Holds every object that an effect in the table can show, so that the helper also notices one
// that should not be there. A new effect object must be added here too.
const char* const kAllShown[] = {kMissileExplosion, kBulletImpact, kPrizeAppear, kCrystalChips1, kCrystalChips2};

// Whether the peer shows exactly the effect's objects, each once at the point, and its sounds.
void ExpectShows(CombatPeer& peer, const Effect& effect, bool shows) {
    for (const char* name : kAllShown) {
        const bool expected = shows && std::find(effect.shown.begin(), effect.shown.end(), name) != effect.shown.end();
        const std::vector<SceneObject*> active = peer.Active(CombatPeer::Clone(name));
        // The assertion also guards the call to front below. It leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(active.size(), expected ? 1u : 0u) << name;
        if (expected) {
            EXPECT_EQ(active.front()->transform.Position(), kAt) << name;
        }
    }
    EXPECT_EQ(peer.Effects().appearAudio->IsPlaying(), shows && effect.appearSound);
    EXPECT_EQ(peer.Effects().alertAudio->IsPlaying(), shows && effect.alarm);
}

TEST(Explosive, ADedicatedServerShowsNoEffectWhileItsClientsShowEach) {
    // New peers for each effect, as the objects of an earlier one could still be active and spoil
    // the count.
    for (const Effect& effect : Effects()) {
        SCOPED_TRACE(effect.name);
        CombatPeer server;
        CombatPeer client;
        // The last argument starts the server without a player of its own. The client still gets
        // id 1.
        StartHostWith(server, {&client}, true);
        ASSERT_TRUE(StepUntil({&server, &client}, [&] { return client.Character(1) != nullptr; }));
        effect.send(server.Effects());
        // The server is checked only after the client has shown the effect, so its empty scene
        // cannot be explained by the call not having run yet.
        ASSERT_TRUE(StepUntil({&server, &client}, [&] {
            return client.CountActive(CombatPeer::Clone(effect.shown.front())) == 1;
        }));
        ExpectShows(client, effect, true);
        ExpectShows(server, effect, false);
    }
}

TEST(Explosive, AHostShowsEveryEffectItselfAndAClientCannotSendOne) {
    for (const Effect& effect : Effects()) {
        SCOPED_TRACE(effect.name);
        CombatPeer host;
        CombatPeer client;
        StartHostWith(host, {&client});
        ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.Character(1) != nullptr; }));
        // Sent from the client first, while nothing is active, so any object seen after the five
        // frames could only come from this call.
        effect.send(client.Effects());
        StepAll({&host, &client}, 5);
        ExpectShows(host, effect, false);
        ExpectShows(client, effect, false);

        effect.send(host.Effects());
        // The host shows its own effect within the call, before any frame is stepped; only the
        // client has to wait.
        ExpectShows(host, effect, true);
        ASSERT_TRUE(StepUntil({&host, &client}, [&] {
            return client.CountActive(CombatPeer::Clone(effect.shown.front())) == 1;
        }));
        ExpectShows(client, effect, true);
    }
}

TEST(Explosive, AShatteredCrystalPushesTheBodiesAroundItWithTheSceneForceAndNothingWithoutOne) {
    for (const float force : {combat_templates::kCrystalExplosionForce, 0.0f}) {
        SCOPED_TRACE(force);
        CombatPeer host;
        ASSERT_TRUE(host.runtime->StartHost());
        host.Effects()._crystalExplosionForce = force;
        // One chip is 1 unit from the burst and the other 6, on either side of the reach of 5.
        // Both lie along +x, so a push away from the crystal shows as a positive x velocity.
        RigidBody& near = *host.Spawn(kChip, kAt + glm::vec3(1.0f, 0.0f, 0.0f)).Object().GetComponent<RigidBody>();
        RigidBody& far = *host.Spawn(kChip, kAt + glm::vec3(6.0f, 0.0f, 0.0f)).Object().GetComponent<RigidBody>();
        host.Step();
        // Type 2 leaves the match running, so frames can be stepped afterwards.
        host.Effects().SendCrystalExplosioinClientRpc(kAt, 2);
        host.Step();
        if (force > 0.0f) {
            EXPECT_GT(near.Velocity().x, 0.1f) << "pushed away from the crystal";
        } else {
            EXPECT_EQ(near.Velocity(), glm::vec3(0.0f));
        }
        EXPECT_EQ(far.Velocity(), glm::vec3(0.0f)) << "beyond 5 units nothing moves";
        // The crystal's own shards fly apart too, and clear away later.
        SceneObject& burst = *host.Active(CombatPeer::Clone(kCrystalChips2)).front();
        // The fastest shard decides, since not every shard needs to pass the limit.
        float fastest = 0.0f;
        for (Transform* shard : burst.transform.Children()) {
            EXPECT_EQ(shard->Object().tag, "Chips");
            fastest = std::max(fastest, glm::length(shard->Object().GetComponent<RigidBody>()->Velocity()));
        }
        // Checks both ways: with the force some shard must exceed 1, and without it none may.
        EXPECT_EQ(fastest > 1.0f, force > 0.0f);
        // A destroyed object is released at the end of its frame: only a weak reference may look.
        const Ref<SceneObject> cleared = MakeRef(&burst);
        for (int i = 0; i < 400; ++i) host.Step();
        EXPECT_EQ(cleared.Get(), nullptr);
    }
}

TEST(Explosive, InstanceFindsTheEffectsObjectOfTheLoadedSceneAgainAfterASceneChange) {
    CombatPeer peer;
    Explosive* first = Explosive::Instance(*peer.engine);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Explosive::Instance(*peer.engine), first);
    peer.engine->GetScenes().LoadScene("Lobby");
    EXPECT_EQ(Explosive::Instance(*peer.engine), nullptr);
    peer.engine->GetScenes().LoadScene(combat_testing::kMatchScene);
    Explosive* second = Explosive::Instance(*peer.engine);
    ASSERT_NE(second, nullptr);
    // Compared with the object in the new scene and not with the first pointer, which is no longer
    // valid after the change and whose address could be used again.
    EXPECT_EQ(&second->Object(), peer.engine->Find("Explosive"));
}

TEST(HitAudio, PlaysTheClipOfEachSurfaceAndKeepsTheLastClipForAnyOtherType) {
    CombatPeer peer;
    const SoundLibrary& sounds = peer.engine->PerEngine<SoundLibrary>();
    SceneObject& object = peer.engine->CreateInstance(*peer.Templates().Find(kHitAudio));
    HitAudio& hit = *object.GetComponent<HitAudio>();
    SoundSource& source = *hit.hitAudio;

    // Type 0 has no clip of its own, so this shows what the source held from the start.
    hit.PlayAudio(0);
    EXPECT_EQ(source.clip, sounds.hitEnemy) << "a fresh object plays the clip its template gave the source";
    EXPECT_TRUE(source.IsPlaying());

    struct Case {
        std::int32_t type;
        std::shared_ptr<const SoundClip> clip;
    };
    // The order matters. Each type with its own clip follows a different one, so a clip that was
    // merely kept would be noticed: 3 expects the enemy clip right after steel. Types 7 and -1
    // come after 6 and must keep the explosion.
    for (const Case& c : {Case{2, sounds.hitWall}, Case{1, sounds.hitEnemy}, Case{4, sounds.hitSteel},
                          Case{3, sounds.hitEnemy}, Case{5, sounds.hitWood}, Case{6, sounds.explosion},
                          Case{7, sounds.explosion}, Case{-1, sounds.explosion}}) {
        SCOPED_TRACE(c.type);
        // Stopped first, so that playing afterwards proves this call started the sound.
        source.Stop();
        hit.PlayAudio(c.type);
        EXPECT_EQ(source.clip, c.clip);
        EXPECT_TRUE(source.IsPlaying());
        EXPECT_EQ(source.PlaybackPosition(), 0.0);
    }
}

TEST(HitAudio, TheImpactSoundObjectGoesBackToTheLocalPoolOnceItsLongestClipHasPlayed) {
    CombatPeer peer;
    const SoundLibrary& sounds = peer.engine->PerEngine<SoundLibrary>();
    GameObjectPool& pool = *GameObjectPool::Instance(*peer.engine);
    SceneObject& object = pool.Get(*peer.Templates().Find(kHitAudio), kAt, combat_testing::kIdentity);
    // Type 6 chooses the explosion, the longest clip, which decides how long the object must stay
    // out.
    object.GetComponent<HitAudio>()->PlayAudio(6);
    const double length = sounds.explosion->Length();
    // Steps in 0.02 second frames for the length of the clip; a clip of 1 second takes about 50.
    for (double t = 0.0; t < length; t += 0.02) peer.Step();
    EXPECT_TRUE(object.ActiveSelf()) << "still out while the explosion plays";
    // Twenty more frames, 0.4 seconds, leave some room for the return.
    for (int i = 0; i < 20; ++i) peer.Step();
    EXPECT_FALSE(object.ActiveSelf());
    // Getting the same object again shows that it went back to the pool and was not just switched
    // off.
    EXPECT_EQ(&pool.Get(*peer.Templates().Find(kHitAudio), kAt, combat_testing::kIdentity), &object);
}

}  // namespace
}  // namespace arena
