/*
 * Pins down how UserSettings treats its file. Values saved by one object must come back in
 * another, a missing file is no error, and a bad value gives way to its default with a line in the
 * log. The fixture gives each test a folder of its own and collects the error lines, so a test can
 * count complaints as well as compare values. Many tests write the JSON by hand, load it and look
 * at the fields, while some also parse the saved file to see what a reload would hide. The test of
 * the default path works on environment variables and puts them back.
 */
#include "app/user_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace arena {
namespace {

// Keeps error lines and drops the other levels, so an empty list means that no error was logged,
// not that the log stayed silent.
struct Lines : LogSink {
    std::vector<std::string> errors;
    void Write(LogLevel level, std::string_view text) override {
        if (level == LogLevel::Error) errors.emplace_back(text);
    }
};

struct SettingsFolder : ::testing::Test {
    void SetUp() override {
        // The test's name separates the tests of one run. The seed can be the same in another run,
        // so a folder left over from it has to be cleared first.
        folder = std::filesystem::temp_directory_path() /
                 ("arena-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is removed and not made again: tests that begin with Save rely on it to
        // create the folders, and the missing-file test relies on finding nothing.
        std::filesystem::remove_all(folder);
        log.AddSink(lines);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The arena level lies inside the test's folder, which lets a test put a plain file in its
    // place to block saving.
    std::filesystem::path File() const { return folder / "arena" / "settings.json"; }
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(File().parent_path());
        // The temporary stream closes at the end of this statement, so the text is complete before
        // a Load. Opening it also empties an existing file, so nothing of an earlier case remains.
        std::ofstream(File()) << text;
    }

    std::filesystem::path folder;
    Log log;
    // Shared with the log, so the tests can read and clear what it has received.
    std::shared_ptr<Lines> lines = std::make_shared<Lines>();
};

TEST_F(SettingsFolder, TheWindowComesBackAsSavedAndNoTemporaryIsLeft) {
    UserSettings saved(File(), log);
    // Each value differs from what a missing file gives, 1280 by 720 in a window with no render
    // scale, so a Load that did nothing would be noticed.
    saved.window = {1600, 900, true, 0.75};
    ASSERT_TRUE(saved.Save());
    // A second object on the same path can have these values from the disk alone.
    UserSettings loaded(File(), log);
    loaded.Load();
    EXPECT_EQ(loaded.window.width, 1600);
    EXPECT_EQ(loaded.window.height, 900);
    EXPECT_TRUE(loaded.window.fullscreen);
    EXPECT_EQ(loaded.window.renderScale, 0.75);
    EXPECT_FALSE(std::filesystem::exists(File().string() + ".tmp"));
    EXPECT_TRUE(lines->errors.empty());
}

TEST_F(SettingsFolder, AMissingFileKeepsTheDefaultsQuietly) {
    UserSettings settings(File(), log);
    settings.Load();
    EXPECT_EQ(settings.window.width, 1280);
    EXPECT_EQ(settings.window.height, 720);
    EXPECT_FALSE(settings.window.fullscreen);
    // Having no render scale is a state of its own, not the same as a scale of 1.
    EXPECT_EQ(settings.window.renderScale, std::nullopt);
    EXPECT_TRUE(lines->errors.empty());
}

TEST_F(SettingsFolder, NoRenderScaleIsWrittenUnlessThePlayerSetOne) {
    UserSettings settings(File(), log);
    ASSERT_TRUE(settings.Save());
    std::ifstream in(File());
    EXPECT_FALSE(nlohmann::json::parse(in)["window"].contains("render_scale"))
        << "the renderer's default for its device stays in charge";
}

TEST_F(SettingsFolder, BadFilesAndValuesAreLoggedOnceAndIgnored) {
    // Values are judged one by one. In the third row the width of 100 is refused and 1280 stays,
    // while the height of 800 beside it is taken. For the render scale 0.25 and 1 are accepted and
    // 0.1 and 1.5 are not. Text that is no JSON, or whose top level is not an object, leaves all
    // the defaults.
    const struct {
        const char* text;
        int width;
        int height;
        std::optional<double> renderScale;
    } cases[] = {
        {"not json {", 1280, 720, std::nullopt},
        {"[1, 2]", 1280, 720, std::nullopt},
        {R"({"window": {"width": 100, "height": 800}})", 1280, 800, std::nullopt},
        {R"({"window": {"width": "wide", "height": 99999}})", 1280, 720, std::nullopt},
        {R"({"window": {"render_scale": 0.1, "width": 1000}})", 1000, 720, std::nullopt},
        {R"({"window": {"render_scale": 1.5}})", 1280, 720, std::nullopt},
        {R"({"window": {"render_scale": "half"}})", 1280, 720, std::nullopt},
        {R"({"window": {"render_scale": 0.25, "width": 99}})", 1280, 720, 0.25},
        {R"({"window": {"render_scale": 1, "height": -1}})", 1280, 720, 1.0},
    };
    for (const auto& entry : cases) {
        // The sink outlives the cases, so without this the counts would add up from one to the
        // next.
        lines->errors.clear();
        WriteFile(entry.text);
        UserSettings settings(File(), log);
        settings.Load();
        EXPECT_EQ(settings.window.width, entry.width) << entry.text;
        EXPECT_EQ(settings.window.height, entry.height) << entry.text;
        EXPECT_EQ(settings.window.renderScale, entry.renderScale) << entry.text;
        EXPECT_GE(lines->errors.size(), 1u) << entry.text;
        // A row can hold two bad values, such as the width "wide" with the height 99999, so up to
        // two lines are allowed.
        EXPECT_LE(lines->errors.size(), 2u) << entry.text;
    }
}

TEST_F(SettingsFolder, ReboundKeysComeBackAndTheRestOfTheFileSurvives) {
    // Two of the four bindings are usable. "No Such Key" names no key and 7 is not a name at all,
    // so left and pick keep A and E and cost a line each. Volume stands for an entry the settings
    // do not know.
    WriteFile(R"({"controls": {"fire": "Return", "up": "i", "left": "No Such Key", "pick": 7}, "volume": 0.5})");
    UserSettings settings(File(), log);
    settings.Load();
    EXPECT_EQ(settings.controls.fire, SDL_SCANCODE_RETURN);
    EXPECT_EQ(settings.controls.up, SDL_SCANCODE_I) << "key names match without regard to case";
    EXPECT_EQ(settings.controls.left, SDL_SCANCODE_A) << "an unknown name keeps the default";
    EXPECT_EQ(settings.controls.pick, SDL_SCANCODE_E);
    EXPECT_EQ(lines->errors.size(), 2u) << "one line for each binding ignored";

    // Changed on the object that loaded the file, so the save has to combine a new key, the keys
    // read before and the unknown entry.
    settings.controls.down = SDL_SCANCODE_K;
    ASSERT_TRUE(settings.Save());
    UserSettings reloaded(File(), log);
    reloaded.Load();
    EXPECT_EQ(reloaded.controls.down, SDL_SCANCODE_K);
    EXPECT_EQ(reloaded.controls.fire, SDL_SCANCODE_RETURN);
    // The raw JSON tells apart what a reload cannot: left would read as A whether the file says
    // "A" or still holds the bad name.
    std::ifstream in(File());
    const nlohmann::json saved = nlohmann::json::parse(in);
    EXPECT_EQ(saved.value("volume", 0.0), 0.5) << "what the game does not know is kept";
    EXPECT_EQ(saved["controls"]["left"], "A") << "a bad binding is replaced by the one in use";
    // The file had a small "i"; what is written back is the key's own name, not the player's
    // spelling.
    EXPECT_EQ(saved["controls"]["up"], "I");
}

// What each of the newer settings reads back as, and how many lines the log got.
struct NewerSettings {
    const char* text;
    double master;
    double music;
    double effects;
    TouchControlsMode touch;
    bool frameRate;
    const char* language;
    SDL_GameControllerButton padFire;
    // Compared exactly, so a file with three bad values must give three lines.
    std::size_t errors;
};

TEST_F(SettingsFolder, OldPartialAndDamagedFilesGiveTheDefaultsForWhatTheyLack) {
    // The expected fire button wherever a row gives no usable one.
    constexpr auto A = SDL_CONTROLLER_BUTTON_A;
    // Absent entries cost no line, and each bad value costs one: the row with a bad touch mode,
    // language, fire and pick expects 4. A section of the wrong type, such as a list for sound,
    // costs one line as a whole. In the text cut off halfway nothing is taken, so master stays at
    // 1.0 although 0.5 stands before the cut.
    const NewerSettings cases[] = {
        // Written before sound, language, touch, overlay and gamepad settings existed.
        {R"({"window": {"width": 1600, "height": 900, "fullscreen": false}, "controls": {"fire": "Space"},
            "player_name": "Kim"})", 1.0, 1.0, 1.0, TouchControlsMode::Auto, false, "zh", A, 0},
        {R"({"sound": {"music": 0.25}, "language": "en"})", 1.0, 0.25, 1.0, TouchControlsMode::Auto, false, "en", A, 0},
        {R"({"sound": {"master": 0.5, "music": 0, "effects": 1}, "touch_controls": "never",
            "frame_rate_overlay": true, "gamepad": {"fire": "x"}})", 0.5, 0.0, 1.0, TouchControlsMode::Never, true, "zh",
         SDL_CONTROLLER_BUTTON_X, 0},
        {R"({"sound": {"master": 1.5, "music": -0.1, "effects": "loud"}})", 1.0, 1.0, 1.0, TouchControlsMode::Auto, false, "zh", A, 3},
        {R"({"touch_controls": "sometimes", "frame_rate_overlay": "yes", "language": "../../etc/passwd"})", 1.0, 1.0,
          1.0, TouchControlsMode::Auto, false, "zh", A, 3},
        {R"({"touch_controls": true, "language": 7, "gamepad": {"fire": "z", "pick": 3}})", 1.0, 1.0, 1.0, TouchControlsMode::Auto,
         false, "zh", A, 4},
        {R"({"sound": [0.5], "gamepad": "a", "language": ""})", 1.0, 1.0, 1.0, TouchControlsMode::Auto, false, "zh", A, 3},
        {R"({"sound": {"master": 0.5}, "lang)", 1.0, 1.0, 1.0, TouchControlsMode::Auto, false, "zh", A, 1},  // cut off mid-write
        {"", 1.0, 1.0, 1.0, TouchControlsMode::Auto, false, "zh", A, 1},
    };
    for (const NewerSettings& entry : cases) {
        lines->errors.clear();
        WriteFile(entry.text);
        UserSettings settings(File(), log);
        settings.Load();
        EXPECT_EQ(settings.sound.master, entry.master) << entry.text;
        EXPECT_EQ(settings.sound.music, entry.music) << entry.text;
        EXPECT_EQ(settings.sound.effects, entry.effects) << entry.text;
        EXPECT_EQ(settings.touchControls, entry.touch) << entry.text;
        EXPECT_EQ(settings.frameRateOverlay, entry.frameRate) << entry.text;
        EXPECT_EQ(settings.language, entry.language) << entry.text;
        EXPECT_EQ(settings.controls.padFire, entry.padFire) << entry.text;
        // No row has a usable pick button, so the default is expected throughout, also where fire
        // is set or pick has the wrong type.
        EXPECT_EQ(settings.controls.padPick, SDL_CONTROLLER_BUTTON_B) << entry.text;
        EXPECT_EQ(lines->errors.size(), entry.errors) << entry.text;
    }
}

TEST_F(SettingsFolder, EveryNewerSettingComesBackAsSaved) {
    UserSettings saved(File(), log);
    // These fractions have no exact binary form, and the comparisons below are exact, so the file
    // must carry enough digits to restore the same doubles.
    saved.sound = {0.2, 0.4, 0.8};
    saved.touchControls = TouchControlsMode::Always;
    saved.frameRateOverlay = true;
    saved.language = "en";
    saved.controls.padPick = SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    ASSERT_TRUE(saved.Save());
    UserSettings loaded(File(), log);
    loaded.Load();
    EXPECT_EQ(loaded.sound.master, 0.2);
    EXPECT_EQ(loaded.sound.music, 0.4);
    EXPECT_EQ(loaded.sound.effects, 0.8);
    EXPECT_EQ(loaded.touchControls, TouchControlsMode::Always);
    EXPECT_TRUE(loaded.frameRateOverlay);
    EXPECT_EQ(loaded.language, "en");
    EXPECT_EQ(loaded.controls.padPick, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    // Not set above: saving one gamepad button must leave the other at its default.
    EXPECT_EQ(loaded.controls.padFire, SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(lines->errors.empty());
}

TEST_F(SettingsFolder, AnUnwritableFolderFailsTheSaveWithOneErrorLine) {
    // A plain file where the folder should be.
    std::filesystem::create_directories(folder);
    // A file in the folder's place stops the save whatever rights the user running the test has.
    std::ofstream(folder / "arena") << "in the way";
    UserSettings settings(File(), log);
    EXPECT_FALSE(settings.Save());
    EXPECT_FALSE(settings.Save());
    // The second failure is still returned to the caller but adds no line.
    EXPECT_EQ(lines->errors.size(), 1u);
}

TEST(UserSettings, TheDefaultPathFollowsXdgConfigHome) {
    const char* before = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may invalidate the text behind the pointer. After that,
    // before serves just to tell whether the variable was set.
    const std::string kept = before != nullptr ? before : "";
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/config-home", 1);
    EXPECT_EQ(UserSettings::DefaultPath("arena"), std::filesystem::path("/tmp/config-home/arena/settings.json"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the standard says
    ::setenv("HOME", "/home/player", 1);
    // With the relative path ignored, the result is built from HOME and .config.
    EXPECT_EQ(UserSettings::DefaultPath("arena"), std::filesystem::path("/home/player/.config/arena/settings.json"));
    ::setenv("HOME", home.c_str(), 1);
    // The environment belongs to the whole process, so later tests would see what is left here. A
    // variable that was not set has to be removed, since an empty one is not the same.
    if (before != nullptr) {
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace arena

namespace arena {
namespace {

TEST_F(SettingsFolder, ThePlayerNameIsKeptAndAnOlderFileWithoutItStillReads) {
    UserSettings saved(File(), log);
    // Characters outside ASCII, so the name has to pass through the JSON as UTF-8 unharmed.
    saved.playerName = "小明";
    ASSERT_TRUE(saved.Save());
    UserSettings loaded(File(), log);
    loaded.Load();
    EXPECT_EQ(loaded.playerName, "小明");

    // Replaces the file just saved, so the name written above cannot be what is read.
    WriteFile(R"({"window": {"width": 1600, "height": 900}})");
    UserSettings older(File(), log);
    older.Load();
    EXPECT_EQ(older.playerName, "");
    EXPECT_EQ(older.window.width, 1600);
    EXPECT_TRUE(lines->errors.empty());

    WriteFile(R"({"player_name": 42})");
    UserSettings wrong(File(), log);
    wrong.Load();
    EXPECT_EQ(wrong.playerName, "");
    // The list was still empty before this file was loaded, so the one line comes from the name of
    // the wrong type. A missing name logs nothing.
    EXPECT_EQ(lines->errors.size(), 1u);
}

TEST_F(SettingsFolder, TheTouchControlsChoiceComesBackAndABadOneKeepsAuto) {
    // A missing entry and the three known words are quiet. An unknown word and a value that is no
    // string both fall back to Auto with one line.
    const struct {
        const char* text;
        TouchControlsMode mode;
        std::size_t errors;
    } cases[] = {
        {R"({})", TouchControlsMode::Auto, 0},
        {R"({"touch_controls": "always"})", TouchControlsMode::Always, 0},
        {R"({"touch_controls": "never"})", TouchControlsMode::Never, 0},
        {R"({"touch_controls": "auto"})", TouchControlsMode::Auto, 0},
        {R"({"touch_controls": "sometimes"})", TouchControlsMode::Auto, 1},
        {R"({"touch_controls": true})", TouchControlsMode::Auto, 1},
    };
    for (const auto& entry : cases) {
        lines->errors.clear();
        WriteFile(entry.text);
        UserSettings settings(File(), log);
        settings.Load();
        EXPECT_EQ(settings.touchControls, entry.mode) << entry.text;
        EXPECT_EQ(lines->errors.size(), entry.errors) << entry.text;
    }
    // The file still holds the last case's bad value, true, which this save has to replace.
    UserSettings saved(File(), log);
    saved.touchControls = TouchControlsMode::Never;
    ASSERT_TRUE(saved.Save());
    UserSettings loaded(File(), log);
    loaded.Load();
    EXPECT_EQ(loaded.touchControls, TouchControlsMode::Never);
    std::ifstream in(File());
    // Save and Load would agree on any spelling between themselves, so the word in the file is
    // checked on its own.
    EXPECT_EQ(nlohmann::json::parse(in)["touch_controls"], "never");
}

}  // namespace
}  // namespace arena
