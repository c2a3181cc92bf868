/*
 * Follows a spawned template from a server's registry to a client's. Both engines register the
 * same templates, a spawn record is encoded with the server's code for each name, and the decoded
 * code must lead to a template of that name on the client. The match's templates are then
 * registered again on the client to show that the codes hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/combat_templates.h"
#include "app/enemy_templates.h"
#include "app/game_scenes.h"
#include "app/world_templates.h"
#include "platform/core/engine.h"
#include "platform/net/net_protocol.h"

namespace arena {
namespace {

// Registers the match's templates again, as the match scene does at every build.
void RegisterForMatch(Engine& engine) {
    TemplateRegistry& templates = engine.GetTemplates();
    WorldTemplates::Register(engine);
    RegisterCombatTemplates(templates);
    RegisterEnemyTemplates(templates);
}

// Every template the server spawns while a match runs reaches a client by a code of one byte,
// and the client makes the same template of it, whether it has built the match scene yet or not.
TEST(TemplateCodesTest, TheGamesSpawnedTemplatesTravelAsOneByteCodesEveryPeerReadsAlike) {
    Engine server;
    Engine client;
    GameScenes::RegisterTemplates(server);
    RegisterForMatch(server);
    GameScenes::RegisterTemplates(client);
    // Called once more for its return value, which gives access to the world templates and their
    // names.
    const WorldTemplates& world = WorldTemplates::Register(server);
    std::vector<std::string> spawned = {combat_templates::kBullet, combat_templates::kMissile,
                                        combat_templates::kEnemyBullet, enemy_templates::kGrunt,
                                        enemy_templates::kBrute, world.box1->Name(), world.box2->Name(),
                                        world.barrier->Name(), world.tree2->Name(), world.crystal1->Name(),
                                        world.crystal2->Name()};
    for (const Template* prize : world.prizes) spawned.push_back(prize->Name());
    // Gives Box1Chip0 to Box1Chip3. A name that is not registered stops the test at Find below.
    for (int quarter = 0; quarter < 4; ++quarter) spawned.push_back("Box1Chip" + std::to_string(quarter));

    for (const std::string& name : spawned) {
        const Template* made = server.GetTemplates().Find(name);
        ASSERT_NE(made, nullptr) << name;
        net_protocol::SpawnRecord record;
        record.networkObjectId = 400;
        record.templateId = made->Id();
        record.templateCode = server.GetTemplates().CodeOf(made->Id());
        record.statelessComponents = true;
        const std::vector<std::uint8_t> withCode = net_protocol::ToBytes(record);
        // Code 0 stands for no code, so the record now needs the full id. One byte of code
        // replaces sizeof(TemplateId) bytes, and an id of four bytes, for instance, would make the
        // coded form three bytes shorter.
        record.templateCode = 0;
        EXPECT_EQ(withCode.size() + sizeof(TemplateId) - 1, net_protocol::ToBytes(record).size()) << name;

        // Decode expects what follows the first byte, so that byte is left out.
        PayloadReader reader(std::span<const std::uint8_t>(withCode).subspan(1));
        net_protocol::SpawnRecord decoded;
        ASSERT_TRUE(net_protocol::Decode(reader, decoded)) << name;
        const Template* copy = client.GetTemplates().FindByCode(decoded.templateCode);
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_EQ(copy->Name(), name);
        RegisterForMatch(client);
        // Compares pointers, not names: registering again must keep the same template object
        // behind the code.
        EXPECT_EQ(client.GetTemplates().FindByCode(decoded.templateCode), copy) << name << " after the match scene";
    }
    // Zero has no meaning as a code in either direction: it finds no template, and an unknown id
    // gives it.
    EXPECT_EQ(server.GetTemplates().FindByCode(0), nullptr);
    EXPECT_EQ(server.GetTemplates().CodeOf(Template::IdOf("NoSuchTemplate")), 0u);
}

}  // namespace
}  // namespace arena
