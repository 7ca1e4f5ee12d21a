#include "wizard/scenes/primitives/CursorAnimation.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
const CursorKeyframe restKey { 0.1, 300.0f, 150.0f, false };

/** A pointer resting at (300, 150) from 0.1, then clicking (50, 40) at 0.5. */
CursorKeyframes clickPath()
{
    CursorKeyframes keys { restKey };
    addClick (keys, 0.5, { 50.0f, 40.0f });
    return keys;
}

TEST (CursorAnimation, AClickIsArrivalPressAndRelease)
{
    const auto keys = clickPath();
    ASSERT_EQ (keys.size(), 4u);
    EXPECT_DOUBLE_EQ (keys[1].time, 0.44);
    EXPECT_FALSE (keys[1].pressed);
    EXPECT_DOUBLE_EQ (keys[2].time, 0.5);
    EXPECT_TRUE (keys[2].pressed);
    EXPECT_DOUBLE_EQ (keys[3].time, 0.52);
    EXPECT_FALSE (keys[3].pressed);
}

struct CursorCase
{
    double t;
    float x, y;
    bool pressed;
    float alpha, clickRing;
};

TEST (CursorAnimation, PointerOverTheLoop)
{
    const CursorCase cases[] = {
        { 0.0, 300.0f, 150.0f, false, 0.0f, 0.0f },    // before the first key: held there, invisible
        { 0.1, 300.0f, 150.0f, false, 0.0f, 0.0f },    // the first key: fading in starts
        { 0.12, 297.50662f, 148.90291f, false, 0.5f, 0.0f }, // half faded in, just leaving
        { 0.27, 175.0f, 95.0f, false, 1.0f, 0.0f },    // half way to the button (eased)
        { 0.44, 50.0f, 40.0f, false, 1.0f, 0.0f },     // arrived
        { 0.5, 50.0f, 40.0f, true, 1.0f, 1.0f },       // pressed
        { 0.52, 50.0f, 40.0f, false, 1.0f, 1.0f },     // released: the ring starts fading
        { 0.56, 50.0f, 40.0f, false, 1.0f, 0.5f },     // 0.04 after the release
        { 0.6, 50.0f, 40.0f, false, 1.0f, 0.0f },      // gone 0.08 after
        { 0.925, 50.0f, 40.0f, false, 0.5f, 0.0f },    // fading out
        { 0.95, 50.0f, 40.0f, false, 0.0f, 0.0f },     // invisible to the loop's end
    };
    const auto keys = clickPath();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.t);
        const auto s = cursorAt (c.t, keys, 0.9);
        EXPECT_NEAR (s.x, c.x, 1e-3);
        EXPECT_NEAR (s.y, c.y, 1e-3);
        EXPECT_EQ (s.pressed, c.pressed);
        EXPECT_NEAR (s.alpha, c.alpha, 1e-5);
        EXPECT_NEAR (s.clickRing, c.clickRing, 1e-5);
    }
}

TEST (CursorAnimation, NoKeysNoPointer)
{
    EXPECT_EQ (cursorAt (0.5, {}, 0.9).alpha, 0.0f);
}

// The first key has no key before it: asking about a release there once read before the list.
TEST (CursorAnimation, FirstKeyHasNoReleaseBeforeIt)
{
    for (const auto t : { 0.0, 0.2, 0.3 })
    {
        const auto s = cursorAt (t, { { 0.2, 10.0f, 20.0f, false } }, 0.9);
        EXPECT_EQ (s.clickRing, 0.0f) << "phase " << t;
        EXPECT_EQ (s.x, 10.0f);
    }
    const auto pressedFirst = cursorAt (0.25, { { 0.2, 10.0f, 20.0f, true }, { 0.4, 30.0f, 20.0f, false } }, 0.9);
    EXPECT_TRUE (pressedFirst.pressed);
    EXPECT_EQ (pressedFirst.clickRing, 1.0f);
}
} // namespace
