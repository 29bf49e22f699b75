#include "dsp/VLOscillator.h"

#include "dsp/VLWaveforms.h"
#include "tests/dsp/WavetableTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{

using namespace wavetabletest;

// At 32768 Hz one hertz advances the phase by exactly one table entry per sample.
VLOscillator preparedOscillator(std::int32_t waveform)
{
    VLOscillator osc(waveform);
    osc.prepare(true, 32768.0);
    return osc;
}

std::vector<double> render(VLOscillator& osc, const std::vector<double>& frequency, double g0 = 1.0,
                           double g1 = 1.0)
{
    std::vector<double> out(frequency.size(), -7.0);
    osc.process(out.data(), frequency.data(), static_cast<std::int32_t>(frequency.size()), g0, g1);
    return out;
}

TEST(VLOscillator, ReadsOneEntryPerHertzAtTheTableRate)
{
    for (std::int32_t waveform : {1, 4, 11})
    {
        SCOPED_TRACE(waveform);
        VLOscillator osc = preparedOscillator(waveform);
        const std::vector<double> out = render(osc, std::vector<double>(300, 1.0));
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], table(waveform - 1)[i]) << i;
        EXPECT_EQ(osc.getPhase(), 300.0);
    }
}

TEST(VLOscillator, PhaseMovement)
{
    struct Case
    {
        const char* name;
        std::vector<double> frequency;
        double g0, g1;
        std::vector<std::int32_t> entries; // table entries read, in order
    };
    const Case cases[] = {
        // wrap: 65535 -> 65535 mod 32768 = 32767; 65534.5 -> 32766.5
        {"wrap", {32767.5, 32767.5, 32767.5, 32767.5}, 1.0, 1.0, {0, 32767, 32767, 32766}},
        // a negative frequency reflects at 0 instead of wrapping to the end
        {"reflect", {-1.0, -1.0, -1.0, -1.0}, 1.0, 1.0, {0, 1, 0, 1}},
        // g ramps 0, 0.5, 1, 1.5: 0 plays as 0.1 Hz, so the phases are 0, 0.1, 0.6, 1.6
        {"ramp", {1.0, 1.0, 1.0, 1.0}, 0.0, 2.0, {0, 0, 0, 1}},
        // a frequency of exactly one table length wraps back to the same entry
        {"full turn", {32768.0, 32768.0, 32768.0}, 1.0, 1.0, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLOscillator osc = preparedOscillator(1);
        const std::vector<double> out = render(osc, c.frequency, c.g0, c.g1);
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], table(0)[c.entries[i]]) << i;
    }
}

TEST(VLOscillator, WrapsKeepEveryBitOfTheFraction)
{
    // Fractional steps that wrap again and again: the phase after each block is the one the
    // whole-period wrap (integer part modulo the length, plus the fraction) gives. Half the
    // length lands on the table's end exactly, every other frame.
    for (double hertz : {12345.678, 0.3, 32767.999, 440.0 * 32768.0 / 48000.0, 16384.0})
    {
        SCOPED_TRACE(hertz);
        VLOscillator osc = preparedOscillator(1);
        const double length = osc.getTableLength();
        double expected = 0.0;
        for (int block = 0; block < 20; ++block)
        {
            render(osc, std::vector<double>(97, hertz));
            for (int i = 0; i < 97; ++i)
            {
                expected += hertz;
                if (expected >= length)
                    expected = static_cast<double>(static_cast<std::int64_t>(expected) %
                                                   osc.getTableLength()) +
                               (expected - std::trunc(expected));
            }
            ASSERT_EQ(osc.getPhase(), expected) << block;
        }
    }
}

TEST(VLOscillator, LongRampedBlockPlaysLikeFrameByFrameBlocks)
{
    // A block longer than the stretches the steps are worked out in, with a gain ramp (and
    // with a zero and a NaN frequency inside), against one-frame blocks at the gain the ramp
    // reaches on each frame. Without an input the gain alone is the frequency.
    std::vector<double> frequency(203);
    for (std::size_t i = 0; i < frequency.size(); ++i)
        frequency[i] = 0.37 + 0.011 * static_cast<double>(i % 17);
    frequency[70] = 0.0;
    frequency[131] = kNaN;
    for (bool withInput : {true, false})
    {
        SCOPED_TRACE(withInput);
        const double g0 = 3.0, g1 = 95.5;
        const auto n = static_cast<std::int32_t>(frequency.size());
        const double* input = withInput ? frequency.data() : nullptr;
        VLOscillator block = preparedOscillator(1), frames = preparedOscillator(1);
        std::vector<double> out(frequency.size());
        block.process(out.data(), input, n, g0, g1);
        const double step = (g1 - g0) / n;
        double g = g0;
        for (std::int32_t i = 0; i < n; ++i)
        {
            double one = 0.0;
            frames.process(&one, withInput ? input + i : nullptr, 1, g, g);
            ASSERT_EQ(one, out[static_cast<std::size_t>(i)]) << i;
            g += step;
        }
        EXPECT_EQ(block.getPhase(), frames.getPhase());
    }
}

TEST(VLOscillator, BlocksThatStopHoldingOneFrequencyPlayLikeFrameByFrameBlocks)
{
    // Steady blocks take one step for the whole block; blocks that move (in the last frame
    // only, by a -0 alone, or throughout) must still play every frame's own step, and steady
    // blocks after them go back to the one step. A caller that says which blocks hold one
    // frequency spares the search and hears the same.
    const std::int32_t n = 96;
    std::vector<std::vector<double>> blocks(7, std::vector<double>(n, 440.0));
    blocks[1][n - 1] = 441.0;
    blocks[3].assign(n, 0.0);
    blocks[3][5] = -0.0;
    for (std::int32_t i = 0; i < n; ++i)
        blocks[4][static_cast<std::size_t>(i)] = 200.0 + i;
    blocks[5].assign(n, 300.0);
    const bool steady[] = {true, false, true, false, false, true, true};
    VLOscillator block = preparedOscillator(1), frames = preparedOscillator(1);
    VLOscillator told = preparedOscillator(1);
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        const std::vector<double> out = render(block, blocks[b], 1.5, 1.5);
        std::vector<double> toldOut(n);
        told.process(toldOut.data(), blocks[b].data(), n, 1.5, 1.5, steady[b]);
        ASSERT_EQ(toldOut, out) << "block " << b;
        for (std::int32_t i = 0; i < n; ++i)
        {
            double one = 0.0;
            frames.process(&one, blocks[b].data() + i, 1, 1.5, 1.5);
            ASSERT_EQ(one, out[static_cast<std::size_t>(i)]) << "block " << b << ", frame " << i;
        }
        ASSERT_EQ(block.getPhase(), frames.getPhase()) << "block " << b;
    }
}

TEST(VLOscillator, ZeroOrNaNFrequencyPlaysAsOneTenthHertz)
{
    // Blocks of one value, and blocks whose values compare equal without equal bits (signed
    // zeros) or have equal bits without comparing equal (NaN).
    std::vector<std::vector<double>> blocks;
    for (double f : {0.0, -0.0, kNaN})
        blocks.emplace_back(10, f);
    blocks.push_back({0.0, -0.0, 0.0, 0.0, -0.0, -0.0, 0.0, -0.0, 0.0, 0.0});
    blocks.push_back({-0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    blocks.push_back({kNaN, kNaN, -kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN});
    for (const std::vector<double>& block : blocks)
    {
        VLOscillator osc = preparedOscillator(1);
        render(osc, block);
        double expected = 0.0;
        for (int i = 0; i < 10; ++i)
            expected += kOneTenthF;
        EXPECT_EQ(osc.getPhase(), expected) << block[0] << ", " << block[1];
    }
    // Without a frequency input the ramped gain alone is the frequency.
    VLOscillator osc = preparedOscillator(1);
    std::vector<double> out(3);
    osc.process(out.data(), nullptr, 3, 5.0, 5.0);
    EXPECT_EQ(osc.getPhase(), 15.0);
}

TEST(VLOscillator, PhaseOffsetFoldsAndResets)
{
    VLOscillator unprepared(1);
    unprepared.setPhaseOffset(0.5);
    EXPECT_EQ(unprepared.getPhase(), 0.0); // no table length yet

    VLOscillator osc = preparedOscillator(1);
    render(osc, {3.0, 3.0});
    osc.setPhaseOffset(0.5);
    EXPECT_EQ(osc.getPhase(), 16384.0);
    EXPECT_EQ(render(osc, {1.0})[0], table(0)[16384]);

    struct Case
    {
        double x, expected;
    };
    const Case cases[] = {{1.0, 0.009999990463256836}, {-0.1, 0.8900000095367432}, {kNaN, 0.0}};
    for (const Case& c : cases)
    {
        osc.setPhaseOffset(c.x);
        EXPECT_NEAR(osc.getPhaseOffset(), c.expected, 1e-15) << c.x;
        EXPECT_EQ(osc.getPhase(), 32768.0 * osc.getPhaseOffset());
    }
    osc.setPhaseOffset(0.25);
    render(osc, {100.0, 100.0});
    osc.reset();
    EXPECT_EQ(osc.getPhase(), 8192.0);
}

TEST(VLOscillator, WithoutTableOrWithHostileSettingsStaysSafe)
{
    for (std::int32_t waveform : {0, 12, -3})
    {
        VLOscillator osc = preparedOscillator(waveform);
        EXPECT_EQ(render(osc, {1.0, 2.0}), (std::vector<double>{0.0, 0.0})) << waveform;
    }
    VLOscillator unprepared(1);
    EXPECT_EQ(render(unprepared, {1.0}), (std::vector<double>{0.0}));

    for (double rate : {0.0, -44100.0, kNaN, 1e-300})
    {
        VLOscillator osc(1);
        osc.prepare(true, rate);
        for (const double f : render(osc, {1.0, kInf, -kInf, 1e308, 440.0}))
            EXPECT_TRUE(std::isfinite(f)) << rate;
        EXPECT_GE(osc.getPhase(), 0.0);
        EXPECT_LT(osc.getPhase(), 32768.0);
    }
}

TEST(VLOscillator, PrepareInactiveChangesOnlyTheFlagAndCloneIsFresh)
{
    VLOscillator osc(3);
    osc.prepare(false, 48000.0);
    EXPECT_FALSE(osc.isActive());
    EXPECT_EQ(osc.getTableLength(), 0);
    osc.prepare(true, 48000.0);
    EXPECT_TRUE(osc.isActive());
    EXPECT_EQ(osc.getTableLength(), 32768);
    EXPECT_EQ(osc.getSampleRate(), 48000.0);
    render(osc, {440.0, 440.0});

    std::unique_ptr<VLObject> copy(osc.clone());
    auto* twin = dynamic_cast<VLOscillator*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_FALSE(twin->isActive());
    EXPECT_NE(twin->getId(), osc.getId());
    EXPECT_STREQ(twin->getClassName(), "VLOscillator");
    EXPECT_TRUE(twin->isClass("VLOscillator"));
    EXPECT_EQ(render(*twin, {440.0, 880.0}), render(osc, {440.0, 880.0}));
}

} // namespace
} // namespace velmora
