#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

// The platform's guid header is not needed to check the interface classes: a minimal one will do.
struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2, Data3;
    std::uint8_t Data4[8];
};

#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    static const GUID name = { l, w1, w2, { b1, b2, b3, b4, b5, b6, b7, b8 } }

#include "QTavoProtocol.h"

extern "C"
{
    size_t protocolBlockSizeAsC (void);
    size_t protocolTransportRunningAsC (void);
    unsigned protocolKavelAsC (void);
    unsigned protocolReasonAsC (void);
}

TEST (Protocol, CAndCppAgreeOnTheSharedBlock)
{
    EXPECT_EQ (protocolBlockSizeAsC(), sizeof (SharedSyncBlock));
    EXPECT_EQ (protocolTransportRunningAsC(), offsetof (SharedSyncBlock, transportRunning));
    EXPECT_EQ (protocolKavelAsC(), static_cast<unsigned> (DeviceModel::kavel));
    EXPECT_EQ (protocolReasonAsC(), static_cast<unsigned> (DeviceHostCode::reason));
}

// Held as the published texts, in the form the registry and the device paths show: a value
// copied byte by byte from the header would repeat whatever the header got wrong.
TEST (Protocol, InterfaceClassesHaveTheirPublishedValues)
{
    const auto registryText = [] (const GUID& guid)
    {
        char text[40];
        std::snprintf (text, sizeof (text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                       guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                       guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
        return std::string (text);
    };

    EXPECT_EQ (registryText (GUID_DEVINTERFACE_SYNC_STREAM), "{15BA7519-3F60-4977-897D-E796EC45325D}");
    EXPECT_EQ (registryText (GUID_DEVINTERFACE_VENDOR_BULK), "{F75BAE01-BBE8-4356-9DDE-A18422F87067}");
}

TEST (Protocol, RingFillCountsAcrossTheWrap)
{
    struct Case { std::uint32_t writeIndex, readIndex, used; };
    const Case cases[] = { { 5, 8190, 7 }, { 100, 100, 0 }, { 8191, 0, 8191 }, { 0, 1, 8191 }, { 48, 0, 48 } };

    for (const auto& c : cases)
        EXPECT_EQ (SHARED_RING_USED (c.writeIndex, c.readIndex), c.used) << c.writeIndex << " " << c.readIndex;
}

TEST (Protocol, FirmwareVersionComesFromTheReleaseNumberDigits)
{
    EXPECT_EQ (QTAVO_FIRMWARE_VERSION_FROM_BCD (0x0102u), 0x00020001u);
    EXPECT_EQ (QTAVO_FIRMWARE_VERSION_FROM_BCD (0x0210u), 0x000A0002u);
    EXPECT_EQ (QTAVO_FIRMWARE_VERSION_FROM_BCD (0x9999u), 0x00630063u);
    EXPECT_EQ (QTAVO_FIRMWARE_VERSION_FROM_BCD (0x0000u), 0u);
}
