#pragma once

#include <juce_core/juce_core.h>

/** A millisecond value rounded to tenths (halves away from zero), with one decimal only when it is
    not whole: "250 ms", "0.1 ms". */
juce::String formatMs (double ms);

/** The sign of the value as its text shows it, after rounding to tenths: -1, 0 or +1. */
int shownSign (double ms);

/** As formatMs with its sign: "+5 ms", "0 ms", and the typographic minus sign (U+2212) below 0. */
juce::String formatSignedMs (double ms);

/** Reads a typed millisecond value, with either minus sign, leniently: it stops at the first
    character that is no part of a number. Text that holds no number, or none that is finite
    ("nan", "inf", "1e999"), reads as 0. */
double parseMsText (const juce::String& text);
