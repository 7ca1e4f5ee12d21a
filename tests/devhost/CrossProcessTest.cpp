// Clients in processes of their own against one device host: the shared block, stream ownership,
// the exclusive WinUSB interface, and a whole plug-in's path from discovery to the unit's removal.

#include "DeviceHostFixture.h"
#include "Win32Client.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

namespace
{
    // Reads a word of the shared block with a sequentially consistent atomic load, since another
    // process may be writing it at the same moment.
    std::uint32_t load (std::uint32_t& word) { return std::atomic_ref (word).load(); }

    class CrossProcessTest : public DeviceHostTest {};

    TEST_F (CrossProcessTest, TwoClientsMapTheSameBlockAndSeeEachOthersWrites)
    {
        plug ("metraxa");
        // The two clients' arguments mirror each other: the first writes 0x1234 into slot 100 and
        // waits for 0x5678 in slot 101, the second does the reverse. Neither prints "seen" before
        // the other's word has reached it, so it does not matter which starts first.
        auto first = startClient ({ "exchange", "100", "0x1234", "101", "0x5678" });
        auto second = startClient ({ "exchange", "101", "0x5678", "100", "0x1234" });
        EXPECT_EQ (first->readLine(), "seen");
        EXPECT_EQ (second->readLine(), "seen");
        EXPECT_EQ (first->wait(), 0);
        EXPECT_EQ (second->wait(), 0);

        // The block outlives the clients' views: a third process sees both words.
        const auto units = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM);
        ASSERT_EQ (units.size(), 1u);
        const HANDLE handle = client::openShared (units[0].path);
        auto* block = client::mapBlock (handle);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (block->ring[100], 0x1234);
        EXPECT_EQ (block->ring[101], 0x5678);
        CloseHandle (handle);
    }

    TEST_F (CrossProcessTest, StreamOfAKilledOwnerIsReleasedAndTakenByTheNextClient)
    {
        plug ("metraxa");
        auto owner = startClient ({ "own" });
        // The client prints this line only after its start succeeded, so once it is read the
        // stream is known to have an owner.
        ASSERT_EQ (owner->readLine(), "owner");

        const auto units = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM);
        ASSERT_EQ (units.size(), 1u);
        const HANDLE handle = client::openShared (units[0].path);
        auto* block = client::mapBlock (handle);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (load (block->streamRunning), 1u);

        // Mapping the block gives no claim to the stream: this handle can read every word of it,
        // yet its start must fail while another process owns the stream.
        const auto refused = client::startStream (handle);
        EXPECT_FALSE (refused.ok);
        EXPECT_EQ (refused.error, ERROR_BUSY);

        // SIGKILL leaves the owner no chance to stop its stream or close its handle, so the
        // release has to happen without its help.
        owner->kill (SIGKILL);
        EXPECT_EQ (owner->wait(), 128 + SIGKILL);
        // The owner's end and the release happen in different processes, so the word is polled.
        // Starting before it falls to 0 could still meet the busy stream.
        EXPECT_TRUE (eventually ([block] { return load (block->streamRunning) == 0; })) << "the killed owner's stream was not released";

        const auto taken = client::startStream (handle);
        EXPECT_TRUE (taken.ok) << taken.error;
        EXPECT_EQ (taken.bytes, 4u);
        EXPECT_EQ (load (block->streamRunning), 1u);
        CloseHandle (handle);
    }

    // A host killed while it plays, after another process scribbled over every control word: the
    // unit hears a stop, and the next client finds the unit's words and a stopped stream.
    TEST_F (CrossProcessTest, KilledPlayingHostLeavesTheUnitStoppedAndTheBlockSound)
    {
        const auto unit = plug ("metraxa,firmware=0x0210");
        auto player = startClient ({ "stream" });
        ASSERT_TRUE (player->readLine().value_or ("").starts_with ("started"));
        std::string summary;
        // The player prints "started" before it writes its first words, so the unit may not run
        // yet. The last summary is kept outside the lambda for the failure message.
        ASSERT_TRUE (eventually ([&] {
            summary = devctl ({ "watch", std::to_string (unit), "--summary" });
            return summary.find ("running=1") != std::string::npos;
        })) << summary;

        // The scribbler works while the player still feeds the ring. Its exit is awaited before
        // the kill, so no random word can land on the block while the checks below read it.
        auto scribbler = startClient ({ "scribble", "500" });
        EXPECT_EQ (scribbler->readLine(), "scribbled");
        EXPECT_EQ (scribbler->wait(), 0);
        player->kill (SIGKILL);
        EXPECT_EQ (player->wait(), 128 + SIGKILL);

        EXPECT_TRUE (eventually ([&] {
            summary = devctl ({ "watch", std::to_string (unit), "--summary" });
            return summary.find ("running=0") != std::string::npos;
        })) << "the unit runs on: " << summary;

        const auto units = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM);
        ASSERT_EQ (units.size(), 1u);
        const HANDLE handle = client::openShared (units[0].path);
        auto* block = client::mapBlock (handle);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (load (block->modelIndex), static_cast<std::uint32_t> (DeviceModel::metraxa));
        // The 0x0210 given when plugging is expected here as 2 in the low half and 10 (0x000A) in
        // the high half.
        EXPECT_EQ (load (block->firmwareVersion), 0x000A0002u);
        EXPECT_EQ (load (block->streamRunning), 0u);
        EXPECT_EQ (load (block->sessionId), 0u);
        CloseHandle (handle);
    }

    TEST_F (CrossProcessTest, WinUsbInterfaceHeldExclusivelyFailsTheLabelQueryUntilItsHolderDies)
    {
        plug ("metraxa,label=A1");
        const auto units = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM);
        ASSERT_EQ (units.size(), 1u);

        auto holder = startClient ({ "hold-winusb" });
        ASSERT_EQ (holder->readLine(), "held");
        EXPECT_FALSE (queryDeviceLabel (units[0].parent).has_value());

        const auto labelInterface = client::enumerate (GUID_DEVINTERFACE_VENDOR_BULK);
        ASSERT_EQ (labelInterface.size(), 1u);
        EXPECT_EQ (client::openExclusive (labelInterface[0].path), INVALID_HANDLE_VALUE);
        // The error code belongs to the calling thread's last Win32 call, so it is read straight
        // after the failed open, before another call can replace it.
        EXPECT_EQ (GetLastError(), DWORD (ERROR_SHARING_VIOLATION));

        holder->kill (SIGKILL);
        holder->wait();
        // An empty result compares unequal to a label, so queries made before the holder's claim
        // is gone just lead to another try.
        EXPECT_TRUE (eventually ([&units] { return queryDeviceLabel (units[0].parent) == DeviceLabel ("A1"); }));
    }

    TEST_F (CrossProcessTest, PlainWin32ProgramStreamsToAUnitAndHearsOfItsRemoval)
    {
        const auto unit = plug ("metraxa");
        auto program = startClient ({ "stream" });
        const auto started = program->readLine();
        ASSERT_TRUE (started.has_value() && started->starts_with ("started \\\\?\\USB#VID_3C7A&PID_0011&MI_02#")) << started.value_or ("");

        std::string summary;
        const bool followed = eventually ([&] {
            summary = devctl ({ "watch", std::to_string (unit), "--summary" });
            // " ticks=" is seven characters long, so adding 7 lands on the first digit, and stol
            // stops after the last one. The find before it guards the substr when the field is
            // absent. At 120 bpm and 768 ticks per quarter the client sends 1536 ticks a second,
            // so 1024 are passed after about two thirds of a second.
            return summary.find ("running=1 tempo=120.000") != std::string::npos && summary.find (" ticks=") != std::string::npos
                && std::stol (summary.substr (summary.find (" ticks=") + 7)) > 1024;
        });
        EXPECT_TRUE (followed) << "the unit follows: " << summary;
        EXPECT_NE (summary.find ("host=7"), std::string::npos) << summary;

        devctl ({ "unplug", std::to_string (unit) });
        EXPECT_EQ (program->readLine(), "removed");
        EXPECT_EQ (program->wait(), 0);
        // devctl also expects exit status 0, so an empty text means that no unit is listed and not
        // that the call failed.
        EXPECT_EQ (devctl ({ "list" }), "");
    }

    // A unit that hears a word it cannot use keeps it with the words around it, and qtavo-devctl
    // shows it below the summary: a stray word amid empty ones, in every block a client writes.
    TEST_F (CrossProcessTest, TheUnitsMalformedWordsAreShownWithTheWordsAroundThem)
    {
        const auto unit = plug ("metraxa");
        const auto units = client::enumerate (GUID_DEVINTERFACE_SYNC_STREAM);
        ASSERT_EQ (units.size(), 1u);
        const HANDLE handle = client::openShared (units[0].path);
        auto* block = client::mapBlock (handle);
        ASSERT_NE (block, nullptr);
        constexpr std::uint32_t blockWords = 480;
        std::atomic_ref (block->targetFill).store (blockWords);
        ASSERT_TRUE (client::startStream (handle).ok);

        std::atomic<bool> writing = true;
        std::thread writer ([&]
        {
            // The deadline advances by a fixed 10 ms from the last one, so the time spent writing
            // does not add up to a drift. A skipped block passes through the same step.
            for (auto next = std::chrono::steady_clock::now(); writing; std::this_thread::sleep_until (next += std::chrono::milliseconds (10)))
            {
                const auto start = load (block->writeIndex);
                // Without room for a whole block nothing is written, as the words would run over
                // ones not yet read.
                if (SHARED_RING_MAX_USED - SHARED_RING_USED (start, load (block->readIndex)) < blockWords)
                    continue;
                // The stray word goes to position 240 of 480, with 240 empty words before it and
                // 239 after it. The mask wraps positions past the ring's end to its start.
                for (std::uint32_t i = 0; i < blockWords; ++i)
                    std::atomic_ref (block->ring[(start + i) & SHARED_RING_MASK]).store (i == blockWords / 2 ? 0x1234 : SYNC_WORD_EMPTY);
                // The index is published after the words, so a reader that sees the new index also
                // finds the words behind it.
                std::atomic_ref (block->writeIndex).exchange ((start + blockWords) & SHARED_RING_MASK);
            }
        });

        std::string summary;
        const bool shown = eventually ([&] {
            summary = devctl ({ "watch", std::to_string (unit), "--summary" });
            return summary.find (" malformed_words=0 ") == std::string::npos;
        });
        // The writer has to end before the handle is closed, as it uses the mapped block, and
        // before the next ASSERT, which returns from the test on failure: destroying a thread that
        // is still joinable terminates the process.
        writing = false;
        writer.join();
        CloseHandle (handle);

        ASSERT_TRUE (shown) << summary;
        // Six words before it (the driver may have squeezed empty ones out) and up to six after it.
        const std::regex malformedLine ("\\nmalformed word 0x1234 at slot [0-9]+:( 0x[0-9A-F]{4}){6} \\[0x1234\\]( 0x[0-9A-F]{4}){0,6}\\n");
        EXPECT_TRUE (std::regex_search (summary, malformedLine)) << summary;
    }
}
