/*
 * Checks a pulse generator sample by sample: an attack to a peak, a decay to an end level, then
 * that level held for as long as the pulse runs. A new pulse is already finished, so retrigger()
 * must come before an attack appears, and successive render() calls continue the same pulse. The
 * pulse also publishes its level as a 32-bit integer, from which the next retrigger takes its
 * start.
 */
#include "dsp/VLExponentialPulse.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velmora::VLExponentialPulse;

namespace
{
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

std::vector<double> render(VLExponentialPulse& pulse, std::int32_t n)
{
    std::vector<double> out(static_cast<std::size_t>(n));
    pulse.process(out.data(), n);
    return out;
}
} // namespace

TEST(VLExponentialPulse, LinearAttackAndDecay)
{
    VLExponentialPulse pulse(1.0, 1.0, 1.0, 0.0, 4, 4, 0.0);
    pulse.retrigger();
    // The first value is already one step into the attack, 1/4 rather than the start level 0, so
    // the peak falls on the fourth sample and the end level on the eighth.
    EXPECT_EQ(render(pulse, 10),
              (std::vector<double>{0.25, 0.5, 0.75, 1.0, 0.75, 0.5, 0.25, 0.0, 0.0, 0.0}));
    EXPECT_EQ(pulse.getPublishedLevel(), 0);
}

TEST(VLExponentialPulse, PowerCurves)
{
    // p1 = 2: (t / A)^2; p2 = 2: 1 - ((t - A) / D)^(1/2).
    VLExponentialPulse pulse(2.0, 2.0, 1.0, 0.0, 2, 4, 0.0);
    pulse.retrigger();
    const std::vector<double> out = render(pulse, 6);
    EXPECT_EQ(out[0], 0.25);
    EXPECT_EQ(out[1], 1.0);
    // t = 3 is one step past A = 2: (3 - 2) / 4 = 0.25, so the value is 1 - 0.5 = 0.5.
    EXPECT_EQ(out[2], 1.0 - std::pow(0.25, 0.5));
    EXPECT_EQ(out[3], 1.0 - std::pow(0.5, 0.5));
    EXPECT_EQ(out[4], 1.0 - std::pow(0.75, 0.5));
    EXPECT_EQ(out[5], 0.0);
}

TEST(VLExponentialPulse, ConstructedFinishedAtItsEndLevel)
{
    VLExponentialPulse pulse(1.0, 1.0, 1.0, 0.3, 4, 4, 0.0);
    EXPECT_TRUE(pulse.isFinished());
    EXPECT_EQ(render(pulse, 5), std::vector<double>(5, 0.3));
    EXPECT_EQ(pulse.getPublishedLevel(), static_cast<std::int32_t>(0.3 * 2147483647.0));
}

TEST(VLExponentialPulse, RetriggerContinuesFromThePublishedLevel)
{
    VLExponentialPulse pulse(1.0, 1.0, 1.0, 0.0, 4, 4, 0.0);
    pulse.retrigger();
    render(pulse, 2); // 0.25, 0.5
    const std::int32_t published = pulse.getPublishedLevel();
    // 0.5 * 2147483647 is 1073741823.5 and the cast drops the fraction, so the restart begins
    // slightly below 0.5. The next sample is a quarter of the way from there to the peak, about
    // 0.625.
    EXPECT_EQ(published, static_cast<std::int32_t>(0.5 * 2147483647.0));
    pulse.retrigger();
    const double start = published / 2147483647.0;
    EXPECT_EQ(pulse.getStartLevel(), start);
    EXPECT_EQ(render(pulse, 1)[0], 0.25 * (1.0 - start) + start);
}

TEST(VLExponentialPulse, ZeroLengthsAndExponent)
{
    // A zero decay is one sample (the pulse ends right after its attack); a zero decay
    // exponent is 0.0001 in single precision.
    VLExponentialPulse noDecay(1.0, 0.0, 1.0, 0.0, 2, 0, 0.0);
    EXPECT_EQ(noDecay.getDecaySamples(), 1);
    EXPECT_EQ(noDecay.getDecayExponent(), static_cast<double>(0.0001f));
    noDecay.retrigger();
    EXPECT_EQ(render(noDecay, 4), (std::vector<double>{0.5, 1.0, 0.0, 0.0}));

    // A zero attack starts in the decay.
    VLExponentialPulse noAttack(1.0, 1.0, 1.0, 0.0, 0, 4, 0.0);
    noAttack.retrigger();
    EXPECT_EQ(render(noAttack, 5), (std::vector<double>{0.75, 0.5, 0.25, 0.0, 0.0}));

    // Negative lengths count as 0.
    VLExponentialPulse negative(1.0, 1.0, 1.0, 0.0, -3, -7, 0.0);
    negative.retrigger();
    for (double v : render(negative, 4))
        EXPECT_EQ(v, 0.0);
}

TEST(VLExponentialPulse, ResetFinishesThePulse)
{
    for (bool viaSetActive : {false, true})
    {
        VLExponentialPulse pulse(1.0, 1.0, 1.0, 0.2, 4, 4, 0.0);
        pulse.retrigger();
        render(pulse, 3);
        // setActive(true) has the same effect as reset(): the pulse jumps from mid-attack to its
        // end level, and isActive() still reads false.
        if (viaSetActive)
            pulse.setActive(true);
        else
            pulse.reset();
        EXPECT_TRUE(pulse.isFinished());
        EXPECT_EQ(pulse.getLastValue(), 0.2);
        EXPECT_EQ(pulse.getStartLevel(), 0.2);
        EXPECT_EQ(pulse.getPublishedLevel(), static_cast<std::int32_t>(0.2 * 2147483647.0));
        EXPECT_EQ(render(pulse, 2), std::vector<double>(2, 0.2));
        EXPECT_FALSE(pulse.isActive());
    }
}

TEST(VLExponentialPulse, CounterSaturatesInsteadOfRestarting)
{
    // A finished pulse whose total is close to the counter's limit: adding the block length
    // would wrap the counter negative and restart the pulse.
    VLExponentialPulse pulse(1.0, 1.0, 1.0, 0.5, kMax - 100, 10, 0.0);
    // The counter starts at attack plus decay, (kMax - 100) + 10, as after a complete pulse. With
    // 90 counts left, the first block of 256 reaches the limit and the later ones must stay there.
    EXPECT_EQ(pulse.getSampleCount(), kMax - 90);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(render(pulse, 256), std::vector<double>(256, 0.5));
    EXPECT_EQ(pulse.getSampleCount(), kMax);

    // Lengths whose sum passes the limit, retriggered and run across it.
    VLExponentialPulse longPulse(1.0, 1.0, 1.0, 0.0, kMax, kMax, 0.0);
    longPulse.retrigger();
    for (double v : render(longPulse, 256))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(VLExponentialPulse, PublishedLevelSaturates)
{
    struct Case
    {
        double level;
        std::int32_t published;
    };
    const Case cases[] = {
        {1.0, kMax},       {2.5, kMax},       {-3.0, std::numeric_limits<std::int32_t>::min()},
        {std::nan(""), 0}, {0.5, 1073741823},
    };
    for (const Case& c : cases)
    {
        // Peak and end share one level, so the same integer is expected before and after the
        // pulse. Casting an out-of-range value or NaN straight to int32_t would be undefined,
        // hence the limits and the 0.
        VLExponentialPulse pulse(1.0, 1.0, c.level, c.level, 1, 1, c.level);
        EXPECT_EQ(pulse.getPublishedLevel(), c.published) << c.level;
        pulse.retrigger();
        render(pulse, 4);
        EXPECT_EQ(pulse.getPublishedLevel(), c.published) << c.level;
    }
}

TEST(VLExponentialPulse, ProcessingAllocatesNothing)
{
    VLExponentialPulse pulse(1.5, 0.5, 1.0, 0.0, 300, 600, 0.0);
    std::vector<double> out(256);
    // Created after the vector so that its allocation is not counted. The pulse ends at sample
    // 900, inside the fourth block, so the five blocks cover attack, decay and hold.
    velmora::test::AllocationCounter counter;
    pulse.retrigger();
    for (int b = 0; b < 5; ++b)
        pulse.process(out.data(), 256);
    EXPECT_EQ(counter.allocations(), 0u);
}
