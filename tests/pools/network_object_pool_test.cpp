/*
 * Checks NetworkObjectPool on peers that each run their own engine and network runtime. PoolPeer
 * registers the templates and loads the pool's scene in its constructor; the pool normally fills
 * its queues and registers its instance handler when StartHost or a client connection spawns it.
 * Idle instances wait in one queue per template: GetNetworkObject takes the front one and
 * ReturnNetworkObject appends at the back. The handler leads network spawns and despawns through
 * that same queue, so the later tests reach it by replication instead of direct calls.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/euler.h"
#include "pools/network_object_pool.h"
#include "tests/platform/net/net_test_harness.h"

namespace arena {
namespace {

using net_testing::NetPeer;
using net_testing::StartHostWith;
using net_testing::StepUntil;

constexpr const char* kShot = "Shot";
constexpr const char* kShell = "Shell";
constexpr const char* kRange = "Range";

// A peer whose "Range" scene holds the given number of pools, each listing the same entries.
struct PoolPeer : NetPeer {
    // Without arguments a peer gets one pool that prewarms two Shot instances; an explicitly empty
    // list gives a pool with nothing registered.
    explicit PoolPeer(std::vector<std::pair<std::string, int>> entries = {{kShot, 2}}, int pools = 1) {
        for (const char* name : {kShot, kShell}) {
            // Both templates are registered whatever the entries say, so a test can ask for one
            // that the engine knows and the pool does not. This has to precede the scene load,
            // whose builder looks the templates up by name.
            Templates().Register(Template(name, [](SceneObject& object) { object.AddComponent<ReplicatedObject>(); }));
        }
        // The entries and the pool count are captured by value because the scene can be built
        // again long after this constructor has returned.
        engine->GetScenes().Register(kRange, 2, [entries, pools](Engine& built) {
            for (int i = 0; i < pools; ++i) {
                SceneObject& object = built.CreateObject("NetworkObjectPool" + std::to_string(i));
                object.AddComponent<ReplicatedObject>();
                auto& pool = object.AddComponent<NetworkObjectPool>();
                for (const auto& [name, count] : entries) {
                    pool.PooledPrefabsList.push_back({built.GetTemplates().Find(name), count});
                }
            }
        });
        engine->GetScenes().LoadScene(kRange);
    }

    // Queues are keyed by template address, so tests must use the registered Template; an equal
    // one built on the side would not be found.
    const Template& Shot() const { return *engine->GetTemplates().Find(kShot); }
    const Template& Shell() const { return *engine->GetTemplates().Find(kShell); }
    NetworkObjectPool& Pool() const { return *NetworkObjectPool::Singleton(*engine); }
    // The entry must exist already: at() throws if the template has not been added to the pool,
    // for instance before StartHost.
    std::deque<Ref<ReplicatedObject>>& Queue() const { return Pool().pooledObjects.at(&Shot()); }
    // Copies the queue front to back as plain pointers, so the result keeps the old order while
    // later calls change the queue itself.
    std::vector<ReplicatedObject*> Idle() const {
        std::vector<ReplicatedObject*> idle;
        for (const Ref<ReplicatedObject>& entry : Queue()) idle.push_back(entry.Get());
        return idle;
    }
    // Asks the runtime, not the pool, so it shows what a network spawn would find. The result is
    // null while no handler is registered.
    TemplateInstanceHandler* Handler() const { return runtime->TemplateHandlers().Find(Template::IdOf(kShot)); }
};

// The glm constructor takes w first, so this is the rotation by zero degrees.
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

TEST(NetworkObjectPool, PrewarmZeroRegistersAHandlerAndAnEmptyQueueThenReusesTheFirstReturn) {
    PoolPeer host({{kShot, 0}});
    ASSERT_TRUE(host.runtime->StartHost());
    EXPECT_EQ(host.CountLines("net pool spawn"), 1u);
    EXPECT_NE(host.Handler(), nullptr);
    EXPECT_TRUE(host.Pool().prefabs.contains(&host.Shot()));
    EXPECT_TRUE(host.Queue().empty());

    ReplicatedObject* first = host.Pool().GetNetworkObject(host.Shot());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(host.Queue().empty()) << "a new instance joins the queue only when it comes back";
    host.Pool().ReturnNetworkObject(*first, host.Shot());
    EXPECT_EQ(host.Idle(), std::vector<ReplicatedObject*>{first});
    EXPECT_EQ(host.Pool().GetNetworkObject(host.Shot()), first);
}

TEST(NetworkObjectPool, PrewarmedInstancesComeOutInCreationOrderThenInReturnOrder) {
    PoolPeer host({{kShot, 3}});
    ASSERT_TRUE(host.runtime->StartHost());
    const std::vector<ReplicatedObject*> prewarmed = host.Idle();
    ASSERT_EQ(prewarmed.size(), 3u);
    // Rising object ids along the queue serve as the evidence of creation order.
    EXPECT_LT(prewarmed[0]->Object().Id(), prewarmed[1]->Object().Id());
    EXPECT_LT(prewarmed[1]->Object().Id(), prewarmed[2]->Object().Id());

    std::vector<ReplicatedObject*> out;
    // Three instances are prewarmed, so the first three calls drain the queue and the fourth finds
    // it empty.
    for (int i = 0; i < 4; ++i) out.push_back(host.Pool().GetNetworkObject(host.Shot()));
    EXPECT_EQ(std::vector<ReplicatedObject*>(out.begin(), out.begin() + 3), prewarmed);
    ASSERT_NE(out[3], nullptr);
    EXPECT_EQ(out[3]->Object().name, "Shot(Clone)");
    EXPECT_GT(out[3]->Object().Id(), prewarmed[2]->Object().Id()) << "the fourth is made on the spot";

    // The return order 3, 1, 0, 2 is deliberately neither creation order nor its reverse, so only
    // a first-in, first-out queue can hand the instances back in the same sequence.
    const std::vector<ReplicatedObject*> returned{out[3], out[1], out[0], out[2]};
    for (ReplicatedObject* instance : returned) host.Pool().ReturnNetworkObject(*instance, host.Shot());
    std::vector<ReplicatedObject*> again;
    for (int i = 0; i < 4; ++i) again.push_back(host.Pool().GetNetworkObject(host.Shot()));
    EXPECT_EQ(again, returned);
}

TEST(NetworkObjectPool, ReturnedInstancesAreInactiveAndHandedOutOnesStandExactlyWhereAsked) {
    PoolPeer host({{kShot, 1}});
    ASSERT_TRUE(host.runtime->StartHost());
    ReplicatedObject* instance = host.Idle().front();
    EXPECT_FALSE(instance->Object().ActiveSelf()) << "prewarmed instances wait inactive";

    struct Case {
        glm::vec3 position;
        glm::vec3 euler;
    };
    const Case cases[] = {{{1.5f, 0.25f, -3.0f}, {0.0f, 90.0f, 0.0f}},
                          {{-7.0f, 2.0f, 11.0f}, {10.0f, 200.0f, 30.0f}},
                          {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
    // The pool holds a single instance, so each round receives the one the previous round moved.
    // Round one leaves it at (6.5, 5.25, 2) and round two must find it at exactly (-7, 2, 11): the
    // pose is replaced, not added to what was there.
    for (const Case& c : cases) {
        const glm::quat rotation = QuatFromEuler(c.euler);
        ReplicatedObject* taken = host.Pool().GetNetworkObject(host.Shot(), c.position, rotation);
        ASSERT_EQ(taken, instance);
        EXPECT_TRUE(taken->Object().ActiveSelf());
        EXPECT_FALSE(taken->IsSpawned());
        EXPECT_EQ(taken->GetTransform().Position(), c.position);
        EXPECT_EQ(taken->GetTransform().Rotation(), rotation);
        // Used elsewhere before it comes back.
        taken->GetTransform().SetPosition(c.position + glm::vec3(5.0f, 5.0f, 5.0f));
        taken->GetTransform().SetRotation(QuatFromEuler({0.0f, 45.0f, 0.0f}));
        host.Pool().ReturnNetworkObject(*taken, host.Shot());
        EXPECT_FALSE(taken->Object().ActiveSelf());
    }
}

TEST(NetworkObjectPool, HandlerTakesFromThePoolAndIgnoresTheOwnerItIsGiven) {
    PoolPeer host({{kShot, 2}});
    ASSERT_TRUE(host.runtime->StartHost());
    ReplicatedObject* oldest = host.Idle().front();
    TemplateInstanceHandler* handler = host.Handler();
    ASSERT_NE(handler, nullptr);
    const glm::quat turn = QuatFromEuler({0.0f, 30.0f, 0.0f});
    // The first argument names client 7 as owner, yet the instance must still report the server,
    // since it has not been spawned.
    ReplicatedObject* made = handler->Instantiate(7, {1.0f, 2.0f, 3.0f}, turn);
    ASSERT_EQ(made, oldest);
    EXPECT_EQ(made->OwnerClientId(), kServerClientId) << "ownership comes with the spawn, not from the handler";
    EXPECT_TRUE(made->Object().ActiveSelf());
    EXPECT_EQ(made->GetTransform().Position(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(made->GetTransform().Rotation(), turn);
    EXPECT_EQ(host.Idle().size(), 1u);

    // Destroy on the handler means going back to the pool: the object survives, inactive, behind
    // the one instance still waiting.
    handler->Destroy(*made);
    EXPECT_FALSE(made->Object().IsDestroyed());
    EXPECT_FALSE(made->Object().ActiveSelf());
    EXPECT_EQ(host.Idle().back(), made);
}

TEST(NetworkObjectPool, UnregisteredTemplatesAreRefusedWithAnErrorLine) {
    PoolPeer host({{kShot, 1}});
    ASSERT_TRUE(host.runtime->StartHost());
    // Counted before the refused call, so that an object created and then dropped from the result
    // would still show up.
    const std::size_t objects = host.engine->Objects().size();
    EXPECT_EQ(host.Pool().GetNetworkObject(host.Shell()), nullptr);
    EXPECT_EQ(host.engine->Objects().size(), objects) << "nothing is created";
    EXPECT_EQ(host.CountLines("NetworkObjectPool has no instances of template Shell: it is not registered"), 1u);

    // A Shot instance is returned under the Shell template. It is switched off but filed nowhere,
    // and since it was the only Shot, that queue stays empty. This adds the second error line; the
    // refused Get above wrote the first.
    ReplicatedObject* stray = host.Pool().GetNetworkObject(host.Shot());
    host.Pool().ReturnNetworkObject(*stray, host.Shell());
    EXPECT_FALSE(stray->Object().ActiveSelf());
    EXPECT_FALSE(host.Pool().pooledObjects.contains(&host.Shell()));
    EXPECT_TRUE(host.Queue().empty()) << "the instance is not kept under any template";
    EXPECT_EQ(host.ErrorCount(), 2u);
}

TEST(NetworkObjectPool, ASecondPoolDestroysItselfAndAFreshSceneBringsAFreshPool) {
    // Two pools are built into one scene. The one created first keeps the singleton place, and the
    // other is already gone when the constructor returns.
    PoolPeer host({{kShot, 1}}, 2);
    NetworkObjectPool* first = &host.Pool();
    EXPECT_EQ(first->Object().name, "NetworkObjectPool0");
    EXPECT_EQ(host.engine->Find("NetworkObjectPool1"), nullptr);
    EXPECT_EQ(host.CountLines("net pool OnDestroy"), 1u);
    // The surviving pool has to leave with its scene; otherwise it would still hold the singleton
    // place when the reload below builds its successor.
    EXPECT_TRUE(first->Replicated()->destroyWithScene);

    ASSERT_TRUE(host.runtime->StartHost());
    EXPECT_EQ(host.CountLines("net pool spawn"), 1u) << "the second pool never registers";
    EXPECT_EQ(host.Idle().size(), 1u);

    host.engine->GetScenes().LoadSceneAsync(kRange);
    // The null check must come first, because Pool() dereferences the singleton and there may be
    // none between the old scene and the new. The old pool is compared by address only, and
    // HasInitialized makes the wait last until the new one has registered.
    ASSERT_TRUE(StepUntil({&host}, [&] { return NetworkObjectPool::Singleton(*host.engine) != nullptr &&
                                                  &host.Pool() != first && host.Pool().HasInitialized(); }));
    EXPECT_EQ(host.Pool().Object().name, "NetworkObjectPool0");
    EXPECT_EQ(host.CountLines("net pool spawn"), 2u);
    EXPECT_EQ(host.Idle().size(), 1u);
    EXPECT_NE(host.Handler(), nullptr);
}

TEST(NetworkObjectPool, DespawnedAndSpawnedAgainInOneSceneRegistersAgain) {
    PoolPeer host({{kShot, 2}});
    ASSERT_TRUE(host.runtime->StartHost());
    // Shutting down despawns the pool but leaves its scene object alive, so Pool() still works
    // below. The handler, the queues and the initialized flag must all be reset here, so that the
    // second StartHost can register from the start without an error.
    host.runtime->Shutdown();
    EXPECT_EQ(host.CountLines("net pool despawn"), 1u);
    EXPECT_EQ(host.Handler(), nullptr);
    EXPECT_TRUE(host.Pool().pooledObjects.empty());
    EXPECT_FALSE(host.Pool().HasInitialized());

    ASSERT_TRUE(host.runtime->StartHost());
    EXPECT_EQ(host.CountLines("net pool spawn"), 2u);
    EXPECT_NE(host.Handler(), nullptr);
    EXPECT_EQ(host.Idle().size(), 2u);
    EXPECT_NE(host.Pool().GetNetworkObject(host.Shot()), nullptr);
    EXPECT_EQ(host.ErrorCount(), 0u);
}

TEST(NetworkObjectPool, AHandlerLeftBehindByADestroyedPoolMakesNothingAndDestroysWhatItIsHanded) {
    PoolPeer peer(std::vector<std::pair<std::string, int>>{});
    // No host is started in this test: AddPrefab alone registers the handler and fills the queue.
    peer.Pool().AddPrefab(peer.Shot(), 1);
    TemplateInstanceHandler* handler = peer.Handler();
    ASSERT_NE(handler, nullptr);
    ReplicatedObject* instance = peer.Pool().GetNetworkObject(peer.Shot());
    // This reference reads null once its object is destroyed, which lets the last check avoid
    // touching the dead instance.
    const Ref<SceneObject> held = MakeRef(&instance->Object());
    // The instance was taken out beforehand, so it outlives the pool. With no pool to return to,
    // the handler has to destroy it for real, and it has nothing to hand out for Instantiate.
    peer.engine->Destroy(peer.Pool().Object());
    ASSERT_EQ(NetworkObjectPool::Singleton(*peer.engine), nullptr);

    EXPECT_EQ(handler->Instantiate(0, {}, kIdentity), nullptr);
    handler->Destroy(*instance);
    EXPECT_EQ(held.Get(), nullptr);
}

TEST(NetworkObjectPool, ClientReplicasComeFromTheClientsPoolAndGoBackOnDespawn) {
    PoolPeer host;
    PoolPeer client;
    StartHostWith(host, {&client});
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->SpawnedObjects().size() == 3; }));
    EXPECT_EQ(client.CountLines("net pool spawn"), 1u);
    const std::vector<ReplicatedObject*> clientIdle = client.Idle();
    ASSERT_EQ(clientIdle.size(), 2u);

    const glm::vec3 at(2.0f, 0.5f, -1.0f);
    const glm::quat turn = QuatFromEuler({0.0f, 90.0f, 0.0f});
    ReplicatedObject* shot = host.Pool().GetNetworkObject(host.Shot(), at, turn);
    ASSERT_NE(shot, nullptr);
    // Client id 1 becomes the owner, which the replica must confirm through IsOwner on its own
    // side.
    shot->SpawnWithOwnership(1, true);
    const NetworkObjectId id = shot->NetworkObjectId();
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->FindSpawned(id) != nullptr; }));
    ReplicatedObject* replica = client.runtime->FindSpawned(id);
    EXPECT_EQ(replica, clientIdle[0]) << "the oldest idle instance of the client's pool";
    EXPECT_EQ(replica->OwnerClientId(), 1u);
    EXPECT_TRUE(replica->IsOwner());
    EXPECT_TRUE(replica->Object().ActiveSelf());
    // Compared with a tolerance, unlike the checks on a single peer, because this position has
    // passed from the host to the client.
    EXPECT_NEAR(glm::length(replica->GetTransform().Position() - at), 0.0f, 1e-5f);
    EXPECT_EQ(client.Idle(), std::vector<ReplicatedObject*>{clientIdle[1]});

    // On the host the return is immediate, so the checks follow without a step. The client learns
    // of it over the network and needs the wait below.
    shot->Despawn(true);
    EXPECT_FALSE(shot->Object().IsDestroyed());
    EXPECT_FALSE(shot->Object().ActiveSelf());
    EXPECT_EQ(host.Idle().back(), shot);
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return client.runtime->FindSpawned(id) == nullptr; }));
    EXPECT_FALSE(replica->Object().IsDestroyed());
    EXPECT_FALSE(replica->Object().ActiveSelf());
    // The replica was taken from the front and comes back at the end, so the two idle instances
    // have changed places.
    EXPECT_EQ(client.Idle(), (std::vector<ReplicatedObject*>{clientIdle[1], clientIdle[0]}));
    EXPECT_EQ(host.ErrorCount() + client.ErrorCount(), 0u);
}

}  // namespace
}  // namespace arena
