/*
 * Takes operator commands from a descriptor once per frame and answers them. BeforeFrame collects
 * bytes in m_Pending, gives each finished line to Run and passes the result to Answer, which
 * writes it to the stream and the log. Run splits off the first word and picks the handler.
 * Handlers return their text rather than print it, and they look up the match and the network
 * runtime anew for each command, since either can be absent.
 */
#include "app/server_console.h"

#include <charconv>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "match/game_manager.h"
#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"
#include "platform/net/replicated_object.h"
#include "player/player_move.h"

namespace arena {

namespace {

// The last level is written out as 35 in this text, while Level tests against
// GameManager::kLastLevel, so a change to that constant has to be repeated here.
constexpr const char* kHelp[] = {
    "commands:",
    "  status        the level, the enemies left, and each player's name, health, score and ping",
    "  players       each player's client id, name, address and ping",
    "  kick N        send client N away; it is told so",
    "  level N       go to level N (1 to 35), every character reset",
    "  restart       the current level again, every character reset",
    "  next          the next level, scores kept, the fallen back up (after level 35: the game is won)",
    "  say TEXT      show TEXT to every player for a few seconds",
    "  quit          end the session for everybody and exit",
    "  help          this list",
};

// Also strips the carriage return, so lines that end in CR LF work. Blanks inside the text stay,
// and a text of nothing but blanks comes back empty.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A whole decimal number and nothing else.
std::optional<long long> Number(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that doesn't fit, so "12x" leaves stop short of the
    // end and is refused, as are " 12", "+12" and a number too large for long long. A minus sign
    // is accepted, so callers must check the lower limit themselves.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::string Ping(const NetworkRuntime& runtime, ClientId id) {
    const std::optional<std::uint32_t> ms = runtime.RoundTripMs(id);
    return ms ? std::to_string(*ms) + " ms" : "-";
}

// Null when the client has no player object at the moment or when that object has no PlayerMove,
// so callers must test the result.
PlayerMove* CharacterOf(const NetworkClient& client) {
    ReplicatedObject* character = client.playerObject.Get();
    return character != nullptr ? character->Object().GetComponent<PlayerMove>() : nullptr;
}

}  // namespace

bool ServerConsole::Suits(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return false;
    // Regular files and devices such as /dev/null are neither and are turned down; a closed
    // descriptor already fails at fstat.
    return ::isatty(descriptor) == 1 || S_ISFIFO(info.st_mode);
}

void ServerConsole::BeforeFrame() {
    if (m_Input < 0) return;
    // A server started in the background of a shell leaves the terminal to the shell: reading
    // it would stop the process.
    if (::isatty(m_Input) == 1 && ::tcgetpgrp(m_Input) != ::getpgrp()) return;
    // With a timeout of 0 poll returns at once, so the frame never waits. Hang-up and error also
    // lead on to the read, which is what reports the end of the input.
    pollfd ready{m_Input, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char bytes[4096];
    // One read per frame: input beyond 4096 bytes stays in the descriptor until the next frame,
    // which bounds the work done in this one.
    const ssize_t count = ::read(m_Input, bytes, sizeof bytes);
    // Neither error means the input is over, so the descriptor is kept and tried again next frame.
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero is the end of the input, a negative count a lasting failure. The descriptor is
    // forgotten but not closed, Reading turns false, and text still waiting for its newline is not
    // run.
    if (count <= 0) {
        m_Record.Info("The console's input ended; the server goes on");
        m_Input = -1;
        return;
    }
    for (ssize_t i = 0; i < count; ++i) {
        const char byte = bytes[i];
        if (byte != '\n') {
            if (m_Discarding) continue;
            // Tested before the byte is added, so a line of exactly 512 bytes still fits and the
            // 513th byte triggers the refusal. The answer comes once per line, because
            // m_Discarding swallows the rest.
            if (m_Pending.size() >= kMaxLineBytes) {
                m_Pending.clear();
                m_Discarding = true;
                Answer({"line too long (at most " + std::to_string(kMaxLineBytes) + " bytes); ignored"});
                continue;
            }
            m_Pending += byte;
            continue;
        }
        // The newline of a refused line runs nothing; it only ends the skipping, so the line after
        // it is read normally. A line split over several reads is completed here from what
        // m_Pending kept.
        if (!m_Discarding) {
            const std::string line = Trimmed(m_Pending);
            if (!line.empty()) {
                // Logged before it runs, so that the command stands ahead of its answer in the
                // log.
                m_Record.Info("Console: " + line);
                Answer(Run(line));
            }
        }
        m_Pending.clear();
        m_Discarding = false;
    }
}

void ServerConsole::Answer(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fprintf(m_Answers, "%s\n", line.c_str());
        m_Record.Info("Console answer: " + line);
    }
    // A stream to a pipe or file is buffered in blocks, so without the flush a script waiting for
    // its answer might not see it.
    std::fflush(m_Answers);
}

std::vector<std::string> ServerConsole::Run(const std::string& line) {
    // Trimmed here as well, because Run is public and can be given a raw line. "say  hello all"
    // splits into the command "say" and the argument "hello all"; without a gap the whole text is
    // the command.
    const std::string trimmed = Trimmed(line);
    const std::size_t gap = trimmed.find_first_of(" \t");
    const std::string command = trimmed.substr(0, gap);
    const std::string argument = gap == std::string::npos ? std::string() : Trimmed(trimmed.substr(gap));
    // Guards the commands that take no argument, so "quit now" is answered with a complaint
    // instead of ending the session.
    const auto noArgument = [&](auto run) -> std::vector<std::string> {
        if (!argument.empty()) return {command + " takes nothing after it"};
        return run();
    };
    if (command == "help") return noArgument([] { return std::vector<std::string>(std::begin(kHelp), std::end(kHelp)); });
    if (command == "status") return noArgument([this] { return Status(); });
    if (command == "players") return noArgument([this] { return Players(); });
    if (command == "kick") return Kick(argument);
    if (command == "level") return Level(argument);
    if (command == "restart") return noArgument([this] { return Restart(); });
    if (command == "next") return noArgument([this] { return Next(); });
    if (command == "say") return Say(argument);
    if (command == "quit") return noArgument([this] { return Quit(); });
    return {"unknown command \"" + command + "\"; help lists the commands"};
}

std::vector<std::string> ServerConsole::Status() const {
    const NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine);
    GameManager* match = GameManager::Singleton(m_Engine);
    std::vector<std::string> lines;
    if (match == nullptr || runtime == nullptr) {
        lines.push_back("no match is running");
    } else {
        std::string head = "level " + std::to_string(match->_level.Value()) + ", enemies left " +
                           std::to_string(match->_enemyNum.Value()) + ", players " +
                           std::to_string(runtime->ConnectedClientCount());
        // The order decides what is reported when several states hold at once: a win hides a game
        // over, and either hides the wait for a player.
        if (match->IsWon()) head += ", the game is won";
        else if (match->IsGameOver()) head += ", game over";
        else if (match->IsWaitingForPlayers()) head += ", waiting for a player";
        lines.push_back(head);
    }
    // Having a runtime but no match doesn't end the answer: the players are still listed under the
    // line saying that no match is running.
    if (runtime == nullptr) return lines;
    for (const NetworkClient& client : runtime->ConnectedClientsList()) {
        const PlayerMove* player = CharacterOf(client);
        std::string entry = "  " + std::to_string(client.clientId) + " " + runtime->PlayerNameOf(client.clientId);
        entry += player != nullptr ? ": health " + std::to_string(player->Health.Value()) + ", score " +
                                         std::to_string(player->Score.Value()) + (player->IsDeath ? ", down" : "")
                                   : ": no character";
        lines.push_back(entry + ", ping " + Ping(*runtime, client.clientId));
    }
    return lines;
}

std::vector<std::string> ServerConsole::Players() const {
    const NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine);
    if (runtime == nullptr) return {"no network session"};
    std::vector<std::string> lines{"players " + std::to_string(runtime->ConnectedClientCount())};
    for (const NetworkClient& client : runtime->ConnectedClientsList()) {
        const std::string address = runtime->AddressOf(client.clientId);
        lines.push_back("  " + std::to_string(client.clientId) + " " + runtime->PlayerNameOf(client.clientId) + " " +
                        (address.empty() ? "this machine" : address) + " ping " + Ping(*runtime, client.clientId));
    }
    return lines;
}

std::vector<std::string> ServerConsole::Kick(const std::string& argument) {
    NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine);
    const std::optional<long long> id = Number(argument);
    if (!id || *id < 0) return {"kick needs a client id (players lists them)"};
    const auto clientId = static_cast<ClientId>(*id);
    // Fetched before the kick, as the runtime may no longer know the name once the client is gone.
    const std::string name = runtime != nullptr ? runtime->PlayerNameOf(clientId) : std::string();
    if (runtime == nullptr || !runtime->Kick(clientId)) return {"no remote client " + argument + " (players lists them)"};
    return {"client " + argument + (name.empty() ? std::string() : " (" + name + ")") + " sent away"};
}

std::vector<std::string> ServerConsole::Level(const std::string& argument) {
    const std::optional<long long> level = Number(argument);
    // The range is checked on the wide number, before the cast below; otherwise 4294967297 would
    // be cut down to level 1.
    if (!level || *level < 1 || *level > GameManager::kLastLevel) {
        return {"level needs a number from 1 to " + std::to_string(GameManager::kLastLevel)};
    }
    GameManager* match = GameManager::Singleton(m_Engine);
    if (match == nullptr) return {"no match is running; try again in a moment"};
    match->GoToLevel(static_cast<std::int32_t>(*level));
    return {"going to level " + argument};
}

std::vector<std::string> ServerConsole::Restart() {
    GameManager* match = GameManager::Singleton(m_Engine);
    if (match == nullptr) return {"no match is running; try again in a moment"};
    const std::int32_t level = match->_level.Value();
    // A restart is a jump to the level already being played, so it behaves just like the level
    // command with that number.
    match->GoToLevel(level);
    return {"restarting level " + std::to_string(level)};
}

std::vector<std::string> ServerConsole::Next() {
    GameManager* match = GameManager::Singleton(m_Engine);
    if (match == nullptr) return {"no match is running; try again in a moment"};
    // Read before NextLevel, which may change it, so the answer is worked out from the level being
    // left: from 4 it says 5, and from the last level it reports the win.
    const std::int32_t level = match->_level.Value();
    // After a defeat the next level would start with nobody standing: the fallen get up,
    // their scores kept.
    if (const NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine)) {
        for (const NetworkClient& client : runtime->ConnectedClientsList()) {
            PlayerMove* player = CharacterOf(client);
            // Only the fallen get full health; those still standing keep what they have.
            if (player != nullptr && player->IsDeath) player->Health.SetValue(PlayerMove::kFullHealth);
        }
    }
    match->NextLevel();
    if (level >= GameManager::kLastLevel) return {"level " + std::to_string(level) + " was the last: the game is won"};
    return {"going on to level " + std::to_string(level + 1)};
}

std::vector<std::string> ServerConsole::Say(const std::string& text) {
    if (text.empty()) return {"say needs a text"};
    // Counts bytes, not letters: a letter that takes two bytes in UTF-8 uses up two of the 200.
    if (text.size() > kMaxSayBytes) return {"say takes at most " + std::to_string(kMaxSayBytes) + " bytes"};
    GameManager* match = GameManager::Singleton(m_Engine);
    const NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine);
    if (match == nullptr || runtime == nullptr) return {"no match is running; try again in a moment"};
    match->Say(text);
    return {"said to " + std::to_string(runtime->ConnectedClientCount()) + " players: " + text};
}

std::vector<std::string> ServerConsole::Quit() {
    m_Engine.GetLog().Info("The console asked to quit, shutting down");
    // The session is ended first, then the engine is asked to stop with exit code 0. The function
    // still returns normally, so that BeforeFrame can print the answer.
    if (NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine)) runtime->Shutdown();
    m_Engine.Quit(0);
    return {"shutting down"};
}

}  // namespace arena
