/*
 * Exercises a circular delay line whose delay is set as a fraction of its usable length and
 * changed through a 256-sample linear crossfade. The usual path is to construct with an
 * allocation, choose the usable length with setCapacity, reset, then alternate setDelay and
 * process. A delay requested during a crossfade is held as pending until that crossfade ends.
 * Ramps, impulses and constant signals make the expected output a matter of indexing into the
 * input, and block sizes are picked to reach both the per-sample and the block-copy path.
 */
#include "dsp/VLDelayLine.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using velmora::VLDelayLine;

namespace
{
// Gives a line ready for use: the constructor only allocates and leaves the usable length at 0, so
// setCapacity has to follow. The reset then puts the positions and the delay in their starting
// state for that length.
VLDelayLine sized(std::int32_t length)
{
    VLDelayLine line(length);
    line.setCapacity(true, length);
    line.reset();
    return line;
}

// Runs a signal through the line in blocks of n; returns the output.
std::vector<double> run(VLDelayLine& line, const std::vector<double>& input, std::int32_t n)
{
    // Only whole blocks are fed. A remainder shorter than n would not reach the line and its
    // output would stay 0, so callers pass an input that is a multiple of n.
    std::vector<double> output(input.size());
    for (std::size_t start = 0; start + static_cast<std::size_t>(n) <= input.size();
         start += static_cast<std::size_t>(n))
        line.process(n, input.data() + start, output.data() + start);
    return output;
}

std::vector<double> ramp(std::size_t count)
{
    std::vector<double> v(count);
    // Starts at 1 and never repeats, so a value names its input index and cannot be mistaken for
    // the silence of an empty line.
    for (std::size_t i = 0; i < count; ++i)
        v[i] = 1.0 + static_cast<double>(i);
    return v;
}
} // namespace

TEST(VLDelayLine, DelayFromFraction)
{
    struct Case
    {
        double fraction;
        std::int32_t delay;
    };
    // The fraction times 100 is rounded up and kept within 1 to 100: 0.251 gives 25.1 and so 26,
    // 0.005 gives 0.5 and so 1. NaN ends at the lower limit.
    const Case cases[] = {
        {0.25, 25},   {0.251, 26},       {0.0, 1},  {1.0, 100}, {0.005, 1},
        {0.999, 100}, {std::nan(""), 1}, {-0.5, 1}, {2.0, 100}, // outside [0, 1]: limited
    };
    for (const Case& c : cases)
    {
        // A new line per case, because a second setDelay during the running crossfade would only
        // become pending and getDelay would still report the earlier value.
        VLDelayLine line = sized(100);
        line.setDelay(c.fraction);
        EXPECT_EQ(line.getDelay(), c.delay) << c.fraction;
        EXPECT_TRUE(line.isCrossfading());
        // Adding the length before the modulo keeps the index from going negative. From write
        // position 0 a delay of 25 reads slot 75, and a delay of 100 reads slot 0, the same slot
        // that is written next.
        EXPECT_EQ(line.getReadPosition(), (line.getWritePosition() - c.delay + 100) % 100);
    }
}

TEST(VLDelayLine, ConstructionAndCapacityLimits)
{
    VLDelayLine line(64);
    EXPECT_EQ(line.getAllocatedLength(), 64);
    EXPECT_EQ(line.getUsableLength(), 0);
    EXPECT_EQ(line.getWritePosition(), 1);
    EXPECT_EQ(line.getPendingDelay(), -1.0);
    // Before it is sized the line is silent.
    std::vector<double> in(8, 1.0), out(8, 5.0);
    line.process(8, in.data(), out.data());
    EXPECT_EQ(out, std::vector<double>(8, 0.0));

    // A usable length below 5 is raised to 5, and the constructor applies the same minimum to its
    // allocation.
    line.setCapacity(false, 2);
    EXPECT_EQ(line.getUsableLength(), 5);
    line.setCapacity(false, 1000); // never beyond the allocation
    EXPECT_EQ(line.getUsableLength(), 64);
    EXPECT_EQ(VLDelayLine(0).getAllocatedLength(), 5);
}

TEST(VLDelayLine, ResetDelaysByOneLessThanTheLength)
{
    // After reset the first output is the sample stored N - 1 samples earlier, on the
    // per-sample path (N < 2n) and on the block-copy path (N >= 2n) alike.
    for (std::int32_t n : {32, 16})
    {
        // Length 10 with blocks of 32 is below 2n = 64 and goes sample by sample; length 100 with
        // blocks of 16 is above 2n = 32 and is copied in blocks.
        VLDelayLine line = sized(n == 32 ? 10 : 100);
        const std::int32_t length = line.getUsableLength();
        EXPECT_EQ(line.getDelay(), length);
        EXPECT_EQ(line.getReadPosition(), 1);
        EXPECT_EQ(line.getWritePosition(), 0);
        const std::vector<double> input = ramp(320);
        const std::vector<double> output = run(line, input, n);
        // Reading starts at slot 1 and writing at slot 0, so with length 10 input[0] is read back
        // at i = 9. The first branch also keeps the unsigned subtraction from wrapping below zero.
        for (std::size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ(output[i], i + 1 < static_cast<std::size_t>(length)
                                     ? 0.0
                                     : input[i + 1 - static_cast<std::size_t>(length)])
                << "n " << n << " at " << i;
    }
}

TEST(VLDelayLine, ImpulseComesOutExactlyDLater)
{
    struct Case
    {
        std::int32_t length;
        double fraction;
        std::int32_t delay;
        std::int32_t block;
    };
    const Case cases[] = {
        {100, 0.25, 25, 256},             // per-sample path
        {1024, 600.0 / 1024.0, 600, 256}, // block copies
        {1024, 600.0 / 1024.0, 600, 64},
        {1024, 0.5, 512, 200}, // block copies wrapping at odd places
        // The whole length: the oldest sample, on the per-sample path and in block copies.
        {100, 1.0, 100, 256},
        {100, 1.0, 100, 64},
        {1024, 1.0, 1024, 256},
    };
    for (const Case& c : cases)
    {
        for (bool inPlace : {false, true})
        {
            VLDelayLine line = sized(c.length);
            line.setDelay(c.fraction);
            const auto block = static_cast<std::size_t>(c.block);
            std::vector<double> silence(block, 0.0), sink(block);
            // Silence is run until the crossfade is over; otherwise the impulse would also appear
            // at the delay the line had after reset, scaled by the gain.
            while (line.isCrossfading())
                line.process(c.block, silence.data(), sink.data());
            ASSERT_EQ(line.getDelay(), c.delay);

            // Twelve blocks are long enough for the latest impulse in the shorter runs: with
            // blocks of 64 the signal has 768 samples and the impulse leaves at 3 + 600 = 603.
            std::vector<double> signal(block * 12, 0.0);
            signal[3] = 1.0;
            std::vector<double> output(signal.size());
            if (inPlace)
                output = signal;
            // In place, input and output are the same pointer, so the line must have stored a
            // sample before its slot in the buffer is overwritten with output.
            for (std::size_t start = 0; start < signal.size(); start += block)
                line.process(c.block, inPlace ? output.data() + start : signal.data() + start,
                             output.data() + start);
            for (std::size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ(output[i], i == 3u + static_cast<std::size_t>(c.delay) ? 1.0 : 0.0)
                    << c.delay << " block " << c.block << (inPlace ? " in place" : "") << " at "
                    << i;
        }
    }
}

TEST(VLDelayLine, CrossfadeMovesLinearlyToTheNewDelay)
{
    VLDelayLine line = sized(1000);
    line.setDelay(0.1); // 100
    const std::vector<double> input = ramp(1280);
    std::vector<double> sink(256);
    for (std::size_t start = 0; start < 1024; start += 256)
        line.process(256, input.data() + start, sink.data());
    line.setDelay(0.2); // 200, crossfaded over the next block
    std::vector<double> next(256);
    line.process(256, input.data() + 1024, next.data());
    for (std::size_t i = 0; i < 256; ++i)
    {
        const double gain = static_cast<double>(i) / 256.0;
        // At i = 128 the gain is 0.5, so the result is halfway between input[952] = 953 and
        // input[1052] = 1053, which is 1003. At i = 0 only the old delay is heard.
        const double expected = input[1024 + i - 200] * gain + input[1024 + i - 100] * (1.0 - gain);
        ASSERT_DOUBLE_EQ(next[i], expected) << i;
    }
    EXPECT_FALSE(line.isCrossfading());
}

TEST(VLDelayLine, CrossfadeToTheWholeLengthNeverPassesTheInputStraightThrough)
{
    // From 50 to the whole length of 100, and from the whole length to itself (the state an
    // operator starts in): impulses inside the crossfade come out only at their two delays.
    struct Case
    {
        double from;
        std::int32_t fromDelay;
    };
    for (const Case& c : {Case{0.5, 50}, Case{1.0, 100}})
    {
        VLDelayLine line = sized(100);
        line.setDelay(c.from);
        std::vector<double> silence(256, 0.0), sink(256);
        line.process(256, silence.data(), sink.data());
        ASSERT_FALSE(line.isCrossfading());
        // At the whole length the read and write positions share a slot. The old sample has to be
        // read before the new one is stored, or the input would come out with no delay at all.
        line.setDelay(1.0);
        std::vector<double> input(512, 0.0), output(512);
        for (std::size_t at : {0u, 17u, 120u, 255u})
            input[at] = 1.0;
        line.process(256, input.data(), output.data());
        line.process(256, input.data() + 256, output.data() + 256);
        for (std::size_t t = 0; t < output.size(); ++t)
        {
            // The impulse at 17 shows both weights: from 50 it leaves at t = 67 with 1 - 67/256
            // and at t = 117 with 117/256. The one at 255 leaves by the new delay in the second
            // block, where the gain is 1.
            const double gain = t < 256 ? static_cast<double>(t) / 256.0 : 1.0;
            const double newer = t >= 100 ? input[t - 100] : 0.0;
            const auto back = static_cast<std::size_t>(c.fromDelay);
            const double older = t >= back ? input[t - back] : 0.0;
            ASSERT_DOUBLE_EQ(output[t], newer * gain + older * (1.0 - gain))
                << "from " << c.fromDelay << " at " << t;
        }
    }
}

TEST(VLDelayLine, ChangeDuringACrossfadeWaitsForItsEnd)
{
    // Blocks of 256: the second change starts after the block that completes the first.
    {
        VLDelayLine line = sized(1000);
        line.setDelay(0.1);
        // The first change is already crossfading although nothing has been processed yet, so this
        // one is stored as a fraction and the delay stays at 100.
        line.setDelay(0.3);
        EXPECT_EQ(line.getDelay(), 100);
        EXPECT_EQ(line.getPendingDelay(), 0.3);
        std::vector<double> in(256, 0.0), out(256);
        line.process(256, in.data(), out.data());
        EXPECT_EQ(line.getDelay(), 300);
        EXPECT_TRUE(line.isCrossfading());
        EXPECT_EQ(line.getPendingDelay(), -1.0);
    }
    // Blocks shorter than the crossfade keep the change pending until the crossfade ends.
    {
        VLDelayLine line = sized(1000);
        std::vector<double> in(64, 0.0), out(64);
        line.setDelay(0.1);
        line.process(64, in.data(), out.data());
        line.setDelay(0.3);
        // With the block before the change, these two make 192 of the 256 crossfade samples, so
        // the pending delay must still be waiting.
        for (int b = 0; b < 2; ++b)
        {
            line.process(64, in.data(), out.data());
            EXPECT_EQ(line.getDelay(), 100);
            EXPECT_EQ(line.getPendingDelay(), 0.3);
        }
        line.process(64, in.data(), out.data()); // the crossfade ends with this block
        EXPECT_EQ(line.getDelay(), 300);
        EXPECT_EQ(line.getPendingDelay(), -1.0);
    }
}

TEST(VLDelayLine, CrossfadeEndingInsideABlockHearsOnlyTheNewDelay)
{
    VLDelayLine line = sized(1000);
    line.setDelay(0.05);
    const std::vector<double> input = ramp(2000);
    std::vector<double> out(300);
    line.process(300, input.data(), out.data()); // crossfade of 256 ends at sample 255
    line.process(300, input.data() + 300, out.data());
    line.setDelay(0.1); // 50 -> 100
    line.process(300, input.data() + 600, out.data());
    EXPECT_LE(line.getCrossfadeGain(), 1.0);
    // The gain has to stop at 1 inside the block. Left to grow it would reach 299/256 at the last
    // sample and give the old delay a negative weight.
    for (std::size_t i = 256; i < 300; ++i)
        EXPECT_EQ(out[i], input[600 + i - 100]) << i;
}

TEST(VLDelayLine, ResetDropsAPendingChange)
{
    VLDelayLine line = sized(1000);
    line.setDelay(0.1);
    line.setDelay(0.3);
    line.reset();
    EXPECT_EQ(line.getPendingDelay(), -1.0);
    std::vector<double> in(256, 0.0), out(256);
    // One full crossfade length is processed because a surviving pending change would start at its
    // end, moving the delay to 300 and leaving the line crossfading.
    line.process(256, in.data(), out.data());
    EXPECT_FALSE(line.isCrossfading());
    EXPECT_EQ(line.getDelay(), 1000);
}

TEST(VLDelayLine, ShrinkingKeepsEveryAccessInside)
{
    for (bool crossfading : {false, true})
    {
        VLDelayLine line = sized(1000);
        line.setDelay(0.9);
        std::vector<double> in(950, 0.5), out(950);
        line.process(950, in.data(), out.data()); // positions far into the line
        if (crossfading)
            line.setDelay(0.5);
        // The write position is 950 by now and the delay 900 or 500, so they lie far outside ten
        // slots and must be brought inside before the next access.
        line.setCapacity(false, 10);
        EXPECT_LT(line.getReadPosition(), 10);
        EXPECT_LT(line.getWritePosition(), 10);
        EXPECT_LE(line.getDelay(), 10);
        // At length 10, blocks of 256 take the per-sample path while 3 and 1 are short enough for
        // block copies, so both are run from the adjusted positions.
        for (std::int32_t n : {256, 3, 1})
        {
            line.process(n, in.data(), out.data());
            for (std::int32_t i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(out[static_cast<std::size_t>(i)]));
        }
        line.setDelay(0.5);
        line.process(256, in.data(), out.data());
        // The first block completes the crossfade to 5 samples; this one plays from the new delay
        // alone, and constant input must come back as exactly 0.5.
        line.process(256, in.data(), out.data());
        EXPECT_EQ(out[255], 0.5);
    }
}

TEST(VLDelayLine, CloneOwnsItsMemory)
{
    VLDelayLine line = sized(500);
    line.setDelay(0.5);
    const std::vector<double> input = ramp(512);
    run(line, input, 256);
    // clone returns a raw pointer that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<velmora::VLObject> copy(line.clone());
    auto& clone = dynamic_cast<VLDelayLine&>(*copy);
    EXPECT_STREQ(clone.getClassName(), "VLDelayLine");
    std::vector<double> a(256), b(256);
    line.process(256, input.data(), a.data());
    clone.process(256, input.data(), b.data());
    // Equal output needs the positions, delay and stored samples to have been copied together.
    EXPECT_EQ(a, b);
    line.reset(); // must not touch the clone
    clone.process(256, input.data(), b.data());
    // The clone's stream so far: input[0..511], input[0..255]; 250 samples back from the
    // start of this block is input[6].
    EXPECT_EQ(b[0], input[6]);
}

TEST(VLDelayLine, SamplesWrittenBeyondAShrunkLengthAreClearedOrCopied)
{
    // Samples stored while the line was long and left behind by shrinking stay until a clear:
    // a copy hears them as the original would, and a reset at the long length removes them.
    for (bool clearing : {false, true})
    {
        VLDelayLine line = sized(1000);
        run(line, std::vector<double>(1000, 0.5), 250);
        // The flag decides whether the stored samples are wiped. Without it the reset at length 10
        // does not reach the old ones, and growing back to 1000 brings them into play again.
        line.setCapacity(clearing, 10);
        line.reset();
        line.setCapacity(false, 1000);
        VLDelayLine copy(line);
        const std::vector<double> silence(1000, 0.0);
        // The copy is run instead of the line itself, so that the line still holds the old samples
        // when the reset below has to remove them.
        EXPECT_EQ(run(copy, silence, 250)[500], clearing ? 0.0 : 0.5) << "clearing " << clearing;
        line.reset();
        EXPECT_EQ(run(line, silence, 250), silence) << "clearing " << clearing;
    }
}

TEST(VLDelayLine, ProcessingAllocatesNothing)
{
    VLDelayLine line = sized(44100);
    std::vector<double> in(256, 0.25), out(256);
    // Created after the line and buffers, so their own allocations are not counted.
    velmora::test::AllocationCounter counter;
    line.setDelay(0.3);
    for (int b = 0; b < 4; ++b)
        line.process(256, in.data(), out.data());
    // A delay of 44.1 rounded up to 45 samples is shorter than a block, while the first, 13230, is
    // far longer. Four blocks per delay cover the crossfade and steady playing.
    line.setDelay(0.001);
    for (int b = 0; b < 4; ++b)
        line.process(256, in.data(), out.data());
    EXPECT_EQ(counter.allocations(), 0u);
}
