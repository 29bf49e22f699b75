#include "dsp/VLCompressor.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using velmora::VLCompressor;

namespace
{
const double kThreshold = static_cast<double>(0.8f);

// A prepared compressor with the default settings (threshold 0.8, scale 1, roll-off 0.1 s).
VLCompressor prepared(double rate = 44100.0)
{
    VLCompressor c;
    c.prepare(true, rate);
    return c;
}

// 64 blocks of a quiet sine with peaks of 1.7 on block and call edges.
std::vector<double> peakySine()
{
    std::vector<double> input(32 * 64);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.6 * std::sin(0.013 * static_cast<double>(i));
    for (std::size_t at : {std::size_t{31}, std::size_t{256}, std::size_t{700}, std::size_t{1279}})
        input[at] = 1.7;
    return input;
}
} // namespace

TEST(VLCompressor, DefaultsAreSinglePrecisionValues)
{
    VLCompressor c;
    EXPECT_EQ(c.getThreshold(), 0.800000011920929);
    EXPECT_EQ(c.getRollOff(), 0.10000000149011612);
    EXPECT_EQ(c.getThresholdScale(), 1.0);
    EXPECT_EQ(c.getRatio(), 1.0);
    EXPECT_EQ(c.getSampleRate(), 0.0);
    EXPECT_STREQ(c.getClassName(), "VLCompressor");
}

TEST(VLCompressor, ReleaseLengthInWholeBlocks)
{
    struct Case
    {
        double rate;
        double rollOff;
        double blocks;
    };
    const Case cases[] = {
        {44100.0, static_cast<double>(0.1f), 137.0}, // int(4410.0000657) / 32
        {48000.0, static_cast<double>(0.1f), 150.0},
        {96000.0, 1.0, 3000.0},
        {44100.0, 0.0, 0.0},
        {44100.0, 0.0007, 0.0}, // 30 samples: less than one block
        {0.0, 0.1, 0.0},
    };
    for (const Case& k : cases)
    {
        VLCompressor c;
        c.setRollOff(k.rollOff);
        c.prepare(true, k.rate);
        EXPECT_EQ(c.getReleaseBlocks(), k.blocks) << k.rate << " Hz, " << k.rollOff << " s";
    }
    // setRollOff recomputes from the stored rate; NaN settings keep the previous value.
    VLCompressor c = prepared();
    c.setRollOff(1.0);
    EXPECT_EQ(c.getReleaseBlocks(), 1378.0);
    c.setRollOff(std::nan(""));
    EXPECT_EQ(c.getRollOff(), 1.0);
    c.setThreshold(std::nan(""));
    c.setThresholdScale(std::nan(""));
    EXPECT_EQ(c.getEffectiveThreshold(), kThreshold);
}

TEST(VLCompressor, ThresholdAndScaleCombine)
{
    VLCompressor c;
    c.setThreshold(0.5);
    EXPECT_EQ(c.getEffectiveThreshold(), 0.5);
    c.setThresholdScale(2.0);
    EXPECT_EQ(c.getEffectiveThreshold(), 1.0);
    c.setThreshold(0.25);
    EXPECT_EQ(c.getEffectiveThreshold(), 0.5);
}

TEST(VLCompressor, QuietSignalComesOutDelayedBy32Samples)
{
    // Block lengths that are multiples of 32 and lengths that are not: every sample passes,
    // exactly 32 late, whatever the call lengths.
    for (std::int32_t blockLength : {32, 256, 96, 48, 40, 7, 1})
    {
        VLCompressor c = prepared();
        std::vector<double> input(3072), output;
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = 0.7 * std::sin(0.01 * static_cast<double>(i));
        std::vector<double> block(static_cast<std::size_t>(blockLength));
        for (std::size_t start = 0; start + block.size() <= input.size(); start += block.size())
        {
            std::copy(input.begin() + static_cast<long>(start),
                      input.begin() + static_cast<long>(start + block.size()), block.begin());
            c.process(block.data(), blockLength);
            output.insert(output.end(), block.begin(), block.end());
        }
        for (std::size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ(output[i], i < 32 ? 0.0 : input[i - 32]) << "block " << blockLength;
    }
}

// A burst of infinities from a faulty source counts as silence: it neither comes out nor
// leaves the ratio stuck at infinity, so the signal after it passes exactly as before.
TEST(VLCompressor, NonFiniteSamplesCountAsSilenceAndLeaveNoTrace)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {inf, -inf})
    {
        for (std::int32_t blockLength : {256, 40})
        {
            SCOPED_TRACE(testing::Message() << bad << " " << blockLength);
            VLCompressor c = prepared();
            std::vector<double> input(2560), output;
            for (std::size_t i = 0; i < input.size(); ++i)
                input[i] = 0.5 * std::sin(0.02 * static_cast<double>(i));
            std::vector<double> sent = input;
            for (std::size_t i = 300; i < 900; i += 3)
                sent[i] = bad;
            std::vector<double> block(static_cast<std::size_t>(blockLength));
            for (std::size_t start = 0; start + block.size() <= sent.size(); start += block.size())
            {
                std::copy_n(sent.begin() + static_cast<long>(start), block.size(), block.begin());
                c.process(block.data(), blockLength);
                output.insert(output.end(), block.begin(), block.end());
            }
            EXPECT_EQ(c.getRatio(), 1.0);
            for (std::size_t i = 32; i < output.size(); ++i)
            {
                const bool silenced = !std::isfinite(sent[i - 32]);
                ASSERT_EQ(output[i], silenced ? 0.0 : input[i - 32]) << i;
            }
        }
    }
}

// Adding the limited signal into a sum, or writing it into a cleared block, gives the bits of
// limiting in place and then adding, through quiet stretches, peaks, releases, a signed zero
// and calls of any length; what the block held before replacing does not matter.
TEST(VLCompressor, AddingAndReplacingAreProcessThenAdd)
{
    std::vector<double> input = peakySine();
    input[64] = -0.0;
    for (const bool replacing : {false, true})
        for (std::int32_t length : {256, 64, 32, 40, 7})
        {
            SCOPED_TRACE(testing::Message() << (replacing ? "replacing " : "adding ") << length);
            VLCompressor inPlace = prepared(4000.0);
            VLCompressor adding = prepared(4000.0);
            for (std::size_t start = 0; start + static_cast<std::size_t>(length) <= input.size();
                 start += static_cast<std::size_t>(length))
            {
                std::vector<double> a(input.begin() + static_cast<long>(start),
                                      input.begin() + static_cast<long>(start) + length);
                std::vector<double> b = a;
                std::vector<double> sumA(a.size()), sumB(a.size());
                for (std::size_t i = 0; i < a.size(); ++i)
                {
                    sumA[i] = replacing ? 0.0 : 0.1 * static_cast<double>(i % 5) - 0.2;
                    sumB[i] = replacing ? std::nan("") : sumA[i];
                }
                inPlace.process(a.data(), length);
                for (std::size_t i = 0; i < a.size(); ++i)
                    sumA[i] += a[i];
                if (replacing)
                    adding.processReplacing(b.data(), sumB.data(), length);
                else
                    adding.processAdding(b.data(), sumB.data(), length);
                ASSERT_EQ(std::memcmp(sumA.data(), sumB.data(), sumA.size() * sizeof(double)), 0)
                    << "call at " << start;
            }
            EXPECT_EQ(adding.getRatio(), inPlace.getRatio());
        }
}

TEST(VLCompressor, WholeBlockCallsOfAnyLengthGiveTheSameBits)
{
    // Quiet stretches, peaks on block and call edges, a release, a NaN and signed zeros: calls
    // of one block and calls of several (up to more than one run of blocks) give the same
    // samples and the same state.
    std::vector<double> input = peakySine();
    input[900] = std::nan("");
    input[100] = -0.0;
    input[1500] = -0.0;
    std::vector<std::vector<double>> outputs;
    std::vector<double> ratios;
    for (std::int32_t blocks : {1, 8, 3, 11, 64})
    {
        VLCompressor c = prepared(4000.0); // a release of 12 blocks
        std::vector<double> signal = input;
        // A short first piece moves the delay's oldest slot off 0 for the rest of the run.
        c.process(signal.data(), 7);
        const std::size_t step = static_cast<std::size_t>(32 * blocks);
        for (std::size_t start = 7; start < signal.size(); start += step)
            c.process(signal.data() + start,
                      static_cast<std::int32_t>(std::min(step, signal.size() - start)));
        outputs.push_back(signal);
        ratios.push_back(c.getRatio());
    }
    for (std::size_t k = 1; k < outputs.size(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(ratios[k], ratios[0]);
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            const double a = outputs[0][i];
            const double b = outputs[k][i];
            ASSERT_TRUE(std::memcmp(&a, &b, sizeof a) == 0) << i << ": " << a << " " << b;
        }
    }
    EXPECT_TRUE(std::signbit(outputs[0][132]));
    EXPECT_TRUE(std::isnan(outputs[0][932]));
}

TEST(VLCompressor, PeakRampsTheBlockBeforeItAndStartsReduced)
{
    VLCompressor c = prepared();
    // Call 1: a quiet block (peak 0.5) then a block whose peak is 1.2.
    std::vector<double> first(64, 0.5);
    first[40] = 1.2;
    const std::vector<double> quietBlock(first.begin(), first.begin() + 32);
    c.process(first.data(), 64);

    const double level = 1.0 - kThreshold + 1.2; // about 1.4
    // The quiet block is output in this call, its gain ramping from 1 towards 1 / level.
    const double step = (1.0 / level - 1.0) * 0.03125;
    double g = 1.0;
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ(first[32 + static_cast<std::size_t>(k)],
                  quietBlock[static_cast<std::size_t>(k)] * g)
            << k;
        g += step;
    }
    EXPECT_EQ(c.getRatio(), level);

    // Call 2: the peak block comes out starting (and staying) at gain 1 / level.
    std::vector<double> second(32, 0.0);
    c.process(second.data(), 32);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(second[static_cast<std::size_t>(k)], (k == 8 ? 1.2 : 0.5) * (1.0 / level)) << k;
    EXPECT_LE(std::fabs(second[8]), 1.0);
}

// A caller that found a block's peak while writing it hands the peak over instead of letting
// the limiter read the block: the same gains, and the same state after, through quiet blocks,
// peaks, a release, NaNs and infinities (which the limiter still clears from the block).
TEST(VLCompressor, TakingABlockWithItsPeakIsTakingTheBlock)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> input = peakySine();
    input[100] = std::nan("");
    input[101] = -inf;
    for (std::size_t i = 1500; i < 1532; ++i)
        input[i] = std::nan("");
    VLCompressor reading = prepared(), given = prepared();
    for (std::size_t start = 0; start < input.size(); start += 32)
    {
        SCOPED_TRACE(start);
        std::vector<double> a(input.begin() + static_cast<long>(start),
                              input.begin() + static_cast<long>(start) + 32);
        std::vector<double> b = a;
        double peak = -inf;
        for (const double v : b)
            peak = std::fabs(v) > peak ? std::fabs(v) : peak;
        const VLCompressor::BlockGain expected = reading.takeBlock(a.data());
        const VLCompressor::BlockGain gain = given.takeBlock(b.data(), peak);
        EXPECT_EQ(std::memcmp(&gain, &expected, sizeof gain), 0);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(double) * 32), 0);
        ASSERT_EQ(given.getRatio(), reading.getRatio());
    }
}

TEST(VLCompressor, LimitsALoudSignalAndReleasesAfterwards)
{
    const double rate = 44100.0;
    const double pi = std::acos(-1.0);
    VLCompressor c = prepared(rate);
    std::vector<double> block(256);
    double phase = 0.0;
    auto render = [&](double amplitude)
    {
        for (double& s : block)
        {
            s = amplitude * std::sin(phase);
            phase += 2.0 * pi * 440.0 / rate;
        }
        c.process(block.data(), 256);
    };

    double loudPeak = 0.0;
    for (int b = 0; b < 100; ++b)
    {
        render(2.0);
        for (double s : block)
            loudPeak = std::max(loudPeak, std::fabs(s));
    }
    EXPECT_LT(loudPeak, 1.0); // 2.0 in, limited to 2 / (1 - 0.8 + 2)
    EXPECT_GT(loudPeak, 0.85);

    // After the roll-off (0.1 s) and a margin, a quiet signal passes at (nearly) unity gain:
    // the ratio may rest slightly above 1.0 after a release.
    for (int b = 0; b < 40; ++b)
        render(0.5);
    double quietPeak = 0.0;
    for (double s : block)
        quietPeak = std::max(quietPeak, std::fabs(s));
    EXPECT_GT(quietPeak, 0.5 * 0.95);
    EXPECT_LE(quietPeak, 0.5);
    EXPECT_GE(c.getRatio(), 1.0);
    EXPECT_LT(c.getRatio(), 1.05);
}

TEST(VLCompressor, ResetClearsBlocksButKeepsTheRatio)
{
    VLCompressor c = prepared();
    std::vector<double> loud(64, 1.5);
    c.process(loud.data(), 64);
    const double ratio = c.getRatio();
    ASSERT_GT(ratio, 1.0);
    c.reset();
    EXPECT_EQ(c.getRatio(), ratio);
    std::vector<double> quiet(32, 0.1);
    c.process(quiet.data(), 32);
    for (double s : quiet)
        EXPECT_EQ(s, 0.0); // the delayed block was cleared

    VLCompressor copy(c);
    EXPECT_EQ(copy.getRatio(), ratio);
    EXPECT_FALSE(copy.isActive());
}

TEST(VLCompressor, NothingForEmptyLengthsAndNoAllocation)
{
    VLCompressor c = prepared();
    std::vector<double> block(256, 0.9);
    c.process(block.data(), 0);
    c.process(block.data(), -5);
    EXPECT_EQ(block[0], 0.9);

    velmora::test::AllocationCounter counter;
    for (int i = 0; i < 8; ++i)
        c.process(block.data(), 256);
    EXPECT_EQ(counter.allocations(), 0u);
}
