#pragma once

#include "widgets/VLDataAnimator.h"

#include <array>
#include <cstdint>

namespace velmora
{

/** "Scroll Waveform": every tick adds the largest and the smallest sample of what arrived as
    one (max, min) pair to a ring of 68; the 64 newest pairs are drawn left to right as a
    filled envelope (selectionColourId) with a one-pixel outline (outlineColourId). Positive
    samples lie below the centre. Samples that are not numbers are passed over.

    Threads: message thread, except write (VLDataAnimator). */
class VLWaveformDisplay : public VLDataAnimator
{
public:
    static constexpr int kRingLength = 68;
    static constexpr int kDrawnCount = 64;

    /** A 100 ms animator; write index 0, centre and x step 0, both rings 0. */
    VLWaveformDisplay();

    /** The base reset, then both rings hold the centre. */
    void reset(bool allocate) override;
    /** One (max, min) pair per call: c x sample x 0.6 + c each (0 for both with fewer than 8
        bytes or no sample that is a number); the write index moves on; repaint. */
    void processData(const double* data, int bytes) override;
    void paint(juce::Graphics& g) override;
    /** Centre = height / 2 (integer halving), x step = width / 64; both rings hold the
        centre. */
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override {}
    /** Once the ring has gone round, every pair drawn is silence's. */
    int ticksToShowSilence() const override { return kRingLength; }

    /** The envelope as paint draws it: the 64 newest maxima left to right, then the same
        entries' minima right to left, closed. */
    juce::Path makeEnvelopePath() const;

    int getWriteIndex() const { return writeIndex; }
    double getCentre() const { return centre; }
    double getStep() const { return step; }
    double getMaxValue(int i) const { return maxValues[static_cast<std::size_t>(i)]; }
    double getMinValue(int i) const { return minValues[static_cast<std::size_t>(i)]; }

private:
    void fillRings(double value);

    int writeIndex = 0;
    double centre = 0.0;
    double step = 0.0;
    std::array<double, kRingLength> maxValues{};
    std::array<double, kRingLength> minValues{};
};

} // namespace velmora
