#include "widgets/VLSignalMeterComponent.h"

#include "widgets/VLCommandIds.h"
#include "widgets/VLDisplayMath.h"
#include "widgets/VLInterfaceLibGlobals.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

VLSignalMeterComponent::VLSignalMeterComponent(int intervalMilliseconds, double low, double high,
                                               double decayFactor, VLFRange levelRange,
                                               int meterMode)
    : mode(meterMode), interval(intervalMilliseconds), lowThreshold(low), highThreshold(high),
      decay(decayFactor), range(levelRange),
      image(VLInterfaceLibGlobals::getInstance().getImage(kBarImage))
{
    setOpaque(false);
}

void VLSignalMeterComponent::visibilityChanged()
{
    updateTimer();
}

void VLSignalMeterComponent::setSourceIdle(bool idle)
{
    sourceIdle = idle;
    updateTimer();
}

void VLSignalMeterComponent::updateTimer()
{
    // A meter nobody sees polls nothing: the owner's engine runs without it. Nor does one at
    // rest whose source cannot move: each poll would only wake the host's message thread.
    if (isShowing() && !(sourceIdle && isAtRest()))
    {
        if (!isTimerRunning())
            startTimer(interval);
    }
    else
    {
        stopTimer();
    }
}

void VLSignalMeterComponent::parentHierarchyChanged()
{
    visibilityChanged();
}

VLSignalMeterComponent::~VLSignalMeterComponent()
{
    stopTimer();
}

void VLSignalMeterComponent::setCallback(Callback function, void* data, std::int64_t source,
                                         std::int32_t meterChannel)
{
    callback = function;
    userData = data;
    sourceId = source;
    channel = meterChannel;
    spare = 0;
}

bool VLSignalMeterComponent::updateLevel(double v)
{
    if (std::isnan(v))
        return false;
    const double c = v < 0.0 ? 0.0 : std::min(v, kMaximumLevel);
    bool changed = false;
    if (std::fabs(v) > peak)
    {
        peak = c;
        changed = true;
    }
    if (std::fabs(v) > shown)
    {
        shown = c;
        changed = true;
    }
    return changed;
}

void VLSignalMeterComponent::timerCallback()
{
    if (callback == nullptr)
        return;
    const double previous = shown;
    shown = shown * decay;
    if (updateLevel(callback(userData, sourceId, channel, spare)))
        postCommandMessage(commandRepaint);
    if (shown != previous)
        postCommandMessage(commandRepaint);
    // The peak goes at the paint that shows the fall, so the tick after it finds the meter at
    // rest.
    if (sourceIdle && isAtRest())
        stopTimer();
}

void VLSignalMeterComponent::handleCommandMessage(int commandId)
{
    if (commandId == commandRepaint)
        repaint();
}

juce::Colour VLSignalMeterComponent::lightColourFor(double p) const
{
    double red = 0.0;
    double green = 0.0;
    if (p > highThreshold)
        red = (p - highThreshold) / (range.getMaximum() - highThreshold) * 128.0 + 128.0;
    else if (p > lowThreshold)
        red = green = (p - lowThreshold) / (highThreshold - lowThreshold) * 128.0 + 128.0;
    else
        green = p / lowThreshold * 255.0;
    return juce::Colour(static_cast<juce::uint8>(clampToInt(red, 0, 255)),
                        static_cast<juce::uint8>(clampToInt(green, 0, 255)),
                        static_cast<juce::uint8>(0), static_cast<juce::uint8>(255));
}

void VLSignalMeterComponent::paint(juce::Graphics& g)
{
    if (mode == kLightMode)
    {
        g.setColour(lightColourFor(peak));
        g.fillEllipse(getLocalBounds().toFloat());
    }
    else
    {
        g.fillAll(juce::Colours::black);
        const double top = std::max(1.0 - shown, 0.0);
        const double part = std::min(shown, 1.0);
        if (image.isValid())
        {
            const int imageHeight = image.getHeight();
            g.drawImage(image, 0, static_cast<int>(getHeight() * top), getWidth(),
                        static_cast<int>(getHeight() * part), 0,
                        static_cast<int>(imageHeight * top), image.getWidth(),
                        static_cast<int>(imageHeight * part));
        }
    }
    peak = 0.0;
}

} // namespace velmora
