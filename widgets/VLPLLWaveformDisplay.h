#pragma once

#include "widgets/VLDataAnimator.h"

#include <array>

namespace velmora
{

/** "Phase Lock Waveform": 146 points from the first rising zero crossing of what arrived,
    drawn as a one-pixel ribbon filled with outlineColourId. Positive samples lie above the
    centre; where fewer samples follow the trigger, the rest of the points sit at the centre.
    The points are consecutive samples while that shows about two repeats of the signal (the
    mean distance of the rising crossings after the trigger); a lower note spreads them over
    every stride-th sample, so that a bass shows its cycle rather than the first few
    milliseconds of its rise. A span too short to show as much as the last frame did (the
    piece before the ring's end) is passed over once.
    At most one frame is computed per painted frame (the ready flag). Samples that are not
    numbers give points that are left out of the drawing.

    Threads: message thread, except write (VLDataAnimator). */
class VLPLLWaveformDisplay : public VLDataAnimator
{
public:
    static constexpr int kPointCount = 146;

    /** A 100 ms animator; points 0, centre and x step 0, ready. */
    VLPLLWaveformDisplay();

    /** The base reset, then every point holds the centre. */
    void reset(bool allocate) override;
    /** Unless a frame waits to be painted: the points from the trigger, one every stride
        samples (c - 0.6 c sample),
        the rest the centre; every point the centre with fewer than 8 bytes. Clears the ready
        flag and repaints. */
    void processData(const double* data, int bytes) override;
    /** Draws the ribbon and sets the ready flag. */
    void paint(juce::Graphics& g) override;
    /** Centre = height / 2 (integer halving), x step = width / 146. */
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override {}

    /** The ribbon as paint draws it. */
    juce::Path makeRibbonPath() const;

    double getPoint(int i) const { return points[static_cast<std::size_t>(i)]; }
    double getCentre() const { return centre; }
    double getStep() const { return step; }
    bool isReady() const { return ready; }
    int ticksToShowSilence() const override { return kTicksToShowOneFrame; }
    /** Samples from one point to the next in the last frame computed. */
    int getStride() const { return stride; }

private:
    std::array<double, kPointCount> points{};
    double centre = 0.0;
    double step = 0.0;
    int stride = 1;
    // Samples in one repeat of the signal in the last frame (0: none drawn).
    int shownRepeat = 0;
    bool passedOver = false;
    bool ready = true;
};

} // namespace velmora
