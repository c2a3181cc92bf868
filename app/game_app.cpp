#include "app/game_app.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include <unistd.h>

#include "app/auto_next_level.h"
#include "app/bot_clients.h"
#include "app/command_line_session.h"
#include "app/demo_scene.h"
#include "app/game_glyphs.h"
#include "app/game_scenes.h"
#include "app/performance_overlay.h"
#include "app/server_console.h"
#include "app/settings_screen.h"
#include "app/shutdown_signals.h"
#include "app/start_menu_scene.h"
#include "app/status_file.h"
#include "app/user_settings.h"
#include "bots/player_bot.h"
#include "platform/audio/audio_system.h"
#include "platform/core/console_log_sink.h"
#include "platform/core/engine.h"
#include "platform/core/file_log_sink.h"
#include "platform/input/input_state.h"
#include "platform/physics/physics_world.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/presentation_system.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

namespace {
// Without a window there is no vsync to pace the loop; this keeps a server near 100 frames a
// second instead of spinning a core.
constexpr std::chrono::milliseconds kHeadlessFrame{10};

// The bot clients join the session just started, on the port it is bound to.
bool StartBots(Engine& engine, const CommandLine& commandLine, BotClients& bots) {
    const NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    const UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) return false;
    BotClients::Options options;
    options.count = commandLine.bots;
    options.port = transport->BoundPort();
    options.prefsDirectory = commandLine.prefsDirectory;
    options.logFile = commandLine.logFile;
    options.dataDirectory = commandLine.dataDirectory;
    std::string error;
    if (!bots.Start(options, error)) {
        engine.GetLog().Error(error);
        return false;
    }
    engine.GetLog().Info("Started " + std::to_string(bots.Count()) + " bot clients");
    return true;
}

// The keys are written too, so the file shows every binding a player may change.
void SaveSettings(Engine& engine, UserSettings& settings) {
    const PresentationSystem* presentation = engine.GetSystem<PresentationSystem>();
    if (presentation == nullptr || presentation->GetWindow() == nullptr) return;
    SettingsScreen::TakeWindowState(engine, settings);
    settings.Save();
}
}  // namespace

EngineConfig GameApp::EngineSettings(const CommandLine& options) {
    EngineConfig config;
    config.seed = options.seed ? *options.seed : std::random_device{}();
    config.dataRoot = DataFolder::Locate(options.dataDirectory);
    config.prefsDirectory = options.prefsDirectory;
    // A dedicated server, a bot or a headless run has nobody watching: it only simulates.
    config.presentation = !options.headless;
    return config;
}

GameApp::GameApp(CommandLine options) : m_Options(std::move(options)) {}

GameApp::~GameApp() = default;

int GameApp::Run() {
    // Before the engine, whose audio and window layers start threads.
    ShutdownSignals signals;
    m_Engine = std::make_unique<Engine>(EngineSettings(m_Options));
    Engine& engine = *m_Engine;

    engine.GetLog().AddSink(std::make_shared<ConsoleLogSink>());
    if (!m_Options.logFile.empty()) {
        auto file = std::make_shared<FileLogSink>(m_Options.logFile);
        if (!file->IsOpen()) {
            engine.GetLog().Error("Cannot open log file " + m_Options.logFile);
            return 2;
        }
        engine.GetLog().AddSink(file);
        m_ConsoleRecord.AddSink(file);
    }

    engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
    engine.AddSystem(std::make_unique<AudioSystem>(
        engine, m_Options.headless ? AudioSystem::Output::Silent : AudioSystem::Output::Device));

    UserSettings settings(UserSettings::DefaultPath("arena"), engine.GetLog());
    PresentationOptions presentation;
    presentation.headless = m_Options.headless;
    presentation.glyphs = GameGlyphs();
    presentation.window.fullscreen = m_Options.fullscreen;
    presentation.window.width = m_Options.windowWidth;
    presentation.window.height = m_Options.windowHeight;
    if (!m_Options.headless) {
        settings.Load();
        if (!m_Options.windowChosen) {
            presentation.window.fullscreen = settings.window.fullscreen;
            presentation.window.width = settings.window.width;
            presentation.window.height = settings.window.height;
        }
        const std::optional<double> scale = m_Options.renderScale ? m_Options.renderScale : settings.window.renderScale;
        if (scale) presentation.renderScale = static_cast<float>(*scale);
    }
    auto display = PresentationSystem::Create(engine, presentation);
    if (!display) return 1;  // the log says why
    engine.AddSystem(std::move(display));

    engine.PerEngine<LanDiscoveryOverrides>() = {m_Options.discoveryPort, m_Options.discoveryBroadcast};
    StartMenuScene::Settings& menu = StartMenuScene::SettingsOf(engine);
    menu.gamePort = m_Options.port;
    // The name typed in the menu is saved as it changes, so a crash does not lose it.
    menu.nameChanged = [&settings](const std::string& name) {
        settings.playerName = name;
        settings.Save();
    };
    GameScenes::Register(engine);
    if (m_Options.demoScene) {
        engine.GetScenes().Register(DemoScene::kName, -1, DemoScene::Build);
        engine.GetScenes().LoadScene(DemoScene::kName);
    } else {
        engine.GetScenes().LoadScene(0);
        CommandLineSession::ReturnToMenuWhenTheServerIsLost(engine);
    }
    // The launch scene made the network root object; its runtime sends the name with every join.
    if (NetworkRuntime* runtime = NetworkRuntime::Current(engine)) {
        runtime->playerName = m_Options.playerName.value_or(settings.playerName);
    }
    if (m_Options.bot) {
        SceneObject& bot = engine.CreateObject("Player Bot");
        engine.MarkPersistent(bot);
        bot.AddComponent<PlayerBot>();
    }
    engine.AddSystem(std::make_unique<AutoNextLevel>(engine, m_Options.autoNext));
    SceneObject& overlay = engine.CreateObject(PerformanceOverlay::kObjectName);
    engine.MarkPersistent(overlay);
    overlay.AddComponent<PerformanceOverlay>();
    if (!m_Options.headless) {
        SettingsScreen::UseSettings(engine, &settings);
        SettingsScreen::ApplyAll(engine, settings);
    }
    StatusFile* status = nullptr;
    if (!m_Options.statusFile.empty()) {
        status = &engine.AddSystem(std::make_unique<StatusFile>(engine, m_Options.statusFile));
    }

    const auto started = std::chrono::steady_clock::now();
    bool sessionStarted = m_Options.demoScene;
    BotClients bots;
    while (!engine.QuitRequested()) {
        const auto frameStart = std::chrono::steady_clock::now();
        if (const std::optional<int> signal = signals.Received()) {
            engine.GetLog().Info(std::string("Received ") + (*signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                                 ", shutting down");
            // Tells every peer now instead of leaving them to their timeout.
            if (NetworkRuntime* runtime = NetworkRuntime::Current(engine)) runtime->Shutdown();
            break;
        }
        engine.Tick();
        // After the first frame, in which the launch scene has opened the start menu.
        if (!sessionStarted) {
            sessionStarted = true;
            SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine);
            if (m_Options.startLevel && handler != nullptr) handler->SetLevel(*m_Options.startLevel);
            if (!CommandLineSession::Start(engine, m_Options)) return 1;
            if (m_Options.bots > 0 && !StartBots(engine, m_Options, bots)) return 1;
            if (m_Options.server && ServerConsole::Suits(STDIN_FILENO)) {
                engine.AddSystem(std::make_unique<ServerConsole>(engine, STDIN_FILENO, stdout, m_ConsoleRecord));
                engine.GetLog().Info("The console reads commands from standard input (help lists them)");
            }
        }
        const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - started;
        if (m_Options.quitAfterSeconds && ran.count() >= *m_Options.quitAfterSeconds) {
            char line[64];
            std::snprintf(line, sizeof line, "Quitting after %g seconds of run time", *m_Options.quitAfterSeconds);
            engine.GetLog().Info(line);
            if (!m_Options.screenshotFile.empty()) {
                if (auto* presentation = engine.GetSystem<PresentationSystem>()) {
                    presentation->RequestScreenshot(m_Options.screenshotFile);
                    engine.Tick();
                }
            }
            break;
        }
        if (m_Options.headless) std::this_thread::sleep_until(frameStart + kHeadlessFrame);
    }
    if (status != nullptr) status->Write();
    SaveSettings(engine, settings);
    return engine.ExitCode();
}

}  // namespace arena
