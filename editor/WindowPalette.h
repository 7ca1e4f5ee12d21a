/*
 * Named colours as 0xAARRGGBB values, declared inline so that every source file including them
 * shares one object each. They are const rather than constexpr and may be set up at start-up, so
 * the initialiser of another global should not rely on them.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The plug-in window's colours, shared by its pages, its widgets and its looks. */
namespace WindowPalette
{
inline const juce::Colour background { 0xff000000 };
inline const juce::Colour sidebar { 0xff191919 };
inline const juce::Colour bottomBand { 0xff232323 };
inline const juce::Colour titleGrey { 0xff7e7e7b };
inline const juce::Colour valueText { 0xffe0ded8 };
inline const juce::Colour cream { 0xffece2d0 };
inline const juce::Colour dimGrey { 0xff515150 };
inline const juce::Colour chooserGrey { 0xff8f8b84 };
inline const juce::Colour earlierBlue { 0xff7cc3e6 };
inline const juce::Colour laterOrange { 0xfff0b25e };
inline const juce::Colour messageRed { 0xffff7777 };
inline const juce::Colour pressedCream { 0xffd2c9b9 };
inline const juce::Colour darkText { 0xff111111 };
inline const juce::Colour ledOrange { 0xffff8c00 };
inline const juce::Colour ledGrey { 0xff808080 };
// SevenSegDisplay::setStyle uses these digit and panel colours in pairs.
inline const juce::Colour metraxaDigits { 0xffde4747 };
inline const juce::Colour metraxaPanel { 0xff201412 };
inline const juce::Colour ostroDigits { 0xfffffb4c };
inline const juce::Colour ostroPanel { 0xff585532 };
inline const juce::Colour sliderTrack { 0xff3a3a38 };
inline const juce::Colour sliderRestingLabel { 0xff6e6e6d };
// Alpha 0xf5 is 245 of 255, so a trace of the page shows through.
inline const juce::Colour tooltipBubble { 0xf5161616 };
} // namespace WindowPalette
