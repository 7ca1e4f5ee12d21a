/*
    The contract between the clock-stream driver and the plug-ins.

    Shared by the kernel-mode driver (C) and both plug-in modules (C++): the device interface
    classes, the four buffered control codes, the layout of the SharedSyncBlock, the unit models,
    the host codes and the SyncWord kinds. Nothing else crosses between user mode and the driver.

    Every value is little-endian. Offsets, sizes and code values are checked at compile time below.
*/

#ifndef QTAVO_PROTOCOL_H
#define QTAVO_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
 #include <atomic>
#endif

#ifdef __cplusplus
 #define QTAVO_STATIC_ASSERT(condition, message) static_assert (condition, message)
#else
 #define QTAVO_STATIC_ASSERT(condition, message) _Static_assert (condition, message)
#endif

/* ---------------------------------------------------------------------------------------------
   Device interface classes. Defined where the includer has made DEFINE_GUID available (the
   platform's guid header, with INITGUID in exactly one translation unit).
*/
#ifdef DEFINE_GUID
/* {15BA7519-3F60-4977-897D-E796EC45325D}: one instance per unit bound by the driver. */
DEFINE_GUID (GUID_DEVINTERFACE_SYNC_STREAM,
             0x15ba7519, 0x3f60, 0x4977, 0x89, 0x7d, 0xe7, 0x96, 0xec, 0x45, 0x32, 0x5d);

/* {F75BAE01-BBE8-4356-9DDE-A18422F87067}: the unit's label interface (interface 3, WinUSB). */
DEFINE_GUID (GUID_DEVINTERFACE_VENDOR_BULK,
             0xf75bae01, 0xbbe8, 0x4356, 0x9d, 0xde, 0xa1, 0x84, 0x22, 0xf8, 0x70, 0x67);
#endif

/* ---------------------------------------------------------------------------------------------
   Control codes: device type 0x8000, buffered, any access; (type << 16) | (function << 2).
*/
#define QTAVO_DEVICE_TYPE 0x8000u

#define IOCTL_MAP_SHARED_BLOCK     0x80002000u /* out: 8 bytes, the view's user-mode address     */
#define IOCTL_START_STREAM         0x80002004u /* in: u32 framing; out: u32 session id           */
#define IOCTL_STOP_STREAM          0x80002008u /* owner only                                      */
#define IOCTL_READ_DEVICE_LATENCY  0x80002010u /* out: u16, units of 0.1 ms                       */

#define QTAVO_CONTROL_CODE(function) ((QTAVO_DEVICE_TYPE << 16) | ((uint32_t) (function) << 2))

QTAVO_STATIC_ASSERT (IOCTL_MAP_SHARED_BLOCK    == QTAVO_CONTROL_CODE (0x800), "map code");
QTAVO_STATIC_ASSERT (IOCTL_START_STREAM        == QTAVO_CONTROL_CODE (0x801), "start code");
QTAVO_STATIC_ASSERT (IOCTL_STOP_STREAM         == QTAVO_CONTROL_CODE (0x802), "stop code");
QTAVO_STATIC_ASSERT (IOCTL_READ_DEVICE_LATENCY == QTAVO_CONTROL_CODE (0x804), "latency code");

/* Framing values of IOCTL_START_STREAM. */
#define QTAVO_FRAMING_48K   0u /* 48 words in every 1-ms frame                                    */
#define QTAVO_FRAMING_44K1  1u /* 44 words per frame, 45 when frame number % 10 == 9              */

/* ---------------------------------------------------------------------------------------------
   SharedSyncBlock: one per device, 20480 bytes of non-paged memory, zero-filled when the device
   is added. P = written by the plug-in (atomic exchanges), D = written by the driver.
*/
#define SHARED_RING_WORDS      8192u
#define SHARED_RING_MASK       0x1FFFu
#define SHARED_RING_MAX_USED   8191u  /* one slot always stays empty */
#define SHARED_SYNC_BLOCK_SIZE 20480u

/* Words in the ring from readIndex up to writeIndex; at most SHARED_RING_MAX_USED. */
#define SHARED_RING_USED(writeIndex, readIndex) (((writeIndex) - (readIndex)) & SHARED_RING_MASK)

typedef struct SharedSyncBlock
{
    uint16_t ring[SHARED_RING_WORDS];  /* P  SyncWords                                             */
    uint32_t writeIndex;               /* P  next slot the plug-in writes; published after words   */
    uint32_t readIndex;                /* D  next slot the driver reads; compare-exchange only     */
    uint32_t modelIndex;               /* D  DeviceModel 0..2                                      */
    uint32_t firmwareVersion;          /* D  bits 0-15 major, 16-31 minor; 0 = none               */
    uint32_t streamRunning;            /* D  1 while a stream started by IOCTL_START_STREAM runs  */
    uint32_t resyncing;                /* D  1 from a tracking reset until the search has locked  */
    uint32_t sessionId;                /* D  +1 per successful start, never 0 while running       */
    uint32_t targetFill;               /* P  words the plug-in writes per audio block             */
    uint32_t hostCode;                 /* P  DeviceHostCode                                        */
    uint32_t transportEvent;           /* P  1 started, 2 stopped; the driver clears it           */
    uint32_t blockSizeRequestId;       /* P  non-zero id of a block-size request                  */
    uint32_t blockSizeRequestAck;      /* D  id of the last request taken                         */
    uint32_t syncStatus;               /* D  SYNC_STATUS_*                                         */
    uint32_t blockSizeRequestEcho;     /* P  id whose offset applies                               */
    uint32_t blockSizeRequestOffset;   /* P  ring-slot offset for the echoed request              */
    uint32_t transportRunning;         /* P  1 while the host transport plays                     */
    uint8_t  reserved[SHARED_SYNC_BLOCK_SIZE - 0x4040u];

#ifdef __cplusplus
    /* The plug-in's accessors. The driver writes its words concurrently and no lock crosses the
       process boundary: the plug-in's words are published with one atomic exchange each, and every
       word is read with one aligned 32-bit load. */
    void setTransportEvent (uint32_t value) noexcept   { exchange (transportEvent, value); }
    void setHostCode (uint32_t value) noexcept         { exchange (hostCode, value); }
    void setTargetFill (uint32_t value) noexcept       { exchange (targetFill, value); }
    void setTransportRunning (uint32_t value) noexcept { exchange (transportRunning, value); }
    void setBlockSizeRequestId (uint32_t value) noexcept   { exchange (blockSizeRequestId, value); }
    void setBlockSizeRequestEcho (uint32_t value) noexcept { exchange (blockSizeRequestEcho, value); }

    uint32_t getTargetFill() const noexcept       { return load (targetFill); }
    uint32_t getSessionId() const noexcept        { return load (sessionId); }
    uint32_t getFirmwareVersion() const noexcept  { return load (firmwareVersion); }
    uint32_t getModelIndex() const noexcept       { return load (modelIndex); }
    uint32_t getSyncStatus() const noexcept       { return load (syncStatus); }
    uint32_t getBlockSizeRequestId() const noexcept  { return load (blockSizeRequestId); }
    uint32_t getBlockSizeRequestAck() const noexcept { return load (blockSizeRequestAck); }
    bool isResyncing() const noexcept             { return load (resyncing) == 1; }
    bool isStreamRunning() const noexcept         { return load (streamRunning) != 0; }
    uint32_t getStreamRunning() const noexcept    { return load (streamRunning); }

    uint32_t getUsedSpace() const noexcept   { return SHARED_RING_USED (load (writeIndex), load (readIndex)); }
    uint32_t getFreeSpace() const noexcept   { return SHARED_RING_MAX_USED - getUsedSpace(); }

    /* Copies count words from a source ring (read position advanced in place, wrapped with the
       source's mask) behind the write index, then publishes the new write index. The caller
       checks getFreeSpace() first. */
    void writeWords (const uint16_t* source, int& readPosition, int sourceMask, int count) noexcept
    {
        const uint32_t start = load (writeIndex);
        for (int i = 0; i < count; ++i)
        {
            ring[(start + (uint32_t) i) & SHARED_RING_MASK] = source[readPosition];
            readPosition = (readPosition + 1) & sourceMask;
        }
        exchange (writeIndex, (start + (uint32_t) count) & SHARED_RING_MASK);
    }

private:
    static void exchange (uint32_t& word, uint32_t value) noexcept { std::atomic_ref<uint32_t> (word).exchange (value); }
    static uint32_t load (const uint32_t& word) noexcept
    {
        return std::atomic_ref<uint32_t> (const_cast<uint32_t&> (word)).load (std::memory_order_acquire);
    }
public:
#endif
} SharedSyncBlock;

QTAVO_STATIC_ASSERT (sizeof (SharedSyncBlock) == SHARED_SYNC_BLOCK_SIZE, "block size");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, writeIndex)             == 0x4000, "writeIndex");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, readIndex)              == 0x4004, "readIndex");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, modelIndex)             == 0x4008, "modelIndex");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, firmwareVersion)        == 0x400C, "firmwareVersion");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, streamRunning)          == 0x4010, "streamRunning");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, resyncing)              == 0x4014, "resyncing");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, sessionId)              == 0x4018, "sessionId");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, targetFill)             == 0x401C, "targetFill");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, hostCode)               == 0x4020, "hostCode");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, transportEvent)         == 0x4024, "transportEvent");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, blockSizeRequestId)     == 0x4028, "blockSizeRequestId");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, blockSizeRequestAck)    == 0x402C, "blockSizeRequestAck");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, syncStatus)             == 0x4030, "syncStatus");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, blockSizeRequestEcho)   == 0x4034, "blockSizeRequestEcho");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, blockSizeRequestOffset) == 0x4038, "blockSizeRequestOffset");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, transportRunning)       == 0x403C, "transportRunning");
QTAVO_STATIC_ASSERT (offsetof (SharedSyncBlock, reserved)               == 0x4040, "reserved");


/* transportEvent */
#define TRANSPORT_EVENT_NONE     0u
#define TRANSPORT_EVENT_STARTED  1u
#define TRANSPORT_EVENT_STOPPED  2u

/* syncStatus */
#define SYNC_STATUS_EPISODE_STARTED  1u /* a request was taken and its episode started            */
#define SYNC_STATUS_COMPLETED        2u /* the episode or re-alignment completed                  */
#define SYNC_STATUS_TRACKING_RESET   3u /* the tracking was reset                                 */
#define SYNC_STATUS_FALLBACK_SEARCH  4u /* the episode failed; a latency search runs instead      */

/* firmwareVersion from the device descriptor's release number (BCD): 0x0102 gives 1.2. */
#define QTAVO_FIRMWARE_VERSION_FROM_BCD(bcd)                                                    \
    ((uint32_t) (10u * (((bcd) >> 12) & 0xFu) + (((bcd) >> 8) & 0xFu))                         \
     | ((uint32_t) (10u * (((bcd) >> 4) & 0xFu) + ((bcd) & 0xFu)) << 16))

QTAVO_STATIC_ASSERT (QTAVO_FIRMWARE_VERSION_FROM_BCD (0x0102u) == 0x00020001u, "release 1.02");
QTAVO_STATIC_ASSERT (QTAVO_FIRMWARE_VERSION_FROM_BCD (0x0210u) == 0x000A0002u, "release 2.10");

/* ---------------------------------------------------------------------------------------------
   Unit models, by USB product id. The plug-in adds DEVICE_MODEL_NONE; the driver never writes it.
*/
#ifdef __cplusplus
enum class DeviceModel : int32_t { metraxa = 0, ostroII = 1, kavel = 2, none = 3 };
#else
typedef enum DeviceModel
{
    DEVICE_MODEL_METRAXA  = 0,
    DEVICE_MODEL_OSTRO_II = 1,
    DEVICE_MODEL_KAVEL    = 2,
    DEVICE_MODEL_NONE     = 3
} DeviceModel;
#endif

#define QTAVO_VENDOR_ID            0x3C7Au /* the maker's USB vendor id; other vendors are refused */
#define QTAVO_PRODUCT_ID_METRAXA   0x0011u
#define QTAVO_PRODUCT_ID_OSTRO_II  0x0012u
#define QTAVO_PRODUCT_ID_KAVEL     0x0101u

/* ---------------------------------------------------------------------------------------------
   Host codes that the plug-in writes into hostCode and into the host-code SyncWord.
   3 is never sent.
*/
#ifdef __cplusplus
enum class DeviceHostCode : int32_t
{
    other = 0, live = 1, flStudio = 2, proTools = 4, cubase = 5, studioOne = 6,
    reaper = 7, bitwig = 8, luna = 9, reason = 10
};
#else
typedef enum DeviceHostCode
{
    DEVICE_HOST_OTHER      = 0,
    DEVICE_HOST_LIVE       = 1,
    DEVICE_HOST_FL_STUDIO  = 2,
    DEVICE_HOST_PRO_TOOLS  = 4,
    DEVICE_HOST_CUBASE     = 5,
    DEVICE_HOST_STUDIO_ONE = 6,
    DEVICE_HOST_REAPER     = 7,
    DEVICE_HOST_BITWIG     = 8,
    DEVICE_HOST_LUNA       = 9,
    DEVICE_HOST_REASON     = 10
} DeviceHostCode;
#endif

/* ---------------------------------------------------------------------------------------------
   USB binding of the driver: interface 2 with alternate settings 0 (idle) and 1 (one isochronous
   OUT endpoint), 1-ms frames of 2 bytes per word, the latency read by vendor request 0x54.
*/
#define QTAVO_STREAM_INTERFACE          2u
#define QTAVO_STREAM_ALT_IDLE           0u
#define QTAVO_STREAM_ALT_STREAMING      1u
#define QTAVO_STREAM_ENDPOINT           0x02u
#define QTAVO_PACKET_MAX_WORDS          50u   /* a stretched packet; the buffer holds 100 bytes */
#define QTAVO_LABEL_INTERFACE           3u
#define QTAVO_LABEL_ENDPOINT_OUT        0x03u
#define QTAVO_LABEL_ENDPOINT_IN         0x83u
#define QTAVO_LATENCY_REQUEST_TYPE      0xC1u /* device to host, vendor, recipient interface */
#define QTAVO_LATENCY_REQUEST           0x54u
#define QTAVO_LATENCY_REQUEST_VALUE     1u
#define QTAVO_LATENCY_REQUEST_INDEX     2u
#define QTAVO_CONTROL_TIMEOUT_MS        100u

/* ---------------------------------------------------------------------------------------------
   SyncWord: 16 bits per base-rate slot, 0 = empty. The top four bits give the kind. The driver
   may drop or insert empty words and may move tick words to a new phase; every other word keeps
   its value and its order.
*/
#define SYNC_WORD_EMPTY              0x0000u
#define SYNC_WORD_KIND_MASK          0xF000u
#define SYNC_WORD_PAYLOAD_MASK       0x0FFFu

#define SYNC_WORD_KIND_CONTROL       0x5000u
#define SYNC_WORD_START              0x5010u
#define SYNC_WORD_START_AUTOPLAY     0x5011u
#define SYNC_WORD_STOP               0x5020u
#define SYNC_WORD_FILLER             0x5030u
#define SYNC_WORD_HOST_CODE          0x5900u /* | DeviceHostCode in the low 8 bits */
#define SYNC_WORD_HOST_CODE_TRAILER  0x5A02u

#define SYNC_WORD_KIND_TIME_SIGNATURE 0x6000u /* bits 4-11 numerator, 0-3 denominator / 2 */
#define SYNC_WORD_TEMPO_INTEGER      0x7800u /* | whole bpm in the low 11 bits              */
#define SYNC_WORD_TEMPO_FRACTION     0x7000u /* | fraction in 1/2048 bpm                     */
#define SYNC_WORD_KIND_TEMPO         0x7000u
#define SYNC_WORD_KIND_TICK          0xA000u /* | phase in 1/4096 of a slot                  */
#define SYNC_WORD_SONG_POSITION_HIGH 0xB000u
#define SYNC_WORD_SONG_POSITION_MID  0xC000u
#define SYNC_WORD_SONG_POSITION_LOW  0xD000u

#define SYNC_TICKS_PER_QUARTER       768u
#define SYNC_TICK_PHASE_STEPS        4096u

#define SYNC_WORD_IS_TICK(word) (((word) & SYNC_WORD_KIND_MASK) == SYNC_WORD_KIND_TICK)

#endif /* QTAVO_PROTOCOL_H */
