#include "dsp/VLMonoTail.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLCompressor.h"
#include "dsp/VLDcFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using velmora::VLCompressor;
using velmora::VLDcFilter;
using velmora::VLMonoTail;

namespace
{
bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}
} // namespace

// The tail gives the bits of the steps it stands for, run one after the other over the block
// (the ramped gain into the limiter, the limiter into both channels, each channel's DC filter,
// the scaled sums), block after block, whatever slot the limiter's delay starts at: a history
// of whole blocks leaves it at its first slot, a shorter call anywhere else. Without channel
// blocks it gives the same sums and leaves the same states.
TEST(VLMonoTail, BlocksAreTheStepsOneAfterTheOther)
{
    struct Case
    {
        std::int32_t history; // samples the limiter takes before the blocks
        std::int32_t frames;
    };
    for (const Case c : {Case{64, 64}, Case{40, 64}, Case{7, 256}, Case{0, 32}})
    {
        SCOPED_TRACE(testing::Message() << "history " << c.history << ", frames " << c.frames);
        VLCompressor limiter;
        limiter.prepare(true, 4000.0);
        std::vector<double> history(static_cast<std::size_t>(c.history) + 1);
        for (std::size_t i = 0; i < history.size(); ++i)
            history[i] = 0.7 * std::sin(0.3 * static_cast<double>(i)) + (i == 5 ? 0.9 : 0.0);
        limiter.process(history.data(), c.history);
        VLCompressor expectedLimiter = limiter;
        VLCompressor bareLimiter = limiter;
        VLDcFilter left, right, expectedFilter, bareLeft, bareRight;

        const std::size_t n = static_cast<std::size_t>(c.frames);
        for (std::int32_t block = 0; block < 3; ++block)
        {
            SCOPED_TRACE(block);
            // A loud stretch in the middle block, so that the limiter ramps.
            std::vector<double> signal(n);
            for (std::size_t i = 0; i < n; ++i)
                signal[i] =
                    (block == 1 ? 1.6 : 0.5) * std::sin(0.05 * static_cast<double>(i)) + 0.1;
            const double mixFrom = 0.5 + 0.25 * block, mixTo = 0.75 + 0.25 * block;
            const double sumGain = 0.8;

            std::vector<double> input(n), outLeft(n), outRight(n), sumLeft(n), sumRight(n);
            VLMonoTail tail(signal.data(), input.data(), mixFrom, mixTo, c.frames, limiter,
                            outLeft.data(), outRight.data(), left, right, sumLeft.data(),
                            sumRight.data(), sumGain);
            tail.runPieces();
            tail.flush();
            tail.finish();
            std::vector<double> bareInput(n), bareSumLeft(n), bareSumRight(n);
            VLMonoTail bare(signal.data(), bareInput.data(), mixFrom, mixTo, c.frames, bareLimiter,
                            nullptr, nullptr, bareLeft, bareRight, bareSumLeft.data(),
                            bareSumRight.data(), sumGain);
            bare.runPieces();
            bare.flush();
            bare.finish();

            std::vector<double> buffer(n), limited(n), sums(n);
            velmora::vecClearAddScaledRamp(c.frames, buffer.data(), signal.data(), mixFrom, mixTo);
            expectedLimiter.processReplacing(buffer.data(), limited.data(), c.frames);
            expectedFilter.process(limited.data(), c.frames);
            for (std::size_t i = 0; i < n; ++i)
                sums[i] = 0.0 + sumGain * limited[i];

            EXPECT_TRUE(sameBits(outLeft, limited));
            EXPECT_TRUE(sameBits(outRight, limited));
            EXPECT_TRUE(sameBits(sumLeft, sums));
            EXPECT_TRUE(sameBits(sumRight, sums));
            EXPECT_EQ(limiter.getRatio(), expectedLimiter.getRatio());
            EXPECT_TRUE(VLMonoTail::twins(left, expectedFilter));
            EXPECT_TRUE(VLMonoTail::twins(right, expectedFilter));
            EXPECT_TRUE(sameBits(bareSumLeft, sums));
            EXPECT_TRUE(sameBits(bareSumRight, sums));
            EXPECT_EQ(bareLimiter.getRatio(), expectedLimiter.getRatio());
            EXPECT_TRUE(VLMonoTail::twins(bareLeft, expectedFilter));
            EXPECT_TRUE(VLMonoTail::twins(bareRight, expectedFilter));
        }
        EXPECT_GT(expectedLimiter.getRatio(), 1.0) << "the limiter never ramped";
    }
}
