/*
 * Checks the converters between the engine's double samples and the host's integer or float
 * samples, in interleaved and planar layout. checkWriter and readBoth run both layouts on the same
 * data, so one list of expected values serves the two. The addressed channel sits between two
 * others, which shows whether a converter strays from it. The last tests cover the round trip,
 * silencing, and arguments that must be refused without touching memory.
 */
#include "dsp/VLPcmConverters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// With three channels and the middle one addressed, an offset wrong by one in either direction
// lands in a neighbour that is checked or null.
constexpr std::int32_t kChannels = 3;
constexpr std::int32_t kChannel = 1;

// Boundary samples and what each integer format stores for them. Beyond full scale the
// writers clip; NaN stores the format's silence (mid scale for unsigned 8-bit).
const std::vector<double> kSamples{-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5, kNaN, kInf, -kInf, 0.999};

// Runs both writers over kSamples and compares the addressed channel with expected, which holds
// one entry per sample in the same order. The other channels are filled with a sentinel that must
// survive. 42 works because none of the expected lists contains it; a new list has to avoid it
// too.
template <typename Sample>
void checkWriter(VLPcmWriter interleavedWriter, VLPcmWriter planarWriter,
                 const std::vector<Sample>& expected)
{
    const auto n = static_cast<std::int32_t>(kSamples.size());
    const Sample sentinel = static_cast<Sample>(42);

    std::vector<Sample> interleaved(kSamples.size() * kChannels, sentinel);
    interleavedWriter(n, kChannel, kChannels, interleaved.data(), kSamples.data());
    for (std::size_t f = 0; f < kSamples.size(); ++f)
    {
        EXPECT_EQ(interleaved[f * kChannels + kChannel], expected[f]) << "sample " << kSamples[f];
        EXPECT_EQ(interleaved[f * kChannels], sentinel);
        EXPECT_EQ(interleaved[f * kChannels + 2], sentinel);
    }

    std::vector<std::vector<Sample>> planes(kChannels,
                                            std::vector<Sample>(kSamples.size(), sentinel));
    Sample* table[kChannels] = {planes[0].data(), planes[1].data(), planes[2].data()};
    planarWriter(n, kChannel, kChannels, table, kSamples.data());
    EXPECT_EQ(planes[kChannel], expected);
    EXPECT_EQ(planes[0], std::vector<Sample>(kSamples.size(), sentinel));
    EXPECT_EQ(planes[2], std::vector<Sample>(kSamples.size(), sentinel));
}

TEST(VLPcmConverters, IntegerWritersTruncateAndClip)
{
    {
        SCOPED_TRACE("unsigned 8-bit");
        // The values fit (x + 1) * 127.5 with the fraction cut off: 0.5 gives 191.25 and stores
        // 191. Hence 0.0 stores 127, one below the 128 that NaN stores.
        checkWriter<std::uint8_t>(pcmWriteU8Interleaved, pcmWriteU8Planar,
                                  {0, 0, 63, 127, 191, 255, 255, 128, 255, 0, 254});
    }
    {
        SCOPED_TRACE("signed 8-bit");
        // Scaling by 127 and cutting toward zero turns -0.5 into -63.5 and then -63. -1.0
        // therefore stores -127, and only samples beyond full scale reach -128.
        checkWriter<std::int8_t>(pcmWriteS8Interleaved, pcmWriteS8Planar,
                                 {-128, -127, -63, 0, 63, 127, 127, 0, 127, -128, 126});
    }
    {
        SCOPED_TRACE("signed 16-bit");
        checkWriter<std::int16_t>(
            pcmWriteS16Interleaved, pcmWriteS16Planar,
            {-32768, -32767, -16383, 0, 16383, 32767, 32767, 0, 32767, -32768, 32734});
    }
    {
        SCOPED_TRACE("signed 32-bit");
        constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
        constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
        // 0.999 * 2147483647 is about 2145336163.35, so the last entry also shows that the scaling
        // isn't done in single precision, which could not hold this value.
        checkWriter<std::int32_t>(
            pcmWriteS32Interleaved, pcmWriteS32Planar,
            {kMin, -kMax, -1073741823, 0, 1073741823, kMax, kMax, 0, kMax, kMin, 2145336163});
    }
}

TEST(VLPcmConverters, FloatWriterRoundsToSinglePrecision)
{
    std::vector<float> expected;
    // A plain cast is the whole expectation: unlike the integer formats, 1.5 and the infinities
    // pass through unclipped.
    for (const double x : kSamples)
        expected.push_back(static_cast<float>(x));
    std::vector<float> interleaved(kSamples.size() * kChannels, 42.0f);
    pcmWriteFloatInterleaved(static_cast<std::int32_t>(kSamples.size()), kChannel, kChannels,
                             interleaved.data(), kSamples.data());
    std::vector<float> plane(kSamples.size());
    // The other channels are null, so the planar writer may follow only the pointer of its own
    // channel.
    float* table[kChannels] = {nullptr, plane.data(), nullptr};
    pcmWriteFloatPlanar(static_cast<std::int32_t>(kSamples.size()), kChannel, kChannels, table,
                        kSamples.data());
    for (std::size_t f = 0; f < kSamples.size(); ++f)
    {
        // Compared bit for bit, NaN included.
        EXPECT_EQ(std::memcmp(&interleaved[f * kChannels + kChannel], &expected[f], 4), 0) << f;
        EXPECT_EQ(std::memcmp(&plane[f], &expected[f], 4), 0) << f;
        EXPECT_EQ(interleaved[f * kChannels], 42.0f);
    }
    EXPECT_EQ(plane[10], 0.999f);
}

// Places host in the middle channel of an interleaved buffer and behind a planar table, reads both
// and expects equal results. The outputs start at -9.0, so a frame left unread shows up. host must
// not contain NaN, which never compares equal to itself.
template <typename Sample>
std::vector<double> readBoth(VLPcmReader interleavedReader, VLPcmReader planarReader,
                             const std::vector<Sample>& host)
{
    const auto n = static_cast<std::int32_t>(host.size());
    std::vector<Sample> interleaved(host.size() * kChannels, static_cast<Sample>(99));
    for (std::size_t f = 0; f < host.size(); ++f)
        interleaved[f * kChannels + kChannel] = host[f];
    std::vector<double> fromInterleaved(host.size(), -9.0), fromPlanar(host.size(), -9.0);
    interleavedReader(n, kChannel, kChannels, fromInterleaved.data(), interleaved.data());
    const Sample* table[kChannels] = {nullptr, host.data(), nullptr};
    planarReader(n, kChannel, kChannels, fromPlanar.data(), table);
    EXPECT_EQ(fromInterleaved, fromPlanar);
    return fromPlanar;
}

TEST(VLPcmConverters, Readers)
{
    // Signed 8-bit values are divided by 128, so -66 reads as -0.515625 and 127 stays just below
    // 1.0.
    EXPECT_EQ(readBoth<std::int8_t>(pcmReadS8Interleaved, pcmReadS8Planar, {-128, -66, -1, 0, 127}),
              (std::vector<double>{-1.0, -0.515625, -0.0078125, 0.0, 0.9921875}));
    EXPECT_EQ(readBoth<std::int16_t>(pcmReadS16Interleaved, pcmReadS16Planar,
                                     {-32768, -1, 0, 16384, 32767}),
              (std::vector<double>{-1.0, -0.000030517578125, 0.0, 0.5, 0.999969482421875}));
    // The 32-bit scale is 2147483647 rather than a power of two, so the largest value reads as
    // exactly 1.0 and the smallest falls slightly below -1.0.
    EXPECT_EQ(readBoth<std::int32_t>(pcmReadS32Interleaved, pcmReadS32Planar,
                                     {std::numeric_limits<std::int32_t>::min(), -2147483647, 0,
                                      1073741824, 2147483647}),
              (std::vector<double>{-2147483648.0 / 2147483647.0, -1.0, 0.0,
                                   1073741824.0 * (1.0 / 2147483647.0), 1.0}));
    // Floats are only widened: -2.5 is not clipped, and 0.1f keeps its single precision value.
    EXPECT_EQ(readBoth<float>(pcmReadFloatInterleaved, pcmReadFloatPlanar, {-2.5f, 0.1f, 1.0f}),
              (std::vector<double>{-2.5, static_cast<double>(0.1f), 1.0}));
}

// Writing scales by 32767 but reading divides by 32768, so full scale comes back as 32767 / 32768
// rather than 1.0.
TEST(VLPcmConverters, RoundTripAtFullScale)
{
    const double samples[] = {1.0, -1.0};
    std::int16_t host[2];
    std::int16_t* table[1] = {host};
    pcmWriteS16Planar(2, 0, 1, table, samples);
    EXPECT_EQ(host[0], 32767);
    EXPECT_EQ(host[1], -32767);
    double back[2];
    pcmReadS16Planar(2, 0, 1, back, table);
    EXPECT_EQ(back[0], 0.999969482421875);
}

TEST(VLPcmConverters, SilenceClearsOnlyTheChannel)
{
    for (std::int32_t bytes : {1, 2, 4})
    {
        SCOPED_TRACE(bytes);
        std::vector<unsigned char> interleaved(static_cast<std::size_t>(4 * 2 * bytes), 0xAB);
        pcmSilenceInterleaved(bytes, 4, 1, 2, interleaved.data());
        for (std::size_t i = 0; i < interleaved.size(); ++i)
        {
            // Dividing the byte index by the sample size gives the sample index; with two channels
            // the odd samples belong to channel 1. At 2 bytes, bytes 2 and 3 are cleared while 0
            // and 1 stay.
            const bool odd = (i / static_cast<std::size_t>(bytes)) % 2 == 1;
            EXPECT_EQ(interleaved[i], odd ? 0x00 : 0xAB) << i;
        }

        std::vector<unsigned char> a(16, 0xAB), b(16, 0xAB);
        void* table[2] = {a.data(), b.data()};
        // Three frames clear at most 12 of the 16 bytes, so the rest of the plane shows whether
        // the length is respected.
        pcmSilencePlanar(bytes, 3, 1, 2, table);
        EXPECT_EQ(a, std::vector<unsigned char>(16, 0xAB));
        for (std::size_t i = 0; i < b.size(); ++i)
            EXPECT_EQ(b[i], i < static_cast<std::size_t>(3 * bytes) ? 0x00 : 0xAB) << i;
    }
}

TEST(VLPcmConverters, BadArgumentsTouchNothing)
{
    const double samples[4] = {0.5, 0.5, 0.5, 0.5};
    std::int16_t host[8] = {};
    // Both planes lie inside host, so the one loop over host below covers the interleaved and the
    // planar writer. A stray 0.5 would store 16383 there.
    std::int16_t* table[2] = {host, host + 4};
    struct Case
    {
        std::int32_t n, channel, channels;
    };
    // Frame counts of zero or less, channels outside 0 to channels - 1, and channel counts of zero
    // or less.
    const Case cases[] = {{0, 0, 2}, {-4, 0, 2}, {4, 2, 2}, {4, -1, 2}, {4, 0, 0}, {4, 0, -2}};
    for (const Case& c : cases)
    {
        pcmWriteS16Interleaved(c.n, c.channel, c.channels, host, samples);
        pcmWriteS16Planar(c.n, c.channel, c.channels, table, samples);
        pcmSilenceInterleaved(2, c.n, c.channel, c.channels, host);
        double out[4] = {7.0, 7.0, 7.0, 7.0};
        pcmReadS16Interleaved(c.n, c.channel, c.channels, out, host);
        pcmReadS16Planar(c.n, c.channel, c.channels, out, table);
        EXPECT_EQ(out[0], 7.0);
    }
    for (const std::int16_t v : host)
        EXPECT_EQ(v, 0);
    // A null buffer, a sample size of zero and null channel pointers must simply return; these
    // calls have no expectation beyond not crashing.
    pcmWriteS16Interleaved(4, 0, 2, nullptr, samples);
    pcmSilencePlanar(0, 4, 0, 2, table);
    std::int16_t* nullChannels[2] = {nullptr, nullptr};
    pcmWriteS16Planar(4, 0, 2, nullChannels, samples);
}

} // namespace
} // namespace velmora
