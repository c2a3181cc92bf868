#pragma once

namespace arena {

class Engine;
class Template;

// The build's scene list: 0 the launch scene, 1 "StartMenu", 2 "InGame".
class GameScenes {
public:
    static constexpr const char* kLaunch = "Launch";
    static constexpr const char* kStartMenu = "StartMenu";
    static constexpr const char* kInGame = "InGame";
    // The network root object of the launch scene; it survives every scene load.
    static constexpr const char* kNetworkManager = "NetworkManager";

    static void Register(Engine& engine);
    // Every template of the game, as the launch scene registers them, so a peer's templates and
    // their short codes are the same from its start on, whichever scenes it has built; returns the
    // player's.
    static const Template& RegisterTemplates(Engine& engine);

private:
    static void BuildLaunch(Engine& engine);
    static void BuildStartMenu(Engine& engine);
    static void BuildInGame(Engine& engine);
};

}  // namespace arena
