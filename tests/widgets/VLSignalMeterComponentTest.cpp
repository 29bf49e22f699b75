#include "widgets/VLSignalMeterComponent.h"
#include "tests/support/GuiTestSupport.h"
#include "widgets/VLCommandIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{

// Never fires by itself: the tests tick the meter.
constexpr int kIdleInterval = 1000000;

// The polled values, one per tick, and the arguments the meter passed.
struct Source
{
    std::vector<double> values;
    std::size_t next = 0;
    std::int64_t lastSource = 0;
    std::int32_t lastChannel = -1;
    std::int32_t lastSpare = -1;

    static double poll(void* userData, std::int64_t source, std::int32_t channel,
                       std::int32_t spare)
    {
        auto& s = *static_cast<Source*>(userData);
        s.lastSource = source;
        s.lastChannel = channel;
        s.lastSpare = spare;
        return s.next < s.values.size() ? s.values[s.next++] : 0.0;
    }
};

// Counts the repaints it posts to itself.
class CountingMeter : public VLSignalMeterComponent
{
public:
    using VLSignalMeterComponent::VLSignalMeterComponent;
    void handleCommandMessage(int id) override
    {
        if (id == commandRepaint)
            ++repaints;
        VLSignalMeterComponent::handleCommandMessage(id);
    }
    int repaints = 0;
};

void deliverPosted()
{
    velmora::test::GuiSession::pump(20);
}

juce::Image barImage()
{
    juce::Image image(juce::Image::ARGB, 10, 100, true);
    juce::Graphics(image).fillAll(juce::Colours::white);
    return image;
}

class SignalMeter : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(SignalMeter, StoresPolledValuesClampedAndPostsRepaints)
{
    CountingMeter meter(kIdleInterval, 0.9, 1.0, 0.0, VLFRange(0.0, 1.4), 1);
    Source source;
    source.values = {1.5, -0.3, std::numeric_limits<double>::quiet_NaN(), 0.4};
    meter.setCallback(&Source::poll, &source, 77, 1);

    struct Step
    {
        double shown;
        int repaints; // posted by this tick
    };
    // 1.5 is stored as 1.2; with decay 0 shown drops to 0 before each poll, so -0.3 (whose
    // magnitude beats 0) is stored as 0; NaN changes nothing and posts nothing. A tick that
    // changes the level and moves shown posts twice.
    const Step steps[] = {{1.2, 2}, {0.0, 2}, {0.0, 0}, {0.4, 2}};
    for (const Step& step : steps)
    {
        meter.repaints = 0;
        meter.timerCallback();
        deliverPosted();
        EXPECT_EQ(meter.getShown(), step.shown);
        EXPECT_EQ(meter.repaints, step.repaints);
    }
    EXPECT_EQ(source.lastSource, 77);
    EXPECT_EQ(source.lastChannel, 1);
    EXPECT_EQ(source.lastSpare, 0);
}

// Driven by its owner: no timer of its own, and a repaint only when what it would draw differs
// from what it last painted (each step is painted before the next). Where each value alone
// decides the picture (a bar without decay, a light), pictureFor tells the same beforehand.
TEST_F(SignalMeter, ADrivenMeterRepaintsOnlyWhenWhatItDrawsChanges)
{
    struct Step
    {
        double value;
        bool repaints;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double decay;
        int mode;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // 100 rows of bar and image: 0.505 and 0.507 fill the same rows, 0.52 two more; 1.5
        // and 1.2 both the whole bar.
        {"bar",
         0.0,
         1,
         {{0.505, true}, {0.507, false}, {0.52, true}, {1.5, true}, {1.2, false}, {0.0, true},
          {nan, false}}},
        // Lit by the largest value since its last paint: dark at the paint after, then dark
        // for good, whatever its decay does to the shown value.
        {"light", 0.5, 2, {{1.0, true}, {0.0, true}, {0.0, false}, {0.0, false}, {0.5, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLSignalMeterComponent meter(kIdleInterval, 0.9, 0.95, c.decay, VLFRange(0.0, 1.0), c.mode);
        meter.setImage(barImage());
        meter.setSize(10, 100);
        meter.setDriven(true);
        meter.addToDesktop(0);
        meter.setVisible(true);
        EXPECT_FALSE(meter.isPolling());
        double previous = 0.0;
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE(step.value);
            EXPECT_EQ(meter.pictureFor(step.value) == meter.pictureFor(previous), !step.repaints);
            EXPECT_EQ(meter.showPolledValue(step.value), step.repaints);
            meter.createComponentSnapshot(meter.getLocalBounds()); // the paint
            previous = step.value;
        }
    }
}

TEST_F(SignalMeter, DecayHalvesUntilZero)
{
    CountingMeter meter(kIdleInterval, 0.9, 0.95, 0.5, VLFRange(0.0, 1.0), 2);
    Source source;
    source.values = {1.0};
    meter.setCallback(&Source::poll, &source, 0, 0);
    meter.timerCallback();
    deliverPosted();
    double expected = 1.0;
    EXPECT_EQ(meter.getShown(), expected);
    for (int i = 0; i < 12; ++i)
    {
        meter.repaints = 0;
        meter.timerCallback();
        deliverPosted();
        expected *= 0.5;
        EXPECT_EQ(meter.getShown(), expected);
        EXPECT_EQ(meter.repaints, 1);
    }
}

TEST_F(SignalMeter, WithoutCallbackNothingHappens)
{
    CountingMeter meter(kIdleInterval, 0.9, 1.0, 0.0, VLFRange(0.0, 1.4), 1);
    meter.setImage(barImage());
    meter.setSize(10, 100);
    meter.timerCallback();
    deliverPosted();
    EXPECT_EQ(meter.repaints, 0);
    const juce::Image shot = meter.createComponentSnapshot(meter.getLocalBounds());
    EXPECT_EQ(shot.getPixelAt(5, 2), juce::Colours::black);
    EXPECT_EQ(shot.getPixelAt(5, 97), juce::Colours::black);
}

// The light's colour by the peak (low 0.9, high 0.95, top of the red band 1.0); every channel
// stays within 0..255 where the formulas would go above.
TEST_F(SignalMeter, LightColoursClampEachChannel)
{
    VLSignalMeterComponent meter(kIdleInterval, static_cast<double>(0.9f),
                                 static_cast<double>(0.95f), 0.5, VLFRange(0.0, 1.0), 2);
    struct Case
    {
        double peak;
        int red;
        int green;
    };
    const double low = static_cast<double>(0.9f);
    const double high = static_cast<double>(0.95f);
    const Case cases[] = {
        {0.0, 0, 0},      {low / 2, 0, 127}, {low, 0, 255}, {std::nextafter(low, 1.0), 128, 128},
        {high, 255, 255},                // the yellow formula gives 256
        {1.0, 255, 0},    {1.2, 255, 0}, // far above the red band's top
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.peak);
        const juce::Colour colour = meter.lightColourFor(c.peak);
        EXPECT_EQ(colour.getRed(), c.red);
        EXPECT_EQ(colour.getGreen(), c.green);
        EXPECT_EQ(colour.getBlue(), 0);
        EXPECT_EQ(colour.getAlpha(), 255);
    }
}

TEST_F(SignalMeter, PaintShowsTheBarAndTheLight)
{
    {
        VLSignalMeterComponent bar(kIdleInterval, 0.9, 1.0, 0.0, VLFRange(0.0, 1.4), 1);
        bar.setImage(barImage());
        bar.setSize(10, 100);
        bar.updateLevel(0.5);
        const juce::Image shot = bar.createComponentSnapshot(bar.getLocalBounds());
        EXPECT_EQ(shot.getPixelAt(5, 30), juce::Colours::black); // above the level
        EXPECT_EQ(shot.getPixelAt(5, 70), juce::Colours::white); // the image's lower half
        bar.updateLevel(1.5);                                    // clamped: the whole image
        const juce::Image full = bar.createComponentSnapshot(bar.getLocalBounds());
        EXPECT_EQ(full.getPixelAt(5, 1), juce::Colours::white);
    }
    {
        // The embedded bar image by default.
        VLSignalMeterComponent bar(kIdleInterval, 0.9, 1.0, 0.0, VLFRange(0.0, 1.4), 1);
        bar.setSize(10, 100);
        bar.updateLevel(1.0);
        const juce::Image shot = bar.createComponentSnapshot(bar.getLocalBounds());
        int lit = 0;
        for (int y = 0; y < 100; ++y)
            lit += shot.getPixelAt(5, y) != juce::Colours::black ? 1 : 0;
        EXPECT_GT(lit, 10);
    }
    {
        VLSignalMeterComponent light(kIdleInterval, 0.9, 0.95, 0.5, VLFRange(0.0, 1.0), 2);
        light.setSize(20, 20);
        light.updateLevel(1.2);
        EXPECT_EQ(light.getPeak(), 1.2);
        const juce::Image shot = light.createComponentSnapshot(light.getLocalBounds());
        EXPECT_EQ(shot.getPixelAt(10, 10), juce::Colour(255, 0, 0));
        EXPECT_EQ(shot.getPixelAt(0, 0).getAlpha(), 0); // outside the ellipse
        EXPECT_EQ(light.getPeak(), 0.0);                // paint clears the peak
        const juce::Image dark = light.createComponentSnapshot(light.getLocalBounds());
        EXPECT_EQ(dark.getPixelAt(10, 10), juce::Colours::black);
    }
}

} // namespace
} // namespace velmora
