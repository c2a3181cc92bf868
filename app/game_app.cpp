#include "app/game_app.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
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
#include "platform/physics/physics_world.h"
#include "platform/discovery/lan_discovery.h"
#include "platform/net/network_runtime.h"
#include "platform/net/udp_transport.h"
#include "platform/ui/presentation_system.h"
#include "scene_flow/scene_transition_handler.h"

namespace arena {

namespace {
// The bot clients join the session just started, on the port it is bound to.
bool StartBots(Engine& engine, const CommandLine& commandLine, BotClients& bots) {
    const NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    const UdpTransport* transport = runtime != nullptr ? runtime->GetTransport() : nullptr;
    if (transport == nullptr) return false;
    // The bots never take the last place a person could join in; a host's own player is one.
    const int room = commandLine.maxPlayers - (commandLine.host ? 2 : 1);
    const int count = std::min(commandLine.bots, std::max(room, 0));
    if (count < commandLine.bots) {
        engine.GetLog().Info("Starting " + std::to_string(count) + " of the " + std::to_string(commandLine.bots) +
                             " bots asked for: the server takes " + std::to_string(commandLine.maxPlayers) +
                             " players and keeps a place for a person");
    }
    if (count == 0) return true;
    BotClients::Options options;
    options.count = count;
    options.port = transport->BoundPort();
    options.prefsDirectory = commandLine.prefsDirectory;
    options.logFile = commandLine.logFile;
    options.dataDirectory = commandLine.dataDirectory;
    std::string error;
    if (!bots.Start(options, error)) {
        engine.GetLog().Error(error);
        return false;
    }
    engine.GetLog().Info("Started " + std::to_string(count) + " bot clients in one process");
    return true;
}

// A dedicated server nobody has joined has only a newcomer to answer: it waits for one on its
// socket this long at most, then runs the fixed steps it owes in one frame instead of waking for
// each.
constexpr std::chrono::milliseconds kUnattendedWait{100};
// However long engines say they may wait, the loop looks at signals and its run time this often.
constexpr std::chrono::milliseconds kLongestSleep{100};

UdpTransport* UnattendedServer(Engine& engine) {
    const NetworkRuntime* runtime = NetworkRuntime::Current(engine);
    if (runtime == nullptr || !runtime->IsServer() || runtime->IsHost()) return nullptr;
    UdpTransport* transport = runtime->GetTransport();
    return transport != nullptr && transport->IsUnattended() ? transport : nullptr;
}

// How long a headless engine may sleep before its next frame: a dedicated server runs the fixed
// steps owed in the frame of its next network tick.
std::chrono::nanoseconds UntilNextFrame(Engine& engine, const CommandLine& options) {
    const NetworkRuntime* runtime = options.server ? NetworkRuntime::Current(engine) : nullptr;
    if (runtime == nullptr || !runtime->IsServer() || runtime->IsHost()) return engine.UntilNextFixedStep();
    return runtime->UntilServerFrame();
}

// The keys are written too, so the file shows every binding a player may change.
void SaveSettings(Engine& engine, UserSettings& settings) {
    const PresentationSystem* presentation = engine.GetSystem<PresentationSystem>();
    if (presentation == nullptr || presentation->GetWindow() == nullptr) return;
    SettingsScreen::TakeWindowState(engine, settings);
    settings.Save();
}
}  // namespace

struct GameApp::Instance {
    explicit Instance(CommandLine commandLine)
        : options(std::move(commandLine)),
          engine(std::make_unique<Engine>(EngineSettings(options))),
          settings(UserSettings::DefaultPath("arena"), engine->GetLog()) {}

    CommandLine options;
    std::unique_ptr<Engine> engine;
    UserSettings settings;
    StatusFile* status = nullptr;
    bool sessionStarted = false;
    // The first frame, and the one after the session starts, in which its first level loads.
    bool tickAtOnce = true;
    BotClients bots;
};

EngineConfig GameApp::EngineSettings(const CommandLine& options) {
    EngineConfig config;
    config.seed = options.seed ? *options.seed : std::random_device{}();
    config.dataRoot = DataFolder::Locate(options.dataDirectory);
    config.prefsDirectory = options.prefsDirectory;
    // A bot's scores are not the player's: without a folder of its own it keeps no best score.
    config.persistentStore = !options.bot || !options.prefsDirectory.empty();
    // A dedicated server, a bot or a headless run has nobody watching: it only simulates.
    config.presentation = !options.headless;
    return config;
}

std::vector<CommandLine> GameApp::EngineOptions(const CommandLine& options) {
    if (options.botPlayers == 0) return {options};
    std::vector<CommandLine> each;
    for (int index = 0; index < options.botPlayers; ++index) {
        CommandLine one = options;
        const std::string name = "bot-" + std::to_string(index + 1);
        if (!one.prefsDirectory.empty()) one.prefsDirectory += "/" + name;
        if (!one.logFile.empty()) one.logFile += "." + name;
        if (!one.statusFile.empty()) one.statusFile += "." + name;
        // Repeatable runs stay repeatable, and the bots still play differently.
        if (one.seed) *one.seed += static_cast<std::uint32_t>(index);
        each.push_back(std::move(one));
    }
    return each;
}

GameApp::GameApp(CommandLine options) : m_Options(std::move(options)) {}

GameApp::~GameApp() = default;

std::optional<int> GameApp::Build(Instance& instance) {
    const CommandLine& options = instance.options;
    Engine& engine = *instance.engine;
    engine.GetLog().AddSink(std::make_shared<ConsoleLogSink>());
    if (!options.logFile.empty()) {
        auto file = std::make_shared<FileLogSink>(options.logFile);
        if (!file->IsOpen()) {
            engine.GetLog().Error("Cannot open log file " + options.logFile);
            return 2;
        }
        engine.GetLog().AddSink(file);
        if (options.server) m_ConsoleRecord.AddSink(file);
    }

    engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
    engine.AddSystem(std::make_unique<AudioSystem>(
        engine, options.headless ? AudioSystem::Output::Silent : AudioSystem::Output::Device));

    UserSettings& settings = instance.settings;
    // A dedicated server has no local player: nothing to show, no input to read.
    if (!options.server) {
        PresentationOptions presentation;
        presentation.headless = options.headless;
        presentation.glyphs = GameGlyphs();
        presentation.window.fullscreen = options.fullscreen;
        presentation.window.width = options.windowWidth;
        presentation.window.height = options.windowHeight;
        if (!options.headless) {
            settings.Load();
            if (!options.windowChosen) {
                presentation.window.fullscreen = settings.window.fullscreen;
                presentation.window.width = settings.window.width;
                presentation.window.height = settings.window.height;
            }
            const std::optional<double> scale = options.renderScale ? options.renderScale : settings.window.renderScale;
            if (scale) presentation.renderScale = static_cast<float>(*scale);
        }
        auto display = PresentationSystem::Create(engine, presentation);
        if (!display) return 1;  // the log says why
        engine.AddSystem(std::move(display));
    }

    engine.PerEngine<LanDiscoveryOverrides>() = {options.discoveryPort, options.discoveryBroadcast};
    StartMenuScene::Settings& menu = StartMenuScene::SettingsOf(engine);
    menu.gamePort = options.port;
    // The name typed in the menu is saved as it changes, so a crash does not lose it.
    menu.nameChanged = [&settings](const std::string& name) {
        settings.playerName = name;
        settings.Save();
    };
    GameScenes::Register(engine);
    if (options.demoScene) {
        engine.GetScenes().Register(DemoScene::kName, -1, DemoScene::Build);
        engine.GetScenes().LoadScene(DemoScene::kName);
        instance.sessionStarted = true;
    } else {
        engine.GetScenes().LoadScene(0);
        CommandLineSession::ReturnToMenuWhenTheServerIsLost(engine);
    }
    // The launch scene made the network root object; its runtime sends the name with every join.
    if (NetworkRuntime* runtime = NetworkRuntime::Current(engine)) {
        runtime->playerName = options.playerName.value_or(settings.playerName);
    }
    if (options.bot) {
        SceneObject& bot = engine.CreateObject("Player Bot");
        engine.MarkPersistent(bot);
        bot.AddComponent<PlayerBot>();
    }
    engine.AddSystem(std::make_unique<AutoNextLevel>(engine, options.autoNext));
    SceneObject& overlay = engine.CreateObject(PerformanceOverlay::kObjectName);
    engine.MarkPersistent(overlay);
    overlay.AddComponent<PerformanceOverlay>();
    if (!options.server && !options.headless) {
        SettingsScreen::UseSettings(engine, &settings);
        SettingsScreen::ApplyAll(engine, settings);
    }
    if (!options.statusFile.empty()) {
        instance.status = &engine.AddSystem(std::make_unique<StatusFile>(engine, options.statusFile));
    }
    return std::nullopt;
}

bool GameApp::StartSession(Instance& instance) {
    instance.sessionStarted = true;
    const CommandLine& options = instance.options;
    Engine& engine = *instance.engine;
    SceneTransitionHandler* handler = SceneTransitionHandler::sceneTransitionHandler(engine);
    if (options.startLevel && handler != nullptr) handler->SetLevel(*options.startLevel);
    if (!CommandLineSession::Start(engine, options)) return false;
    if (options.bots > 0 && !StartBots(engine, options, instance.bots)) return false;
    if (options.server && ServerConsole::Suits(STDIN_FILENO)) {
        engine.AddSystem(std::make_unique<ServerConsole>(engine, STDIN_FILENO, stdout, m_ConsoleRecord));
        engine.GetLog().Info("The console reads commands from standard input (help lists them)");
    }
    return true;
}

int GameApp::Run() {
    // Before the engines, whose audio and window layers start threads.
    ShutdownSignals signals;
    for (CommandLine& options : EngineOptions(m_Options)) {
        m_Instances.push_back(std::make_unique<Instance>(std::move(options)));
        if (const std::optional<int> failed = Build(*m_Instances.back())) return *failed;
    }

    const auto started = std::chrono::steady_clock::now();
    int exitCode = 0;
    for (bool running = true; running;) {
        if (const std::optional<int> signal = signals.Received()) {
            for (const auto& instance : m_Instances) {
                Engine& engine = *instance->engine;
                engine.GetLog().Info(std::string("Received ") + (*signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                                     ", shutting down");
                // Tells every peer now instead of leaving them to their timeout.
                if (NetworkRuntime* runtime = NetworkRuntime::Current(engine)) runtime->Shutdown();
            }
            break;
        }
        running = false;
        for (const auto& instance : m_Instances) {
            Engine& engine = *instance->engine;
            if (engine.QuitRequested()) continue;
            // Without a window an engine has nothing to do before its next frame is due
            // (UntilNextFrame); the engines of one process each keep to their own.
            if (m_Options.headless && !instance->tickAtOnce && UntilNextFrame(engine, instance->options).count() > 0) {
                running = true;
                continue;
            }
            instance->tickAtOnce = false;
            engine.Tick();
            if (!instance->sessionStarted) {
                if (!StartSession(*instance)) return 1;
                // Its first level loads in the next frame, at once.
                instance->tickAtOnce = true;
            }
            if (!engine.QuitRequested()) running = true;
        }
        const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - started;
        if (m_Options.quitAfterSeconds && ran.count() >= *m_Options.quitAfterSeconds) {
            char line[64];
            std::snprintf(line, sizeof line, "Quitting after %g seconds of run time", *m_Options.quitAfterSeconds);
            for (const auto& instance : m_Instances) {
                Engine& engine = *instance->engine;
                engine.GetLog().Info(line);
                if (m_Options.screenshotFile.empty()) continue;
                if (auto* presentation = engine.GetSystem<PresentationSystem>()) {
                    presentation->RequestScreenshot(m_Options.screenshotFile);
                    engine.Tick();
                }
            }
            break;
        }
        // Without a window there is no vsync to pace the loop: it sleeps until an engine's next
        // frame is due (UntilNextFrame), never longer than a few ticks.
        if (m_Options.headless) {
            std::chrono::nanoseconds idle = kLongestSleep;
            for (const auto& instance : m_Instances) {
                if (instance->engine->QuitRequested()) continue;
                idle = std::min(idle, instance->tickAtOnce ? std::chrono::nanoseconds(0)
                                                           : UntilNextFrame(*instance->engine, instance->options));
            }
            UdpTransport* unattended = m_Instances.size() == 1 ? UnattendedServer(*m_Instances.front()->engine) : nullptr;
            if (unattended != nullptr && idle.count() > 0) {
                unattended->WaitForIncoming(kUnattendedWait);
            } else {
                std::this_thread::sleep_for(idle);
            }
        }
    }
    for (const auto& instance : m_Instances) {
        if (instance->status != nullptr) instance->status->Write();
        SaveSettings(*instance->engine, instance->settings);
        if (exitCode == 0) exitCode = instance->engine->ExitCode();
    }
    return exitCode;
}

}  // namespace arena
