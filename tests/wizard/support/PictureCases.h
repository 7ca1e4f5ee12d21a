/*
 * Fixed lists that tests can loop over to cover hosts and picture steps; inline constexpr lets
 * several sources include them without clashing definitions.
 */
#pragma once

#include "wizard/AutoDetectDaw.h"
#include "wizard/AutoDetectStep.h"

/** Every host the wizard tells apart, and every step that has a picture. */
inline constexpr AutoDetect::Daw everyHost[] = { AutoDetect::Daw::unknown,  AutoDetect::Daw::ableton, AutoDetect::Daw::bitwig,
                                                 AutoDetect::Daw::cubase,   AutoDetect::Daw::flStudio, AutoDetect::Daw::proTools,
                                                 AutoDetect::Daw::reaper,   AutoDetect::Daw::reason,   AutoDetect::Daw::studioOne,
                                                 AutoDetect::Daw::luna };
/* Loops over this list reach just the steps named here, so a new step with a picture must be
   added. */
inline constexpr AutoDetect::Step pictureSteps[] = { AutoDetect::Step::record, AutoDetect::Step::route, AutoDetect::Step::playBack,
                                                     AutoDetect::Step::done };
