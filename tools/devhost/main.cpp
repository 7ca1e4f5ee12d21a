// qtavo-devhost: plays the kernel for user-mode clients. Runs the driver on the kernel stand-in
// with the simulated bus in real time and serves clients on a local socket until SIGINT or SIGTERM.
//
//   qtavo-devhost [--socket PATH] [--drift-ppm PPM] [--unit SPEC]...
//   qtavo-devhost --help
//
// SPEC: metraxa|ostro2|kavel[,label=A1][,latency=50][,firmware=0x0102][,vendor=0x3C7A]

#include "DeviceHost.h"
#include "Server.h"
#include "UnitDescription.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    constexpr auto usageText = "usage: qtavo-devhost [--socket PATH] [--drift-ppm PPM] [--unit metraxa|ostro2|kavel[,label=..][,latency=..][,firmware=..][,vendor=..]]...\n";

    [[noreturn]] void usage (const std::string& problem)
    {
        std::cerr << "qtavo-devhost: " << problem << "\n" << usageText;
        std::exit (2);
    }

    // The parsing loop treats whatever is neither --socket nor --drift-ppm as --unit, so an option
    // added here needs its own branch there.
    bool takesValue (const std::string& option)
    {
        return option == "--socket" || option == "--drift-ppm" || option == "--unit";
    }
}

// Exits with 0 after --help or an orderly stop, 1 when an exception ends the host and 2 for a bad
// command line.
int main (int argc, char** argv)
{
    std::string socketPath = devlink::defaultSocketPath();
    double driftPpm = 0.0;
    std::vector<devlink::PlugUnit> initialUnits;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
        {
            std::cout << usageText;
            return 0;
        }
        if (! takesValue (option))
            usage ("unknown option " + option);
        if (i + 1 >= argc)
            usage ("missing value for " + option);
        const std::string value = argv[++i];
        if (option == "--socket")
            socketPath = value;
        else if (option == "--drift-ppm")
        {
            char* end = nullptr;
            driftPpm = std::strtod (value.c_str(), &end);
            // The whole text must be a number: "12.5" passes, while "12ppm" stops at the p and an
            // empty value consumes nothing.
            if (end == value.c_str() || *end != 0)
                usage ("--drift-ppm takes a number");
        }
        else   // --unit
        {
            const auto unit = devlink::parseUnitDescription (value);
            if (! unit)
                usage ("bad unit description: " + value);
            initialUnits.push_back (*unit);
        }
    }

    // The stop signals arrive through a descriptor; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    // Blocked signals stay pending and make the descriptor readable. Left unblocked, SIGINT would
    // end the process at once, without running the destructors, and the socket file would stay
    // behind. This has to come before the host and server are built, as a thread started earlier
    // would not have the mask.
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    const int stopDescriptor = signalfd (-1, &stopSignals, SFD_CLOEXEC);

    try
    {
        // The server keeps a reference to the host, so the host is declared first and destroyed
        // last.
        devhost::DeviceHost host (usb::Bus::createRealTime (driftPpm));
        devhost::Server server (host, socketPath);
        // The socket already listens here, but connections wait in its queue until serve runs, so
        // clients find the initial units plugged in.
        for (const auto& unit : initialUnits)
        {
            const auto info = host.plug (unit);
            std::cout << "unit " << info.unitId << ": " << devlink::modelName (info.productId)
                      << (info.streamPath.empty() ? " (not bound by the driver)" : "") << "\n";
        }
        // endl flushes, so a script waiting on this line through a pipe sees it before serve
        // blocks.
        std::cout << "serving " << socketPath << std::endl;
        server.serve (stopDescriptor);
    }
    catch (const std::exception& error)
    {
        std::cerr << "qtavo-devhost: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
