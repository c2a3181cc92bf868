/*
 * Checks StatusFile through the JSON it writes. A fixture drives one engine with a clock moved by
 * hand, asks for a write and parses the file back from disk, so timing results do not depend on
 * the speed of the machine. A last test connects a server with two clients, scores in a shared
 * match, adds a status file to each engine and compares what the three files say about the same
 * match. The engines own the status systems, so references to them last no longer than the engine
 * does.
 */
#include "app/status_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/core/capture_log_sink.h"
#include "platform/core/engine.h"
#include "platform/core/manual_clock.h"
#include "tests/match/match_harness.h"

namespace arena {
namespace {

struct StatusFileTest : ::testing::Test {
    // The process id keeps test processes that run at the same time out of each other's folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("arena-status-file-test-" + std::to_string(::getpid()));
    // The engine's configuration takes over this clock, so the pointer must not be used once
    // engine has been reset.
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    StatusFile* status = nullptr;

    void SetUp() override {
        std::filesystem::create_directories(folder);
        EngineConfig config;
        auto manual = std::make_unique<ManualClock>();
        // Taken before the move below, which leaves manual empty.
        clock = manual.get();
        config.clock = std::move(manual);
        config.prefsDirectory = folder / "prefs";
        engine = std::make_unique<Engine>(std::move(config));
        status = &engine->AddSystem(std::make_unique<StatusFile>(*engine, folder / "status.json"));
    }
    void TearDown() override {
        // The engine goes before its folder does, since its end can still bring a status write to
        // the disk.
        engine.reset();
        std::filesystem::remove_all(folder);
    }
    void Frame(double seconds) {
        clock->AdvanceSeconds(seconds);
        engine->Tick();
    }
    // Writes on demand, so the result covers the frames up to this call. If the write fails the
    // parse still runs, on an older file or none, and throws when it finds no JSON.
    nlohmann::json Written() {
        EXPECT_TRUE(status->Write());
        return nlohmann::json::parse(std::ifstream(folder / "status.json"));
    }
};

TEST_F(StatusFileTest, FrameTimesAreNullBeforeTheSecondFrame) {
    // A frame time lies between two ticks, so a single tick gives no sample and the field is null,
    // not zero.
    Frame(0.5);
    EXPECT_TRUE(Written()["frame_ms"].is_null());
}

TEST_F(StatusFileTest, FrameTimesGiveMeanMedianPercentileAndMaximum) {
    Frame(3.0);  // start-up, not counted
    for (int i = 0; i < 18; ++i) Frame(0.010);
    Frame(0.030);
    Frame(0.050);
    // The times add up to 180 + 30 + 50 = 260 ms, and 260 / 20 is 13. In sorted order 95 percent
    // of 20 is the 19th value, 30 ms, and 99 percent is 19.8, rounded up to the 20th, 50 ms.
    const nlohmann::json frames = Written()["frame_ms"];
    EXPECT_EQ(frames["frames"], 20);
    EXPECT_NEAR(frames["mean"].get<double>(), 13.0, 0.01);
    EXPECT_NEAR(frames["p50"].get<double>(), 10.0, 0.01);
    EXPECT_NEAR(frames["p95"].get<double>(), 30.0, 0.01);
    EXPECT_NEAR(frames["p99"].get<double>(), 50.0, 0.01);
    EXPECT_NEAR(frames["max"].get<double>(), 50.0, 0.01);
}

TEST_F(StatusFileTest, FrameTimesCoverOnlyTheLastTenSeconds) {
    Frame(0.1);
    Frame(2.0);
    for (int i = 0; i < 95; ++i) Frame(0.1);
    const nlohmann::json frames = Written()["frame_ms"];
    // The short frames make 9.5 s and the long one would bring the sum to 11.5 s, so it drops out
    // as a whole. Had it stayed, the maximum would be 2000 ms.
    EXPECT_EQ(frames["frames"], 95);
    EXPECT_NEAR(frames["max"].get<double>(), 100.0, 0.01);
}

TEST_F(StatusFileTest, TheSecondBySecondWritesReachTheDiskByTheTimeTheEngineGoes) {
    Frame(0.5);
    Frame(1.0);
    // Ticks fall at 0.5, 1.5 and 1.75 s. A write at the second tick holds one frame time and a
    // write at the third would hold two, which is how the count below tells them apart.
    Frame(0.25);
    engine.reset();
    const nlohmann::json written = nlohmann::json::parse(std::ifstream(folder / "status.json"));
    EXPECT_EQ(written["frame_ms"]["frames"], 1) << "the last write, a second after the first, and no other";
    EXPECT_FALSE(std::filesystem::exists(folder / "status.json.tmp"));
}

TEST_F(StatusFileTest, AnUnwritableFileIsReportedOnceAndWriteSaysSo) {
    auto capture = std::make_shared<CaptureLogSink>();
    engine->GetLog().AddSink(capture);
    StatusFile& lost = engine->AddSystem(std::make_unique<StatusFile>(*engine, folder / "missing" / "status.json"));
    Frame(0.5);
    Frame(1.0);
    EXPECT_FALSE(lost.Write());
    EXPECT_FALSE(lost.Write());
    // The ticks are a second apart, the spacing of the periodic writes, and two direct calls
    // follow, yet the log gets one line for all the failures.
    EXPECT_EQ(capture->Count(LogLevel::Error), 1);
    EXPECT_TRUE(Written().is_object()) << "the other status file is unaffected";
}

// A dedicated server and two clients in a match where the clients' characters have scored.
TEST(StatusFileInAMatch, EachPeerMarksItsOwnPlayerAndReportsTheScoreItsScoreLineShows) {
    using match_testing::MatchPeer;
    const std::string catalogue = match_testing::Catalogue({{"3"}});
    MatchPeer server{catalogue};
    MatchPeer first{catalogue};
    MatchPeer second{catalogue};
    net_testing::StartHostWith(server, {&first, &second}, true);
    ASSERT_TRUE(net_testing::StepUntil({&server, &first, &second}, [&] {
        return first.runtime->IsConnectedClient() && second.runtime->IsConnectedClient();
    }));
    server.Handler().RegisterCallbacks();
    server.Handler().SwitchScene("InGame");
    // The match object can exist before it is spawned, so both are awaited on each client.
    ASSERT_TRUE(net_testing::StepUntil({&server, &first, &second}, [&] {
        return first.Match() != nullptr && first.Match()->IsSpawned() && second.Match() != nullptr &&
               second.Match()->IsSpawned();
    }));
    MatchRules& rules = *MatchRules::Current(*server.engine);
    rules.CreditScore(server.Character(1)->NetworkObjectId(), 10);
    rules.CreditScore(server.Character(2)->NetworkObjectId(), 25);
    // Each client is asked for the other player's score, so the wait ends once scores have crossed
    // from the server to a peer that does not own them.
    ASSERT_TRUE(net_testing::StepUntil({&server, &first, &second}, [&] {
        return first.Character(2)->Score.Value() == 25 && second.Character(1)->Score.Value() == 10;
    }));

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("arena-status-match-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        MatchPeer* peer;
        int hudScore;
        const char* own;  // null: no player is this peer's own
    };
    for (const Case& c : {Case{"server", &server, 0, nullptr}, Case{"first", &first, 10, "Player 1"},
                          Case{"second", &second, 25, "Player 2"}}) {
        const std::filesystem::path path = folder / (std::string(c.name) + ".json");
        StatusFile& status = c.peer->engine->AddSystem(std::make_unique<StatusFile>(*c.peer->engine, path));
        ASSERT_TRUE(status.Write()) << c.name;
        const nlohmann::json written = nlohmann::json::parse(std::ifstream(path));
        EXPECT_EQ(written["hud_score"], c.hudScore) << c.name;
        EXPECT_TRUE(written["countdown"].is_null()) << c.name;
        EXPECT_EQ(written["won"], false) << c.name;
        // Gathering the names lets one comparison show that a client marks exactly one player and
        // the server none.
        std::vector<std::string> own;
        for (const nlohmann::json& player : written["players"]) {
            if (player["own"] == true) {
                own.push_back(player["name"]);
                EXPECT_EQ(player["score"], c.hudScore) << c.name << ": the score line shows its own player's score";
            }
        }
        EXPECT_EQ(own, c.own != nullptr ? std::vector<std::string>{c.own} : std::vector<std::string>{}) << c.name;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace arena
