#pragma once

#include "Skin.h"
#include "wizard/AutoDetectDaw.h"

#include <memory>

namespace AutoDetect
{
/** The skin of a host for the source choice, made afresh for every paint. */
std::unique_ptr<Skin> makeSkin (Daw daw, int source);
} // namespace AutoDetect
