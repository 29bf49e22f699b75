#pragma once

#include "foundation/VLRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace velmora
{

/** A small meter that asks for its value: a timer polls a callback that the owner supplies and
    the meter repaints when the value moves. Mode 1 draws a bar cut from an image (the lower
    part, as high as the value); mode 2 draws a light that goes from green through yellow to
    red by the largest value polled since the last paint.

    Stored values are clamped to 0..1.2; a polled value that is not a number changes nothing.
    Light colours are clamped to 0..255 per channel (above the red band and at the top of the
    yellow band the colour formulas exceed 255).

    The meter knows nothing of the engine: the callback and its arguments are the owner's
    (the main window polls the engine's signal levels and its MIDI activity).

    Threads: message thread only (timer, posted repaints and the callback). */
class VLSignalMeterComponent : public juce::Component, public juce::Timer
{
public:
    /** The polled value: (user data, source id, channel, 0). Called on the message thread. */
    using Callback = double (*)(void* userData, std::int64_t sourceId, std::int32_t channel,
                                std::int32_t spare);

    static constexpr int kBarMode = 1;
    static constexpr int kLightMode = 2;
    static constexpr double kMaximumLevel = 1.2;
    /** Index of the bar image among the interface's embedded images. */
    static constexpr int kBarImage = 4;

    /** Non-opaque; peak and shown 0; no callback; the bar image is the interface's embedded
        image 4. The timer
        polls at the interval while the meter shows on screen, and stops while it does not
        (it does nothing until a callback is set). */
    VLSignalMeterComponent(int intervalMilliseconds, double low, double high, double decay,
                           VLFRange range, int mode);
    ~VLSignalMeterComponent() override;

    /** Stores the callback and its arguments; the spare argument is 0. */
    void setCallback(Callback function, void* userData, std::int64_t sourceId,
                     std::int32_t channel);

    /** A value that is not a number changes nothing (false). Otherwise c = 0 for v < 0, else
        min(v, 1.2); peak := c when |v| > peak, shown := c when |v| > shown. True when either
        was set. */
    bool updateLevel(double v);

    /** Replaces the bar image (a null image: the bar stays black). */
    void setImage(const juce::Image& newImage) { image = newImage; }

    /** shown := shown x decay, then polls the callback and posts commandRepaint to itself when
        the level or shown changed. Nothing without a callback. */
    void timerCallback() override;
    /** commandRepaint repaints the whole meter; other ids are ignored. */
    void handleCommandMessage(int commandId) override;
    /** Draws the bar or the light, then clears the peak. */
    void paint(juce::Graphics& g) override;
    void resized() override {}
    /** Start or stop the timer as the meter comes on screen or leaves it. */
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    bool isPolling() const { return isTimerRunning(); }

    /** The owner's word that what the callback reads cannot move for now (no audio arrives):
        a meter at rest (nothing shown, no peak left to draw) then stops polling, and one that
        still shows a level polls on until it has fallen to rest. False: it polls again while
        it shows. */
    void setSourceIdle(bool idle);
    bool isSourceIdle() const { return sourceIdle; }

    /** The light's colour for a peak p (mode 2). */
    juce::Colour lightColourFor(double p) const;

    int getMode() const { return mode; }
    double getPeak() const { return peak; }
    double getShown() const { return shown; }

private:
    const int mode;
    const int interval;
    double peak = 0.0;
    double shown = 0.0;
    const double lowThreshold;
    const double highThreshold;
    const double decay;
    const VLFRange range;
    Callback callback = nullptr;
    void* userData = nullptr;
    std::int64_t sourceId = 0;
    std::int32_t channel = 0;
    std::int32_t spare = 0;
    juce::Image image;
    bool sourceIdle = false;

    bool isAtRest() const { return shown == 0.0 && peak == 0.0; }
    void updateTimer();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLSignalMeterComponent)
};

} // namespace velmora
