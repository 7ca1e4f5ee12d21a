/*
 * Turns the result in milliseconds into the text and the colour that the result picture draws,
 * with the colour chosen by shownSign.
 */
#include "ResultText.h"

#include "editor/ValueText.h"
#include "wizard/WizardColours.h"

namespace AutoDetect
{
juce::String resultValueText (double resultMs)
{
    return formatSignedMs (resultMs);
}

juce::Colour resultValueColour (double resultMs)
{
    const auto sign = shownSign (resultMs);
    if (sign < 0)
        return WizardColours::earlierBlue;
    if (sign > 0)
        return WizardColours::amber;
    return WizardColours::cream;
}
} // namespace AutoDetect
