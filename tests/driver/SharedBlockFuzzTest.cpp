// Any user-mode client can write anything into the shared block at any time. Random control words
// and ring contents, rewritten between frames while the stream runs, and streams started again on
// whatever writeIndex holds: the engine reads nothing outside the ring, writes nothing outside its
// packets (the address sanitizer checks both), never sends more than 50 words in a packet, keeps
// readIndex inside the ring, and keeps going.

#include "EngineAccess.h"

#include <random>

namespace
{

using SharedBlockFuzzTest = DriverTest;

std::uint32_t randomControlWord (std::mt19937& random)
{
    switch (random() % 6)
    {
        case 0:  return 0;
        case 1:  return static_cast<std::uint32_t> (random() % 8192);
        case 2:  return 0xFFFFFFFFu - static_cast<std::uint32_t> (random() % 4);
        case 3:  return 0x80000000u | static_cast<std::uint32_t> (random());
        case 4:  return static_cast<std::uint32_t> (random() % 300);
        default: return static_cast<std::uint32_t> (random());
    }
}

TEST_F (SharedBlockFuzzTest, RandomBlockContentsKeepTheEngineInsideItsBuffers)
{
    for (const std::uint32_t seed : { 1u, 2u, 3u, 4u })
    {
        DriverTestBed bed (seed % 2 == 0 ? units::UnitConfig::ostroII() : units::UnitConfig::metraxa());
        const auto owner = bed.open();
        auto* block = bed.mapBlock (owner);
        const auto framing = seed % 3 == 0 ? QTAVO_FRAMING_44K1 : QTAVO_FRAMING_48K;
        std::mt19937 random (seed);
        block->writeIndex = 0x80000000u | static_cast<std::uint32_t> (random());
        ASSERT_EQ (bed.start (owner, framing).status, STATUS_SUCCESS);
        ASSERT_LE (block->readIndex, SHARED_RING_MASK);

        constexpr int restartEvery = 1000;   // each start sends its first packet 32 frames on
        for (int frame = 0; frame < 3000; ++frame)
        {
            if (frame > 0 && frame % restartEvery == 0)
            {
                ASSERT_EQ (bed.stop (owner).status, STATUS_SUCCESS);
                block->writeIndex = randomControlWord (random);
                ASSERT_EQ (bed.start (owner, framing).status, STATUS_SUCCESS);
                ASSERT_LE (block->readIndex, SHARED_RING_MASK) << "started on writeIndex " << block->writeIndex;
            }
            for (int i = 0; i < 64; ++i)
                block->ring[random() % SHARED_RING_WORDS] = static_cast<std::uint16_t> (random() % 3 == 0 ? 0 : random());
            switch (random() % 12)
            {
                case 0:  block->readIndex = randomControlWord (random); break;
                case 1:  block->writeIndex = randomControlWord (random); break;
                case 2:  block->targetFill = randomControlWord (random); break;
                case 3:  block->hostCode = random() % 4 == 0 ? randomControlWord (random) : (std::uint32_t[]) { 3, 5, 7, 10 }[random() % 4]; break;
                case 4:  block->blockSizeRequestId = randomControlWord (random); break;
                case 5:  block->blockSizeRequestEcho = random() % 2 ? block->blockSizeRequestId : randomControlWord (random); break;
                case 6:  block->blockSizeRequestOffset = randomControlWord (random); break;
                case 7:  block->transportRunning = randomControlWord (random); break;
                case 8:  block->modelIndex = randomControlWord (random); break;
                default: block->writeIndex = (block->writeIndex + random() % 600) & SHARED_RING_MASK; break;
            }
            bed.bus->advanceFrames (1);
        }

        for (const auto& packet : bed.unit->sink().packets())
            ASSERT_LE (packet.words, QTAVO_PACKET_MAX_WORDS) << "frame " << packet.frame;
        EXPECT_LE (block->readIndex, SHARED_RING_MASK);
        EXPECT_GT (bed.unit->sink().packets().size(), 2900u - 32u * (3000 / restartEvery));
        EXPECT_EQ (bed.stop (owner).status, STATUS_SUCCESS);
    }
}

}
