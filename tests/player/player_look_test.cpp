#include "player/player_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "app/enemy_templates.h"
#include "player_test_harness.h"
#include "platform/render/shape_renderer.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

using player_testing::JoinArena;
using player_testing::PlayerPeer;
using player_testing::StepUntil;

// CIE 1976 distance between two sRGB colours: about 2.3 is the smallest difference people
// notice, and colours tens apart read as different colours.
float ColourDistance(const glm::vec4& a, const glm::vec4& b) {
    const auto lab = [](const glm::vec4& colour) {
        const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
        const glm::vec3 rgb(linear(colour.r), linear(colour.g), linear(colour.b));
        const glm::vec3 xyz(glm::dot(rgb, glm::vec3(0.4124f, 0.3576f, 0.1805f)) / 0.95047f,
                            glm::dot(rgb, glm::vec3(0.2126f, 0.7152f, 0.0722f)),
                            glm::dot(rgb, glm::vec3(0.0193f, 0.1192f, 0.9505f)) / 1.08883f);
        const auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
        return glm::vec3(116.0f * f(xyz.y) - 16.0f, 500.0f * (f(xyz.x) - f(xyz.y)), 200.0f * (f(xyz.y) - f(xyz.z)));
    };
    return glm::distance(lab(a), lab(b));
}

// Players' and enemies' bodies this far apart are told apart at a glance.
constexpr float kGlanceDistance = 35.0f;
// Players' own colours may be a little closer to each other, never alike.
constexpr float kPlayersApart = 30.0f;

// The body colours of the real enemy templates.
std::vector<glm::vec4> EnemyBodyColours() {
    testing::ManualEngine world;
    std::vector<glm::vec4> colours;
    for (const Template& enemy : {EnemyGruntTemplate(), EnemyBruteTemplate()}) {
        SceneObject& object = world.engine->CreateObject(enemy.Name());
        enemy.BuildInto(object);
        for (Transform* part : object.transform.Children()) {
            if (part->Object().name != "Enemy Body") continue;
            colours.push_back(part->Object().GetComponent<ShapeRenderer>()->color);
        }
    }
    return colours;
}

TEST(PlayerLookTest, NoPlayerColourIsCloseToAnEnemysOrToAnotherPlayers) {
    const std::vector<glm::vec4> enemies = EnemyBodyColours();
    ASSERT_EQ(enemies.size(), 2u);
    const auto palette = PlayerLook::Palette();
    ASSERT_GE(palette.size(), 4u);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        for (const glm::vec4& enemy : enemies) {
            EXPECT_GE(ColourDistance(palette[i], enemy), kGlanceDistance) << "player colour " << i;
        }
        for (std::size_t j = i + 1; j < palette.size(); ++j) {
            EXPECT_GE(ColourDistance(palette[i], palette[j]), kPlayersApart) << "player colours " << i << " and " << j;
        }
    }
}

// Each peer's copy of every character, painted as the owner's colour.
void ExpectPaintedByOwner(const std::vector<PlayerPeer*>& peers, ClientId players, const char* when) {
    for (const PlayerPeer* peer : peers) {
        for (ClientId owner = 0; owner < players; ++owner) {
            const PlayerMove* character = peer->Character(owner);
            ASSERT_NE(character, nullptr) << when;
            const PlayerLook* look = character->Object().GetComponent<PlayerLook>();
            ASSERT_NE(look, nullptr);
            ASSERT_FALSE(look->paintedParts.empty());
            for (const Ref<ShapeRenderer>& part : look->paintedParts) {
                ASSERT_NE(part.Get(), nullptr);
                EXPECT_EQ(part.Get()->color, PlayerLook::ColourOf(owner)) << when << ", player " << owner;
            }
        }
    }
}

// Colours follow client ids, given in joining order: a late joiner takes the next colour, and a
// new level, which keeps the characters, keeps every colour on every peer.
TEST(PlayerLookTest, EveryPlayerKeepsOneColourOnEveryPeerThroughJoinsAndLevelLoads) {
    PlayerPeer host;
    PlayerPeer client;
    ASSERT_TRUE(JoinArena(host, client));
    PlayerPeer late;
    late.transport->SetConnectionData("127.0.0.1", host.transport->BoundPort());
    ASSERT_TRUE(late.runtime->StartClient());
    const std::vector<PlayerPeer*> peers{&host, &client, &late};
    ASSERT_TRUE(StepUntil({&host, &client, &late}, [&] {
        for (const PlayerPeer* peer : peers) {
            for (const ClientId owner : {ClientId{0}, ClientId{1}, ClientId{2}}) {
                if (peer->Character(owner) == nullptr || !peer->Character(owner)->HasStarted()) return false;
            }
        }
        return true;
    }));
    ExpectPaintedByOwner(peers, 3, "after joining");
    EXPECT_NE(PlayerLook::ColourOf(0), PlayerLook::ColourOf(1));
    EXPECT_NE(PlayerLook::ColourOf(1), PlayerLook::ColourOf(2));

    const Ref<GameManager> oldMatch = MakeRef(host.Match());
    host.runtime->LoadSceneForAll("Arena");
    ASSERT_TRUE(StepUntil({&host, &client, &late}, [&] {
        if (oldMatch) return false;
        for (const PlayerPeer* peer : peers) {
            if (peer->Match() == nullptr || !peer->Match()->HasStarted()) return false;
        }
        return true;
    }));
    ExpectPaintedByOwner(peers, 3, "after a new level");
}

}  // namespace
}  // namespace arena
