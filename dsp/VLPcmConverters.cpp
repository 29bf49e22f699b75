/*
 * Converts one channel at a time between blocks of doubles and a host buffer of integer or float
 * samples, or fills that channel with zero bytes. A converter first checks its arguments, then
 * reduces the interleaved or planar layout to a start pointer and a stride, and finally runs one
 * shared loop that applies the format's conversion to each sample. Arguments that fail the checks
 * leave the destination as it was. No state is kept between calls, so channels can be converted in
 * any order.
 */
#include "dsp/VLPcmConverters.h"

#include "dsp/VLVectorClones.h"

#include "foundation/VLSaturate.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace velmora
{

namespace
{

// Has to pass before the host pointer is used, since the planar layout reads a channel pointer out
// of it. Channels count from 0, so channel 2 of 2 is refused.
bool usable(std::int32_t n, std::int32_t channel, std::int32_t channels, const void* host)
{
    return n > 0 && channels > 0 && channel >= 0 && channel < channels && host != nullptr;
}

// Where channel c's samples live and how far apart they are, for both layouts.
template <typename Sample> struct Channel
{
    // The stride counts samples, not bytes. Channel 1 of 2 interleaved starts at host[1] with
    // stride 2, so its frame 3 is host[7].
    Sample* first;
    std::size_t stride;
};

template <typename Sample>
Channel<Sample> interleaved(void* host, std::int32_t channel, std::int32_t channels)
{
    return {static_cast<Sample*>(host) + channel, static_cast<std::size_t>(channels)};
}

template <typename Sample> Channel<Sample> planar(void* host, std::int32_t channel)
{
    // Here the host buffer is an array of channel pointers. The entry picked may itself be null,
    // which usable does not see; write and read test for it.
    return {static_cast<Sample* const*>(host)[channel], 1};
}

// The readers pass a const host pointer, which selects this overload and the planar one below.
template <typename Sample>
Channel<const Sample> interleaved(const void* host, std::int32_t channel, std::int32_t channels)
{
    return {static_cast<const Sample*>(host) + channel, static_cast<std::size_t>(channels)};
}

template <typename Sample> Channel<const Sample> planar(const void* host, std::int32_t channel)
{
    return {static_cast<const Sample* const*>(host)[channel], 1};
}

std::int32_t clip(std::int32_t v, std::int32_t lowest, std::int32_t highest)
{
    return v < lowest ? lowest : (v > highest ? highest : v);
}

struct U8
{
    using Sample = std::uint8_t;
    static Sample convert(double x)
    {
        // Code 0 is full negative scale here: a NaN must give mid scale, the silence.
        if (std::isnan(x))
            return 128;
        // Maps -1 to 0 and 1 to 255. A sample of 2 scales to 382.5 and is clipped to 255; without
        // the clip the narrowing cast would wrap it round.
        return static_cast<Sample>(clip(saturateToInt32((x * 0.5 + 0.5) * 255.0), 0, 255));
    }
};

struct S8
{
    using Sample = std::int8_t;
    static Sample convert(double x)
    {
        // Both ends scale by 127, so -1 gives -127, and -128 is reached only by samples beyond -1,
        // such as -1.5. Saturating to 32 bits first matters because casting a double that does not
        // fit an integer is undefined.
        return static_cast<Sample>(clip(saturateToInt32(x * 127.0), -128, 127));
    }
};

struct S16
{
    using Sample = std::int16_t;
    static Sample convert(double x)
    {
        return static_cast<Sample>(clip(saturateToInt32(x * 32767.0), -32768, 32767));
    }
};

struct S32
{
    using Sample = std::int32_t;
    // Needs no clip: saturation already ends at the limits of this format.
    static Sample convert(double x) { return saturateToInt32(x * 2147483647.0); }
};

struct Float
{
    using Sample = float;
    // Samples beyond -1 and 1 are passed on unclipped, rounded to single precision.
    static Sample convert(double x) { return static_cast<float>(x); }
};

template <typename Format, typename Sample>
void write(std::int32_t n, Channel<Sample> to, const double* samples)
{
    if (to.first == nullptr || samples == nullptr)
        return;
    // Interleaved data with a single channel also has stride 1 and takes this loop.
    if (to.stride == 1)
    {
        // Planar: a loop the compiler can vectorise.
        for (std::int32_t f = 0; f < n; ++f)
            to.first[f] = Format::convert(samples[f]);
        return;
    }
    // The index is computed in size_t so that frames times channels cannot overflow 32 bits.
    for (std::int32_t f = 0; f < n; ++f)
        to.first[static_cast<std::size_t>(f) * to.stride] = Format::convert(samples[f]);
}

template <typename Convert, typename Sample>
void read(std::int32_t n, double* samples, Channel<const Sample> from, Convert convert)
{
    // A null channel leaves samples unchanged rather than silent, so the caller must not count on
    // zeros.
    if (from.first == nullptr || samples == nullptr)
        return;
    if (from.stride == 1)
    {
        for (std::int32_t f = 0; f < n; ++f)
            samples[f] = convert(from.first[f]);
        return;
    }
    for (std::int32_t f = 0; f < n; ++f)
        samples[f] = convert(from.first[static_cast<std::size_t>(f) * from.stride]);
}

template <typename Format>
void writeInterleaved(std::int32_t n, std::int32_t channel, std::int32_t channels, void* host,
                      const double* samples)
{
    if (usable(n, channel, channels, host))
        write<Format>(n, interleaved<typename Format::Sample>(host, channel, channels), samples);
}

template <typename Format>
void writePlanar(std::int32_t n, std::int32_t channel, std::int32_t channels, void* host,
                 const double* samples)
{
    if (usable(n, channel, channels, host))
        write<Format>(n, planar<typename Format::Sample>(host, channel), samples);
}

// The interleaved 8- and 16-bit readers scale in single precision.
double s8Single(std::int8_t s)
{
    // The factor is 1/128, a power of two, so the product is exact in single precision too and
    // equals that of s8Double: -128 gives -1 and 127 gives 0.9921875. A 1.0 written as 127
    // therefore does not read back as 1.0.
    return static_cast<double>(static_cast<float>(s) * 0.0078125f);
}
double s8Double(std::int8_t s)
{
    return s * 0.0078125;
}
double s16Single(std::int16_t s)
{
    // The factor is 1/32768, again exact in both precisions.
    return static_cast<double>(static_cast<float>(s) * 0.000030517578125f);
}
double s16Double(std::int16_t s)
{
    return s * 0.000030517578125;
}
double s32Double(std::int32_t s)
{
    // Uses the writer's factor inverted, unlike the narrower formats: the largest code gives 1.0,
    // and the lowest lands just below -1.
    return s * (1.0 / 2147483647.0);
}
double floatDouble(float s)
{
    return static_cast<double>(s);
}

template <typename Sample, double (*convert)(Sample)>
void readInterleaved(std::int32_t n, std::int32_t channel, std::int32_t channels, double* samples,
                     const void* host)
{
    if (usable(n, channel, channels, host))
        read(n, samples, interleaved<Sample>(host, channel, channels), convert);
}

template <typename Sample, double (*convert)(Sample)>
void readPlanar(std::int32_t n, std::int32_t channel, std::int32_t channels, double* samples,
                const void* host)
{
    if (usable(n, channel, channels, host))
        read(n, samples, planar<Sample>(host, channel), convert);
}

// The planar float pair is the host's usual layout: each is built for the wider vector unit too.
QV_VECTOR_CLONES void writeFloatPlanar(std::int32_t n, std::int32_t channel, std::int32_t channels,
                                       void* host, const double* samples)
{
    writePlanar<Float>(n, channel, channels, host, samples);
}

QV_VECTOR_CLONES void readFloatPlanar(std::int32_t n, std::int32_t channel, std::int32_t channels,
                                      double* samples, const void* host)
{
    readPlanar<float, floatDouble>(n, channel, channels, samples, host);
}

} // namespace

// The public converters: one instance of the writer or reader template per format and layout.
const VLPcmWriter pcmWriteU8Interleaved = writeInterleaved<U8>;
const VLPcmWriter pcmWriteU8Planar = writePlanar<U8>;
const VLPcmWriter pcmWriteS8Interleaved = writeInterleaved<S8>;
const VLPcmWriter pcmWriteS8Planar = writePlanar<S8>;
const VLPcmWriter pcmWriteS16Interleaved = writeInterleaved<S16>;
const VLPcmWriter pcmWriteS16Planar = writePlanar<S16>;
const VLPcmWriter pcmWriteS32Interleaved = writeInterleaved<S32>;
const VLPcmWriter pcmWriteS32Planar = writePlanar<S32>;
const VLPcmWriter pcmWriteFloatInterleaved = writeInterleaved<Float>;
const VLPcmWriter pcmWriteFloatPlanar = writeFloatPlanar;

const VLPcmReader pcmReadS8Interleaved = readInterleaved<std::int8_t, s8Single>;
const VLPcmReader pcmReadS8Planar = readPlanar<std::int8_t, s8Double>;
const VLPcmReader pcmReadS16Interleaved = readInterleaved<std::int16_t, s16Single>;
const VLPcmReader pcmReadS16Planar = readPlanar<std::int16_t, s16Double>;
const VLPcmReader pcmReadS32Interleaved = readInterleaved<std::int32_t, s32Double>;
const VLPcmReader pcmReadS32Planar = readPlanar<std::int32_t, s32Double>;
const VLPcmReader pcmReadFloatInterleaved = readInterleaved<float, floatDouble>;
const VLPcmReader pcmReadFloatPlanar = readFloatPlanar;

// Works on bytes, so only the sample's width matters. Zero bytes mean 0 for the signed integer and
// float formats, but full negative scale for U8.
void pcmSilenceInterleaved(std::int32_t bytesPerSample, std::int32_t n, std::int32_t channel,
                           std::int32_t channels, void* host) noexcept
{
    if (bytesPerSample <= 0 || !usable(n, channel, channels, host))
        return;
    const std::size_t size = static_cast<std::size_t>(bytesPerSample);
    const std::size_t frameBytes = size * static_cast<std::size_t>(channels);
    // With 2-byte samples, channel 1 of 2 starts at byte 2 and repeats every 4 bytes. Each frame
    // is cleared separately so that the neighbouring channels keep their samples.
    auto* bytes = static_cast<unsigned char*>(host) + size * static_cast<std::size_t>(channel);
    for (std::int32_t f = 0; f < n; ++f)
        std::memset(bytes + static_cast<std::size_t>(f) * frameBytes, 0, size);
}

void pcmSilencePlanar(std::int32_t bytesPerSample, std::int32_t n, std::int32_t channel,
                      std::int32_t channels, void* host) noexcept
{
    if (bytesPerSample <= 0 || !usable(n, channel, channels, host))
        return;
    // A planar channel is contiguous, so one call clears it; a null entry is skipped.
    void* buffer = static_cast<void* const*>(host)[channel];
    if (buffer != nullptr)
        std::memset(buffer, 0,
                    static_cast<std::size_t>(bytesPerSample) * static_cast<std::size_t>(n));
}

} // namespace velmora
