// Cost of one fixed step in a level at least as dense as the densest one shipped: 40 boxes of
// four jointed chips, 16 steel boxes, 15 trees, 15 barriers, a crystal cell of five, walls and
// floor; 4 walking characters, 10 wandering enemies and 14 projectiles in flight.
#include <array>
#include <cstdint>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/engine.h"
#include "platform/core/euler.h"
#include "platform/core/manual_clock.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collision.h"
#include "platform/physics/fixed_joint.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"

namespace arena {
namespace {

// Walks a circle, as a player holding the stick to one side does.
class Circler : public Component {
public:
    float phase = 0.0f;
    void OnFixedStep() override {
        phase += 0.02f;
        const glm::vec3 velocity(std::cos(phase) * 1.2f, 0.0f, std::sin(phase) * 1.2f);
        Object().GetComponent<CharacterController>()->MoveWithGravity(velocity);
    }
};

// Pushes itself forward and turns every two seconds, as an enemy wanders.
class Wanderer : public Component {
public:
    float untilTurn = 0.0f;
    void OnFixedStep() override {
        auto* body = Object().GetComponent<RigidBody>();
        untilTurn -= 0.02f;
        if (untilTurn <= 0.0f) {
            untilTurn = 2.0f;
            const float heading = 90.0f * static_cast<float>(GetEngine().GetRandom().Range(0, 4));
            GetTransform().SetRotation(QuatFromEuler({0.0f, heading, 0.0f}));
        }
        if (glm::length(body->Velocity()) <= 10.0f) body->ApplyForce(GetTransform().Forward() * 5.0f);
    }
    void OnCollisionContact(const Collision& collision) override {
        if (collision.collider->Object().tag == "Box1" && collision.rigidBody != nullptr) {
            collision.rigidBody->SetVelocity(GetTransform().Forward() * 0.05f);
        }
    }
};

// Flies straight and starts again from the middle when it hits a wall.
class Projectile : public Component {
public:
    int hits = 0;
    void OnTriggerContact(Collider& other) override {
        ++hits;
        if (other.Object().tag != "wall") return;
        GetTransform().SetPosition({0.0f, 0.5f, 0.0f});
    }
};

class DenseLevel {
public:
    explicit DenseLevel(bool keepChipsAwake) : m_KeepChipsAwake(keepChipsAwake) {
        EngineConfig config;
        auto clock = std::make_unique<ManualClock>();
        m_Clock = clock.get();
        config.clock = std::move(clock);
        config.prefsDirectory = std::filesystem::temp_directory_path() / "arena-physics-bench";
        m_Engine = std::make_unique<Engine>(std::move(config));
        m_Engine->AddSystem(std::make_unique<PhysicsWorld>(*m_Engine));
        Build();
        // Let the level settle, as it has by the time play is under way.
        for (int i = 0; i < 150; ++i) Step();
    }

    void Step() {
        if (m_KeepChipsAwake) {
            for (RigidBody* chip : m_Chips) chip->SetVelocity(chip->Velocity());
        }
        m_Clock->AdvanceSeconds(0.02);
        m_Engine->Tick();
    }

private:
    SceneObject& StaticBox(const std::string& tag, const glm::vec3& position, const glm::vec3& size, float yaw = 0.0f) {
        SceneObject& object = m_Engine->CreateObject(tag);
        object.tag = tag;
        object.transform.SetPosition(position);
        object.transform.SetRotation(QuatFromEuler({0.0f, yaw, 0.0f}));
        object.AddComponent<BoxCollider>().size = size;
        return object;
    }

    void Build() {
        Engine& engine = *m_Engine;
        const int box1 = engine.GetLayers().NameToLayer("Box1");
        StaticBox("Untagged", {0.0f, -0.5f, 0.0f}, {16.0f, 1.0f, 16.0f});
        for (const float side : {-7.5f, 7.5f}) {
            StaticBox("wall", {side, 1.0f, 0.0f}, {1.0f, 2.0f, 16.0f});
            StaticBox("wall", {0.0f, 1.0f, side}, {16.0f, 2.0f, 1.0f});
        }

        // Cells of the 13 x 13 grid, handed out in a fixed scatter.
        int cell = 0;
        auto nextCell = [&]() {
            const int index = (cell++ * 37) % 169;
            return glm::vec3(static_cast<float>(index % 13 - 6), 0.0f, static_cast<float>(6 - index / 13));
        };

        const glm::vec3 quarters[] = {{-0.15f, 0.0f, -0.15f}, {0.15f, 0.0f, -0.15f}, {0.15f, 0.0f, 0.15f},
                                      {-0.15f, 0.0f, 0.15f}};
        for (int b = 0; b < 40; ++b) {
            const glm::vec3 at = nextCell() + glm::vec3(0.35f, 0.3f, 0.35f);
            std::array<SceneObject*, 4> chips{};
            for (int i = 0; i < 4; ++i) {
                chips[i] = &engine.CreateObject("chip");
                chips[i]->tag = "Box1";
                chips[i]->layer = box1;
                chips[i]->transform.SetPosition(at);
                auto& shape = chips[i]->AddComponent<BoxCollider>();
                shape.size = {0.3f, 0.6f, 0.3f};
                shape.center = quarters[i];
                m_Chips.push_back(&chips[i]->AddComponent<RigidBody>());
            }
            for (int i = 0; i < 4; ++i) {
                chips[i]->AddComponent<FixedJoint>().connectedBody =
                    MakeRef(chips[(i + 1) % 4]->GetComponent<RigidBody>());
            }
        }
        for (int i = 0; i < 16; ++i) StaticBox("Box2", nextCell() + glm::vec3(0.0f, 0.35f, 0.0f), glm::vec3(0.7f));
        for (int i = 0; i < 15; ++i) {
            SceneObject& tree = engine.CreateObject("tree");
            tree.transform.SetPosition(nextCell());
            auto& trunk = tree.AddComponent<CapsuleCollider>();
            trunk.radius = 0.3f;
            trunk.center = {0.0f, 1.0f, 0.0f};
        }
        for (int i = 0; i < 15; ++i) StaticBox("Untagged", nextCell() + glm::vec3(0.0f, 0.35f, 0.0f), {1.0f, 0.7f, 0.3f}, 90.0f);
        const glm::vec3 crystalCell = nextCell();
        for (int i = 0; i < 5; ++i) {
            StaticBox("Crystal", crystalCell + glm::vec3(0.0f, 0.5f, 0.0f), {0.4f, 1.0f, 0.4f}, 90.0f * static_cast<float>(i));
        }

        for (int i = 0; i < 4; ++i) {
            SceneObject& player = engine.CreateObject("player");
            player.tag = "Player";
            player.transform.SetPosition(nextCell());
            auto& controller = player.AddComponent<CharacterController>();
            controller.radius = 0.35f;
            controller.height = 1.6f;
            controller.center = {0.0f, 0.81f, 0.0f};
            player.AddComponent<RigidBody>().isKinematic = true;
            player.AddComponent<Circler>().phase = static_cast<float>(i);
        }
        for (int i = 0; i < 10; ++i) {
            SceneObject& enemy = engine.CreateObject("enemy");
            enemy.tag = "Enemy";
            enemy.transform.SetPosition(nextCell() + glm::vec3(0.0f, 0.61f, 0.0f));
            auto& capsule = enemy.AddComponent<CapsuleCollider>();
            capsule.radius = 0.4f;
            capsule.height = 1.2f;
            auto& body = enemy.AddComponent<RigidBody>();
            body.freezeRotationX = true;
            body.freezeRotationZ = true;
            body.drag = 1.0f;
            enemy.AddComponent<Wanderer>();
        }
        for (int i = 0; i < 14; ++i) {
            SceneObject& shot = engine.CreateObject("projectile");
            shot.tag = "EnemyBullet";
            shot.transform.SetPosition({0.0f, 0.5f, 0.0f});
            auto& sphere = shot.AddComponent<SphereCollider>();
            sphere.radius = 0.1f;
            sphere.isTrigger = true;
            auto& body = shot.AddComponent<RigidBody>();
            body.useGravity = false;
            const float angle = glm::two_pi<float>() * static_cast<float>(i) / 14.0f;
            body.SetVelocity(glm::vec3(std::cos(angle), 0.0f, std::sin(angle)) * 15.0f);
            shot.AddComponent<Projectile>();
        }
    }

    bool m_KeepChipsAwake;
    ManualClock* m_Clock = nullptr;
    std::unique_ptr<Engine> m_Engine;
    std::vector<RigidBody*> m_Chips;
};

// Typical play: boxes that nobody touches have come to rest and sleep.
void BM_DenseLevelFixedStep(benchmark::State& state) {
    DenseLevel level(false);
    for (auto _ : state) level.Step();
}
BENCHMARK(BM_DenseLevelFixedStep)->Unit(benchmark::kMicrosecond);

// Worst case: every box is being pushed at once, so no chip ever sleeps.
void BM_DenseLevelFixedStepAllChipsAwake(benchmark::State& state) {
    DenseLevel level(true);
    for (auto _ : state) level.Step();
}
BENCHMARK(BM_DenseLevelFixedStepAllChipsAwake)->Unit(benchmark::kMicrosecond);

// As on the dedicated server, where everything else a frame does has pushed the physics objects
// out of the core's own caches by the next step: what the step costs in reaching its objects.
void BM_DenseLevelFixedStepColdCaches(benchmark::State& state) {
    DenseLevel level(false);
    constexpr std::size_t kEvictBytes = 4u << 20;  // past the core's L2
    std::vector<std::uint64_t> other(kEvictBytes / sizeof(std::uint64_t), 1);
    std::uint64_t sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::uint64_t& word : other) sum += ++word;
        benchmark::DoNotOptimize(sum);
        state.ResumeTiming();
        level.Step();
    }
}
BENCHMARK(BM_DenseLevelFixedStepColdCaches)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace arena
