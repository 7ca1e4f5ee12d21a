/*
 * Checks how the plug-in's state is written to bytes and read back. The helpers wrap the
 * processor's save and load calls in byte vectors, and one of them builds the stored layout by
 * hand, so a test can cut it at a chosen byte or put odd values in it. The tests then save, load
 * and save again, pin the exact bytes of a fresh processor, check what each field falls back to,
 * and check that a load alone changes the reported latency.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/PluginAudioProcessor.h"

namespace
{
    // Copies the state out of the JUCE block, which ends with this call, into a vector that the
    // tests can compare with ==.
    std::vector<std::uint8_t> saved (PluginAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    /** A blob in the stored layout, cut to `length` bytes when given. */
    std::vector<std::uint8_t> blob (double adjustment, std::int32_t guard, std::uint8_t page, const char* id,
                                    std::int32_t type, std::uint8_t autoplay, size_t length = SIZE_MAX)
    {
        std::vector<std::uint8_t> bytes;
        // Fields go in one after another as raw bytes, so no struct padding gets between them and
        // the numbers have the machine's own byte order.
        auto append = [&] (const void* data, size_t size)
        {
            for (size_t i = 0; i < size; ++i)
                bytes.push_back (static_cast<const std::uint8_t*> (data)[i]);
        };

        const std::int32_t marker = 256;
        append (&adjustment, 8);
        append (&marker, 4);
        append (&guard, 4);
        append (&page, 1);
        // The + 1 stores the terminating zero, which is how the end of the id is found. With an id
        // of n bytes the type starts at offset 18 + n.
        append (id, std::strlen (id) + 1);
        append (&type, 4);
        append (&autoplay, 1);
        // The min keeps a length beyond the end from padding the blob with zeros, which would read
        // as real fields.
        bytes.resize (std::min (length, bytes.size()));
        return bytes;
    }

    void load (PluginAudioProcessor& processor, const std::vector<std::uint8_t>& bytes)
    {
        processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }
}

TEST (SavedState, RoundTripReproducesEveryFieldByteForByte)
{
    // Each value set here differs from what a fresh processor saves, so a field that the load
    // skips shows up below. The guard is a multiple of 50 and the adjustment is within its limit,
    // so neither is changed on loading.
    PluginAudioProcessor source;
    source.latencyAdjustment = -0.0375;
    source.latencyGuardMs = 150;
    source.showSettingsPage = true;
    // The id holds a two-byte UTF-8 character, so a save or load that treated it as plain ASCII
    // would fail the comparison.
    source.savedDeviceId = juce::String::fromUTF8 ("win:\\\\?\\usb#vid_1234&pid_0011#m\xc3\xa9traxa#{15ba7519}");
    source.savedDeviceType = DeviceModel::metraxa;
    source.forceAutoplay = false;
    const auto bytes = saved (source);

    PluginAudioProcessor target;
    load (target, bytes);

    EXPECT_EQ (target.latencyAdjustment.load(), -0.0375);
    EXPECT_EQ (target.latencyGuardMs.load(), 150);
    EXPECT_TRUE (target.showSettingsPage);
    EXPECT_EQ (target.savedDeviceId, source.savedDeviceId);
    EXPECT_EQ (target.savedDeviceType, DeviceModel::metraxa);
    EXPECT_FALSE (target.forceAutoplay);
    EXPECT_TRUE (target.savedDeviceRestorePending);
    EXPECT_TRUE (target.devicesChanged);
    // Saving the loaded state again also catches a difference in bytes that the field checks do
    // not look at.
    EXPECT_EQ (saved (target), bytes);
}

TEST (SavedState, FreshProcessorWritesTheDocumentedLayout)
{
    PluginAudioProcessor processor;
    const auto bytes = saved (processor);
    // The id is empty, type 3 stands for no device and autoplay is on. The fixed bytes come to 8 +
    // 4 + 4 + 1 + 1 + 4 + 1 = 23.
    EXPECT_EQ (bytes, blob (0.0, 0, 0, "", 3, 1));
    EXPECT_EQ (bytes.size(), 23u);
}

TEST (SavedState, ShortAndOddBlobsFallBackFieldByField)
{
    struct Expected { double adjustment; int guard; bool page; const char* id; DeviceModel type; bool autoplay; };
    struct Case { const char* what; std::vector<std::uint8_t> bytes; Expected expected; };

    // Builds the 13-byte form: 12 bytes keep the adjustment and the marker, and the flag is the
    // single byte where the four-byte guard would start. A set flag loads as a guard of 250 ms, a
    // clear one as 0.
    auto withFlag = [] (std::uint8_t flag)
    {
        auto bytes = blob (0.02, 0, 0, "", 3, 0, 12);
        bytes.push_back (flag);
        return bytes;
    };

    // An id as long as a device's can be is kept; one byte more names no device, and the fields
    // after it still read.
    std::string longestId (ProcessorState::maxSavedDeviceIdBytes, 'p');
    // Replacing four characters with four keeps the length exactly at the limit.
    longestId.replace (0, 4, "win:");
    const auto overlongId = longestId + 'p';

    // The guard goes to the nearest multiple of 50 and stays within 0 to 250: 120 gives 100, the
    // halfway 125 gives 150, and 300 gives 250. A field that the blob does not reach gets its
    // fallback, and for autoplay that is false, although a fresh processor saves it as true. Cut
    // at 23 bytes, "win:c" is whole (17 + 6) but its type is gone; cut at 21, only the four
    // characters "win:" are left of the id.
    const Case cases[] = {
        { "empty",                {},                                          { 0.0,  0,   false, "",      DeviceModel::none,    false } },
        { "old flag set",         withFlag (1),                                { 0.02, 250, false, "",      DeviceModel::none,    false } },
        { "old flag clear",       withFlag (0),                                { 0.02, 0,   false, "",      DeviceModel::none,    false } },
        { "guard 120",            blob (0.0, 120, 1, "win:a", 1, 1),           { 0.0,  100, true,  "win:a", DeviceModel::ostroII, true } },
        { "guard 125",            blob (0.0, 125, 0, "", 2, 1),                { 0.0,  150, false, "",      DeviceModel::kavel,   true } },
        { "guard 30",             blob (0.0, 30, 0, "", 0, 1),                 { 0.0,  50,  false, "",      DeviceModel::metraxa, true } },
        { "guard 300",            blob (0.0, 300, 0, "", 0, 1),                { 0.0,  250, false, "",      DeviceModel::metraxa, true } },
        { "guard -20",            blob (0.0, -20, 0, "", 0, 1),                { 0.0,  0,   false, "",      DeviceModel::metraxa, true } },
        { "type 7",               blob (0.0, 0, 0, "win:b", 7, 1),             { 0.0,  0,   false, "win:b", DeviceModel::none,    true } },
        { "type -1",              blob (0.0, 0, 0, "win:b", -1, 1),            { 0.0,  0,   false, "win:b", DeviceModel::none,    true } },
        { "ends after the id",    blob (0.0, 50, 1, "win:c", 0, 1, 23),        { 0.0,  50,  true,  "win:c", DeviceModel::none,    false } },
        { "id without its zero",  blob (0.0, 50, 1, "win:cd", 0, 1, 21),       { 0.0,  50,  true,  "win:", DeviceModel::none,     false } },
        { "longest id",           blob (0.0, 0, 0, longestId.c_str(), 1, 1),   { 0.0,  0,   false, longestId.c_str(), DeviceModel::ostroII, true } },
        { "id longer than a path", blob (0.0, 0, 0, overlongId.c_str(), 1, 1), { 0.0,  0,   false, "",      DeviceModel::ostroII, true } },
        { "adjustment too large", blob (7.5, 0, 0, "", 3, 1),                  { 0.1,  0,   false, "",      DeviceModel::none,    true } },
        { "adjustment NaN",       blob (std::nan (""), 0, 0, "", 3, 1),        { 0.0,  0,   false, "",      DeviceModel::none,    true } },
        { "adjustment cut short", blob (0.05, 0, 0, "", 3, 1, 5),              { 0.0,  0,   false, "",      DeviceModel::none,    false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginAudioProcessor processor;
        // Switched off first, so that the check below proves the load switched it on, even for an
        // empty blob.
        processor.autoConnectEnabled = false;
        load (processor, c.bytes);

        EXPECT_EQ (processor.latencyAdjustment.load(), c.expected.adjustment);
        EXPECT_EQ (processor.latencyGuardMs.load(), c.expected.guard);
        EXPECT_EQ (processor.showSettingsPage.load(), c.expected.page);
        EXPECT_EQ (processor.savedDeviceId, juce::String (c.expected.id));
        EXPECT_EQ (processor.savedDeviceType, c.expected.type);
        EXPECT_EQ (processor.forceAutoplay.load(), c.expected.autoplay);
        EXPECT_TRUE (processor.autoConnectEnabled) << "a loaded state always connects again";
        EXPECT_TRUE (processor.savedDeviceRestorePending);
    }
}

TEST (SavedState, LoadingRecomputesTheLatency)
{
    PluginAudioProcessor processor;
    processor.hostType = HostType::BitwigStudio;
    processor.prepareToPlay (48000.0, 256);
    ASSERT_EQ (processor.getLatencySamples(), 466);

    // Only the adjustment differs from the fresh state. At 48 kHz, -0.01 s is 480 samples, and a
    // negative adjustment raises the reported latency: 466 + 480 = 946. Nothing but the load asks
    // for the new value.
    load (processor, blob (-0.01, 0, 0, "", 3, 1));
    EXPECT_EQ (processor.getLatencySamples(), 946);
}
