/*
 * Keeps two levels, the decaying one a bar shows and the peak a light shows, and decides when they
 * are worth redrawing. Values come in either from the timer, which polls the callback, or from an
 * owner through showPolledValue(); both ways decay the shown level first and then call
 * updateLevel(). paint() closes the cycle: it records what it draws in painted, which
 * showPolledValue() compares with, and clears the peak.
 */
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
    imageHeight.store(image.isValid() ? image.getHeight() : 0);
}

void VLSignalMeterComponent::setImage(const juce::Image& newImage)
{
    image = newImage;
    imageHeight.store(image.isValid() ? image.getHeight() : 0);
}

void VLSignalMeterComponent::resized()
{
    laidOutHeight.store(getHeight());
}

void VLSignalMeterComponent::visibilityChanged()
{
    updateTimer();
}

void VLSignalMeterComponent::setDriven(bool isDriven)
{
    driven = isDriven;
    updateTimer();
}

void VLSignalMeterComponent::updateTimer()
{
    // A meter nobody sees polls nothing: the owner's engine runs without it. A driven one is
    // polled by its owner.
    if (isShowing() && !driven)
    {
        // Starting a running timer resets its countdown, so a run of visibility or hierarchy
        // events could hold off the next poll.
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
    // isShowing() also depends on the ancestors and the window, and these can change without the
    // meter's own visibility changing.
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
    // The two levels are raised independently because paint() clears one and decay lowers the
    // other: with peak 0 and shown 0.5, a value of 0.3 sets only the peak and still returns true.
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
    // This catches a fall by decay alone. With shown 0.8, decay 0.5, a peak of 0.1 or more and a
    // polled 0.1, updateLevel() returns false, yet the bar has dropped to 0.4.
    if (shown != previous)
        postCommandMessage(commandRepaint);
}

bool VLSignalMeterComponent::showPolledValue(double v)
{
    shown = shown * decay;
    updateLevel(v);
    // What a repaint would draw is known here: a level that moves within one row of the bar,
    // or a light that keeps its colour, costs the host nothing.
    if (currentPicture() == painted)
        return false;
    repaint();
    return true;
}

// Returns the top row and height in the meter, then the same in the image. Level 0.25 with heights
// 100 and 40 gives 75, 25, 30, 10: the lowest quarter of the image fills the lowest quarter of the
// meter. Levels from 1.0 to 1.2 all give the full bar.
VLSignalMeterComponent::Picture VLSignalMeterComponent::barRows(double level, int height,
                                                                int fromImageHeight)
{
    const double top = std::max(1.0 - level, 0.0);
    const double part = std::min(level, 1.0);
    return {static_cast<int>(height * top), static_cast<int>(height * part),
            static_cast<int>(fromImageHeight * top), static_cast<int>(fromImageHeight * part)};
}

VLSignalMeterComponent::Picture VLSignalMeterComponent::pictureFor(double v) const
{
    // As updateLevel stores it into a peak and a shown level cleared before.
    const double c = std::isnan(v) || v < 0.0 ? 0.0 : std::min(v, kMaximumLevel);
    if (mode == kLightMode)
        return {static_cast<int>(lightColourFor(c).getARGB()), 0, 0, 0};
    // The atomic copies stand in for getHeight() and image, which belong to the message thread.
    return barRows(c, laidOutHeight.load(), imageHeight.load());
}

VLSignalMeterComponent::Picture VLSignalMeterComponent::currentPicture() const
{
    if (mode == kLightMode)
        return {static_cast<int>(lightColourFor(peak).getARGB()), 0, 0, 0};
    return barRows(shown, getHeight(), image.isValid() ? image.getHeight() : 0);
}

void VLSignalMeterComponent::handleCommandMessage(int commandId)
{
    if (commandId == commandRepaint)
        repaint();
}

// Each band is scaled by its own width, which supposes 0 < low < high < range maximum. With low
// 0.5, high 1.0 and maximum 1.2, a peak of 0.2 gives green about 102, 0.75 gives red and green 192
// (yellow), and 1.1 gives red about 192.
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
    // Must be taken before the peak is cleared below, since a light's picture is made from it.
    painted = currentPicture();
    if (mode == kLightMode)
    {
        g.setColour(lightColourFor(peak));
        g.fillEllipse(getLocalBounds().toFloat());
    }
    else
    {
        g.fillAll(juce::Colours::black);
        if (image.isValid())
        {
            const Picture rows = painted;
            g.drawImage(image, 0, rows[0], getWidth(), rows[1], 0, rows[2], image.getWidth(),
                        rows[3]);
        }
    }
    // From here the light collects a new maximum, which is how it can fall back after a loud
    // moment.
    peak = 0.0;
}

} // namespace velmora
