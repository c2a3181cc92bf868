#pragma once

namespace arena {

class Engine;

// The build's scene list: 0 the launch scene, 1 "StartMenu", 2 "InGame".
class GameScenes {
public:
    static constexpr const char* kLaunch = "Launch";
    static constexpr const char* kStartMenu = "StartMenu";
    static constexpr const char* kInGame = "InGame";
    // The network root object of the launch scene; it survives every scene load.
    static constexpr const char* kNetworkManager = "NetworkManager";

    static void Register(Engine& engine);

private:
    static void BuildLaunch(Engine& engine);
    static void BuildStartMenu(Engine& engine);
    static void BuildInGame(Engine& engine);
};

}  // namespace arena
