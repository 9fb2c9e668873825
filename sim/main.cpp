// SPDX-License-Identifier: GPL-2.0-or-later
// brisklet-receiver-sim: a simulated receiver on 127.0.0.1 for the demo and the tests.
// Prints the address it listens on, then one line per request served, until SIGINT or SIGTERM.

#include "sim/DeepStandby.h"
#include "sim/Simulator.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

namespace {

// Printed on stderr for both unknown or malformed options and options that don't fit the dialect.
void usage()
{
    std::cerr << "usage: brisklet-receiver-sim [--dialect enigma1|enigma2] [--flavour F] [--protected] [--port N]\n"
                 "                             [--user NAME --password WORD] [--stream-port N | --no-stream]\n"
                 "  --dialect D      enigma1 (the default): /cgi-bin/ pages, stream by PIDs on port 31339;\n"
                 "                   enigma2: the /web/ XML interface, stream by service reference on port 8001\n"
                 "  --flavour F      enigma2: whose reply shapes: openwebif (the default), openwebif-1.2,\n"
                 "                   dreamos (with its session and POST rules) or webif-2011\n"
                 "  --protected      enigma2: every page wants a session id (412), commands with parameters\n"
                 "                   want POST (405)\n"
                 "  --port N         HTTP port on 127.0.0.1; 0 (the default) picks a free one\n"
                 "  --user, --password  ask for HTTP Basic authentication with these credentials\n"
                 "                   (enigma2: the stream too)\n"
                 "  --stream-port N  streaming port (default 31339, enigma2 8001); --no-stream serves none\n"
                 "  --mac M          the box's MAC address (default 02:1b:0a:2c:3d:4e), named by enigma2's /web/about\n"
                 "  --wake-port N    hear Wake-on-LAN packets for that address on this UDP port of 127.0.0.1\n"
                 "                   (0 picks a free one)\n"
                 "  --deep-standby   start in deep standby: no port open until a wake-up packet arrives\n"
                 "                   (GET /sim/deepstandby switches a running simulator into it)\n"
                 "  --wake-delay S   seconds from the wake-up packet to the ports opening again (default 5)\n";
}

// The whole text must be a number from 0 to 65535: "80x" stops after 2 of 3 characters and is
// rejected. Out-of-range input makes stoi throw. main catches both cases and exits with 2.
int portNumber(const std::string& text)
{
    std::size_t used = 0;
    const int port = std::stoi(text, &used);
    if (used != text.size() || port < 0 || port > 65535)
        throw std::invalid_argument(text);
    return port;
}

} // namespace

int main(int argc, char* argv[])
{
    brisklet::sim::SimulatorOptions options;
    // streamPortGiven records whether --stream-port or --no-stream was given. Without either,
    // Enigma2 switches to 8001 below, while Enigma1 keeps 31339.
    std::optional<int> streamPort = 31339;
    bool streamPortGiven = false;
    bool flavourGiven = false;
    std::optional<std::string> user;
    std::optional<std::string> password;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string flag = argv[i];
            // Consumes the argument after the flag. A flag at the end of the line throws, which
            // leads to usage.
            const auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(flag);
                return argv[++i];
            };
            if (flag == "--port") {
                options.httpPort = portNumber(value());
            } else if (flag == "--stream-port") {
                streamPort = portNumber(value());
                streamPortGiven = true;
            } else if (flag == "--no-stream") {
                streamPort.reset();
                streamPortGiven = true;
            } else if (flag == "--dialect") {
                const std::string dialect = value();
                if (dialect == "enigma2")
                    options.dialect = brisklet::sim::Dialect::Enigma2;
                else if (dialect != "enigma1")
                    throw std::invalid_argument(dialect);
            } else if (flag == "--flavour") {
                const std::string name = value();
                const std::optional<brisklet::sim::Enigma2Flavour> flavour = brisklet::sim::flavourNamed(name);
                if (!flavour)
                    throw std::invalid_argument(name);
                options.flavour = *flavour;
                flavourGiven = true;
            } else if (flag == "--mac") {
                options.mac = value();
                if (!brisklet::sim::cardAddressFrom(options.mac))
                    throw std::invalid_argument(options.mac);
            } else if (flag == "--wake-port") {
                options.wakePort = portNumber(value());
            } else if (flag == "--deep-standby") {
                options.deepStandby = true;
            } else if (flag == "--wake-delay") {
                const std::string text = value();
                std::size_t used = 0;
                const double seconds = std::stod(text, &used);
                // The negated form also rejects NaN. Seconds become whole milliseconds, truncated:
                // 2.5 gives 2500.
                if (used != text.size() || !(seconds >= 0 && seconds <= 3600))
                    throw std::invalid_argument(text);
                options.wakeDelay = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
            } else if (flag == "--protected") {
                options.protection = true;
            } else if (flag == "--user") {
                user = value();
            } else if (flag == "--password") {
                password = value();
            } else {
                throw std::invalid_argument(flag);
            }
        }
    } catch (const std::exception&) {
        usage();
        return 2;
    }
    const bool enigma2 = options.dialect == brisklet::sim::Dialect::Enigma2;
    // Session protection and reply flavours exist only for Enigma2.
    if ((options.protection || flavourGiven) && !enigma2) {
        usage();
        return 2;
    }
    options.streamPort = streamPortGiven || !enigma2 ? streamPort : std::optional<int>(8001);
    // Giving only one of the two leaves the other as an empty string.
    if (user || password)
        options.auth = brisklet::sim::BasicAuth{user.value_or(""), password.value_or("")};

    std::mutex outputMutex;
    // Called from server threads. The mutex keeps each line whole and apart from the banner. It
    // captures outputMutex by reference, which outlives the simulator because it is declared
    // first.
    options.onRequest = [&outputMutex](const std::string& line) {
        std::lock_guard lock(outputMutex);
        std::cout << line << std::endl;
    };

    // Blocked before the server's threads start, so they inherit the mask and only sigwait sees the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // Construction errors, such as a port that cannot be bound, are reported on stderr with
        // exit status 1.
        brisklet::sim::Simulator simulator(options);
        {
            std::lock_guard lock(outputMutex);
            std::cout << "Receiver simulator listening on http://127.0.0.1:" << simulator.httpPort()
                      << (enigma2 ? std::string(" (Enigma2) (") + brisklet::sim::shapeOf(options.flavour).name + ")" : "") << (options.auth ? " (HTTP Basic authentication)" : "")
                      << (simulator.wakePort() ? " (wake-up packets on UDP port " + std::to_string(*simulator.wakePort()) + ")" : "")
                      << (options.deepStandby ? " (in deep standby)" : "") << std::endl;
        }
        int signal = 0;
        // The main thread waits here until SIGINT or SIGTERM. Leaving the block then destroys the
        // simulator before main returns 0.
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& error) {
        std::cerr << "brisklet-receiver-sim: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
