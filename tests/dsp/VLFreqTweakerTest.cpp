#include "dsp/VLFreqTweaker.h"

#include "dsp/VLWaveforms.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/RandomSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoPiSingle = 6.2831854820251465;
constexpr int kBins = VLFreqTweaker::kHop;

std::vector<double> randomValues(std::size_t n, unsigned seed)
{
    return test::uniformNoise(n, seed, -1.0, 1.0);
}

// The rules on spectra the test chooses: W is what a rule writes from A, B and x.
class VLFreqTweakerRule : public ::testing::Test
{
protected:
    void SetUp() override { tweaker.setActive(true); }

    void setBins(std::vector<double>& spectrum, const std::function<double(int)>& re,
                 const std::function<double(int)>& im)
    {
        for (int k = 0; k < kBins; ++k)
        {
            spectrum[2 * k] = re(k);
            spectrum[2 * k + 1] = im(k);
        }
    }

    const std::vector<double>& apply(int mode, double x)
    {
        tweaker.setMode(mode);
        w.assign(1024, -5.0);
        tweaker.applyRule(w.data(), a.data(), b.data(), x);
        return w;
    }

    // Checks W's bins against real parts (imaginary parts 0), exactly.
    void expectRealBins(const std::function<double(int)>& expected, const char* what)
    {
        for (int k = 0; k < kBins; ++k)
        {
            ASSERT_EQ(w[2 * k], expected(k)) << what << ", bin " << k;
            ASSERT_EQ(w[2 * k + 1], 0.0) << what << ", bin " << k;
        }
    }

    VLFreqTweaker tweaker;
    std::vector<double> a = std::vector<double>(1024);
    std::vector<double> b = std::vector<double>(1024);
    std::vector<double> w = std::vector<double>(1024);
};

TEST_F(VLFreqTweakerRule, Stretched)
{
    struct Case
    {
        double x;
        std::function<double(int)> expected;
    };
    const auto upTo = [](int last, std::function<double(int)> f)
    { return [=](int k) { return k <= last ? f(k) : 0.0; }; };
    const Case cases[] = {
        {1.0, [](int k) { return k + 1.0; }},
        {2.0, upTo(255, [](int k) { return 1.0 + k / 2.0; })},
        {100.0, upTo(255, [](int k) { return 1.0 + k / 16.0; })}, // limited to 16
        {0.5, upTo(127, [](int k) { return 2.0 * k + 1.0; })},    // stops before bin 255
    };
    for (const Case& c : cases)
    {
        setBins(
            a, [](int k) { return k + 1.0; }, [](int) { return 0.0; });
        apply(VLFreqTweaker::kStretched, c.x);
        expectRealBins(c.expected, "stretch");
    }

    // 0 and NaN give the single-precision 0.01: bins 0 to 2 read positions 0, 100.000002..
    // and 200.000004..; nothing more fits below bin 255.
    for (const double x : {0.0, kNaN, -3.0})
    {
        setBins(
            a, [](int k) { return k + 1.0; }, [](int) { return 0.0; });
        apply(VLFreqTweaker::kStretched, x);
        const double f = 1.0 / 0.009999999776482582 - 100.0;
        EXPECT_EQ(w[0], 1.0);
        EXPECT_NEAR(w[2], 101.0 + f, 1e-9);
        EXPECT_NEAR(w[4], 201.0 + 2.0 * f, 1e-9);
        EXPECT_EQ(w[6], 0.0);
    }

    // The polar round trip drops the sign of a negative real part.
    setBins(
        a, [](int k) { return k == 3 ? -2.0 : 0.0; }, [](int) { return 0.0; });
    apply(VLFreqTweaker::kStretched, 1.0);
    EXPECT_EQ(w[6], 2.0);
}

TEST_F(VLFreqTweakerRule, Shifted)
{
    const struct
    {
        double x;
        int s;
    } cases[] = {{0.0, 0},    {0.5, 128},   {-0.25, -64}, {1.0, 256},
                 {1.5, -128}, {kNaN, -256}, {-1.0, -256}, {0.003, 0}};
    for (const auto& c : cases)
    {
        setBins(
            a, [](int k) { return k + 1.0; }, [](int) { return 0.0; });
        apply(VLFreqTweaker::kShifted, c.x);
        const int s = c.s;
        expectRealBins(
            [s](int k)
            {
                const int source = k - s;
                return k < 256 && source >= 0 && source < 256 ? source + 1.0 : 0.0;
            },
            "shift");
    }
}

TEST_F(VLFreqTweakerRule, ConvolvedAndSelfConvolved)
{
    const std::vector<double> first = randomValues(1024, 1);
    const std::vector<double> second = randomValues(1024, 2);
    a = first;
    b = second;
    apply(VLFreqTweaker::kConvolved, 0.0);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(w[i], first[i] * second[i]) << i;
    a = first;
    apply(VLFreqTweaker::kSelfConvolved, 0.0);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(w[i], first[i] * first[i]) << i;
}

TEST_F(VLFreqTweakerRule, PhaseAndMagnitudeSwaps)
{
    // A: magnitude 5, phase atan(4/3); B: magnitude sqrt 2, phase pi/4.
    const double phaseA = std::atan(4.0 / 3.0);
    const double pi = std::acos(-1.0);
    const struct
    {
        int mode;
        double magnitude;
        double phase;
    } cases[] = {{VLFreqTweaker::kPhaseSwapped, 5.0, pi / 4},
                 {VLFreqTweaker::kMagSwapped, std::sqrt(2.0), phaseA}};
    for (const auto& c : cases)
    {
        setBins(
            a, [](int) { return 3.0; }, [](int) { return 4.0; });
        setBins(
            b, [](int) { return 1.0; }, [](int) { return 1.0; });
        apply(c.mode, 0.0);
        for (int k = 0; k < kBins; ++k)
        {
            ASSERT_NEAR(w[2 * k], c.magnitude * std::cos(c.phase), 1e-12) << c.mode;
            ASSERT_NEAR(w[2 * k + 1], c.magnitude * std::sin(c.phase), 1e-12) << c.mode;
        }
    }
}

TEST_F(VLFreqTweakerRule, Reversed)
{
    setBins(
        a, [](int k) { return k; }, [](int k) { return -2.0 * k; });
    apply(VLFreqTweaker::kReversed, 0.7);
    const double g = 0.003828125074505806;
    EXPECT_EQ(w[0], 127.0);
    EXPECT_EQ(w[1], -254.0);
    EXPECT_EQ(w[2 * 511], 384.0);
    EXPECT_EQ(w[2 * 511 + 1], -768.0);
    EXPECT_EQ(w[2], (1.0 - g) * 126.0);
    EXPECT_EQ(w[2 * 510 + 1], (1.0 - g) * -770.0);
    EXPECT_NEAR(w[2 * 384], (1.0 - 127 * g) * 511.0, 1e-12);
    EXPECT_EQ(w[2 * 127], 0.0); // v * A_0
    for (int k = 128; k < 384; ++k)
    {
        ASSERT_EQ(w[2 * k], 0.0) << k;
        ASSERT_EQ(w[2 * k + 1], 0.0) << k;
    }
}

TEST_F(VLFreqTweakerRule, Wrapped)
{
    const std::vector<double> spectrum = randomValues(1024, 3);
    // x that copy the spectrum: s = 0, s folded from 1.0 to 512, s = 510, NaN folded to 0.
    for (const double x : {0.0, 1.0, 0.998, kNaN, 0.0009})
    {
        a = spectrum;
        apply(VLFreqTweaker::kWrapped, x);
        EXPECT_EQ(w, spectrum) << x;
    }
    const struct
    {
        double x;
        int s;
    } cases[] = {{1.0 / 512, 1}, {0.25, 128}, {-0.25, 384}, {0.995, 509}};
    for (const auto& c : cases)
    {
        a = spectrum;
        apply(VLFreqTweaker::kWrapped, c.x);
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ(w[i], spectrum[(i + c.s) % 512]) << c.s << " " << i;
            ASSERT_EQ(w[512 + i], spectrum[512 + (i - c.s + 512) % 512]) << c.s << " " << i;
        }
    }
    a = spectrum;
    apply(VLFreqTweaker::kWrapped, 1.0 / 512);
    EXPECT_EQ(w[0], spectrum[1]);
    EXPECT_EQ(w[511], spectrum[0]);
    EXPECT_EQ(w[512], spectrum[1023]);
    EXPECT_EQ(w[513], spectrum[512]);
}

TEST_F(VLFreqTweakerRule, Twisted)
{
    // Unit bins with phase 1: W's bin k becomes (cos(factor), sin(factor)) for the factor
    // the rule multiplies its phase by.
    const auto run = [&](double centreInput, double x)
    {
        setBins(
            a, [](int) { return std::cos(1.0); }, [](int) { return std::sin(1.0); });
        b[0] = centreInput;
        apply(VLFreqTweaker::kTwisted, x);
    };
    const double phase = std::atan(std::sin(1.0) / std::cos(1.0));
    const auto expectFactor = [&](int k, double factor)
    {
        EXPECT_NEAR(w[2 * k], std::cos(phase * factor), 1e-12) << "bin " << k;
        EXPECT_NEAR(w[2 * k + 1], std::sin(phase * factor), 1e-12) << "bin " << k;
    };

    // Centre 127 (from 0.5), spread 4 (from 4 / 256): step 0.25.
    run(0.5, 4.0 / 256);
    const double p = kTwoPiSingle;
    const struct
    {
        int bin;
        double factor;
    } centre127[] = {{127, 0.0},
                     {128, 0.25},
                     {129, 0.5},
                     {130, 0.75},
                     {131, 1.0},
                     {385, 0.0},
                     {384, 0.25},
                     {383, 0.5},
                     {382, 0.75},
                     {381, 1.0},
                     {126, 1 - (p - 0.25)},
                     {125, 1 - (p - 0.5)},
                     {124, 1 - (p - 0.75)},
                     {123, 1.0},
                     {386, 1 - (p - 0.25)},
                     {388, 1 - (p - 0.75)},
                     {389, 1.0},
                     {0, 1.0}};
    for (const auto& c : centre127)
        expectFactor(c.bin, c.factor);

    // Centre 0 folds to 255, as does centre 255: nothing above it, so the centre keeps the
    // factor 1 - 2 pi.
    for (const double centreInput : {0.0, 1.0})
    {
        run(centreInput, 4.0 / 256);
        expectFactor(255, 1 - p);
        expectFactor(257, 1 - p);
        expectFactor(252, 1 - (p - 0.75));
        expectFactor(256, 1.0);
        expectFactor(251, 1.0);
    }

    // Centre 256: both mirror indexes name bin 256 first, which takes the factor twice.
    run(1.004, 2.0 / 256);
    expectFactor(256, (1 - p) * (1 - p));
    expectFactor(255, 1 - (p - 0.5));
    expectFactor(257, 1 - (p - 0.5));
}

TEST_F(VLFreqTweakerRule, Attractor)
{
    struct Case
    {
        double direction; // B[0]
        double x;
        std::function<double(int)> expected;
    };
    const Case cases[] = {
        // Step 1 from position 509 (x = 0 folds 0 into 509): a copy up to 509, then the
        // values from 509 on moved up by one.
        {0.0, 0.0, [](int i) { return i <= 509 ? i + 1.0 : (i <= 512 ? i + 0.0 : 0.0); }},
        {0.0, 1.0, [](int i) { return i <= 509 ? i + 1.0 : (i <= 512 ? i + 0.0 : 0.0); }},
        // Step 0.5 from 100: halves the slope on both sides.
        {1.0, 100.0 / 512,
         [](int i)
         {
             if (i <= 100)
                 return 101.0 - (100 - i) / 2.0;
             return i <= 923 ? 101.0 + (i - 101) / 2.0 : 0.0;
         }},
        // NaN gives the exponent -10: a step of 1024 leaves only positions p and p + 1.
        {kNaN, -100.0 / 512, [](int i) { return i == 100 || i == 101 ? 101.0 : 0.0; }},
        // 511 folds to 2.
        {kNaN, 511.0 / 512, [](int i) { return i == 2 || i == 3 ? 3.0 : 0.0; }},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < 1024; ++i)
            a[i] = i + 1.0;
        b[0] = c.direction;
        apply(VLFreqTweaker::kAttractor, c.x);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(w[i], c.expected(i)) << "x " << c.x << ", value " << i;
    }
}

TEST_F(VLFreqTweakerRule, Morph)
{
    // A: magnitude 1 with a peak of 10 at bin 100; B: flat 2 (its peaks stay in place).
    const auto load = [&]
    {
        setBins(
            a, [](int k) { return k == 100 ? 10.0 : 1.0; }, [](int) { return 0.0; });
        setBins(
            b, [](int) { return 2.0; }, [](int) { return 0.0; });
    };
    load();
    apply(VLFreqTweaker::kMorph, 0.0);
    expectRealBins([](int k) { return k < 256 ? (k == 100 ? 10.0 : 1.0) : 0.0; }, "m = 0");
    load();
    apply(VLFreqTweaker::kMorph, 1.0);
    expectRealBins([](int k) { return k < 256 ? 2.0 : 0.0; }, "m = 1");

    // Half way: A's magnitudes stay (B's peaks are in place), each scaled by 1/16; B's move
    // half way towards A's peak wherever the peak lies within 32 below or 31 above (bins 69
    // to 132 move to 84..116), each scaled by 1/16.
    load();
    apply(VLFreqTweaker::kMorph, 0.5);
    const struct
    {
        int bin;
        double sixteenths;
    } cases[] = {{50, 3},  {68, 3},  {69, 1},  {83, 1},  {84, 3},  {90, 5},  {100, 14},
                 {115, 5}, {116, 3}, {120, 1}, {132, 1}, {133, 3}, {255, 3}, {256, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(w[2 * c.bin], c.sixteenths / 16.0) << c.bin;
        EXPECT_EQ(w[2 * c.bin + 1], 0.0) << c.bin;
    }
}

TEST_F(VLFreqTweakerRule, Blur)
{
    const auto magnitudes = [](int k) { return k == 2 ? 8.0 : (k == 7 ? 3.0 : 0.0); };
    // Selecting the mode clears the state: the first frame is the spectrum as it was, and
    // it becomes the state.
    setBins(a, magnitudes, [](int) { return 0.0; });
    b[0] = 0.0;
    apply(VLFreqTweaker::kBlur, 1.0);
    expectRealBins(magnitudes, "first frame");
    for (int k = 0; k < kBins; ++k)
        ASSERT_EQ(tweaker.getBlurState()[k], magnitudes(k));

    // A silent frame at persistence 1 and direction 0 (e = 0.5): the state smoothed up the
    // bins, then down.
    std::vector<double> s(kBins);
    for (int k = 0; k < kBins; ++k)
        s[k] = magnitudes(k);
    double r = 0.0;
    for (int k = 0; k < kBins; ++k)
        r = s[k] = r + 0.5 * (s[k] - r);
    r = 0.0;
    for (int k = kBins - 1; k >= 0; --k)
        r = s[k] = r + 0.5 * (s[k] - r);
    setBins(
        a, [](int) { return 0.0; }, [](int) { return 0.0; });
    tweaker.applyRule(w.data(), a.data(), b.data(), 1.0);
    EXPECT_GT(s[1], 0.0);
    expectRealBins([&](int k) { return s[k]; }, "smoothed");

    // Direction 1 or -1 (or NaN) clears the state in one of the passes; persistence 0 (or
    // NaN) ignores it.
    const struct
    {
        double direction;
        double persistence;
    } still[] = {{1.0, 1.0}, {-1.0, 1.0}, {kNaN, 0.7}, {0.3, 0.0}, {0.3, kNaN}};
    for (const auto& c : still)
    {
        setBins(a, magnitudes, [](int) { return 0.0; });
        b[0] = c.direction;
        tweaker.applyRule(w.data(), a.data(), b.data(), c.persistence);
        expectRealBins(magnitudes, "unblurred");
    }

    // Reselecting the mode clears the state.
    b[0] = 0.0;
    setBins(
        a, [](int) { return 0.0; }, [](int) { return 0.0; });
    apply(VLFreqTweaker::kBlur, 1.0);
    expectRealBins([](int) { return 0.0; }, "after reselection");
}

TEST(VLFreqTweaker, ModesAndSecondInput)
{
    VLFreqTweaker t;
    EXPECT_EQ(t.getMode(), 1);
    EXPECT_FALSE(t.isSecondInputSignal());
    const bool signal[] = {false, false, true,  false, true, true,
                           true,  false, false, false, true, false};
    for (int mode = 1; mode <= 12; ++mode)
    {
        t.setMode(mode);
        EXPECT_EQ(t.getMode(), mode);
        EXPECT_EQ(t.isSecondInputSignal(), signal[mode - 1]) << mode;
    }
    // Outside 1..12: mode 1's rule, the flag as it was.
    for (const int mode : {0, 13, -1, 1 << 30})
    {
        t.setMode(3);
        t.setMode(mode);
        EXPECT_EQ(t.getMode(), 1);
        EXPECT_TRUE(t.isSecondInputSignal());
        t.setMode(2);
        t.setMode(mode);
        EXPECT_FALSE(t.isSecondInputSignal());
    }
}

TEST(VLFreqTweaker, LifecycleAndClone)
{
    VLFreqTweaker t;
    EXPECT_STREQ(t.getClassName(), "VLFreqTweaker");
    EXPECT_EQ(t.getTypeId(), 0);
    std::vector<double> out(512, 3.0), in(512, 0.5);
    t.process(out.data(), in.data(), in.data(), 0.0); // inactive: silence
    EXPECT_EQ(out, std::vector<double>(512, 0.0));
    EXPECT_EQ(t.getBlurState(), nullptr);

    t.setActive(true);
    t.setMode(5);
    ASSERT_NE(t.getBlurState(), nullptr);
    std::unique_ptr<VLObject> copy(t.clone());
    auto* c = dynamic_cast<VLFreqTweaker*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isActive());
    EXPECT_EQ(c->getBlurState(), nullptr);
    EXPECT_EQ(c->getMode(), 5);
    EXPECT_TRUE(c->isSecondInputSignal());

    t.setActive(false);
    EXPECT_EQ(t.getBlurState(), nullptr);
}

// With a rule that copies the spectrum (mode 8 at x = 0) the output is the input of the call
// before, scaled by 512 (unscaled transforms) and by the squared window of both halves.
TEST(VLFreqTweaker, OverlapAddLagsByOneHop)
{
    VLFreqTweaker t;
    t.setActive(true);
    t.setMode(VLFreqTweaker::kWrapped);
    const double* window = VLWaveforms::getInstance()->getTable(4);
    std::vector<double> previous(512, 0.0), out(512), second(512, 0.0);
    for (unsigned call = 0; call < 4; ++call)
    {
        const std::vector<double> in = randomValues(512, 10 + call);
        t.process(out.data(), in.data(), second.data(), 0.0);
        for (int i = 0; i < 512; ++i)
        {
            const double low = window[32 * i];
            const double high = window[32 * (512 + i)];
            const double expected = 512.0 * previous[i] * (low * low + high * high);
            ASSERT_NEAR(out[i], expected, 1e-9) << "call " << call << ", sample " << i;
        }
        previous = in;
    }
}

// Modes that take the second input as a control read its first sample only; of those that
// take it as a signal, all but Reversed use it.
TEST(VLFreqTweaker, SecondInputAsControlOrSignal)
{
    for (int mode = 1; mode <= 12; ++mode)
    {
        VLFreqTweaker one;
        VLFreqTweaker two;
        for (VLFreqTweaker* t : {&one, &two})
        {
            t->setActive(true);
            t->setMode(mode);
        }
        std::vector<double> outOne(512), outTwo(512);
        for (unsigned call = 0; call < 3; ++call)
        {
            const std::vector<double> in = randomValues(512, 20 + call);
            std::vector<double> secondOne = randomValues(512, 30 + call);
            std::vector<double> secondTwo = randomValues(512, 40 + call);
            secondOne[0] = secondTwo[0] = 0.4;
            one.process(outOne.data(), in.data(), secondOne.data(), 0.3);
            two.process(outTwo.data(), in.data(), secondTwo.data(), 0.3);
        }
        const bool usesSignal = one.isSecondInputSignal() && mode != VLFreqTweaker::kReversed;
        EXPECT_EQ(outOne != outTwo, usesSignal) << mode;
    }
}

// Modes 11 and 12 clear the history and the overlap when selected: what follows is what a
// fresh processor gives. Other modes keep them.
TEST(VLFreqTweaker, SelectingMorphOrBlurStartsAfresh)
{
    const struct
    {
        int mode;
        bool fresh;
    } cases[] = {{VLFreqTweaker::kMorph, true},
                 {VLFreqTweaker::kBlur, true},
                 {VLFreqTweaker::kAttractor, false},
                 {VLFreqTweaker::kMagSwapped, false}};
    for (const auto& c : cases)
    {
        VLFreqTweaker used;
        used.setActive(true);
        used.setMode(c.mode);
        std::vector<double> out(512), freshOut(512);
        for (unsigned call = 0; call < 3; ++call)
        {
            const std::vector<double> in = randomValues(512, 50 + call);
            used.process(out.data(), in.data(), in.data(), 0.6);
        }
        used.setMode(c.mode);
        VLFreqTweaker fresh;
        fresh.setActive(true);
        fresh.setMode(c.mode);
        const std::vector<double> in = randomValues(512, 60);
        const std::vector<double> second = randomValues(512, 61);
        used.process(out.data(), in.data(), second.data(), 0.6);
        fresh.process(freshOut.data(), in.data(), second.data(), 0.6);
        EXPECT_EQ(out == freshOut, c.fresh) << c.mode;
    }
}

// A mode outside 1..12 plays as mode 1, whatever the second input is.
TEST(VLFreqTweaker, UnknownModePlaysAsStretched)
{
    VLFreqTweaker unknown;
    VLFreqTweaker stretched;
    unknown.setActive(true);
    stretched.setActive(true);
    unknown.setMode(6);
    unknown.setMode(99);
    stretched.setMode(1);
    std::vector<double> outUnknown(512), outStretched(512);
    for (unsigned call = 0; call < 3; ++call)
    {
        const std::vector<double> in = randomValues(512, 70 + call);
        const std::vector<double> second = randomValues(512, 80 + call);
        unknown.process(outUnknown.data(), in.data(), second.data(), 1.3);
        stretched.process(outStretched.data(), in.data(), second.data(), 1.3);
    }
    EXPECT_EQ(outUnknown, outStretched);
}

// Samples and settings that are not numbers pass through a frame or two, then the output is
// clean again in every mode (the blur state included).
TEST(VLFreqTweaker, RecoversFromSamplesThatAreNotNumbers)
{
    for (int mode = 1; mode <= 12; ++mode)
    {
        VLFreqTweaker t;
        t.setActive(true);
        t.setMode(mode);
        std::vector<double> bad = randomValues(512, 90);
        bad[17] = kNaN;
        bad[300] = std::numeric_limits<double>::infinity();
        std::vector<double> out(512);
        t.process(out.data(), bad.data(), bad.data(), 0.9);
        t.process(out.data(), bad.data(), bad.data(), kNaN);
        for (unsigned call = 0; call < 3; ++call)
        {
            const std::vector<double> in = randomValues(512, 91 + call);
            t.process(out.data(), in.data(), in.data(), 0.9);
        }
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << "mode " << mode << ", sample " << i;
    }
}

TEST(VLFreqTweaker, ProcessAllocatesNothing)
{
    VLFreqTweaker t;
    t.setActive(true);
    const std::vector<double> in = randomValues(512, 100);
    const std::vector<double> second = randomValues(512, 101);
    std::vector<double> out(512);
    test::AllocationCounter counter;
    for (int mode = 1; mode <= 13; ++mode)
    {
        t.setMode(mode);
        t.process(out.data(), in.data(), second.data(), 0.37);
        t.process(out.data(), in.data(), second.data(), 1.9);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
} // namespace velmora
