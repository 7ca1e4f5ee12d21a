#pragma once

#include "Messages.h"

#include <string>

/** What a unit follows, as qtavo-devctl shows it. The position reads bar.beat.tick the way a
    musician counts: bars and beats from 1, ticks from 0 to 767. Both lines show it alike. */
namespace UnitStateText
{
    /** key=value pairs on one line, for scripts and tests. */
    std::string summary (const devlink::UnitFollowed& state);

    /** One line for a person to watch, rewritten in place. */
    std::string live (const devlink::UnitFollowed& state);
}
