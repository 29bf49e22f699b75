/*
 * Checks the pan table, the stereo and multi-channel mixing and the gain ramps of the mixer by
 * comparing output samples with gains worked out here from a square-root law. A mix adds to what
 * the channels hold, so a test fills its buffers with zeros or known start values, calls the mixer
 * through a table of channel pointers, and then reads the sums back. Most comparisons are exact,
 * down to the sign of a zero or the bits of a NaN, so the order of the arithmetic matters. All
 * tests but the last share the single instance, so a test that changes the mixer's state needs a
 * mixer of its own.
 */
#include "dsp/VLSurroundMixer.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using velmora::VLSurroundMixer;

namespace
{
// Pan law entries, computed from their definition.
double entry(int k)
{
    // The law is the square root of the position in steps of 1/4096: entry(1024) is 0.5,
    // entry(2048) about 0.7071, and entry(4095) about 0.99988, just short of 1.
    return std::pow(k / 4096.0, 0.5);
}

// Owns the channel buffers together with the pointer table the mixer takes. The pointers aim into
// the inner vectors, so those must keep their length: assigning contents of the same size is fine,
// but growing a channel, or copying the whole struct, leaves pointers to the wrong memory.
struct Channels
{
    explicit Channels(int count, std::size_t n)
        : data(static_cast<std::size_t>(count), std::vector<double>(n, 0.0))
    {
        // By now all inner vectors exist at their full length, so the addresses taken here stay
        // valid.
        for (auto& c : data)
            pointers.push_back(c.data());
    }
    std::vector<std::vector<double>> data;
    std::vector<double*> pointers;
};
} // namespace

TEST(VLSurroundMixer, PanLaw)
{
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    ASSERT_EQ(mixer, VLSurroundMixer::getInstance());
    EXPECT_EQ(mixer->panLaw(0.0), 0.0);
    EXPECT_EQ(mixer->panLaw(0.5), entry(2048));
    EXPECT_NEAR(mixer->panLaw(0.5), std::sqrt(0.5), 1e-15);
    // Position 1.0 would be index 4096, one past the last entry, so it reads entry 4095 and full
    // pan stays slightly below unity gain.
    EXPECT_EQ(mixer->panLaw(1.0), entry(4095));
    EXPECT_EQ(mixer->panLaw(-0.25), entry(1024)); // reflected
    EXPECT_EQ(mixer->panLaw(3.0), entry(4095));   // clipped
}

TEST(VLSurroundMixer, StereoPositions)
{
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    struct Case
    {
        double position;
        double left;
        double right;
    };
    // Left reads the law at 1 - position and right at position, so 0.25 gives indices 3072 and
    // 1024. The squares, 0.75 and 0.25, add up to 1, which keeps the power constant across the
    // pan.
    const Case cases[] = {
        {0.5, entry(2048), entry(2048)},
        {0.0, entry(4095), 0.0},
        {1.0, 0.0, entry(4095)},
        {0.25, entry(3072), entry(1024)},
    };
    const std::vector<double> input{1.0, -0.5, 0.25};
    for (const Case& c : cases)
    {
        Channels out(2, 3);
        const std::vector<double> position(3, c.position);
        // The position buffer also serves as the second position. It thus takes the values 0,
        // 0.25, 0.5 and 1 there, and the expected stereo gains do not depend on it.
        mixer->mix(out.pointers.data(), 2, input.data(), 3, position.data(), 1.0, 1.0,
                   position.data(), 1.0, 1.0);
        for (std::size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(out.data[0][i], c.left * input[i]) << c.position;
            EXPECT_EQ(out.data[1][i], c.right * input[i]) << c.position;
        }
    }
}

// A ramp moves by (end - start) / frames per frame and does not reach its end value within the
// block: 0 to 1 over four frames gives 0, 0.25, 0.5, 0.75. Quarters are exact in binary, so the
// results can be compared with ==.
TEST(VLSurroundMixer, GainAndPositionScaleRamp)
{
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    const std::vector<double> input(4, 1.0), position(4, 1.0);
    // One channel: the gain-ramped sum, added to what is there.
    Channels mono(1, 4);
    mono.data[0].assign(4, 1.0);
    mixer->mix(mono.pointers.data(), 1, input.data(), 4, position.data(), 1.0, 1.0, position.data(),
               0.0, 1.0);
    // One channel gets no pan gain. Frame 2 is 1 + 1 x 0.5 = 1.5 exactly; a factor of entry(4095)
    // for position 1.0 would make it fall short.
    EXPECT_EQ(mono.data[0], (std::vector<double>{1.0, 1.25, 1.5, 1.75}));

    // Stereo: the position scale ramps 0 -> 1 (x = 0, 0.25, 0.5, 0.75), the gain 1 -> 0.
    Channels stereo(2, 4);
    mixer->mix(stereo.pointers.data(), 2, input.data(), 4, position.data(), 0.0, 1.0,
               position.data(), 1.0, 0.0);
    const double x[] = {0.0, 0.25, 0.5, 0.75};
    const double g[] = {1.0, 0.75, 0.5, 0.25};
    for (int i = 0; i < 4; ++i)
    {
        // For frame 1, x and g are 0.25 and 0.75: left is panLaw(0.75) x 0.75, about 0.6495, and
        // right is panLaw(0.25) x 0.75 = 0.375.
        EXPECT_EQ(stereo.data[0][static_cast<std::size_t>(i)], mixer->panLaw(1.0 - x[i]) * g[i]);
        EXPECT_EQ(stereo.data[1][static_cast<std::size_t>(i)], mixer->panLaw(x[i]) * g[i]);
    }
}

TEST(VLSurroundMixer, SilentInputAddsZerosOfTheRightSign)
{
    // A silent input adds pan x (+-0) x g: a zero whose sign is that of input x g, or NaN for
    // an infinite gain; -0 in a channel turns +0 only where a +0 is added. Steady gains
    // (+-0 and negative ones included) and ramps, against that sum worked out frame by frame.
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    // Nine frames are no multiple of two, so code that handles frames in groups has a remainder to
    // get right as well.
    const std::size_t n = 9;
    const std::vector<double> input{0.0, -0.0, 0.0, 0.0, -0.0, 0.0, 0.0, -0.0, 0.0};
    const std::vector<double> position(n, 0.3);
    const std::vector<double> start{-0.0, -0.0, 0.0, 1.5, -0.0, -2.0, -0.0, 0.0, -0.0};
    const double inf = std::numeric_limits<double>::infinity();
    // The ramp from 1 to -1 changes sign inside the block: with a step of -2/9 the gain is about
    // 0.11 at frame 4 and -0.11 at frame 5, so the sign of the added zeros flips there.
    const double gains[][2] = {{0.7, 0.7},  {-0.0, -0.0}, {-0.5, -0.5}, {0.0, 0.0},
                               {-0.0, 1.0}, {1.0, -1.0},  {inf, inf}};
    for (const auto& gain : gains)
    {
        SCOPED_TRACE(gain[0]);
        SCOPED_TRACE(gain[1]);
        Channels stereo(2, n);
        stereo.data[0] = stereo.data[1] = start;
        mixer->mix(stereo.pointers.data(), 2, input.data(), static_cast<std::int32_t>(n),
                   position.data(), 1.0, 1.0, position.data(), gain[0], gain[1]);
        // Equal gains do not always give a harmless step. For two infinities it is inf - inf, a
        // NaN, and for two -0 gains it is +0, so the gain is -0 at frame 0 and +0 from frame 1 on.
        const double step = (gain[1] - gain[0]) / static_cast<double>(n);
        double g = gain[0];
        for (std::size_t i = 0; i < n; ++i)
        {
            // The 0.5 stands for the pan gain: any positive finite factor leaves a zero input the
            // same signed zero. At frame 0 the start is -0 and the input +0, so gain -0.5 adds -0
            // and the channel stays -0, while gain 0.7 adds +0 and turns it into +0.
            const double expected = start[i] + 0.5 * input[i] * g;
            for (const std::vector<double>& channel : stereo.data)
            {
                // The sign needs its own check because -0.0 == 0.0 holds.
                EXPECT_EQ(std::signbit(channel[i]), std::signbit(expected)) << i;
                EXPECT_TRUE(channel[i] == expected ||
                            (std::isnan(channel[i]) && std::isnan(expected)))
                    << i;
            }
            g += step;
        }
    }
}

TEST(VLSurroundMixer, MixIntoSumsGivesMixsBits)
{
    // Channels holding sums from +0 (values, +0, an infinity and a NaN of arithmetic): every
    // call gives the bits mix gives, whether or not it skips the work.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        int channels;
        bool silent;
        bool withPosition;
        double g0, g1;
    };
    // Silent input may only be skipped while the gains stay finite, as 0 x inf is NaN. The pair
    // 1e308 and -1e308 is finite at both ends, but their difference overflows to -inf, so the ramp
    // is infinite after the first frame.
    const Case cases[] = {
        {1, true, true, 0.5, 0.5},  {1, true, false, -0.7, 0.25}, {2, true, true, 1.0, 0.5},
        {2, true, false, 0.5, 0.5}, {2, false, true, 0.5, 0.75},  {2, true, true, nan, 0.5},
        {2, true, true, inf, 1.0},  {1, true, true, 1.0, -inf},   {2, true, true, 1e308, -1e308},
        {4, true, true, 0.5, 0.5},  {3, true, true, 0.5, 0.25},   {1, false, true, 0.5, 0.5},
    };
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    const std::size_t n = 64;
    std::vector<double> position(n), second(n, 0.3);
    for (std::size_t i = 0; i < n; ++i)
        position[i] = static_cast<double>(i) / n;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " " << c.silent << " " << c.g0);
        std::vector<double> input(n, 0.0);
        // The other samples stay +0, so a silent case carries zeros of both signs.
        for (std::size_t i = 0; i < n; i += 3)
            input[i] = c.silent ? -0.0 : 0.125 * static_cast<double>(i);
        Channels expected(c.channels, n);
        // The start values contain no -0, which is what makes skipping possible: adding a zero of
        // either sign to +0, a nonzero number or an infinity leaves its bits alone, whereas -0 + 0
        // would become +0.
        for (auto& channel : expected.data)
            for (std::size_t i = 0; i < n; ++i)
                channel[i] = i % 4 == 0 ? 0.0 + 0.0 : (i == 5 ? 0.0 + inf : 0.0 + 0.01 * i);
        expected.data[0][6] = 0.0 + (inf - inf);
        Channels actual(c.channels, n);
        // Same sizes on both sides, so the contents are copied into the existing buffers and the
        // pointer table of actual stays valid.
        actual.data = expected.data;
        // Both calls get the same null position, so these cases pin that the two agree and not
        // what a null position pans to.
        const double* pan = c.withPosition ? position.data() : nullptr;
        mixer->mix(expected.pointers.data(), c.channels, input.data(), static_cast<int>(n), pan,
                   1.0, 0.5, second.data(), c.g0, c.g1);
        mixer->mixIntoSums(actual.pointers.data(), c.channels, input.data(), static_cast<int>(n),
                           pan, 1.0, 0.5, second.data(), c.g0, c.g1);
        // Bits are compared because == would take -0 for +0 and would reject a NaN that matches.
        for (int k = 0; k < c.channels; ++k)
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&expected.data[k][i], &actual.data[k][i], sizeof(double)), 0)
                    << "channel " << k << " sample " << i;
    }
}

TEST(VLSurroundMixer, SecondPositionOneUsesTheLastPair)
{
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    for (int count : {4, 5, 3})
    {
        Channels out(count, 2);
        const std::vector<double> input(2, 1.0), position(2, 0.25), second(2, 1.0);
        // The position scale (0 here) does not apply on this path.
        mixer->mix(out.pointers.data(), count, input.data(), 2, position.data(), 0.0, 0.0,
                   second.data(), 1.0, 1.0);
        // Rounds the count down to whole pairs: 5 channels give 4, so the last pair is channels 2
        // and 3 and channel 4 stays silent; 3 channels give 2, so it is channels 0 and 1.
        const int last = count - count % 2;
        for (int c = 0; c < count; ++c)
        {
            const double expected = c == last - 2 ? entry(3072) : c == last - 1 ? entry(1024) : 0.0;
            EXPECT_EQ(out.data[static_cast<std::size_t>(c)][1], expected) << count << " ch " << c;
        }
    }
}

// The squares of the channel gains must add up to 1 at any depth. A table step is 1/4096 of power,
// about 0.00024, so the tolerance of 0.002 allows for roughly eight steps of lookup error.
TEST(VLSurroundMixer, FrontToBackLayoutKeepsConstantPower)
{
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    for (int count : {3, 4, 6, 8, 9})
    {
        // Depths outside 0..1 and a NaN must also give finite samples and full power, not silence.
        for (double depth : {0.0, 0.3, 0.5, 0.99, -2.0, 7.0, std::nan("")})
        {
            Channels out(count, 1);
            const double input = 1.0, position = 0.3;
            mixer->mix(out.pointers.data(), count, &input, 1, &position, 1.0, 1.0, &depth, 1.0,
                       1.0);
            double power = 0.0;
            for (const auto& c : out.data)
            {
                ASSERT_TRUE(std::isfinite(c[0]));
                power += c[0] * c[0];
            }
            EXPECT_NEAR(power, 1.0, 2e-3) << count << " channels, depth " << depth;
            if (count % 2 == 1)
            {
                EXPECT_EQ(out.data.back()[0], 0.0); // an odd channel is left out
            }
        }
    }
    // Depth 0 is the front pair alone; depth 1 (reached through the clip) the back pair.
    Channels out(6, 1);
    // A depth of 5 is not equal to 1, so it goes through the clip. The left channel of the back
    // pair is then 0.7071 times a gain that may be as low as the top entry 0.99988, hence a bound
    // of 0.7 and not an exact value.
    const double input = 1.0, position = 0.5, depth = 5.0;
    mixer->mix(out.pointers.data(), 6, &input, 1, &position, 1.0, 1.0, &depth, 1.0, 1.0);
    EXPECT_EQ(out.data[0][0], 0.0);
    EXPECT_EQ(out.data[2][0], 0.0);
    EXPECT_GT(out.data[4][0], 0.7);
}

TEST(VLSurroundMixer, MixingAllocatesNothing)
{
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    Channels out(6, 256);
    const std::vector<double> input(256, 0.5), position(256, 0.4), second(256, 0.6);
    // Counting starts after the buffers and the shared instance exist, so only the mix calls are
    // measured.
    velmora::test::AllocationCounter counter;
    for (int count : {1, 2, 6})
        mixer->mix(out.pointers.data(), count, input.data(), 256, position.data(), 0.5, 1.0,
                   second.data(), 0.2, 0.9);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(VLSurroundMixer, SetActivePassesToThePanTable)
{
    // A local mixer, because setActive(false) frees the pan table and the shared instance would
    // then read 0 in the other tests. The table is there right after construction, although the
    // mixer does not yet report itself active.
    VLSurroundMixer mixer;
    EXPECT_FALSE(mixer.isActive());
    EXPECT_EQ(mixer.panLaw(0.5), entry(2048));
    mixer.setActive(false);
    EXPECT_EQ(mixer.panLaw(0.5), 0.0); // table freed
    mixer.setActive(true);
    EXPECT_TRUE(mixer.isActive());
    EXPECT_EQ(mixer.panLaw(0.5), entry(2048));
}
