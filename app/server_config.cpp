/*
 * Reads a JSON file of settings into a ServerConfig, driven by a table that pairs each key with a
 * Reader. Load finds the table row for each entry in the file and lets its Reader check and store
 * the value, and the first problem ends the load with an error. KnownKeys builds its list from the
 * same table, so a new setting needs a field and one row.
 */
#include "app/server_config.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <limits>

#include "app/command_line.h"
#include "match/game_manager.h"

namespace arena {

namespace {

using nlohmann::json;

// Each reader fills its field from the value, or returns what is wrong with it.
using Reader = std::function<std::string(const json&, ServerConfig&)>;

// The pointer to member lets one function serve each numeric field. Both limits must fit T,
// because the value is cast to T once it has passed the check.
template <class T>
Reader Whole(std::optional<T> ServerConfig::*field, long long lowest, long long highest) {
    return [field, lowest, highest](const json& value, ServerConfig& config) -> std::string {
        // The kind is tested first, so 8080.0 and "8080" are both refused. An integer too large
        // for long long, such as 18446744073709551615, becomes -1 in the conversion and fails the
        // lower limit.
        if (!value.is_number_integer() || value.get<long long>() < lowest || value.get<long long>() > highest) {
            return "expected a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
        }
        config.*field = static_cast<T>(value.get<long long>());
        return {};
    };
}

// check, when given, is one of CLI11's validators, as the matching option uses.
Reader Text(std::optional<std::string> ServerConfig::*field, std::function<std::string(std::string&)> check = {}) {
    return [field, check](const json& value, ServerConfig& config) -> std::string {
        if (!value.is_string()) return "expected a text";
        std::string text = value.get<std::string>();
        if (check) {
            // A validator returns an empty string on success. It takes the text by reference and
            // may rewrite it, so it works on the local copy, and that copy is what gets stored.
            if (std::string wrong = check(text); !wrong.empty()) return wrong;
        }
        config.*field = text;
        return {};
    };
}

Reader Flag(std::optional<bool> ServerConfig::*field) {
    return [field](const json& value, ServerConfig& config) -> std::string {
        if (!value.is_boolean()) return "expected true or false";
        config.*field = value.get<bool>();
        return {};
    };
}

struct Key {
    const char* name;
    Reader read;
};

const std::vector<Key>& Keys() {
    // Built on first use and kept from then on. The order of the rows is the order in which
    // KnownKeys lists the names.
    static const std::vector<Key> keys = {
        {"port", Whole(&ServerConfig::port, 1, 65535)},
        {"discovery_port", Whole(&ServerConfig::discoveryPort, 1, 65535)},
        {"discovery_broadcast", Text(&ServerConfig::discoveryBroadcast, CLI::ValidIPV4)},
        {"server_name", Text(&ServerConfig::serverName)},
        {"level", Whole(&ServerConfig::level, 1, GameManager::kLastLevel)},
        {"auto_next", Flag(&ServerConfig::autoNext)},
        {"max_players", Whole(&ServerConfig::maxPlayers, 1, CommandLine::kMostPlayers)},
        {"bots", Whole(&ServerConfig::bots, 0, CommandLine::kMostBots)},
        {"status_file", Text(&ServerConfig::statusFile)},
        {"log_file", Text(&ServerConfig::logFile)},
        {"data", Text(&ServerConfig::dataDirectory, CLI::ExistingDirectory)},
        {"prefs", Text(&ServerConfig::prefsDirectory)},
        {"seed", Whole(&ServerConfig::seed, 0, std::numeric_limits<std::uint32_t>::max())},
    };
    return keys;
}

}  // namespace

const char* ServerConfig::KnownKeys() {
    // Static, so the pointer handed out stays valid after the call.
    static const std::string names = [] {
        std::string list;
        for (const Key& key : Keys()) list += (list.empty() ? "" : ", ") + std::string(key.name);
        return list;
    }();
    return names.c_str();
}

bool ServerConfig::Load(const std::string& path, ServerConfig& out, std::string& error) {
    const std::string where = "config file " + path + ": ";
    std::ifstream file(path);
    if (!file) {
        error = where + "cannot be read";
        return false;
    }
    // The false turns exceptions off: a syntax error, or an empty file, gives a discarded value,
    // which the next test catches.
    const json document = json::parse(file, nullptr, false);
    if (document.is_discarded()) {
        error = where + "is not valid JSON";
        return false;
    }
    if (!document.is_object()) {
        error = where + "expected an object of settings";
        return false;
    }
    // Filled separately and moved to out only after the last key has passed, so a failed load
    // leaves out as it was. Keys the file doesn't mention stay without a value.
    ServerConfig config;
    for (const auto& [name, value] : document.items()) {
        const auto& keys = Keys();
        const auto key = std::find_if(keys.begin(), keys.end(), [&name](const Key& k) { return name == k.name; });
        if (key == keys.end()) {
            error = where + "unknown key \"" + name + "\" (known: " + KnownKeys() + ")";
            return false;
        }
        if (const std::string wrong = key->read(value, config); !wrong.empty()) {
            error = where + "key \"" + name + "\": " + wrong;
            return false;
        }
    }
    out = std::move(config);
    return true;
}

}  // namespace arena
