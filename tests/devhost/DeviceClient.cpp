// A client of the simulated devices written against the Win32 calls only, run by the tests in
// processes of its own. Each mode prints one line when it has reached its state:
//
//   stream             finds the first unit, maps its block, starts the stream, feeds it a playing
//                      transport at 120 bpm and exits once told of the unit's removal
//   own                maps and starts the first unit's stream, then waits to be killed
//   exchange W V R U   maps the first unit's block, writes V into ring slot W, waits for U in slot R
//   scribble MS        maps the first unit's block, writes random values into every control word
//                      for MS milliseconds, then exits
//   hold-winusb        opens the first unit's WinUSB interface exclusively and waits to be killed

#include "Win32Client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr auto patience = std::chrono::seconds (60);

    int failure (const char* step)
    {
        std::printf ("failed %s %u\n", step, GetLastError());
        std::fflush (stdout);
        return 1;
    }

    void announce (const std::string& line)
    {
        std::printf ("%s\n", line.c_str());
        std::fflush (stdout);
    }

    /** The first sync unit, opened for sharing with its block mapped; failedStep names the step
        that failed, if one did. */
    struct MappedUnit
    {
        HANDLE handle = INVALID_HANDLE_VALUE;
        SharedSyncBlock* block = nullptr;
        const char* failedStep = nullptr;
    };

    MappedUnit mapFirstUnit()
    {
        MappedUnit unit;
        const auto units = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM);
        if (units.empty())
        {
            unit.failedStep = "enumerate";
            return unit;
        }
        unit.handle = client::openShared (units.front().path);
        unit.block = unit.handle == INVALID_HANDLE_VALUE ? nullptr : client::mapBlock (unit.handle);
        if (unit.block == nullptr)
            unit.failedStep = "map";
        return unit;
    }

    std::uint32_t load (std::uint32_t& word)                  { return std::atomic_ref (word).load(); }
    void publish (std::uint32_t& word, std::uint32_t value)   { std::atomic_ref (word).exchange (value); }

    /** Appends words to the shared ring and publishes the new write index. */
    void write (SharedSyncBlock& block, const std::vector<std::uint16_t>& words)
    {
        const auto start = load (block.writeIndex);
        for (std::size_t i = 0; i < words.size(); ++i)
            std::atomic_ref (block.ring[(start + i) & SHARED_RING_MASK]).store (words[i]);
        publish (block.writeIndex, static_cast<std::uint32_t> ((start + words.size()) & SHARED_RING_MASK));
    }

    std::atomic<bool> removed = false;
    std::wstring watchedPath;

    DWORD CALLBACK onNotification (HCMNOTIFICATION, PVOID, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA data, DWORD)
    {
        if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL && data != nullptr && watchedPath == data->u.DeviceInterface.SymbolicLink)
            removed = true;
        return ERROR_SUCCESS;
    }

    int stream()
    {
        CM_NOTIFY_FILTER filter {};
        filter.cbSize = sizeof (filter);
        filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        filter.u.DeviceInterface.ClassGuid = GUID_DEVINTERFACE_SYNC_STREAM;
        HCMNOTIFICATION notification = nullptr;
        if (CM_Register_Notification (&filter, nullptr, onNotification, &notification) != CR_SUCCESS)
            return failure ("register");

        const auto units = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM);
        if (units.empty())
            return failure ("enumerate");
        watchedPath = units.front().path;
        const HANDLE handle = client::openShared (watchedPath);
        if (handle == INVALID_HANDLE_VALUE)
            return failure ("open");
        auto* block = client::mapBlock (handle);
        if (block == nullptr)
            return failure ("map");
        constexpr std::uint32_t blockWords = 480;
        publish (block->targetFill, blockWords);
        publish (block->hostCode, static_cast<std::uint32_t> (DeviceHostCode::reaper));
        if (! client::startStream (handle).ok)
            return failure ("start");
        announce ("started " + client::narrow (watchedPath));

        // One audio block of 10 ms at 48 kHz every 10 ms, each opening with the transport, the tempo
        // and the host code (the driver may drop a backlog at the start, so every block carries
        // them), with a tick every 31.25 samples (768 ticks per quarter at 120 bpm).
        const std::vector<std::uint16_t> blockHeader { SYNC_WORD_START, SYNC_WORD_TEMPO_INTEGER | 120, SYNC_WORD_TEMPO_FRACTION,
                                                       SYNC_WORD_HOST_CODE | static_cast<std::uint16_t> (DeviceHostCode::reaper),
                                                       SYNC_WORD_HOST_CODE_TRAILER };
        std::vector<std::uint16_t> words;
        double nextTick = 5.0;
        std::uint64_t written = 0;
        const auto until = Clock::now() + patience;
        auto next = Clock::now();
        while (! removed && Clock::now() < until)
        {
            if (words.empty())
                words = blockHeader;
            while (words.size() < blockWords)
            {
                const bool tick = static_cast<double> (written + words.size()) >= nextTick;
                words.push_back (tick ? SYNC_WORD_KIND_TICK : SYNC_WORD_EMPTY);
                if (tick)
                    nextTick += 31.25;
            }
            const auto used = SHARED_RING_USED (load (block->writeIndex), load (block->readIndex));
            if (SHARED_RING_MAX_USED - used >= blockWords)
            {
                write (*block, words);
                written += words.size();
                words.clear();
            }
            next += std::chrono::milliseconds (10);
            std::this_thread::sleep_until (next);
        }
        if (! removed)
            return failure ("removal");
        announce ("removed");
        CloseHandle (handle);
        CM_Unregister_Notification (notification);
        return 0;
    }

    int own()
    {
        const auto unit = mapFirstUnit();
        if (unit.failedStep != nullptr)
            return failure (unit.failedStep);
        const auto started = client::startStream (unit.handle);
        if (! started.ok)
            return failure ("start");
        announce ("owner");
        pause();
        return 0;
    }

    int exchange (unsigned writeSlot, std::uint16_t value, unsigned readSlot, std::uint16_t expected)
    {
        const auto [handle, block, failedStep] = mapFirstUnit();
        if (failedStep != nullptr)
            return failure (failedStep);
        std::atomic_ref (block->ring[writeSlot & SHARED_RING_MASK]).store (value);
        const auto until = Clock::now() + patience;
        while (std::atomic_ref (block->ring[readSlot & SHARED_RING_MASK]).load() != expected)
        {
            if (Clock::now() > until)
                return failure ("exchange");
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        announce ("seen");
        CloseHandle (handle);
        return 0;
    }

    int scribble (unsigned milliseconds)
    {
        const auto [handle, block, failedStep] = mapFirstUnit();
        if (failedStep != nullptr)
            return failure (failedStep);
        std::uint32_t seed = 28;
        const auto until = Clock::now() + std::chrono::milliseconds (milliseconds);
        while (Clock::now() < until)
        {
            for (auto* word = &block->writeIndex; word <= &block->transportRunning; ++word)
                publish (*word, seed = seed * 1664525u + 1013904223u);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        announce ("scribbled");
        CloseHandle (handle);
        return 0;
    }

    int holdWinUsb()
    {
        const auto interfaces = client::enumerate (GUID_DEVINTERFACE_VENDOR_BULK);
        if (interfaces.empty())
            return failure ("enumerate");
        const HANDLE file = client::openExclusive (interfaces.front().path);
        WINUSB_INTERFACE_HANDLE usb = nullptr;
        if (file == INVALID_HANDLE_VALUE || ! WinUsb_Initialize (file, &usb))
            return failure ("winusb");
        announce ("held");
        pause();
        return 0;
    }

    std::uint16_t word (const char* text) { return static_cast<std::uint16_t> (std::strtoul (text, nullptr, 0)); }
}

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stream")
        return stream();
    if (mode == "own")
        return own();
    if (mode == "exchange" && argc == 6)
        return exchange (word (argv[2]), word (argv[3]), word (argv[4]), word (argv[5]));
    if (mode == "scribble" && argc == 3)
        return scribble (static_cast<unsigned> (std::strtoul (argv[2], nullptr, 10)));
    if (mode == "hold-winusb")
        return holdWinUsb();
    std::fprintf (stderr, "usage: qtavo_device_client stream | own | exchange W V R U | scribble MS | hold-winusb\n");
    return 2;
}
