/*
 * Pins down the biquad filter from its coefficients up to its behaviour over seconds of audio. The
 * setters only store clamped values and mark the coefficients as pending; the next process() call
 * computes them, so the tests set up the filter, process at least one sample and then look at the
 * results. Some tests compare bit for bit, others measure the gain of a sine. The rest cover
 * modulation, non-finite input, silence, the normalising gain, and reset and clone.
 */
#include "dsp/VLBiquadFilter.h"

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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// This is 0.001f widened to double. Outputs are compared with it exactly, so all the digits
// matter.
constexpr double kSubstitute = 0.0010000000474974513; // what tiny or non-finite outputs become
constexpr std::int32_t kBlock = 256;
const double kTwoPi = 2.0 * std::acos(-1.0);

using Coefficients = VLBiquadFilter::Coefficients;

// Compares with EXPECT_EQ, so a difference in the last bit fails, and so does a NaN on either
// side.
void expectCoefficients(const Coefficients& actual, const Coefficients& expected)
{
    EXPECT_EQ(actual.b0, expected.b0);
    EXPECT_EQ(actual.b1, expected.b1);
    EXPECT_EQ(actual.b2, expected.b2);
    EXPECT_EQ(actual.a1, expected.a1);
    EXPECT_EQ(actual.a2, expected.a2);
}

// Configured as the biquad operator does it: prepare, glide over a second, Q 0.5.
std::unique_ptr<VLBiquadFilter> operatorFilter(std::int32_t type, double rate)
{
    auto filter = std::make_unique<VLBiquadFilter>();
    filter->setFilterType(type);
    filter->prepare(true, rate);
    filter->setGlideRate(1.0 / rate);
    filter->setQ(0.5);
    return filter;
}

// The sample counter runs on across fill() calls, so consecutive blocks join without a jump in
// phase. A new source starts again at phase zero.
struct SineSource
{
    double frequency, rate;
    double amplitude = 1.0;
    std::int64_t sample = 0;
    void fill(std::vector<double>& block)
    {
        for (double& x : block)
            x = amplitude * std::sin(kTwoPi * frequency * static_cast<double>(sample++) / rate);
    }
};

// Runs the filter on a sine of amplitude 0.25 for the given time, setting the cutoff every
// block, and returns the output's RMS over the last half second relative to the input's.
// (At that level a block of 256 samples stays below the normalising gain's input-energy cap
// of 10, so a normalised filter that passes the sine does so at unity.)
double gainAfter(VLBiquadFilter& filter, double cutoff, double sineHz, double rate, double seconds,
                 bool normalise)
{
    SineSource source{sineHz, rate, 0.25};
    std::vector<double> in(kBlock), out(kBlock);
    // Both counts are cut to whole blocks: 3 seconds at 44100 give 516 blocks, of which the last
    // 86 are measured. With seconds at 0.5 or below, every block is measured, the settling phase
    // included.
    const auto blocks = static_cast<std::int64_t>(seconds * rate / kBlock);
    const auto measured = static_cast<std::int64_t>(0.5 * rate / kBlock);
    double energy = 0.0;
    for (std::int64_t b = 0; b < blocks; ++b)
    {
        source.fill(in);
        filter.setFrequency(cutoff);
        filter.process(out.data(), in.data(), kBlock, normalise);
        if (b >= blocks - measured)
            for (const double y : out)
                energy += y * y;
    }
    // The input's RMS is 0.25 * sqrt(0.5), about 0.177. Its energy per block is therefore about
    // 256 * 0.03125 = 8, just under the cap of 10. A larger amplitude or block would make the
    // normalised cases read below unity.
    return std::sqrt(energy / static_cast<double>(measured * kBlock)) / (0.25 * std::sqrt(0.5));
}

// The expected values are hexadecimal literals, which state each double exactly, because the
// comparison allows no rounding difference.
TEST(VLBiquadFilter, CookbookCoefficients)
{
    struct Case
    {
        std::int32_t type;
        double frequency, q, rate;
        Coefficients expected;
    };
    // The 20 Hz and 100 Hz rows expect identical coefficients because both lie below 44100 / 400 =
    // 110.25 Hz. The 15000 Hz row lies above 0.244 * 44100, about 10760 Hz.
    const Case cases[] = {
        {VLBiquadFilter::kLowPass,
         1000.0,
         0.7071,
         44100.0,
         {0x1.2dba36a07557ap-8, 0x1.2dba36a07557ap-7, 0x1.2dba36a07557ap-8, -0x1.cc917a8fb8726p+0,
          0x1.a290c6d4748f7p-1}},
        {VLBiquadFilter::kHighPass,
         5000.0,
         2.0,
         44100.0,
         {0x1.8292cd7de0001p-1, -0x1.8292cd7de0001p+0, 0x1.8292cd7de0001p-1, -0x1.4d0f997c56a09p+0,
          0x1.702c02fed2beep-1}},
        {VLBiquadFilter::kBandPass,
         1000.0,
         1.0,
         44100.0,
         {0x1.88ea3a19750abp-5, 0.0, -0x1.88ea3a19750abp-5, -0x1.e280f83cf5f13p+0,
          0x1.cee2b8bcd15eap-1}},
        {VLBiquadFilter::kNotch,
         3000.0,
         0.5,
         48000.0,
         {0x1.df37a33d39f4ep-1, -0x1.babd34ad5f869p+0, 0x1.df37a33d39f4ep-1, -0x1.babd34ad5f869p+0,
          0x1.be6f467a73e9dp-1}},
        // Q settings above 4 act as 4.
        {VLBiquadFilter::kAllPass,
         200.0,
         10.0,
         44100.0,
         {0x1.fc5db5aef1a54p-1, -0x1.fdf9d56d3b3b6p+0, 1.0, -0x1.fdf9d56d3b3b6p+0,
          0x1.fc5db5aef1a54p-1}},
        // Below about rate/400 the frequency is limited (w = 0.015707964077591896) ...
        {VLBiquadFilter::kLowPass,
         20.0,
         0.7071,
         44100.0,
         {0x1.ffc1c55c4b934p-15, 0x1.ffc1c55c4b934p-14, 0x1.ffc1c55c4b934p-15,
          -0x1.fa50338684534p+0, 0x1.f4c063295e6b4p-1}},
        {VLBiquadFilter::kLowPass,
         100.0,
         0.7071,
         44100.0,
         {0x1.ffc1c55c4b934p-15, 0x1.ffc1c55c4b934p-14, 0x1.ffc1c55c4b934p-15,
          -0x1.fa50338684534p+0, 0x1.f4c063295e6b4p-1}},
        // ... and above 0.244 x rate (w = 1.533097267150879).
        {VLBiquadFilter::kBandPass,
         15000.0,
         1.0,
         44100.0,
         {0x1.6e35403bc1f1fp-2, 0.0, -0x1.6e35403bc1f1fp-2, -0x1.8cad1f01b56fep-5,
          0x1.23957f887c1c2p-2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.frequency);
        VLBiquadFilter filter;
        filter.setFilterType(c.type);
        filter.prepare(true, c.rate);
        // With so slow a glide, current and target coefficients would differ after one sample if
        // the first computation glided instead of applying at once.
        filter.setGlideRate(0.001);
        filter.setQ(c.q);
        filter.setFrequency(c.frequency);
        double in = 0.0, out = 0.0;
        filter.process(&out, &in, 1, false);
        // The first computation applies at once: current and target alike.
        expectCoefficients(filter.getCurrentCoefficients(), c.expected);
        expectCoefficients(filter.getTargetCoefficients(), c.expected);
    }
}

// Covers the limits applied when a value is stored. They are wider than those of the coefficient
// computation, which narrows frequency and Q further.
TEST(VLBiquadFilter, SettingsAreClampedAndPendingOnlyOnChange)
{
    VLBiquadFilter filter;
    filter.prepare(true, 44100.0);
    struct FrequencyCase
    {
        double given, stored;
    };
    // The upper limit is half the prepared rate, 22050 here, so prepare() has to come first. NaN
    // takes the lower limit, infinity the upper one.
    const FrequencyCase frequencies[] = {{kNaN, 16.0},  {1e-20, 16.0},  {0.0, 16.0},
                                         {-5.0, 16.0},  {1e9, 22050.0}, {kInf, 22050.0},
                                         {440.0, 440.0}};
    for (const FrequencyCase& c : frequencies)
    {
        filter.setFrequency(c.given);
        EXPECT_EQ(filter.getFrequency(), c.stored) << c.given;
    }
    struct QCase
    {
        double given, stored;
    };
    const QCase qs[] = {{kNaN, 0.0010000000474974513},
                        {1e-20, 0.0010000000474974513},
                        {-3.0, 0.0010000000474974513},
                        {100.0, 32.0},
                        {10.0, 10.0}};
    // The last row leaves Q at 10, and the loop above left the frequency at 440. The checks after
    // process() build on both values.
    for (const QCase& c : qs)
    {
        filter.setQ(c.given);
        EXPECT_EQ(filter.getQ(), c.stored) << c.given;
    }

    // One sample, processed in place, is enough to trigger the pending computation. It lowers the
    // stored Q from 10 to 4, which is why setting 4.0 below counts as unchanged.
    double x = 0.0;
    filter.process(&x, &x, 1, false);
    EXPECT_EQ(filter.getQ(), 4.0); // overwritten by the computation
    EXPECT_FALSE(filter.coefficientsPending());
    filter.setFrequency(440.0); // unchanged
    filter.setQ(4.0);
    filter.setLfo(0.5, 3.0); // never marks anything
    EXPECT_FALSE(filter.coefficientsPending());
    filter.setFrequency(441.0);
    EXPECT_TRUE(filter.coefficientsPending());

    filter.setGlideRate(0.25);
    // NaN is ignored and the earlier rate stays, whereas numbers out of range are clamped to 0 or
    // 1.
    filter.setGlideRate(kNaN);
    EXPECT_EQ(filter.getGlideRate(), 0.25);
    filter.setGlideRate(5.0);
    EXPECT_EQ(filter.getGlideRate(), 1.0);
    filter.setGlideRate(-1.0);
    EXPECT_EQ(filter.getGlideRate(), 0.0);

    // A valid type is set first, so that the loop can tell a rejected value from an accepted one.
    filter.setFilterType(VLBiquadFilter::kNotch);
    for (std::int32_t bad : {0, 6, -1})
    {
        filter.setFilterType(bad);
        EXPECT_EQ(filter.getFilterType(), VLBiquadFilter::kNotch) << bad;
    }
}

TEST(VLBiquadFilter, PassesItsBandForSeconds)
{
    // Each case starts the filter a different way; none may drift towards placeholder
    // coefficients after its first computation.
    struct Case
    {
        const char* name;
        std::int32_t type;
        double sineHz;
        bool normalise;
        int restart; // 0 fresh, 1 reset after running, 2 prepared again after running
    };
    const Case cases[] = {
        {"band-pass at its centre", VLBiquadFilter::kBandPass, 1000.0, true, 0},
        {"band-pass, not normalised", VLBiquadFilter::kBandPass, 1000.0, false, 0},
        {"low-pass below its cutoff", VLBiquadFilter::kLowPass, 100.0, true, 0},
        {"low-pass after reset", VLBiquadFilter::kLowPass, 100.0, false, 1},
        {"band-pass prepared again", VLBiquadFilter::kBandPass, 1000.0, true, 2},
        {"high-pass above its cutoff", VLBiquadFilter::kHighPass, 10000.0, false, 0},
    };
    const double rate = 44100.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto filter = operatorFilter(c.type, rate);
        if (c.restart != 0)
        {
            // This run only leaves history and computed coefficients behind for the restart to
            // deal with; its gain is not used.
            gainAfter(*filter, 1000.0, c.sineHz, rate, 0.5, c.normalise);
            if (c.restart == 1)
                filter->reset();
            else
                filter->prepare(true, rate);
        }
        // Three seconds is well beyond the one-second glide, and only the last half second counts,
        // so a slow drift away from the right coefficients shows up as a wrong gain.
        EXPECT_NEAR(gainAfter(*filter, 1000.0, c.sineHz, rate, 3.0, c.normalise), 1.0, 0.05);
    }

    // With the default glide rate of 1 the filter also holds its gain.
    VLBiquadFilter plain;
    plain.prepare(true, rate);
    plain.setFilterType(VLBiquadFilter::kLowPass);
    EXPECT_NEAR(gainAfter(plain, 1000.0, 100.0, rate, 3.0, false), 1.0, 0.05);
    // And it still stops what it should.
    EXPECT_LT(gainAfter(plain, 1000.0, 10000.0, rate, 1.0, false), 0.02);
}

TEST(VLBiquadFilter, ModulationWobblesWithoutCompounding)
{
    const double rate = 44100.0;
    VLBiquadFilter filter;
    filter.prepare(true, rate);
    filter.setQ(0.5);
    filter.setFrequency(1000.0);
    filter.setGlideRate(0.01); // a slow glide must not accumulate the wobble
    filter.setLfo(1.0, 5.0);

    SineSource source{1000.0, rate};
    // 441 samples are 10 ms, or ten full periods of the 1000 Hz sine, so each window's peak
    // follows the filter's gain at that time.
    std::vector<double> in(441), out(441);
    double lowest = 10.0, highest = 0.0;
    for (int window = 0; window < 1000; ++window) // 10 seconds
    {
        source.fill(in);
        filter.process(out.data(), in.data(), 441, false);
        double peak = 0.0;
        for (const double y : out)
        {
            ASSERT_TRUE(std::isfinite(y));
            peak = std::max(peak, std::fabs(y));
        }
        // The first ten windows, 100 ms, are left out to keep the filter's onset from counting as
        // wobble.
        if (window >= 10)
        {
            lowest = std::min(lowest, peak);
            highest = std::max(highest, peak);
        }
    }
    // About +-2.5 % at depth 1.
    EXPECT_GT(highest, 1.02);
    // The outer bounds catch a wobble that builds up over the ten seconds; the inner ones make
    // sure there is a wobble at all.
    EXPECT_LT(highest, 1.03);
    EXPECT_LT(lowest, 0.98);
    EXPECT_GT(lowest, 0.97);
    // The stored coefficients stay unmodulated.
    expectCoefficients(filter.getCurrentCoefficients(), filter.getTargetCoefficients());
}

TEST(VLBiquadFilter, SubstituteOutputsAndRecoveryFromNonFiniteSamples)
{
    for (const double bad : {kNaN, kInf, -kInf})
    {
        SCOPED_TRACE(bad);
        auto filter = operatorFilter(VLBiquadFilter::kBandPass, 44100.0);
        filter->setFrequency(1000.0);
        SineSource source{1000.0, 44100.0};
        std::vector<double> in(kBlock), out(kBlock);
        source.fill(in);
        in[10] = bad;
        filter->process(out.data(), in.data(), kBlock, true);
        // The bad sample enters the filter's history, so from index 10 to the end of the block
        // each output is replaced, not just the one at the bad index.
        for (std::int32_t i = 10; i < kBlock; ++i)
            ASSERT_EQ(out[i], kSubstitute) << i;

        // Clean input has to bring the filter back without a reset. Only the last of these four
        // blocks is checked, since each one overwrites the output.
        for (int block = 0; block < 4; ++block)
        {
            source.fill(in);
            filter->process(out.data(), in.data(), kBlock, true);
        }
        for (const double y : out)
        {
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_NE(y, kSubstitute);
        }
    }

    VLBiquadFilter filter;
    filter.prepare(true, 44100.0);
    filter.setFilterType(VLBiquadFilter::kLowPass);
    std::vector<double> in{1e-20, 0.0}, out(2);
    filter.process(out.data(), in.data(), 2, false);
    EXPECT_EQ(out[0], kSubstitute); // tiny but not zero
    VLBiquadFilter silent;
    silent.prepare(true, 44100.0);
    // The output starts at 1.0, so zeros afterwards prove that process() wrote them.
    std::vector<double> zeros(4, 0.0), quiet(4, 1.0);
    silent.process(quiet.data(), zeros.data(), 4, true);
    EXPECT_EQ(quiet, zeros); // exact zeros stay zeros
}

TEST(VLBiquadFilter, LongSilenceSettlesToExactZero)
{
    auto filter = operatorFilter(VLBiquadFilter::kBandPass, 44100.0);
    filter->setQ(1.0);
    filter->setFrequency(1000.0);
    std::vector<double> in(kBlock, 0.0), out(kBlock);
    in[0] = 1.0;
    filter->process(out.data(), in.data(), kBlock, false);
    in[0] = 0.0;
    // About two seconds of silence: 88200 / 256 gives 344 blocks. The tail has to reach exact
    // zero, because a tiny non-zero output would come out as the substitute value instead.
    for (int block = 0; block < 2 * 44100 / kBlock; ++block)
        filter->process(out.data(), in.data(), kBlock, false);
    // The input is all zeros by now and doubles as the expected output.
    EXPECT_EQ(out, in);
}

TEST(VLBiquadFilter, NormalisingGain)
{
    VLBiquadFilter filter;
    filter.prepare(true, 44100.0);
    filter.setFrequency(1000.0);
    std::vector<double> zeros(kBlock, 0.0), out(kBlock);
    filter.process(out.data(), zeros.data(), kBlock, true);
    EXPECT_EQ(filter.getTargetOutputGain(), 1.0); // silence: NaN ratio gives 1

    // A resonant low-pass fed at its peak: the target is sqrt(min(Ein, 10) / Eout), and
    // the next block ramps from the previous target to it.
    filter.setFilterType(VLBiquadFilter::kLowPass);
    filter.setQ(4.0);
    filter.setFrequency(2000.0);
    SineSource source{2000.0, 44100.0};
    std::vector<double> in(kBlock), plain(kBlock);
    for (int block = 0; block < 3; ++block)
    {
        source.fill(in);
        // The clone is taken before the filter processes the block and carries the same history
        // and coefficients. Run without normalising, it yields the samples as they are before the
        // gain.
        std::unique_ptr<VLObject> copy(filter.clone());
        auto& twin = dynamic_cast<VLBiquadFilter&>(*copy);
        twin.process(plain.data(), in.data(), kBlock, false);

        // Both gains must be read before process(), which moves the old target into the current
        // gain and computes a new target.
        const double from = filter.getOutputGain();
        const double to = filter.getTargetOutputGain();
        filter.process(out.data(), in.data(), kBlock, true);

        double ein = 0.0, eout = 0.0, g = from;
        const double step = (to - from) / kBlock;
        for (std::int32_t i = 0; i < kBlock; ++i)
        {
            ein += in[i] * in[i];
            eout += plain[i] * plain[i];
            // The ramp starts at the old gain and ends one step short of the target. Exact
            // equality holds only if g is built up by repeated addition, as here, and not computed
            // from i.
            ASSERT_EQ(out[i], plain[i] * g) << block << " " << i;
            g += step;
        }
        // Makes sure the energy cap is in force: a full-scale sine gives about 256 * 0.5 = 128, so
        // the expected target uses 10 instead.
        EXPECT_GT(ein, 10.0);
        EXPECT_EQ(filter.getOutputGain(), to);
        // The filter sums the energies in its own order: the same sum to within rounding.
        const double target = std::min(std::sqrt(10.0 / eout), 1.0);
        EXPECT_NEAR(filter.getTargetOutputGain(), target, target * 1e-12);
        // Keeps the ramp check meaningful: the first block aims at the 1.0 left by silence, so the
        // second has to ramp from there to below 0.5.
        EXPECT_LT(filter.getTargetOutputGain(), 0.5);
    }
}

TEST(VLBiquadFilter, ResetAndCloneBehaveLikeAFreshFilter)
{
    auto configure = [](VLBiquadFilter& f)
    {
        f.prepare(true, 48000.0);
        f.setGlideRate(0.001);
        f.setQ(0.8);
        f.setFrequency(700.0);
    };
    SineSource source{300.0, 48000.0};
    std::vector<double> in(kBlock);
    source.fill(in);

    VLBiquadFilter fresh;
    configure(fresh);
    std::vector<double> expected(kBlock);
    fresh.process(expected.data(), in.data(), kBlock, false);

    VLBiquadFilter used;
    configure(used);
    std::vector<double> out(kBlock);
    // Leaves the filter with history and with coefficients for another cutoff. After reset() the
    // output matches only if the history is gone and the 700 Hz coefficients apply at once,
    // instead of gliding there from 5000 Hz.
    used.setFrequency(5000.0);
    used.process(out.data(), in.data(), kBlock, false);
    used.setFrequency(700.0);
    used.reset();
    used.process(out.data(), in.data(), kBlock, false);
    EXPECT_EQ(out, expected);

    // Cloned after a processed block, so the copy has to take over the running state as well as
    // the settings.
    std::unique_ptr<VLObject> copy(fresh.clone());
    auto* twin = dynamic_cast<VLBiquadFilter*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_STREQ(twin->getClassName(), "VLBiquadFilter");
    EXPECT_NE(twin->getId(), fresh.getId());
    fresh.setActive(true);
    EXPECT_FALSE(std::unique_ptr<VLObject>(fresh.clone())->isActive());
    std::vector<double> a(kBlock), b(kBlock);
    // Fills the block that follows the first one in phase. Both filters continue from their shared
    // state and must agree exactly.
    source.fill(in);
    fresh.process(a.data(), in.data(), kBlock, false);
    twin->process(b.data(), in.data(), kBlock, false);
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace velmora
