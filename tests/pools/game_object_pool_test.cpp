/*
 * Loads a scene holding a GameObjectPool and checks how instances leave and rejoin its queues.
 * MakePool must run first in a test, because the pool pointer is null until then. Get takes from
 * the front of a queue or builds a new instance, and Store puts one back. The tests also look into
 * the static map of queues, whose keys are instance names such as "Spark(Clone)", not templates.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "pools/game_object_pool.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

using testing::ManualEngine;

struct PoolFixture : ::testing::Test {
    ManualEngine m;
    Template spark{"Spark", [](SceneObject&) {}};
    Template smoke{"Smoke", [](SceneObject&) {}};
    GameObjectPool* pool = nullptr;

    void MakePool(std::vector<PoolConfigObject> list) {
        // The list is captured by copy because the builder can run again after MakePool has
        // returned, as when a test loads "Effects" a second time.
        m.engine->GetScenes().Register("Effects", 0, [list](Engine& engine) {
            engine.CreateObject("Pool").AddComponent<GameObjectPool>().PooledPrefabsList = list;
        });
        m.engine->GetScenes().LoadScene("Effects");
        pool = GameObjectPool::Instance(*m.engine);
        ASSERT_NE(pool, nullptr);
    }
    const glm::vec3 place{1.0f, 2.0f, 3.0f};
    const glm::quat turn = glm::angleAxis(1.0f, glm::vec3(0.0f, 1.0f, 0.0f));
};

TEST_F(PoolFixture, PrewarmedInstancesComeOutOldestFirstThenNewOnes) {
    MakePool({{&spark, 2}});
    auto& queue = GameObjectPool::pool(*m.engine)["Spark(Clone)"];
    ASSERT_EQ(queue.size(), 2u);
    // Both pointers are read before the first Get, which takes entries off this queue.
    SceneObject* first = queue[0].Get();
    SceneObject* second = queue[1].Get();
    EXPECT_FALSE(first->ActiveSelf());
    EXPECT_EQ(&pool->Get(spark, place, turn), first);
    EXPECT_EQ(&pool->Get(spark, place, turn), second);
    SceneObject& third = pool->Get(spark, place, turn);
    EXPECT_NE(&third, first);
    EXPECT_NE(&third, second);
    EXPECT_TRUE(first->ActiveSelf());
    EXPECT_EQ(first->transform.Position(), place);
    EXPECT_EQ(first->transform.Rotation(), turn);
    EXPECT_TRUE(m.log->Contains("game object pool awake"));
}

TEST_F(PoolFixture, ANeverPooledTemplateGetsAQueueOnItsFirstReturn) {
    MakePool({});
    SceneObject& fresh = pool->Get(smoke, place, turn);
    EXPECT_TRUE(fresh.ActiveSelf());
    EXPECT_FALSE(GameObjectPool::pool(*m.engine).contains("Smoke(Clone)")) << "Get alone makes no queue";
    pool->Store(fresh);
    EXPECT_FALSE(fresh.ActiveSelf());
    EXPECT_EQ(&pool->Get(smoke, {}, {}), &fresh);
}

TEST_F(PoolFixture, CreatePoolAgainKeepsTheQueueAndAddsBehind) {
    MakePool({{&spark, 1}});
    SceneObject* earlier = GameObjectPool::pool(*m.engine)["Spark(Clone)"].front().Get();
    pool->CreatePool(spark, 2);
    EXPECT_EQ(GameObjectPool::pool(*m.engine)["Spark(Clone)"].size(), 3u);
    EXPECT_EQ(&pool->Get(spark, place, turn), earlier);
    // A negative count adds nothing: three entries less the one just taken leaves two, and two
    // remain.
    pool->CreatePool(spark, -1);
    EXPECT_EQ(GameObjectPool::pool(*m.engine)["Spark(Clone)"].size(), 2u);
}

TEST_F(PoolFixture, TemplatesWithOneNameShareAQueue) {
    MakePool({});
    const Template twin("Spark", [](SceneObject& object) { object.tag = "Twin"; });
    pool->CreatePool(twin, 1);
    // The spark builder sets no tag, so "Twin" proves that this Get took the instance made from
    // the other template through the shared name.
    EXPECT_EQ(pool->Get(spark, place, turn).tag, "Twin");
}

TEST_F(PoolFixture, DestroyingThePoolEmptiesTheMapAndALaterSearchFindsTheNewOne) {
    MakePool({{&spark, 2}});
    GameObjectPool* first = pool;
    m.engine->GetScenes().LoadScene("Effects");
    EXPECT_TRUE(m.log->Contains("game object pool OnDestroy"));
    GameObjectPool* second = GameObjectPool::Instance(*m.engine);
    EXPECT_NE(second, first);
    EXPECT_EQ(GameObjectPool::pool(*m.engine)["Spark(Clone)"].size(), 2u) << "the new pool prewarmed afresh";
    // After clearing, no prewarmed entry is left to hand out, yet Get must still deliver an active
    // instance.
    second->ClearPool();
    SceneObject& made = second->Get(spark, place, turn);
    EXPECT_TRUE(made.ActiveSelf());
}

}  // namespace
}  // namespace arena
