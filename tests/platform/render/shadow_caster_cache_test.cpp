/*
 * Feeds lists of casters to ShadowCasterCache call by call and checks how it splits them into kept
 * and moving ones. A caster is kept once it is marked static, has a key and has stayed the same
 * for kSettleFrames calls. When the kept set changes, the placements concerned are reported so
 * that their stored depth can be drawn again. The result depends on earlier calls, so each case
 * starts with a cache of its own.
 */
#include "platform/render/shadow_caster_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

namespace arena {
namespace {

using Items = std::vector<RenderList::Item>;

// kept and moving point into the Items given to Call, so that vector must not grow, shrink or go
// away while they are in use.
struct Split {
    std::vector<const RenderList::Item*> kept;
    std::vector<const RenderList::Item*> moving;
    std::vector<ShadowCasterCache::Placed> changed;
};

Split Call(ShadowCasterCache& cache, const Items& items) {
    std::vector<const RenderList::Item*> casters;
    for (const RenderList::Item& item : items) casters.push_back(&item);
    Split split;
    cache.Split(casters, split.kept, split.moving, split.changed);
    return split;
}

glm::mat4 At(float x) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 0.0f)); }

TEST(ShadowCasterCacheTest, KeepsOnlyMarkedCastersOnceTheyHaveStoodStill) {
    // The values are all zero, so casters can only be told apart by the addresses.
    std::array<int, 3> keys{};
    ShadowCasterCache cache;
    Items items = {
        {Shape::Box, At(0.0f), glm::vec4(1.0f), true, true, &keys[0]},   // marked, still
        {Shape::Box, At(1.0f), glm::vec4(1.0f), true, false, &keys[1]},  // still, not marked
        {Shape::Box, At(2.0f), glm::vec4(1.0f), true, true, &keys[2]},   // marked, always moving
        {Shape::Box, At(3.0f), glm::vec4(1.0f), true, true, nullptr},    // marked, no key
    };
    int settledOn = -1;
    // Runs twice as long as settling takes, so that a second change or a late arrival in the kept
    // set would show.
    for (int call = 0; call <= 2 * ShadowCasterCache::kSettleFrames; ++call) {
        // A shift of 0.01 a call is enough to keep a caster from settling.
        items[2].model = At(2.0f + 0.01f * static_cast<float>(call));
        const Split split = Call(cache, items);
        // A caster missing from both lists would lose its shadow.
        ASSERT_EQ(split.kept.size() + split.moving.size(), items.size());
        if (!split.changed.empty()) {
            EXPECT_EQ(settledOn, -1) << "the kept set changed twice";
            settledOn = call;
            ASSERT_EQ(split.changed.size(), 1u);
            EXPECT_EQ(split.changed[0].model, items[0].model);
        }
        if (settledOn >= 0) {
            ASSERT_EQ(split.kept.size(), 1u) << "call " << call;
            EXPECT_EQ(split.kept[0], &items[0]);
        } else {
            EXPECT_TRUE(split.kept.empty());
        }
    }
    // Call 0 sees the caster for the first time; kSettleFrames further calls with the same pose
    // make it kept.
    EXPECT_EQ(settledOn, ShadowCasterCache::kSettleFrames);
}

TEST(ShadowCasterCacheTest, AKeptCasterThatChangesIsDrawnAnewWhereItWasKept) {
    struct Case {
        const char* what;
        std::function<void(Items&)> change;
        std::size_t keptAfter;
        std::size_t changesReported;
    };
    const Case cases[] = {
        {"it moves", [](Items& items) { items[0].model = At(5.0f); }, 1, 1},
        {"its shape changes", [](Items& items) { items[0].shape = Shape::Sphere; }, 1, 1},
        {"it goes away", [](Items& items) { items.erase(items.begin()); }, 1, 1},
        {"the other one moves too", [](Items& items) { items[0].model = At(5.0f); items[1].model = At(6.0f); }, 0, 2},
        {"its key is given twice",
         [](Items& items) {
             // The copy at x = 7 shares its key with the kept caster at x = 0. Both kept casters
             // stay and the copy counts as moving, so nothing is reported.
             items.push_back(items[0]);
             items.back().model = At(7.0f);
         },
         2, 0},
        {"nothing changes", [](Items&) {}, 2, 0},
    };
    for (const Case& c : cases) {
        std::array<int, 2> keys{};
        ShadowCasterCache cache;
        Items items = {{Shape::Box, At(0.0f), glm::vec4(1.0f), true, true, &keys[0]},
                       {Shape::Box, At(1.0f), glm::vec4(1.0f), true, true, &keys[1]}};
        // A copy of the kept placements, since the change below overwrites them in items.
        const Items before = items;
        // The last of these kSettleFrames + 1 calls is the one in which both casters become kept.
        for (int call = 0; call <= ShadowCasterCache::kSettleFrames; ++call) Call(cache, items);
        ASSERT_EQ(Call(cache, items).kept.size(), 2u) << c.what;
        c.change(items);
        const Split split = Call(cache, items);
        EXPECT_EQ(split.kept.size(), c.keptAfter) << c.what;
        // When one moves, 1 kept and 1 moving make 2; when one goes away, 1 kept and 0 moving make
        // 1.
        EXPECT_EQ(split.kept.size() + split.moving.size(), items.size()) << c.what;
        ASSERT_EQ(split.changed.size(), c.changesReported) << c.what;
        // Reported where they were kept, which is what the kept depth still shows.
        for (const ShadowCasterCache::Placed& placed : split.changed) {
            const bool wasKept = placed.model == before[0].model || placed.model == before[1].model;
            EXPECT_TRUE(wasKept && placed.shape == Shape::Box) << c.what;
        }
        // With the list unchanged, a second report would have the same depth drawn again for
        // nothing.
        EXPECT_TRUE(Call(cache, items).changed.empty()) << c.what << ": reported again";
    }
}

}  // namespace
}  // namespace arena
