#include "widgets/VLDisplayMath.h"
#include "widgets/VLLookAndFeel.h"
#include "widgets/VLPLLWaveformDisplay.h"
#include "widgets/VLSpectrogram3d.h"
#include "widgets/VLSpectrogramDisplay.h"
#include "widgets/VLSpectrumDisplay.h"
#include "widgets/VLStrangeAttractor.h"
#include "widgets/VLWaveformDisplay.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/RandomSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace velmora
{
namespace
{

constexpr double kPi = 3.14159265358979323846;
const juce::Colour kOutline(0xffff0000);
const juce::Colour kSelection(0xff00ff00);
const juce::Colour kBackground(0xff0000ff);

// A sine with `cycles` periods per `frame` samples, phased so that the first rising zero
// crossing lies between samples 0 and 1: the frame starts at sample 1.
std::vector<double> sine(int n, double cycles, int frame, double amplitude = 0.8)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] =
            amplitude * std::sin(2.0 * kPi * cycles * (i - 0.5) / frame);
    return v;
}

std::vector<double> noise(int n, unsigned seed = 7)
{
    return test::uniformNoise(static_cast<std::size_t>(n), seed, -1.0, 1.0);
}

// A rising chirp, from nearly still to almost half the sample rate.
std::vector<double> sweep(int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    double phase = -0.1;
    for (int i = 0; i < n; ++i)
    {
        v[static_cast<std::size_t>(i)] = 0.7 * std::sin(phase);
        phase += 2.0 * kPi * (0.001 + 0.45 * i / n);
    }
    return v;
}

// Values that a misaligned read of the ring can produce.
std::vector<double> garbage(int n)
{
    std::vector<double> v = noise(n, 3);
    for (int i = 0; i < n; i += 5)
        v[static_cast<std::size_t>(i)] = std::numeric_limits<double>::quiet_NaN();
    for (int i = 2; i < n; i += 7)
        v[static_cast<std::size_t>(i)] = (i % 2 ? 1.0e300 : -1.0e300);
    for (int i = 3; i < n; i += 11)
        v[static_cast<std::size_t>(i)] = std::numeric_limits<double>::infinity();
    return v;
}

class SignalDisplays : public ::testing::Test
{
protected:
    // Colours the display looks up, set on the component itself.
    static void colour(juce::Component& c)
    {
        c.setColour(VLLookAndFeel::outlineColourId, kOutline);
        c.setColour(VLLookAndFeel::selectionColourId, kSelection);
        c.setColour(VLLookAndFeel::backgroundColourId, kBackground);
    }

    // Shows the display as the main window does and runs one tick over the samples, through
    // the data tap, the ring and the timer.
    static void start(VLDataAnimator& display, int w, int h)
    {
        colour(display);
        display.setSize(w, h);
        display.reset(true);
        display.setAnimating(true);
    }
    static void tick(VLDataAnimator& display, const std::vector<double>& samples)
    {
        VLDataAnimator::dataTap(&display, 1, nullptr, nullptr, samples.data(),
                                static_cast<std::int32_t>(samples.size() * 8));
        display.timerCallback();
    }
    static juce::Image snapshot(juce::Component& c)
    {
        return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
    }

    test::GuiSession session;
};

// A palette whose pixel x carries x in its red channel.
juce::Image rampPalette()
{
    juce::Image palette(juce::Image::ARGB, 100, 2, true);
    for (int x = 0; x < 100; ++x)
        palette.setPixelAt(x, 0,
                           juce::Colour::fromRGB(static_cast<juce::uint8>(x),
                                                 static_cast<juce::uint8>(255 - x), 7));
    return palette;
}

TEST_F(SignalDisplays, WaveformAddsOneMaxMinPairPerTick)
{
    VLWaveformDisplay display;
    start(display, 128, 100); // centre 50
    const double factor = static_cast<double>(0.6f);
    struct Case
    {
        const char* name;
        std::vector<double> samples;
        double highest;
        double lowest;
    };
    const std::vector<double> n = noise(500);
    const std::vector<double> s = sine(441, 3.0, 441, 0.8);
    const Case cases[] = {
        {"sine", s, *std::max_element(s.begin(), s.end()), *std::min_element(s.begin(), s.end())},
        {"silence", std::vector<double>(441, 0.0), 0.0, 0.0},
        {"noise", n, *std::max_element(n.begin(), n.end()), *std::min_element(n.begin(), n.end())},
        {"not numbers skipped", {std::nan(""), 0.25, -0.5, std::nan("")}, 0.25, -0.5},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tick(display, c.samples);
        EXPECT_EQ(display.getWriteIndex(), ++index);
        EXPECT_NEAR(display.getMaxValue(index - 1), 50.0 * c.highest * factor + 50.0, 1e-3);
        EXPECT_NEAR(display.getMinValue(index - 1), 50.0 * c.lowest * factor + 50.0, 1e-3);
    }
    // A span shorter than one double gives max = min = 0: both at the centre.
    const std::uint8_t fewBytes[4] = {1, 2, 3, 4};
    display.write(fewBytes, 4);
    display.timerCallback();
    EXPECT_EQ(display.getMaxValue(index), 50.0);
    EXPECT_EQ(display.getMinValue(index), 50.0);

    // The ring wraps after 68 ticks; garbage from a misaligned read stays on the picture's
    // scale.
    for (int i = 0; i < 70; ++i)
        tick(display, garbage(300));
    EXPECT_EQ(display.getWriteIndex(), (index + 1 + 70) % 68);
    for (int i = 0; i < 68; ++i)
    {
        EXPECT_TRUE(std::isfinite(display.getMaxValue(i)));
        EXPECT_LE(display.getMaxValue(i), 50.0 + 50.0 * factor * kDisplaySampleLimit);
    }
}

TEST_F(SignalDisplays, PhaseLockedWaveformStartsAtTheRisingZeroCrossing)
{
    VLPLLWaveformDisplay display;
    start(display, 292, 100); // centre 50, step 2
    const double factor = static_cast<double>(0.6f);
    const std::vector<double> s = sine(400, 4.0, 146);
    tick(display, s);
    EXPECT_FALSE(display.isReady());
    for (int i = 0; i < VLPLLWaveformDisplay::kPointCount; ++i)
        ASSERT_NEAR(display.getPoint(i), 50.0 - factor * 50.0 * s[static_cast<std::size_t>(i + 1)],
                    1e-9);
    // Positive half-wave above the centre: the quarter period point is the highest.
    EXPECT_LT(display.getPoint(9), 50.0 - 0.9 * factor * 50.0 * 0.8 + 1.0);

    // No new frame until the last one was painted.
    tick(display, std::vector<double>(400, 0.0));
    EXPECT_NE(display.getPoint(9), 50.0);
    snapshot(display);
    EXPECT_TRUE(display.isReady());

    struct Case
    {
        const char* name;
        std::vector<double> samples;
        int filled; // points taken from the signal; the rest sit at the centre
    };
    std::vector<double> late = sine(60, 1.0, 40); // trigger at 1, then 59 samples
    const Case cases[] = {
        {"silence has no trigger", std::vector<double>(400, 0.0), 0},
        {"few samples after the trigger", late, 59},
        {"noise", noise(400), 146},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tick(display, c.samples);
        snapshot(display);
        for (int i = c.filled; i < VLPLLWaveformDisplay::kPointCount; ++i)
            ASSERT_EQ(display.getPoint(i), 50.0);
        for (int i = 0; i < c.filled; ++i)
            ASSERT_TRUE(std::isfinite(display.getPoint(i)));
    }
}

// A bass note lasts far longer than 146 samples: the points spread over the samples so that
// the frame shows its cycles, top and bottom; a short span (the piece before the ring's end)
// does not replace such a frame, once.
TEST_F(SignalDisplays, PhaseLockedWaveformSpreadsALowNote)
{
    VLPLLWaveformDisplay display;
    start(display, 292, 100); // centre 50
    const double factor = static_cast<double>(0.6f);
    const std::vector<double> bass = sine(4800, 5.5, 4800); // 55 Hz at 48 kHz
    tick(display, bass);
    snapshot(display);
    EXPECT_GT(display.getStride(), 1);
    double highest = 50.0;
    double lowest = 50.0;
    for (int i = 0; i < VLPLLWaveformDisplay::kPointCount; ++i)
    {
        ASSERT_NEAR(display.getPoint(i),
                    50.0 -
                        factor * 50.0 * bass[static_cast<std::size_t>(1 + i * display.getStride())],
                    1e-9);
        highest = std::min(highest, display.getPoint(i));
        lowest = std::max(lowest, display.getPoint(i));
    }
    EXPECT_NEAR(highest, 50.0 - factor * 50.0 * 0.8, 1.0);
    EXPECT_NEAR(lowest, 50.0 + factor * 50.0 * 0.8, 1.0);

    const double before = display.getPoint(30);
    const std::vector<double> piece(bass.begin(), bass.begin() + 300);
    tick(display, piece);
    EXPECT_TRUE(display.isReady()) << "passed over";
    EXPECT_EQ(display.getPoint(30), before);
    tick(display, piece);
    EXPECT_FALSE(display.isReady()) << "never twice running";
    snapshot(display);
    // Silence draws its flat line at once, and a short span after it is drawn too.
    tick(display, std::vector<double>(300, 0.0));
    snapshot(display);
    EXPECT_EQ(display.getPoint(30), 50.0);
    tick(display, piece);
    EXPECT_FALSE(display.isReady());
}

TEST_F(SignalDisplays, SpectrumPeakReachesNearTheTop)
{
    VLSpectrumDisplay display;
    start(display, 256, 200); // baseline 190, peak at 10, step 2
    struct Case
    {
        const char* name;
        std::vector<double> samples;
        int peakBin; // -1: any; -2: the largest bin may be the unshown Nyquist bin
    };
    const Case cases[] = {
        {"sine in bin 16", sine(600, 16.0, 256), 16},
        {"noise", noise(600), -1},
        {"sweep", sweep(2000), -1},
        {"garbage", garbage(600), -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tick(display, c.samples);
        snapshot(display); // paint hands the ready flag back
        int lowest = 0;
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_TRUE(std::isfinite(display.getValue(i)));
            ASSERT_GE(display.getValue(i), 10.0 - 1e-3);
            ASSERT_LE(display.getValue(i), 190.0 + 1e-9);
            if (display.getValue(i) < display.getValue(lowest))
                lowest = i;
        }
        if (c.peakBin >= -1)
        {
            EXPECT_NEAR(display.getValue(lowest), 0.05 * 200, 1e-3);
        }
        if (c.peakBin >= 0)
        {
            EXPECT_EQ(lowest, c.peakBin);
            EXPECT_EQ(display.xOfBin(lowest), (lowest + 1) * 2.0);
        }
    }
    // Silence, or a trigger with fewer than 256 samples after it: the baseline.
    for (const auto& samples : {std::vector<double>(600, 0.0), sine(200, 16.0, 256)})
    {
        tick(display, samples);
        snapshot(display);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(display.getValue(i), 190.0);
    }
}

TEST_F(SignalDisplays, Spectrogram3dPeakAtTwoThirdsAndLogAxis)
{
    VLSpectrogram3d display;
    start(display, 300, 200); // baseline 190, peak at 130
    tick(display, sine(1100, 32.0, 512));
    EXPECT_FALSE(display.isReady());
    int lowest = 0;
    for (int i = 0; i < 256; ++i)
        if (display.getValue(i) < display.getValue(lowest))
            lowest = i;
    EXPECT_EQ(lowest, 32);
    EXPECT_NEAR(display.getValue(32), 0.65 * 200, 1e-3);
    // The axis: x[0] = 0, x[1] = 0 (log10 of 1), then rising logarithmically towards w.
    EXPECT_EQ(display.getAxisPosition(0), 0.0);
    EXPECT_EQ(display.getAxisPosition(1), 0.0);
    const double d2 = 1.0 + 300.0 / 512.0;
    EXPECT_NEAR(display.getAxisPosition(2), 300.0 * std::log10(d2) / std::log10(300.0), 1e-9);
    EXPECT_LT(display.getAxisPosition(255), 300.0);
    EXPECT_GT(display.getAxisPosition(255), display.getAxisPosition(128));

    // The waterfall: the new curve's outline is drawn at its peak, the area under it in the
    // background colour; older frames move right and fade.
    const juce::Image& image = display.getImage();
    ASSERT_TRUE(image.isValid());
    const int peakX = juce::roundToInt(display.getAxisPosition(32));
    EXPECT_EQ(image.getPixelAt(peakX, 180).withAlpha(1.0f), kBackground);
    EXPECT_EQ(image.getPixelAt(peakX, 5).getAlpha(), 0);

    for (const auto& samples : {std::vector<double>(1100, 0.0), noise(1100), garbage(1100)})
    {
        snapshot(display);
        tick(display, samples);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(display.getValue(i)));
    }
    snapshot(display);
    tick(display, std::vector<double>(1100, 0.0));
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(display.getValue(i), 190.0);
}

// Row r of the image shows bin floor((H - 1 - r) x 64 / H).
int binOfRow(int row, int height)
{
    double p = 0.0;
    for (int r = height - 1; r > row; --r)
        p += 64.0 / height;
    return static_cast<int>(p);
}

TEST_F(SignalDisplays, SpectrogramColumnsFollowTheBins)
{
    // The embedded palette is there by default.
    EXPECT_GT(VLSpectrogramDisplay({0, 0, 10, 10}).paletteColourFor(1.0).getAlpha(), 0);

    VLSpectrogramDisplay display({0, 0, 40, 140}); // image 40 x 126
    display.setPalette(rampPalette());
    start(display, 40, 140);
    ASSERT_EQ(display.getImage().getHeight(), 126);
    const int h = 126;

    // A rising tone, one step per frame: the brightest row climbs.
    int previousRow = h;
    for (int step = 0; step < 5; ++step)
    {
        const int bin = 4 + 12 * step;
        tick(display, sine(128, bin, 128));
        snapshot(display);
        const int column = step;
        // The tone's bin and its mirror above the shown bins are equally strong to within
        // rounding, so its share is 1 or a hair below: palette entry 99 or 98.
        int brightest = -1;
        for (int r = 0; r < h; ++r)
            if (display.getImage().getPixelAt(column, r).getRed() >= 98)
            {
                brightest = r;
                EXPECT_EQ(binOfRow(r, h), bin);
            }
        ASSERT_GE(brightest, 0);
        EXPECT_LT(brightest, previousRow);
        previousRow = brightest;
    }
    EXPECT_EQ(display.getColumn(), 5);

    // Silence paints palette pixel 0; too few samples leave the image alone.
    tick(display, std::vector<double>(128, 0.0));
    snapshot(display);
    for (int r = 0; r < h; ++r)
        ASSERT_EQ(display.getImage().getPixelAt(5, r).getRed(), 0);
    tick(display, std::vector<double>(100, 0.5));
    snapshot(display);
    EXPECT_EQ(display.getColumn(), 6);

    // Garbage picks palette entries within range; the column wraps at the image width.
    for (int i = 0; i < 40; ++i)
    {
        tick(display, i % 2 ? garbage(128) : noise(128, static_cast<unsigned>(i)));
        snapshot(display);
    }
    EXPECT_EQ(display.getColumn(), 6);
    for (int r = 0; r < h; ++r)
        ASSERT_LE(display.getImage().getPixelAt(5, r).getRed(), 99);
}

TEST_F(SignalDisplays, StrangeAttractorDrawsAndDrifts)
{
    VLStrangeAttractor display;
    EXPECT_EQ(display.getIntervalMilliseconds(), 12);
    EXPECT_EQ(display.getRing().getLength(), 8467);
    start(display, 120, 80);
    tick(display, sine(500, 5.0, 500));
    int drawn = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            drawn += display.getImage().getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT(drawn, 20);
    EXPECT_GT(display.getAccumulator(0), 0.5);
    EXPECT_GT(display.getAccumulator(2), 0.5);

    // Garbage neither crashes nor poisons the accumulators.
    for (int i = 0; i < 20; ++i)
        tick(display, garbage(530));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(display.getAccumulator(i)));
}

// What the self-playing drone sends: two sawtooths and a sine on a 55 Hz root, peaks at
// -2 dBFS, at 48 kHz.
std::vector<double> drone(int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / 48000.0;
        const auto saw = [t](double hz) { return 2.0 * (t * hz - std::floor(t * hz + 0.5)); };
        v[static_cast<std::size_t>(i)] =
            0.4 * saw(55.0) + 0.3 * saw(82.5) + 0.3 * std::sin(2.0 * kPi * 110.2 * t);
        peak = std::max(peak, std::abs(v[static_cast<std::size_t>(i)]));
    }
    for (double& x : v)
        x *= std::pow(10.0, -2.0 / 20.0) / peak;
    return v;
}

// Each view shown in the main window's display area is fed a second of the drone as the part
// and the timer hand it on: 256-frame blocks through the tap as they are rendered, a tick
// every interval, a paint after each tick. Then the picture, over the black the main window
// paints behind it, must show the signal: lit pixels over a good part of the height.
TEST_F(SignalDisplays, EveryViewDrawsALowDroneWithinASecond)
{
    const int w = 194;
    const int h = 122;
    const juce::Rectangle<int> area(0, 0, w, h);
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<VLDataAnimator>()> make;
        // Share of the height that lit pixels must span at least: a full-scale sample takes
        // 0.6 of half the height in the waveforms, the 3-d spectrogram's peak stops at 0.65h.
        double litHeight;
    };
    const Case cases[] = {
        {"scroll waveform", [] { return std::make_unique<VLWaveformDisplay>(); }, 0.4},
        {"phase lock waveform", [] { return std::make_unique<VLPLLWaveformDisplay>(); }, 0.4},
        {"spectrum", [] { return std::make_unique<VLSpectrumDisplay>(); }, 0.5},
        {"spectrogram", [area] { return std::make_unique<VLSpectrogramDisplay>(area); }, 0.05},
        {"3d spectrogram", [] { return std::make_unique<VLSpectrogram3d>(); }, 0.25},
        {"strange attractor", [] { return std::make_unique<VLStrangeAttractor>(); }, 0.5},
    };
    const std::vector<double> signal = drone(48000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VLDataAnimator> display = c.make();
        start(*display, w, h);
        // Real colours: bright on black, as the look and feel gives them.
        display->setColour(VLLookAndFeel::outlineColourId, juce::Colour(0xffe0e0e0));
        display->setColour(VLLookAndFeel::selectionColourId, juce::Colour(0xff80c0ff));
        display->setColour(VLLookAndFeel::backgroundColourId, juce::Colour(0xff303030));
        const int interval = display->getIntervalMilliseconds();
        std::size_t rendered = 0;
        juce::Image shot;
        for (int elapsed = interval; elapsed <= 1000; elapsed += interval)
        {
            const std::size_t due = static_cast<std::size_t>(elapsed) * 48;
            for (; rendered + 256 <= due; rendered += 256)
                VLDataAnimator::dataTap(display.get(), 1, nullptr, nullptr,
                                        signal.data() + rendered, 256 * 8);
            display->timerCallback();
            shot = snapshot(*display);
        }
        juce::Image onBlack(juce::Image::RGB, w, h, true);
        {
            juce::Graphics g(onBlack);
            g.fillAll(juce::Colours::black);
            g.drawImageAt(shot, 0, 0);
        }
        int lit = 0;
        int top = h;
        int bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (onBlack.getPixelAt(x, y).getBrightness() > 0.3f)
                {
                    ++lit;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GT(lit, w * h / 100);
        EXPECT_GE(bottom - top + 1, static_cast<int>(c.litHeight * h));
    }
}

// A display rests once its ticks have taken silence for ticksToShowSilence ticks in a row: by
// then its picture must be silence's for good, so that a tick more (or a thousand) would draw
// the same. Each view gets a second of drone, then silence as blocks of zeros, a paint after
// every tick.
TEST_F(SignalDisplays, EveryViewShowsSilenceForGoodWhenItRests)
{
    const int w = 194;
    const int h = 122;
    const juce::Rectangle<int> area(0, 0, w, h);
    const std::pair<const char*, std::function<std::unique_ptr<VLDataAnimator>()>> views[] = {
        {"scroll waveform", [] { return std::make_unique<VLWaveformDisplay>(); }},
        {"phase lock waveform", [] { return std::make_unique<VLPLLWaveformDisplay>(); }},
        {"spectrum", [] { return std::make_unique<VLSpectrumDisplay>(); }},
        {"spectrogram", [area] { return std::make_unique<VLSpectrogramDisplay>(area); }},
        {"3d spectrogram", [] { return std::make_unique<VLSpectrogram3d>(); }},
        {"strange attractor", [] { return std::make_unique<VLStrangeAttractor>(); }},
    };
    const std::vector<double> signal = drone(48000);
    const std::vector<double> silence(256, 0.0);
    for (const auto& [name, make] : views)
    {
        SCOPED_TRACE(name);
        std::unique_ptr<VLDataAnimator> display = make();
        start(*display, w, h);
        const int blocksPerTick = std::max(1, display->getIntervalMilliseconds() * 48 / 256);
        std::size_t rendered = 0;
        for (int elapsed = 0; elapsed < 1000; elapsed += display->getIntervalMilliseconds())
        {
            for (int b = 0; b < blocksPerTick && rendered + 256 <= signal.size();
                 ++b, rendered += 256)
                VLDataAnimator::dataTap(display.get(), 1, nullptr, nullptr,
                                        signal.data() + rendered, 256 * 8);
            display->timerCallback();
            snapshot(*display);
        }
        juce::Image settled;
        for (int i = 0; i < display->ticksToShowSilence(); ++i)
        {
            tick(*display, silence);
            settled = snapshot(*display);
        }
        tick(*display, silence);
        const juce::Image after = snapshot(*display);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += settled.getPixelAt(x, y) != after.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "after " << display->ticksToShowSilence()
                                << " ticks of silence the picture still changes";
    }
}

// The part's tap writes into the display on the audio thread: that path allocates nothing.
TEST_F(SignalDisplays, TapPathAllocatesNothing)
{
    VLSpectrumDisplay display;
    start(display, 100, 100);
    const std::vector<double> block = sine(256, 3.0, 256);
    test::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        VLDataAnimator::dataTap(&display, 1, nullptr, nullptr, block.data(), 2048);
    EXPECT_EQ(counter.allocations(), 0u);
}

// Screenshots: the main features of each picture, not its pixels.
TEST_F(SignalDisplays, ScreenshotsShowTheMainFeatures)
{
    {
        VLWaveformDisplay display;
        start(display, 128, 100);
        for (int i = 0; i < 68; ++i)
            tick(display, sine(441, 3.0, 441, 0.5));
        const juce::Image shot = snapshot(display);
        EXPECT_EQ(shot.getPixelAt(64, 50), kSelection);  // inside the band
        EXPECT_EQ(shot.getPixelAt(64, 2).getAlpha(), 0); // outside it: nothing painted
        EXPECT_EQ(shot.getPixelAt(64, 97).getAlpha(), 0);
    }
    {
        VLPLLWaveformDisplay display;
        start(display, 292, 100);
        tick(display, std::vector<double>(400, 0.0)); // flat line at the centre
        const juce::Image shot = snapshot(display);
        EXPECT_GT(shot.getPixelAt(146, 49).getRed(), 0);
        EXPECT_EQ(shot.getPixelAt(146, 20).getAlpha(), 0);
    }
    {
        VLSpectrumDisplay display;
        start(display, 256, 200);
        tick(display, sine(600, 16.0, 256));
        const juce::Image shot = snapshot(display);
        const int peakX = 34; // bin 16 at x = 17 x 2
        EXPECT_EQ(shot.getPixelAt(peakX, 100), kOutline);
        EXPECT_EQ(shot.getPixelAt(200, 100).getAlpha(), 0);
        EXPECT_EQ(shot.getPixelAt(peakX, 195).getAlpha(), 0); // below the baseline
    }
    {
        VLSpectrogram3d display;
        start(display, 300, 200);
        for (int i = 0; i < 3; ++i)
        {
            tick(display, sine(1100, 32.0, 512));
            snapshot(display);
        }
        const juce::Image shot = snapshot(display);
        const int peakX = juce::roundToInt(display.getAxisPosition(32));
        EXPECT_GT(shot.getPixelAt(peakX, 180).getBlue(), 200); // area under the curve
        EXPECT_EQ(shot.getPixelAt(peakX, 5).getAlpha(), 0);
    }
    {
        VLSpectrogramDisplay display({0, 0, 40, 140});
        display.setPalette(rampPalette());
        start(display, 40, 140);
        tick(display, sine(128, 8.0, 128));
        const juce::Image shot = snapshot(display);
        // The newest column is at the right edge; the bottom row (bin 0) is dark.
        int brightest = 0;
        for (int r = 0; r < 126; ++r)
            brightest = std::max(brightest, static_cast<int>(shot.getPixelAt(39, r).getRed()));
        EXPECT_GE(brightest, 98);
        EXPECT_EQ(shot.getPixelAt(0, 60).getAlpha(), 0); // columns not yet written
    }
    {
        VLStrangeAttractor display;
        start(display, 120, 80);
        tick(display, sine(500, 5.0, 500));
        const juce::Image shot = snapshot(display);
        int drawn = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                drawn += shot.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT(drawn, 20);
        EXPECT_EQ(shot.getPixelAt(0, 0).getAlpha(), 0);
    }
}

// The timer runs only while the display animates and shows on screen: a display whose window
// is closed costs the message thread nothing.
TEST_F(SignalDisplays, TimerTicksOnlyWhileAnimatingAndShown)
{
    juce::Component window;
    window.setSize(200, 130);
    VLStrangeAttractor display;
    display.setBounds(0, 0, 194, 122);
    display.reset(true);
    window.addAndMakeVisible(display);
    display.setAnimating(true);
    EXPECT_FALSE(display.isTicking()) << "its window is not on screen";

    window.addToDesktop(0);
    window.setVisible(true);
    EXPECT_TRUE(display.isTicking());
    // What arrives is drawn again.
    const std::vector<double> block = sine(256, 1.0, 256);
    VLDataAnimator::dataTap(&display, 1, nullptr, nullptr, block.data(), 2048);
    EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return display.getRing().getFillCount() == 0; }));

    window.setVisible(false);
    EXPECT_FALSE(display.isTicking());
    window.setVisible(true);
    EXPECT_TRUE(display.isTicking());
    window.removeChildComponent(&display);
    EXPECT_FALSE(display.isTicking()) << "taken out of its window";
    window.addAndMakeVisible(display);
    EXPECT_TRUE(display.isTicking());
    display.setAnimating(false);
    EXPECT_FALSE(display.isTicking());
    window.setVisible(false);
    window.setVisible(true);
    EXPECT_FALSE(display.isTicking()) << "showing again does not animate a stopped display";
}

// A writer thread feeds the shown display through its tap while the message loop runs the
// display's timer; then the display is taken away as the main window does, with the writer
// still going.
TEST_F(SignalDisplays, TimerDrainsWhileAWriterThreadFeeds)
{
    auto display = std::make_unique<VLWaveformDisplay>();
    start(*display, 128, 100);
    display->addToDesktop(0);
    display->setVisible(true);
    std::atomic<bool> stop{false};
    // The part's tap list: removing the tap returns only when no dispatch still calls it.
    std::atomic<VLDataAnimator*> target{display.get()};
    std::atomic<int> dispatching{0};
    std::thread writer(
        [&]
        {
            const std::vector<double> block = sine(256, 1.0, 256, 0.5);
            while (!stop.load())
            {
                dispatching.fetch_add(1);
                VLDataAnimator::dataTap(target.load(), 1, nullptr, nullptr, block.data(), 2048);
                dispatching.fetch_sub(1);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    // Let the timer tick until a tick has shown the writer's sine (a busy machine may starve
    // the writer for a while).
    EXPECT_TRUE(velmora::test::GuiSession::pumpUntil(
        [&]
        {
            for (int i = 0; i < VLWaveformDisplay::kRingLength; ++i)
                if (std::abs(display->getMaxValue(i) - (50.0 + 50.0 * 0.5 * 0.6)) < 0.5)
                    return true;
            return false;
        }));
    EXPECT_GE(display->getWriteIndex(), 1);
    target.store(nullptr); // the tap is removed ...
    while (dispatching.load() != 0)
        std::this_thread::yield();
    display->reset(false); // ... then the ring released while nothing writes into it
    EXPECT_FALSE(display->getRing().hasStorage());
    display.reset();
    stop = true;
    writer.join();
}

} // namespace
} // namespace velmora
