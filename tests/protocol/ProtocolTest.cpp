#include <gtest/gtest.h>

#include <cstring>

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

TEST (Protocol, InterfaceClassesHaveTheirPublishedValues)
{
    const GUID syncStream = { 0x15BA7519, 0x3F60, 0x4977, { 0x89, 0x7D, 0xE7, 0x96, 0xEC, 0x45, 0x32, 0x5D } };
    const GUID vendorBulk = { 0xF75BAE01, 0xBBE8, 0x4356, { 0x9D, 0xDE, 0xA1, 0x84, 0x22, 0xF8, 0x70, 0x87 } };

    EXPECT_EQ (std::memcmp (&GUID_DEVINTERFACE_SYNC_STREAM, &syncStream, sizeof (GUID)), 0);
    EXPECT_EQ (std::memcmp (&GUID_DEVINTERFACE_VENDOR_BULK, &vendorBulk, sizeof (GUID)), 0);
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
