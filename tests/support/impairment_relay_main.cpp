// arena_impairment_relay: puts a bad network between game clients and a server on this machine.
#include <CLI/CLI.hpp>

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tests/support/impairment_relay.h"

namespace {

// "ADDR:PORT" with an IPv4 address and a port from 1 to 65535.
bool SplitEndpoint(const std::string& text, std::string& address, std::uint16_t& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string digits = text.substr(colon + 1);
    // These checks keep std::stoi from throwing: it sees one to five plain digits, at most 99999,
    // which fits an int. A sign, a space or an empty port ends here.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(digits);
    address = text.substr(0, colon);
    // The outputs are written before the verdict, and a value such as 70000 wraps to 4464 in 16
    // bits. The range check therefore uses value rather than port, and a caller may use the
    // outputs only after true.
    port = static_cast<std::uint16_t>(value);
    return value >= 1 && value <= 65535 && CLI::ValidIPV4(address).empty();
}

// Writes to stderr, which leaves the port as the one line this program itself prints to stdout on
// a successful start. The casts make the 64-bit counters match %llu on platforms where
// std::uint64_t is unsigned long.
void Report(const char* direction, const arena::ImpairmentCounters& counters) {
    std::fprintf(stderr, "%s: received %llu, forwarded %llu, dropped %llu, duplicated %llu, reordered %llu, discarded %llu\n",
                 direction, static_cast<unsigned long long>(counters.received),
                 static_cast<unsigned long long>(counters.forwarded), static_cast<unsigned long long>(counters.dropped),
                 static_cast<unsigned long long>(counters.duplicated),
                 static_cast<unsigned long long>(counters.reordered),
                 static_cast<unsigned long long>(counters.discarded));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Relays UDP datagrams between clients and a server, losing, delaying, duplicating and reordering "
                 "them both ways. Prints the port it listens on in one line, then runs until SIGTERM or SIGINT.",
                 "arena_impairment_relay"};
    std::string listenAddress = "127.0.0.1";
    std::uint16_t listenPort = 0;
    std::string forward;
    arena::ImpairmentSettings settings;
    int delayMs = 0;
    int jitterMs = 0;
    // Starts from the default in the settings, because this variable is written back after parsing
    // even when the option was not given.
    int reorderHoldMs = static_cast<int>(settings.reorderHold.count());
    app.add_option("--listen-address", listenAddress, "IPv4 address to listen on (default 127.0.0.1)")
        ->check(CLI::ValidIPV4);
    app.add_option("--listen-port", listenPort, "UDP port to listen on (default 0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--forward", forward, "The server as ADDR:PORT")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                std::string address;
                std::uint16_t port = 0;
                // CLI11 takes an empty string as acceptance and other text as the error to show.
                // The split parts are thrown away here, and main splits the text again after
                // parsing.
                return SplitEndpoint(text, address, port) ? std::string() : "expected IPV4-ADDRESS:PORT, e.g. 127.0.0.1:7777";
            },
            "ADDR:PORT"));
    app.add_option("--loss", settings.lossProbability, "Probability that a datagram is lost")->check(CLI::Range(0.0, 1.0));
    app.add_option("--delay-ms", delayMs, "Mean one-way delay in milliseconds")->check(CLI::Range(0, 60000));
    app.add_option("--jitter-ms", jitterMs, "Each delay varies uniformly by up to this much, at most the delay")
        ->check(CLI::Range(0, 60000));
    app.add_option("--duplicate", settings.duplicateProbability, "Probability that a datagram arrives twice")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--reorder", settings.reorderProbability, "Probability that a datagram is held back")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--reorder-hold-ms", reorderHoldMs, "How much longer a held-back datagram takes (default 50)")
        ->check(CLI::Range(0, 60000));
    app.add_option("--seed", settings.seed, "Seed of the impairments, for repeatable runs (default 1)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A request for help also arrives as a ParseError. exit prints the fitting text and
        // returns 0 for help, and each other code becomes 2, the status for unusable arguments.
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    settings.delay = std::chrono::milliseconds(delayMs);
    settings.jitter = std::chrono::milliseconds(jitterMs);
    settings.reorderHold = std::chrono::milliseconds(reorderHoldMs);
    // The option checks look at one value at a time. Rules between values, such as jitter being at
    // most the delay, are left to Problem: a delay of 10 with a jitter of 20 passes both ranges
    // above.
    if (const std::string problem = settings.Problem(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    std::string serverAddress;
    std::uint16_t serverPort = 0;
    // The result can be ignored, since --forward is required and its validator has already run
    // this same function on the text.
    SplitEndpoint(forward, serverAddress, serverPort);

    // Blocked before the relay's thread starts, so only sigwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A new thread inherits this mask. A stop signal that comes before sigwait stays pending
    // instead of ending the process, so the counters are still reported.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    arena::ImpairmentRelay relay;
    std::string error;
    // Status 1 means the relay could not start, as opposed to 2 for bad arguments.
    if (!relay.Start(settings, serverAddress, serverPort, error, listenAddress, listenPort)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // std::endl flushes, so a parent process reading through a pipe gets the port at once. With
    // listen port 0 this line is how it learns where to send.
    std::cout << relay.ListenPort() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Ending the relay's thread first means both reports read counters that no longer change.
    relay.Stop();
    Report("to server", relay.Counters(arena::ImpairmentRelay::Direction::ToServer));
    Report("to client", relay.Counters(arena::ImpairmentRelay::Direction::ToClient));
    return 0;
}
