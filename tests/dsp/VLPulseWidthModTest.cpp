/*
 * Checks a player that squeezes a table cycle into part of each period and smooths the result. The
 * expected samples come from tracing the phase: it grows by frequency / rate per sample and
 * selects a table entry, and the output moves half way from its previous value to that entry. The
 * comparisons are mostly exact, so the expected expressions have to round as the player does.
 * Phase, output and mode carry over between render calls, so a test that needs a known start
 * builds a new fixture.
 */
#include "dsp/VLPulseWidthMod.h"

#include "dsp/VLWaveforms.h"
#include "tests/dsp/WavetableTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{

using namespace wavetabletest;

// Holds a player with rate and table already set. At the default rate of 1000 a frequency of 10
// advances the phase by 0.01 per sample.
struct PulseFixture
{
    explicit PulseFixture(std::int32_t mode, std::int32_t tableNumber = 3, double rate = 1000.0)
    {
        player.prepare(true, rate);
        player.setTable(table(tableNumber), VLWaveforms::kTableLength, mode);
    }
    std::vector<double> render(std::size_t n, double frequency, double width, double shape)
    {
        // The -7.0 fill makes a sample that was not written stand out.
        std::vector<double> in(n, frequency), out(n, -7.0);
        player.process(out.data(), in.data(), static_cast<std::int32_t>(n), 1.0, 1.0, width, shape);
        return out;
    }
    VLPulseWidthMod player;
};

TEST(VLPulseWidthMod, PlainPulsePlaysTheFirstWidthThenHalvesTowardsSilence)
{
    // 10 Hz at 1000 Hz: a period of 100 samples; width 0.25 plays the saw over 25 of them.
    PulseFixture f(VLPulseWidthMod::kPulse);
    const std::vector<double> out = f.render(100, 10.0, 0.25, 0.5);
    const double* saw = table(3);
    EXPECT_EQ(out[0], -0.5);         // half way from 0 to saw[0] = -1
    const double second = saw[1310]; // trunc(32768 x 0.01 / 0.25)
    EXPECT_EQ(out[1], -0.5 + (second + 0.5) * 0.5);
    // The pulse ends at sample 25 (0.25 / 0.01). After that the target is 0, so each output is
    // exactly half the one before; 27 lies clear of phase rounding at the edge.
    for (std::size_t i = 27; i < 100; ++i)
        ASSERT_EQ(out[i], out[i - 1] * 0.5) << i;
    EXPECT_EQ(f.player.getOutput(), out[99]);
}

TEST(VLPulseWidthMod, WindowedAndPhaseDistortedPulses)
{
    // Windowed: with shape 0.5 nothing plays in the first half of the period.
    PulseFixture windowed(VLPulseWidthMod::kWindowedPulse);
    const std::vector<double> w = windowed.render(100, 10.0, 0.25, 0.5);
    for (std::size_t i = 0; i < 50; ++i)
        ASSERT_EQ(w[i], 0.0) << i;
    EXPECT_NE(w[52], 0.0);

    // Phase-distorted with shape 0.5: exponent 1, so entry trunc(p / w x 32767).
    PulseFixture distorted(VLPulseWidthMod::kPhaseDistorted);
    const std::vector<double> d = distorted.render(2, 10.0, 0.5, 0.5);
    EXPECT_EQ(d[0], table(3)[0] * 0.5);
    // Written as a product with the reciprocal, since 10.0 / 1000.0 may round differently. The
    // entry is trunc(0.01 / 0.5 x 32767) = 655.
    const double phase = 10.0 * (1.0 / 1000.0);
    EXPECT_EQ(d[1], d[0] + (table(3)[static_cast<int>(phase / 0.5 * 32767)] - d[0]) * 0.5);
}

TEST(VLPulseWidthMod, FrequencyLimits)
{
    struct Case
    {
        std::int32_t mode;
        double frequency, expectedPhase;
    };
    const double period = 1.0 / 100000.0;
    // After one sample the phase is a single step, which shows the frequency actually used. 30000
    // is replaced only in the phase-distorted mode, a negative frequency counts by its magnitude,
    // and zero and NaN fall back to kOneTenthF. The rate of 100000 keeps 30000 at 0.3 of a period,
    // so no wrap hides the step.
    const Case cases[] = {
        {VLPulseWidthMod::kPhaseDistorted, 30000.0, kOneTenthF * period},
        {VLPulseWidthMod::kPulse, 30000.0, 30000.0 * period},
        {VLPulseWidthMod::kWindowedPulse, 30000.0, 30000.0 * period},
        {VLPulseWidthMod::kPulse, -300.0, 300.0 * period},
        {VLPulseWidthMod::kPulse, 0.0, kOneTenthF * period},
        {VLPulseWidthMod::kWindowedPulse, kNaN, kOneTenthF * period},
        {VLPulseWidthMod::kPulse, kInf, 0.0},
    };
    for (const Case& c : cases)
    {
        PulseFixture f(c.mode, 3, 100000.0);
        f.render(1, c.frequency, 0.5, 0.5);
        EXPECT_EQ(f.player.getPhase(), c.expectedPhase) << c.mode << " " << c.frequency;
    }
}

TEST(VLPulseWidthMod, WidthAndShapeAreClamped)
{
    struct Case
    {
        double given, equivalent;
    };
    // The lower limit is 0.001f widened to double; a plain 0.001 would not compare equal. NaN ends
    // at the lower limit, not the upper.
    const Case cases[] = {{0.0, 0.0010000000474974513},
                          {-1.0, 0.0010000000474974513},
                          {kNaN, 0.0010000000474974513},
                          {2.0, 1.0},
                          {kInf, 1.0}};
    for (std::int32_t mode : {1, 2, 3})
        for (const Case& c : cases)
        {
            PulseFixture given(mode), reference(mode);
            // 64 samples at 37 Hz span 2.368 periods, so the comparison also covers two wraps of
            // the phase.
            EXPECT_EQ(given.render(64, 37.0, c.given, c.given),
                      reference.render(64, 37.0, c.equivalent, c.equivalent))
                << mode << " " << c.given;
        }
}

TEST(VLPulseWidthMod, ModeChangesAtTheNextBlockAndResetKeepsTheOutput)
{
    PulseFixture f(VLPulseWidthMod::kPulse);
    EXPECT_EQ(f.player.getMode(), VLPulseWidthMod::kPulse);
    f.player.setTable(table(3), VLWaveforms::kTableLength, 9); // ignored
    EXPECT_EQ(f.player.getRequestedMode(), VLPulseWidthMod::kPulse);
    // A valid mode is only requested here; the next process call takes it over, so a block never
    // changes mode part way.
    f.player.setTable(table(3), VLWaveforms::kTableLength, VLPulseWidthMod::kPhaseDistorted);
    EXPECT_EQ(f.player.getMode(), VLPulseWidthMod::kPulse);
    f.render(10, 10.0, 0.5, 0.5);
    EXPECT_EQ(f.player.getMode(), VLPulseWidthMod::kPhaseDistorted);

    const double output = f.player.getOutput();
    EXPECT_NE(output, 0.0);
    // Only the phase rewinds. The output is the value the smoothing continues from, so clearing it
    // would make the signal jump.
    f.player.reset();
    EXPECT_EQ(f.player.getPhase(), 0.0);
    EXPECT_EQ(f.player.getOutput(), output);
    f.player.prepare(true, 1000.0);
    EXPECT_EQ(f.player.getOutput(), output);
}

TEST(VLPulseWidthMod, WithoutTableOrRateStaysFinite)
{
    VLPulseWidthMod bare;
    std::vector<double> out(8, -7.0), in(8, 100.0);
    bare.process(out.data(), in.data(), 8, 1.0, 1.0, 0.5, 0.5);
    EXPECT_EQ(out, std::vector<double>(8, 0.0));

    // The tiny positive rate gives a finite but enormous phase step, 440 / 1e-300 = 4.4e302.
    for (double rate : {0.0, -1000.0, kNaN, 1e-300})
        for (std::int32_t mode : {1, 2, 3})
        {
            PulseFixture f(mode, 5, rate);
            for (const double v : f.render(16, 440.0, 0.3, 0.7))
                EXPECT_TRUE(std::isfinite(v)) << rate << " " << mode;
        }
}

} // namespace
} // namespace velmora
