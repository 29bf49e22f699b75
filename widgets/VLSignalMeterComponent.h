#pragma once

#include "foundation/VLRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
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

    The meter knows nothing of the engine: the callback and its arguments are the owner's.

    A meter can also be driven: its timer stays off and its owner polls the value at a pace of
    its own (from any thread) and hands it over with showPolledValue, which repaints only when
    what the meter draws changed. The main window drives its meters so: one look of its own a
    frame, where a timer per meter and a repaint per poll kept a host busy with every block.

    Threads: message thread (timer, repaints, the callback and showPolledValue); pictureFor on
    any thread. */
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
    void setImage(const juce::Image& newImage);

    /** What the meter draws, as a key that is equal for equal pictures: a bar's rows (where
        the image part lands and which rows of the image it takes), a light's colour. */
    using Picture = std::array<int, 4>;
    /** The picture a polled value gives where each value alone decides it: a light (its colour
        follows the largest value since its last paint), or a bar without decay (it shows the
        latest value). At the meter's size as last laid out. Any thread. */
    Picture pictureFor(double v) const;

    /** Driven by its owner (true): the timer stays off and the owner hands over each polled
        value with showPolledValue. */
    void setDriven(bool driven);
    bool isDriven() const { return driven; }
    /** What a tick does with a value its owner polled: shown := shown x decay, the value is
        stored (updateLevel), and the meter repaints, at once, when what it draws now differs
        from what it last painted. True when it asked for a repaint. Message thread. */
    bool showPolledValue(double v);

    /** shown := shown x decay, then polls the callback and posts commandRepaint to itself when
        the level or shown changed. Nothing without a callback. */
    void timerCallback() override;
    /** commandRepaint repaints the whole meter; other ids are ignored. */
    void handleCommandMessage(int commandId) override;
    /** Draws the bar or the light, then clears the peak. */
    void paint(juce::Graphics& g) override;
    void resized() override;
    /** Start or stop the timer as the meter comes on screen or leaves it. */
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    bool isPolling() const { return isTimerRunning(); }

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
    bool driven = false;
    /** The sizes pictureFor reads on other threads: the meter's height and the image's. */
    std::atomic<int> laidOutHeight{0};
    std::atomic<int> imageHeight{0};
    /** What the last paint drew. */
    Picture painted{};

    /** The picture of the meter as it is now (what the next paint draws). */
    Picture currentPicture() const;
    /** A bar's rows for a shown level, at the given heights. */
    static Picture barRows(double level, int height, int fromImageHeight);
    void updateTimer();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLSignalMeterComponent)
};

} // namespace velmora
