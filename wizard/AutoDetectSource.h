#pragma once

namespace AutoDetect
{
/** What the user records for the measurement: the source choice is stored and passed as an int. */
namespace Source
{
constexpr int audio = 0;
constexpr int midi = 1;
} // namespace Source
} // namespace AutoDetect
