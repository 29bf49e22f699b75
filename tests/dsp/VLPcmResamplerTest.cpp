#include "dsp/VLPcmResampler.h"

#include "tests/support/AllocationCounter.h"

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

// Exactly m samples on the heap, so that a read past either end is caught by the sanitizers.
std::unique_ptr<double[]> exactBlock(const std::vector<double>& values)
{
    std::unique_ptr<double[]> block(new double[values.size()]);
    for (std::size_t i = 0; i < values.size(); ++i)
        block[i] = values[i];
    return block;
}

TEST(VLPcmResampler, NewStreamAtUnitStep)
{
    VLPcmResampler r;
    const auto first = exactBlock({1.0, 2.0, 3.0});
    double out[4] = {-7.0, -7.0, -7.0, -7.0};
    std::int32_t consumed = -1;
    std::int32_t produced = -1;
    r.resampleStream(out, first.get(), 4, 3, 1.0, consumed, produced);
    EXPECT_EQ(produced, 3);
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 2.0);
    EXPECT_EQ(out[3], -7.0);
    EXPECT_EQ(r.getLastSample(), 3.0);
    EXPECT_EQ(r.getStreamPosition(), -1.0);

    const auto second = exactBlock({4.0, 5.0, 6.0});
    r.resampleStream(out, second.get(), 4, 3, 1.0, consumed, produced);
    EXPECT_EQ(produced, 3);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[1], 4.0);
    EXPECT_EQ(out[2], 5.0);
}

// The concatenated stream with the starting last sample 0 at position -1: output t lies at
// position -1 + t * step.
double streamValue(const std::vector<double>& stream, double position)
{
    const double at = position + 1.0; // index into {0, stream...}
    const auto j = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(j);
    const auto sample = [&](std::size_t i) { return i == 0 ? 0.0 : stream[i - 1]; };
    return f == 0.0 ? sample(j) : (1.0 - f) * sample(j) + f * sample(j + 1);
}

struct StreamCase
{
    double step;
    std::int32_t wanted;       // outputs asked for per call
    std::vector<int> arrivals; // input samples arriving before each call
    double tolerance;          // 0: exact
};

class VLPcmResamplerStream : public ::testing::TestWithParam<StreamCase>
{
};

// Feeds the resampler the way the engine does (what is not consumed stays for the next call)
// and compares every output with the continuous stream.
TEST_P(VLPcmResamplerStream, FollowsTheStreamAcrossCalls)
{
    const StreamCase& c = GetParam();
    VLPcmResampler r;
    std::vector<double> stream;
    std::vector<double> pending;
    std::vector<double> outputs;
    int next = 0;
    for (const int arriving : c.arrivals)
    {
        for (int i = 0; i < arriving; ++i, ++next)
        {
            const double value = (next % 7) * (next % 7) - 3.0 * next; // not a straight line
            stream.push_back(value);
            pending.push_back(value);
        }
        const auto input = exactBlock(pending);
        std::vector<double> out(static_cast<std::size_t>(c.wanted) + 1, 1e300);
        std::int32_t consumed = -1;
        std::int32_t produced = -1;
        r.resampleStream(out.data(), pending.empty() ? nullptr : input.get(), c.wanted,
                         static_cast<std::int32_t>(pending.size()), c.step, consumed, produced);
        ASSERT_GE(consumed, 0);
        ASSERT_LE(consumed, static_cast<std::int32_t>(pending.size()));
        ASSERT_GE(produced, 0);
        ASSERT_LE(produced, c.wanted);
        EXPECT_EQ(out[static_cast<std::size_t>(c.wanted)], 1e300) << "wrote past the outputs";
        outputs.insert(outputs.end(), out.begin(), out.begin() + produced);
        pending.erase(pending.begin(), pending.begin() + consumed);
    }
    ASSERT_FALSE(outputs.empty());
    for (std::size_t t = 0; t < outputs.size(); ++t)
    {
        const double position = -1.0 + static_cast<double>(t) * c.step;
        ASSERT_LT(position + 1.0, static_cast<double>(stream.size())) << t;
        const double expected = streamValue(stream, position);
        if (c.tolerance == 0.0)
            EXPECT_EQ(outputs[t], expected) << "output " << t;
        else
            EXPECT_NEAR(outputs[t], expected, c.tolerance) << "output " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, VLPcmResamplerStream,
    ::testing::Values(StreamCase{1.0, 256, {300, 256, 10, 0, 500}, 0.0},
                      StreamCase{1.0, 4, {3, 3, 3, 1, 1, 5}, 0.0},
                      StreamCase{0.5, 256, {100, 100, 3, 0, 257}, 0.0},
                      StreamCase{0.5, 1, {2, 0, 0, 0, 0, 1, 0, 0}, 0.0},
                      StreamCase{1.5, 7, {4, 9, 2, 2, 30, 1}, 0.0},
                      StreamCase{2.0, 3, {1, 1, 8, 0, 16}, 0.0},
                      StreamCase{0.25, 5, {1, 1, 1, 1, 1, 1, 1}, 0.0},
                      // Steps larger than a block: the position skips whole blocks.
                      StreamCase{5.0, 2, {3, 3, 3, 3, 3, 3, 3}, 0.0},
                      StreamCase{12.0, 8, {5, 5, 5, 40, 5, 5, 5, 5}, 0.0},
                      StreamCase{1.7, 256, {400, 256, 256, 17, 300}, 1e-9},
                      StreamCase{1.7, 3, {2, 2, 2, 2, 2, 2, 2, 2}, 1e-9}));

TEST(VLPcmResampler, StreamEdges)
{
    VLPcmResampler r;
    std::int32_t consumed = -1;
    std::int32_t produced = -1;
    double out[2] = {0.0, 0.0};

    // Nothing asked for: nothing produced or consumed, the stream untouched.
    const auto block = exactBlock({5.0, 6.0});
    r.resampleStream(out, block.get(), 0, 2, 1.0, consumed, produced);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(produced, 0);
    EXPECT_EQ(r.getLastSample(), 0.0);
    EXPECT_EQ(r.getStreamPosition(), -1.0);

    // No input: the first sample is not there to be read.
    r.resampleStream(out, nullptr, 2, 0, 1.0, consumed, produced);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(produced, 0);

    // One output that consumes nothing keeps the last sample for the next call.
    r.resampleStream(out, block.get(), 1, 2, 0.5, consumed, produced);
    EXPECT_EQ(produced, 1);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(r.getLastSample(), 0.0);
    EXPECT_EQ(r.getStreamPosition(), -0.5);
    r.resampleStream(out, block.get(), 1, 2, 0.5, consumed, produced);
    EXPECT_EQ(out[0], 2.5);

    // A step that is not a number goes on at the previous step (0.5, not 1).
    const auto next = exactBlock({7.0, 9.0});
    r.resampleStream(out, next.get(), 2, 2, kNaN, consumed, produced);
    EXPECT_EQ(produced, 2);
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(out[1], 6.0);

    r.reset();
    EXPECT_EQ(r.getStreamPosition(), -1.0);
    EXPECT_EQ(r.getLastSample(), 0.0);
}

TEST(VLPcmResampler, HostileStepsStayInsideTheInput)
{
    const auto block = exactBlock({1.0, 2.0, 3.0, 4.0});
    const double steps[] = {std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e300,
                            -1e300,
                            -0.5,
                            0.0,
                            kNaN};
    for (const double step : steps)
    {
        VLPcmResampler r;
        double out[16];
        for (int call = 0; call < 4; ++call)
        {
            std::int32_t consumed = -1;
            std::int32_t produced = -1;
            r.resampleStream(out, block.get(), 16, 4, step, consumed, produced);
            EXPECT_GE(consumed, 0) << step;
            EXPECT_LE(consumed, 4) << step;
            EXPECT_LE(produced, 16) << step;
        }
        EXPECT_TRUE(std::isfinite(r.getStreamPosition())) << step;
        EXPECT_GE(r.getStreamPosition(), -1.0) << step;
        // The stream goes on at an ordinary step from where it was left, never extrapolating
        // beyond the samples it was given.
        for (int call = 0; call < 2; ++call)
        {
            std::int32_t consumed = -1;
            std::int32_t produced = -1;
            r.resampleStream(out, block.get(), 16, 4, 1.0, consumed, produced);
            for (std::int32_t i = 0; i < produced; ++i)
            {
                EXPECT_GE(out[i], 0.0) << step << " at " << i;
                EXPECT_LE(out[i], 4.0) << step << " at " << i;
            }
        }
    }
}

TEST(VLPcmResampler, BlockOperations)
{
    VLPcmResampler r;
    const auto in = exactBlock({0.0, 4.0, 8.0, 2.0, 6.0, 10.0});
    double out[4];
    double advance = -1.0;
    std::int32_t status = -1;

    r.resample(out, in.get(), 4, 6, 0.75, advance, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(advance, 3.0);
    EXPECT_EQ(r.getPosition(), 3.0);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 3.0);
    EXPECT_EQ(out[2], 6.0);
    EXPECT_EQ(out[3], 6.5);

    // Not rebased: the same input continues from position 3; 3 + 2 * 1.5 = 6 is not enough.
    r.resample(out, in.get(), 2, 6, 1.5, advance, status);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(advance, 0.0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.getPosition(), 3.0);

    r.resample(out, in.get(), 2, 6, 1.25, advance, status);
    EXPECT_EQ(out[0], 2.0);
    EXPECT_EQ(out[1], 7.0); // position 4.25
    EXPECT_EQ(advance, 2.5);

    // Gain ramp from 0 to 1 over four outputs: 0, 0.25, 0.5, 0.75.
    r.setPosition(1.0);
    r.resampleWithGainRamp(out, in.get(), 4, 6, 1.0, 0.0, 1.0, advance, status);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 8.0 * 0.25);
    EXPECT_EQ(out[2], 2.0 * 0.5);
    EXPECT_EQ(out[3], 6.0 * 0.75);
    EXPECT_EQ(advance, 4.0);

    // A position that is not a number is ignored; activation rewinds.
    r.setPosition(kNaN);
    EXPECT_EQ(r.getPosition(), 5.0);
    r.setActive(true);
    EXPECT_EQ(r.getPosition(), 0.0);
    EXPECT_TRUE(r.isActive());
}

TEST(VLPcmResampler, BlockOperationsNeverReadOutsideTheInput)
{
    VLPcmResampler r;
    const auto in = exactBlock({8.0});
    double out[3];
    double advance = 0.0;
    std::int32_t status = 0;
    // 3 * 0.1 + 0.5 < 1 passes the input test, yet position 0.5 needs a second sample.
    r.setPosition(0.5);
    r.resample(out, in.get(), 3, 1, 0.1, advance, status);
    EXPECT_EQ(out[0], 4.0);
    // Positions before the input read zeros.
    r.setPosition(-3.0);
    r.resample(out, in.get(), 2, 1, 0.5, advance, status);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
}

TEST(VLPcmResampler, CloneAndClassName)
{
    VLPcmResampler r;
    const auto in = exactBlock({1.0, 2.0, 3.0});
    double out[2];
    std::int32_t consumed = 0;
    std::int32_t produced = 0;
    r.setActive(true);
    r.resampleStream(out, in.get(), 2, 3, 0.75, consumed, produced);
    std::unique_ptr<VLObject> copy(r.clone());
    auto* c = dynamic_cast<VLPcmResampler*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getClassName(), "VLPcmResampler");
    EXPECT_EQ(c->getTypeId(), 0);
    EXPECT_FALSE(c->isActive());
    EXPECT_NE(c->getId(), r.getId());
    EXPECT_EQ(c->getStreamPosition(), r.getStreamPosition());
    EXPECT_EQ(c->getLastSample(), r.getLastSample());
}

TEST(VLPcmResampler, StreamingAllocatesNothing)
{
    VLPcmResampler r;
    std::vector<double> in(512, 0.25);
    std::vector<double> out(256);
    std::int32_t consumed = 0;
    std::int32_t produced = 0;
    double advance = 0.0;
    std::int32_t status = 0;
    test::AllocationCounter counter;
    for (int block = 0; block < 16; ++block)
    {
        r.resampleStream(out.data(), in.data(), 256, 512, 1.7, consumed, produced);
        r.resample(out.data(), in.data(), 256, 512, 0.5, advance, status);
        r.setPosition(0.0);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
} // namespace velmora
