/*
 * DeviceManager is tested here against a device host into which each test plugs its own units. The
 * usual path is to plug, create a manager and rescan, after which units are addressed by slot; the
 * hot-plug test instead waits for the manager to follow by itself. Stream ownership lies with the
 * driver, so two managers in one test compete for it like separate clients, and a session number
 * from startStream is needed to stop the stream or read the latency. The helpers at the top build
 * a special locale and block the label interface.
 */
#include "Win32Client.h"   // first: the interface class GUIDs come with the Win32 headers

#include <locale.h>
#include <wctype.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DeviceLabel.h"
#include "DeviceLinkFixture.h"

namespace
{
    using ManagerTest = DeviceLinkTest;

    // Collects the block pointers of all eight slots, null for an empty one, so that two snapshots
    // can be compared with a single ==.
    std::array<SharedSyncBlock*, 8> blocksOf (const DeviceManager& manager)
    {
        std::array<SharedSyncBlock*, 8> blocks {};

        for (int slot = 0; slot < 8; ++slot)
            blocks[(size_t) slot] = manager.getSharedBlock (slot);

        return blocks;
    }

    /** A locale of the test's own whose lower case of "I" is the dotless i, as in Turkish: its
        character classes only, built with localedef into the folder. Null when it was not built. */
    locale_t makeDotlessILocale (const std::string& folder)
    {
        const auto charmap = folder + "/dotless-i.charmap";
        const auto source = folder + "/dotless-i";
        {
            // Both streams live in this inner scope, so the files are flushed and closed before
            // localedef reads them.
            std::ofstream map (charmap);
            map << "<code_set_name> UTF-8\n<escape_char> /\n<mb_cur_min> 1\n<mb_cur_max> 6\nCHARMAP\n";
            // The longest piece formatted into it is a tolower pair with its separator, such as
            // ";(<U0049>,<U0131>)", which takes 18 characters and the terminator.
            char line[32];
            // Characters 1 to 0x7F are single bytes; the dotless i follows after the loop with its
            // two UTF-8 bytes.
            for (int c = 1; c < 0x80; ++c)
            {
                std::snprintf (line, sizeof (line), "<U%04X> /x%02x\n", c, c);
                map << line;
            }
            map << "<U0131> /xc4/xb1\nEND CHARMAP\n";

            std::ofstream classes (source);
            classes << "LC_CTYPE\nupper <U0041>..<U005A>\nlower <U0061>..<U007A>;<U0131>\n"
                       "alpha <U0041>..<U005A>;<U0061>..<U007A>;<U0131>\ndigit <U0030>..<U0039>\ntolower ";
            for (char c = 'A'; c <= 'Z'; ++c)
            {
                std::snprintf (line, sizeof (line), "%s(<U%04X>,<U%04X>)", c == 'A' ? "" : ";", c, c == 'I' ? 0x131 : c + 32);
                classes << line;
            }
            classes << "\nEND LC_CTYPE\n";
        }

        // The categories it leaves out make localedef warn; -c writes the locale all the same.
        std::filesystem::create_directories (folder + "/locales");
        // If this builds nothing, setlocale below does not find the locale and the function
        // returns null.
        runCommand ({ "/usr/bin/localedef", "--quiet", "-c", "-i", source, "-f", charmap, folder + "/locales/tr_TR.UTF-8" });

        // Loaded through setlocale and copied for this thread, the global one restored at once:
        // newlocale would keep the search path it builds from LOCPATH for good.
        const auto* previousPath = std::getenv ("LOCPATH");
        // Both old values are copied into strings, because the pointers from getenv and setlocale
        // may no longer hold after the later setenv and setlocale calls.
        const std::string keptPath = previousPath != nullptr ? previousPath : "";
        const std::string keptClasses = std::setlocale (LC_CTYPE, nullptr);
        ::setenv ("LOCPATH", (folder + "/locales").c_str(), 1);

        locale_t locale = nullptr;
        // A setlocale that fails changes nothing, so only the successful branch has a locale to
        // put back.
        if (std::setlocale (LC_CTYPE, "tr_TR.UTF-8") != nullptr)
        {
            // The duplicate is independent of the global locale and belongs to the caller, who
            // releases it with freelocale.
            locale = ::duplocale (LC_GLOBAL_LOCALE);
            std::setlocale (LC_CTYPE, keptClasses.c_str());
        }

        // A variable that was not set is removed again, since an empty LOCPATH is not the same as
        // none.
        previousPath != nullptr ? ::setenv ("LOCPATH", keptPath.c_str(), 1) : ::unsetenv ("LOCPATH");
        return locale;
    }

    // Opens the first vendor bulk interface exclusively, so that label queries are refused until
    // the caller closes the handle. Gives INVALID_HANDLE_VALUE when no such interface is present.
    HANDLE holdLabelInterface()
    {
        const auto interfaces = client::enumerate (GUID_DEVINTERFACE_VENDOR_BULK);
        return interfaces.empty() ? INVALID_HANDLE_VALUE : client::openExclusive (interfaces[0].path);
    }
}

TEST_F (ManagerTest, RescanOpensEachUnitOnceAndAgainFindsNothingToChange)
{
    plug ("metraxa");
    plug ("kavel");
    const auto manager = DeviceManager::create();
    manager->rescan();

    const auto models = manager->getDeviceModels();
    EXPECT_EQ (models.modelOf (0), DeviceModel::metraxa);
    EXPECT_EQ (models.modelOf (1), DeviceModel::kavel);
    EXPECT_FALSE (models.contains (2));

    const auto id = manager->getSlotId (0);
    EXPECT_TRUE (id.startsWith ("win:\\\\?\\usb#vid_3c7a&pid_0011&mi_02#")) << id;
    // The id is all lower case and the comparison is exact, so the same id in upper case does not
    // match below.
    EXPECT_EQ (id, id.toLowerCase());
    EXPECT_TRUE (manager->slotIdMatches (0, id));
    EXPECT_FALSE (manager->slotIdMatches (0, id.toUpperCase()));

    const auto before = blocksOf (*manager);
    const auto kavelId = manager->getSlotId (1);
    manager->rescan();
    EXPECT_EQ (blocksOf (*manager), before) << "a rescan of the same paths closes and reopens nothing";
    EXPECT_EQ (manager->getSlotId (0), id);
    EXPECT_EQ (manager->getSlotId (1), kavelId);

    // 8 is one past the last slot, -1 lies before the first, and 2 is a valid slot without a unit.
    // All three give empty values rather than an error.
    for (const int slot : { 8, -1, 2 })
    {
        EXPECT_EQ (manager->getSlotId (slot), "") << slot;
        EXPECT_EQ (manager->getDeviceLabel (slot, 0), "") << slot;
        EXPECT_EQ (manager->getSharedBlock (slot), nullptr) << slot;
    }

    EXPECT_TRUE (manager->slotIdMatches (2, "")) << "an empty slot matches only the empty id";
    EXPECT_FALSE (manager->slotIdMatches (2, "win:"));
}

// A saved unit is found whatever the locale of the host: one that lowers "I" to a dotless i
// (Turkish) must not change the id.
TEST_F (ManagerTest, TheSlotIdIsTheSameInEveryLocale)
{
    const auto dotlessI = makeDotlessILocale (folder);
    ASSERT_NE (dotlessI, nullptr) << "localedef did not build the test's locale";
    ASSERT_EQ (::towlower_l (L'I', dotlessI), 0x131u);

    plug ("metraxa");
    const auto manager = DeviceManager::create();
    manager->rescan();
    const auto id = manager->getSlotId (0);

    // uselocale affects the calling thread only. The results are stored and checked after the old
    // locale is back, because a locale must not be freed while it is in use.
    const auto previous = ::uselocale (dotlessI);
    const auto idThere = manager->getSlotId (0);
    const auto matchesThere = manager->slotIdMatches (0, id);
    ::uselocale (previous);
    ::freelocale (dotlessI);

    EXPECT_EQ (idThere, id);
    EXPECT_TRUE (matchesThere);
}

TEST_F (ManagerTest, HotPlugIsFollowedBothWaysAndAReturningUnitIsANewOpening)
{
    // The port is fixed because the second unit must be plugged into the same one to get the same
    // id.
    const auto unit = plug ("metraxa,port=7");
    const auto manager = DeviceManager::create();
    // The count is atomic because the callback may come from another thread while the test is
    // waiting.
    std::atomic<int> changes { 0 };
    manager->setOnDevicesChanged ([&changes] { ++changes; });
    manager->rescan();
    const auto id = manager->getSlotId (0);
    ASSERT_TRUE (id.isNotEmpty());

    unplug (unit);
    EXPECT_TRUE (eventually ([&] { return manager->getSharedBlock (0) == nullptr; }));
    EXPECT_TRUE (eventually ([&] { return changes.load() >= 1; }));
    EXPECT_FALSE (manager->getDeviceModels().contains (0));
    EXPECT_EQ (manager->getSlotId (0), "");

    // One unplug may report more than one change, so the return is measured against the count
    // reached so far rather than a fixed number.
    const auto seen = changes.load();
    plug ("metraxa,port=7");
    EXPECT_TRUE (eventually ([&] { return manager->getDeviceModels().contains (0); }));
    EXPECT_TRUE (eventually ([&] { return changes.load() > seen; }));
    EXPECT_EQ (manager->getSlotId (0), id) << "the same port gives the same id";
}

TEST_F (ManagerTest, LabelsAreAskedOfMetraxaAndOstroIIOnly)
{
    plug ("metraxa,label=A1");
    plug ("ostro2");
    plug ("kavel,label=K");
    const auto manager = DeviceManager::create();
    manager->rescan();

    // The time is an argument, so nothing really waits: the polls at 0 to 4000 ms outnumber the
    // three tries a query may take.
    for (double now = 0.0; now < 5000.0; now += 1000.0)
        manager->pollLabels (now);

    EXPECT_EQ (manager->getDeviceLabel (0, 0), "A1");
    EXPECT_EQ (manager->getDeviceLabel (1, 0), "") << "no label set";
    EXPECT_EQ (manager->getDeviceLabel (2, 0), "") << "a Kavel is never asked";
    // The second argument is the session the label is asked for; 0 is used here where no stream
    // has been started.
    EXPECT_EQ (manager->getDeviceLabel (0, 12345), "") << "another session's label is not shown";
}

TEST_F (ManagerTest, ALabelQueryIsRetriedAtMostThreeTimesASecondApart)
{
    plug ("metraxa,label=Q7");

    struct Case
    {
        int refusedQueries;                  // queries made while another handle holds the interface
        std::vector<double> pollsAfterward;  // poll times once it is free again
        juce::String label;
    };

    const Case cases[] = {
        { 1, { 500.0 }, "" },                 // not due again before a second has passed
        { 1, { 1000.0 }, "Q7" },
        { 2, { 2000.0 }, "Q7" },              // the third and last try
        { 3, { 3000.0, 10000.0 }, "" },       // three tries used up
    };

    // A new manager for each case starts with no tries used up, while the plugged unit stays the
    // same.
    for (const auto& c : cases)
    {
        const auto manager = DeviceManager::create();
        manager->rescan();

        const auto holder = holdLabelInterface();
        ASSERT_NE (holder, INVALID_HANDLE_VALUE);

        // Refused queries fall at 0, 1000 and 2000 ms. After one refusal a poll at 500 therefore
        // comes too early and one at 1000 is just due.
        for (int i = 0; i < c.refusedQueries; ++i)
            manager->pollLabels (1000.0 * i);

        CloseHandle (holder);

        for (const auto now : c.pollsAfterward)
            manager->pollLabels (now);

        EXPECT_EQ (manager->getDeviceLabel (0, 0), c.label) << c.refusedQueries << " refused";
    }
}

TEST_F (ManagerTest, TheStreamIsClaimedOnceAndReleasedOnlyByItsSession)
{
    plug ("metraxa");
    const auto first = DeviceManager::create();
    const auto second = DeviceManager::create();
    first->rescan();
    second->rescan();

    std::uint32_t session = 0;
    ASSERT_EQ (first->startStream (0, &session, false), DeviceManager::StreamStartResult::started);
    EXPECT_NE (session, 0u);
    EXPECT_EQ (first->getSharedBlock (0)->getSessionId(), session);

    std::uint32_t other = 0;
    EXPECT_EQ (second->startStream (0, &other, false), DeviceManager::StreamStartResult::busy);
    // Even the manager that owns the stream gets busy for a second start; a claim is not shared or
    // renewed.
    EXPECT_EQ (first->startStream (0, &other, false), DeviceManager::StreamStartResult::busy);
    // The three failures are a slot out of range, no place to store the session, and a slot
    // without a unit.
    EXPECT_EQ (first->startStream (8, &other, false), DeviceManager::StreamStartResult::failed);
    EXPECT_EQ (first->startStream (0, nullptr, false), DeviceManager::StreamStartResult::failed);
    EXPECT_EQ (first->startStream (3, &other, false), DeviceManager::StreamStartResult::failed);

    second->stopStream (0, session);   // not the owner: the driver refuses, the stream runs on
    // Owning the stream is not enough: the session number has to match as well, so this call
    // leaves it running.
    first->stopStream (0, session + 1);
    EXPECT_TRUE (first->getSharedBlock (0)->isStreamRunning());

    first->stopStream (0, session);
    EXPECT_FALSE (first->getSharedBlock (0)->isStreamRunning());
    // The other manager can claim the stream only now that its owner has released it.
    EXPECT_EQ (second->startStream (0, &other, true), DeviceManager::StreamStartResult::started);
}

TEST_F (ManagerTest, DeviceLatencyIsReadOnAFreshHandleForTheRunningSession)
{
    struct Case
    {
        const char* unit;
        const char* fault;
        DeviceManager::LatencyReadResult result;
        std::uint16_t value;
    };

    const Case cases[] = {
        { "metraxa,latency=50", nullptr,           DeviceManager::LatencyReadResult::ok,          50 },
        { "metraxa,latency=1000", nullptr,         DeviceManager::LatencyReadResult::ok,          1000 },
        { "metraxa", "latency-stall",              DeviceManager::LatencyReadResult::unsupported, 0 },
        { "metraxa", "latency-silence",            DeviceManager::LatencyReadResult::failed,      0 },
    };

    for (const auto& c : cases)
    {
        const auto unit = plug (c.unit);

        // The fault is set before the stream starts, so it is in force for the latency request.
        if (c.fault != nullptr)
            devctl ({ "fault", std::to_string (unit), c.fault });

        const auto manager = DeviceManager::create();
        manager->rescan();
        std::uint32_t session = 0;
        ASSERT_EQ (manager->startStream (0, &session, false), DeviceManager::StreamStartResult::started);

        // It starts at 0, the value the unsupported and failed cases expect to find afterwards.
        std::uint16_t value = 0;
        EXPECT_EQ (manager->readDeviceLatency (0, session, &value), c.result) << c.unit << " " << (c.fault ? c.fault : "");
        EXPECT_EQ (value, c.value) << c.unit;
        // A wrong session and a slot out of range fail in every case, also where the unit itself
        // answers properly.
        EXPECT_EQ (manager->readDeviceLatency (0, session + 1, &value), DeviceManager::LatencyReadResult::failed);
        EXPECT_EQ (manager->readDeviceLatency (8, session, &value), DeviceManager::LatencyReadResult::failed);

        // The unit has to go before the next case, which expects its own unit in slot 0.
        unplug (unit);
    }
}

TEST_F (ManagerTest, APinHeldPastTheDrainKeepsTheViewMappedUntilItLeaves)
{
    const auto unit = plug ("ostro2");
    const auto manager = DeviceManager::create();
    manager->rescan();

    // The pin comes before the pointer is fetched: it is what keeps the mapping alive while the
    // test goes on reading through the block.
    manager->pinSlot (0);
    const auto* block = manager->getSharedBlock (0);
    ASSERT_NE (block, nullptr);

    unplug (unit);
    manager->rescan();   // closes the slot; the pin outlasts its 100 ms drain

    EXPECT_EQ (manager->getSharedBlock (0), nullptr) << "a new pin sees no block";
    // This reads through the old pointer. Slot 0 no longer hands the block out, but its memory
    // must still be there, with the Ostro II's model index of 1.
    EXPECT_EQ (block->getModelIndex(), 1u) << "the pinned view is still mapped";
    EXPECT_FALSE (manager->getDeviceModels().contains (0));

    plug ("kavel");
    manager->rescan();
    // Slot 0 is empty to the outside but still closing, so the Kavel goes to slot 1.
    EXPECT_TRUE (manager->getDeviceModels().contains (1)) << "the closing slot is not reused while pinned";
    EXPECT_EQ (block->getModelIndex(), 1u);

    // The slot becomes free in two steps: the pin is released, then a rescan completes the close.
    // Only after that can the Metraxa take slot 0.
    manager->unpinSlot (0);
    manager->rescan();   // the deferred close ends now
    plug ("metraxa");
    manager->rescan();
    EXPECT_EQ (manager->getDeviceModels().modelOf (0), DeviceModel::metraxa) << "the slot is free again";
}
