#pragma once

#include <string_view>

/** The arrangement played when no script is given: scenarios/arrangement.txt, built in. */
std::string_view defaultArrangement() noexcept;
