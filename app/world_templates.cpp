/*
 * Holds the recipes for the level's pieces and prizes and registers them with an engine as named
 * templates. Each recipe is a function that fills a SceneObject with its networking components,
 * colliders and game behaviour, then hangs coloured shapes under it as children. The shapes carry
 * no colliders, so what a piece looks like and what it collides with are set separately and must
 * be kept in step by hand where the numbers are written twice. Register ties it together and keeps
 * the resulting pointers in one WorldTemplates per engine.
 */
#include "app/world_templates.h"

#include <array>
#include <string>

#include "platform/core/engine.h"
#include "platform/net/network_rigid_body.h"
#include "platform/net/network_transform.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/animator.h"
#include "platform/render/shape_renderer.h"
#include "rules/game_names.h"
#include "world/box.h"
#include "world/breakable.h"
#include "world/crystal.h"
#include "world/eat_able.h"
#include "world/out_of_arena_remover.h"
#include "world/tree.h"

namespace arena {

namespace {

// A coloured shape as a child, so the look can sit off the object's own point.
SceneObject& AddPart(SceneObject& owner, Shape shape, const glm::vec3& position, const glm::vec3& scale,
                     const glm::vec4& color) {
    // Parented to the owner's transform, so the position and scale below are relative to the owner
    // and the part follows it when it moves.
    SceneObject& part = owner.GetEngine().CreateObject(owner.name + " Part", &owner.transform);
    part.transform.localPosition = position;
    part.transform.localScale = scale;
    part.AddComponent<ShapeRenderer>(shape, color);
    return part;
}

// A part of the scenery, which stays where it is put until something hits it.
SceneObject& AddStillPart(SceneObject& owner, Shape shape, const glm::vec3& position, const glm::vec3& scale,
                          const glm::vec4& color) {
    SceneObject& part = AddPart(owner, shape, position, scale, color);
    part.GetComponent<ShapeRenderer>()->staticCaster = true;
    return part;
}

// The wooden box is 0.68 units on a side and 0.6 high; each chip is one quarter column of it.
constexpr float kChipHalf = 0.17f;
constexpr float kBoxHeight = 0.6f;
constexpr float kChipMaxSpeed = 6.0f;

void BuildChip(SceneObject& chip, int quarter) {
    // The quarters run round the box: 0 is (-x, -z), 1 is (+x, -z), 2 is (+x, +z) and 3 is (-x,
    // +z). The offset goes into the collider's centre, so four chips placed at the same point make
    // up the whole box.
    const float x = (quarter == 0 || quarter == 3) ? -kChipHalf : kChipHalf;
    const float z = quarter < 2 ? -kChipHalf : kChipHalf;
    chip.tag = tags::kBox1;
    chip.layer = chip.GetEngine().GetLayers().NameToLayer(layers::kBox1);
    chip.AddComponent<ReplicatedObject>();
    chip.AddComponent<NetworkTransform>();
    BoxCollider& collider = chip.AddComponent<BoxCollider>();
    // Each chip is 0.33 wide while neighbouring centres are 0.34 apart, which leaves a gap of 0.01
    // so that the chips of a whole box do not touch.
    collider.size = glm::vec3(2.0f * kChipHalf - 0.01f, kBoxHeight, 2.0f * kChipHalf - 0.01f);
    collider.center = glm::vec3(x, 0.0f, z);
    RigidBody& body = chip.AddComponent<RigidBody>();
    body.mass = 0.4f;
    // A missile's blast is meant to scatter a box a few units, not out of the arena: the speed
    // it gives a light chip is capped, and the chip slows quickly after.
    body.drag = 1.5f;
    body.angularDrag = 2.0f;
    body.maxSpeed = kChipMaxSpeed;
    chip.AddComponent<NetworkRigidBody>();
    chip.AddComponent<Breakable>();
    chip.AddComponent<OutOfArenaRemover>();
    // Even quarters lie diagonally opposite each other, so chips that share a side differ in
    // shade.
    const glm::vec4 wood = quarter % 2 == 0 ? glm::vec4(0.72f, 0.50f, 0.26f, 1.0f) : glm::vec4(0.64f, 0.43f, 0.21f, 1.0f);
    AddStillPart(chip, Shape::Box, collider.center, collider.size, wood);
}

void BuildSteelBox(SceneObject& box) {
    box.tag = tags::kBox2;
    box.AddComponent<ReplicatedObject>();
    box.AddComponent<BoxCollider>().size = glm::vec3(0.9f, 0.7f, 0.9f);
    AddStillPart(box, Shape::Box, glm::vec3(0.0f), glm::vec3(0.9f, 0.7f, 0.9f), {0.46f, 0.52f, 0.60f, 1.0f});
    // A lighter plate on the lid: the body's top is at 0.7 / 2 = 0.35, and half the plate's
    // thickness of 0.02 puts its centre at 0.36. The collider leaves it out.
    AddStillPart(box, Shape::Box, {0.0f, 0.36f, 0.0f}, {0.7f, 0.02f, 0.7f}, {0.62f, 0.68f, 0.75f, 1.0f});
}

void BuildBarrier(SceneObject& barrier) {
    barrier.tag = tags::kWall;
    barrier.AddComponent<ReplicatedObject>();
    barrier.AddComponent<BoxCollider>().size = glm::vec3(0.95f, 0.7f, 0.3f);
    const glm::vec4 red(0.80f, 0.22f, 0.18f, 1.0f);
    const glm::vec4 white(0.92f, 0.92f, 0.90f, 1.0f);
    // The stripes are centred at -0.357, -0.119, 0.119 and 0.357, red first. Four widths of 0.238
    // make 0.952, which matches the collider's 0.95; another stripe count needs new numbers for
    // both.
    for (int stripe = 0; stripe < 4; ++stripe) {
        AddStillPart(barrier, Shape::Box, {-0.357f + 0.238f * static_cast<float>(stripe), 0.0f, 0.0f},
                     {0.238f, 0.7f, 0.3f}, stripe % 2 == 0 ? red : white);
    }
}

void BuildTree(SceneObject& tree) {
    tree.AddComponent<ReplicatedObject>();
    tree.AddComponent<Animator>();
    tree.AddComponent<Tree>();
    CapsuleCollider& trunk = tree.AddComponent<CapsuleCollider>();
    trunk.radius = 0.2f;
    trunk.height = 1.6f;
    // Half the height, so the capsule stands on the object's point instead of being centred on it.
    // The crown's cones add nothing to it.
    trunk.center = glm::vec3(0.0f, 0.8f, 0.0f);
    AddStillPart(tree, Shape::Cylinder, {0.0f, 0.45f, 0.0f}, {0.22f, 0.9f, 0.22f}, {0.45f, 0.30f, 0.17f, 1.0f});
    AddStillPart(tree, Shape::Cone, {0.0f, 1.15f, 0.0f}, {0.9f, 0.9f, 0.9f}, {0.18f, 0.50f, 0.22f, 1.0f});
    AddStillPart(tree, Shape::Cone, {0.0f, 1.55f, 0.0f}, {0.65f, 0.7f, 0.65f}, {0.22f, 0.60f, 0.26f, 1.0f});
}

void BuildCrystal(SceneObject& crystal, int kind) {
    crystal.tag = tags::kCrystal;
    crystal.AddComponent<ReplicatedObject>();
    crystal.AddComponent<Crystal>().type = kind;
    BoxCollider& collider = crystal.AddComponent<BoxCollider>();
    if (kind == 1) {
        // The core to protect: a tall violet gem.
        collider.size = glm::vec3(0.4f, 1.2f, 0.4f);
        collider.center = glm::vec3(0.0f, 0.6f, 0.0f);
        AddStillPart(crystal, Shape::Cone, {0.0f, 0.35f, 0.0f}, {0.45f, 0.7f, 0.45f}, {0.62f, 0.30f, 0.92f, 1.0f});
        AddStillPart(crystal, Shape::Sphere, {0.0f, 0.95f, 0.0f}, {0.3f, 0.5f, 0.3f}, {0.80f, 0.55f, 1.0f, 1.0f});
        // Marked from across the arena as the thing to protect: a gold band on the floor and a
        // beam of light rising from it.
        AddPart(crystal, Shape::Ring, {0.0f, 0.03f, 0.0f}, {2.0f, 1.0f, 2.0f}, {1.0f, 0.80f, 0.20f, 1.0f})
            .GetComponent<ShapeRenderer>()->castShadows = false;
        // The beam and the ring are markers, not scenery: they go through AddPart, which leaves
        // staticCaster alone, and have shadows switched off.
        AddPart(crystal, Shape::Cylinder, {0.0f, 2.5f, 0.0f}, {0.55f, 2.5f, 0.55f}, {1.0f, 0.88f, 0.45f, 0.3f})
            .GetComponent<ShapeRenderer>()->castShadows = false;
    } else {
        // A guard shard, placed four times around the core at quarter turns.
        collider.size = glm::vec3(0.22f, 0.6f, 0.22f);
        // The shard sits 0.36 off the object's point, so copies placed at the core's point and
        // turned by quarter turns surround it. Its inner face is at 0.36 - 0.11 = 0.25, clear of
        // the core's collider, which ends at 0.2.
        collider.center = glm::vec3(0.0f, 0.3f, 0.36f);
        AddStillPart(crystal, Shape::Cone, collider.center, {0.22f, 0.6f, 0.22f}, {0.35f, 0.75f, 0.95f, 1.0f});
    }
}

// One row of the prize table: the name becomes the template's name, addHp and addSpeed are handed
// to EatAble, and shape and color only affect the look.
struct PrizeLook {
    const char* name;
    Prize prize;
    std::int32_t addHp;
    float addSpeed;
    Shape shape;
    glm::vec4 color;
};

// Apples and cakes heal, a cola speeds its taker up for a while, the last two re-arm.
constexpr std::array<PrizeLook, 5> kPrizes = {{
    {"Apple", Prize::Apple, 3, 0.0f, Shape::Sphere, {0.85f, 0.12f, 0.12f, 1.0f}},
    {"Cake", Prize::Cake, 6, 0.0f, Shape::Cylinder, {0.98f, 0.85f, 0.70f, 1.0f}},
    {"Cola", Prize::Cola, 1, 30.0f, Shape::Capsule, {0.35f, 0.18f, 0.10f, 1.0f}},
    {"MissilePrize", Prize::Missile, 0, 0.0f, Shape::Cone, {0.95f, 0.55f, 0.10f, 1.0f}},
    {"BulletPrize", Prize::Bullet, 0, 0.0f, Shape::Box, {0.95f, 0.85f, 0.20f, 1.0f}},
}};

void BuildPrize(SceneObject& object, const PrizeLook& look) {
    object.tag = tags::kPrize;
    object.AddComponent<ReplicatedObject>();
    EatAble& eatAble = object.AddComponent<EatAble>();
    eatAble.prize = look.prize;
    eatAble._addHp = look.addHp;
    eatAble._addSpeed = look.addSpeed;
    SphereCollider& trigger = object.AddComponent<SphereCollider>();
    trigger.radius = 0.35f;
    trigger.isTrigger = true;
    AddPart(object, look.shape, glm::vec3(0.0f), glm::vec3(0.35f), look.color);
    // A thin disc 0.45 below the prize's point, so it lies at floor level when the prize is placed
    // 0.45 above the floor.
    AddPart(object, Shape::Cylinder, {0.0f, -0.45f, 0.0f}, {0.5f, 0.02f, 0.5f}, {1.0f, 1.0f, 1.0f, 0.6f});
}

}  // namespace

const WorldTemplates& WorldTemplates::Register(Engine& engine) {
    WorldTemplates& world = engine.PerEngine<WorldTemplates>();
    // A set box1 marks this engine as done. A second call returns the same set; without the test
    // it would register everything again and append the prizes twice.
    if (world.box1 != nullptr) return world;
    TemplateRegistry& templates = engine.GetTemplates();
    std::vector<const Template*> chips;
    for (int quarter = 0; quarter < 4; ++quarter) {
        // The quarter is captured by value because the function outlives the loop. Only the
        // address of the registered template is kept, so the registry has to leave it in place.
        chips.push_back(&templates.Register(Template("Box1Chip" + std::to_string(quarter),
                                                     [quarter](SceneObject& chip) { BuildChip(chip, quarter); })));
    }
    // The chips must be registered first, as this function carries a copy of their pointers. The
    // box gets no collider or shape here; those belong to the chips.
    world.box1 = &templates.Register(Template("Box1", [chips](SceneObject& box) {
        box.AddComponent<ReplicatedObject>();
        box.AddComponent<Box>().m_Chips = chips;
    }));
    world.box2 = &templates.Register(Template("Box2", BuildSteelBox));
    world.barrier = &templates.Register(Template("Barrier", BuildBarrier));
    world.tree2 = &templates.Register(Template("Tree2", BuildTree));
    world.crystal1 = &templates.Register(Template("Crystal1", [](SceneObject& c) { BuildCrystal(c, 1); }));
    world.crystal2 = &templates.Register(Template("Crystal2", [](SceneObject& c) { BuildCrystal(c, 2); }));
    // The prizes keep the order of kPrizes, so index 0 is the apple and 4 the bullet prize;
    // reordering the table changes what an index means.
    for (const PrizeLook& look : kPrizes) {
        world.prizes.push_back(&templates.Register(Template(look.name, [look](SceneObject& p) { BuildPrize(p, look); })));
    }
    return world;
}

}  // namespace arena
