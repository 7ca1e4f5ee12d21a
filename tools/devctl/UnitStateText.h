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

    /** A word the unit could not use: the word, its slot and the words that came around it, the
        word itself in brackets. */
    std::string malformedWord (const devlink::MalformedWordSeen& seen);

    /** One line for each of the latest words the unit could not use. */
    std::string malformed (const devlink::UnitFollowed& state);
}
