/*
 * Checks a gain that is worked out from the energies of a signal and a reference in one block and
 * reached by a linear ramp over the next.
 */
#include "dsp/VLPowerFollower.h"

#include <gtest/gtest.h>

#include <vector>

using velmora::VLPowerFollower;

TEST(VLPowerFollower, FollowsTheReferencePowerOneBlockLate)
{
    VLPowerFollower p;
    // Signal energy 4, reference energy 1: the next target is 0.5.
    std::vector<double> signal{1.0, 1.0, 1.0, 1.0}, reference{0.5, 0.5, 0.5, 0.5};
    p.processBlock(signal.data(), reference.data(), 4);
    EXPECT_EQ(signal, (std::vector<double>{1.0, 1.0, 1.0, 1.0})); // unity in the first block
    EXPECT_EQ(p.getCurrentGain(), 1.0);
    // The gain applies to amplitudes, hence the root of the energy ratio: sqrt(1 / 4) = 0.5.
    EXPECT_EQ(p.getTargetGain(), 0.5);

    // The second block ramps from 1 towards 0.5: 1, 0.875, 0.75, 0.625.
    p.processBlock(signal.data(), reference.data(), 4);
    // The step is (0.5 - 1) / 4 = -0.125, so 0.5 itself is reached only after the last sample.
    EXPECT_EQ(signal, (std::vector<double>{1.0, 0.875, 0.75, 0.625}));
    EXPECT_EQ(p.getCurrentGain(), 0.5);
}

TEST(VLPowerFollower, SilentSignalTargetsUnity)
{
    VLPowerFollower p;
    std::vector<double> signal{2.0, 2.0}, reference{1.0, 1.0};
    p.processBlock(signal.data(), reference.data(), 2);
    ASSERT_EQ(p.getTargetGain(), 0.5);
    std::vector<double> silence(2, 0.0);
    p.processBlock(silence.data(), reference.data(), 2);
    EXPECT_EQ(p.getTargetGain(), 1.0);

    // The silent block ended at gain 0.5, so the current gain shows that activation resets it.
    p.setActive(true);
    EXPECT_EQ(p.getCurrentGain(), 1.0);
    EXPECT_EQ(p.getTargetGain(), 1.0);
    EXPECT_FALSE(p.isActive());
}
