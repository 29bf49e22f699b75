#include "plugin/QuorvaneParameter.h"

#include "plugin/QuorvaneAudioProcessor.h"

#include <cmath>

namespace velmora
{

namespace
{
// An optional sign, then a digit, or a point and a digit. JUCE's own reading is free of the
// C locale's decimal separator but reads any text as a number (0 for "abc").
bool startsWithNumber(const juce::String& text)
{
    int position = 0;
    if (text[position] == '+' || text[position] == '-')
        ++position;
    if (text[position] == '.')
        ++position;
    return juce::CharacterFunctions::isDigit(text[position]);
}
} // namespace

QuorvaneParameter::QuorvaneParameter(QuorvaneAudioProcessor& ownerIn, int indexIn)
    : owner(ownerIn), index(indexIn)
{
}

juce::String QuorvaneParameter::valueText(float value)
{
    return juce::String(value, 2);
}

juce::String QuorvaneParameter::getText(float value, int) const
{
    return valueText(value);
}

float QuorvaneParameter::getValue() const
{
    return owner.getParameter(index);
}

void QuorvaneParameter::setValue(float newValue)
{
    owner.setParameter(index, newValue);
}

float QuorvaneParameter::getDefaultValue() const
{
    return 0.0f;
}

juce::String QuorvaneParameter::getName(int) const
{
    return owner.getParameterName(index);
}

juce::String QuorvaneParameter::getLabel() const
{
    return owner.getParameterLabel(index);
}

float QuorvaneParameter::getValueForText(const juce::String& text) const
{
    if (!startsWithNumber(text.trim()))
        return getValue();
    const double parsed = text.trim().getDoubleValue();
    if (!std::isfinite(parsed))
        return getValue();
    return static_cast<float>(juce::jlimit(0.0, 1.0, parsed));
}

} // namespace velmora
