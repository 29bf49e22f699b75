// Drives the block math, the FFT, the wavetable players, the biquad filter and the PCM
// converters with fuzz-chosen settings and samples (NaN, infinities, huge, tiny and negative
// values, odd sizes) and checks that nothing reads or writes out of bounds and that every
// output promised to be finite is.

#include "dsp/VLBiquadFilter.h"
#include "dsp/VLBlockMath.h"
#include "dsp/VLFft.h"
#include "dsp/VLOscillator.h"
#include "dsp/VLPcmConverters.h"
#include "dsp/VLPulseWidthMod.h"
#include "dsp/VLWaveforms.h"
#include "tests/support/FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

using namespace velmora;
using velmora::test::require;

namespace
{

constexpr std::int32_t kMaxBlock = 1024;

void requireFinite(const std::vector<double>& v, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        require(std::isfinite(v[static_cast<std::size_t>(i)]));
}

// What value() picks from a quarter of the time.
constexpr auto kSpecial = test::specialValues({0.0, -0.0, 1.0, -1.0, 0.5, 44100.0},
                                              {1e-20, 2147483648.0, -2147483649.0, 1e11, 32768.0});

/** The input, read as the settings, sizes and samples this target feeds the primitives. */
class Input : public test::FuzzProvider
{
public:
    using FuzzProvider::FuzzProvider;

    double value() { return FuzzProvider::value(kSpecial); }

    // Zero and negative counts are drawn on purpose and go to the primitives unfiltered, where
    // they must act as an empty block.
    std::int32_t count() { return in<std::int32_t>(-3, kMaxBlock); }

    // Always kMaxBlock samples long, whatever count is used with it. Either the whole block holds
    // one value, or each sample is drawn until the input runs out and `base` fills the rest.
    std::vector<double> block()
    {
        std::vector<double> v(kMaxBlock);
        const double base = value();
        const bool varied = flag();
        for (double& x : v)
            x = varied && more() ? value() : base;
        return v;
    }
};

void fuzzBlockMath(Input& in)
{
    const double x = in.value(), a = in.value(), b = in.value();
    const double wrapped = wrapIntoRange(x, a, b);
    const double lo = std::fmin(a, b), hi = std::fmax(a, b);
    // Only finite, distinct bounds with a span that does not overflow have a result to check;
    // -1.7e308 and 1.7e308, for instance, are skipped because their difference is infinite. `x` is
    // not restricted, so even NaN must come out finite.
    if (std::isfinite(a) && std::isfinite(b) && a != b && std::isfinite(hi - lo))
    {
        require(std::isfinite(wrapped));
        // Rounding error grows with the larger of the span and the bounds, so the tolerance does
        // too: bounds 1 and 3 allow 3e-12, bounds 44100 and 44101 about 4.4e-8.
        const double slack = 1e-12 * std::fmax(hi - lo, std::fmax(std::fabs(lo), std::fabs(hi)));
        // Values below 1e-15 in magnitude are flushed to 0, even when 0 is outside the range.
        require((wrapped >= lo - slack && wrapped <= hi + slack) || wrapped == 0.0);
    }
    const int ix = in.in(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    const int ia = in.in(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    const int ib = in.in(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // The bounds may be equal, reversed or further apart than an int can express. Both ends count
    // as inside.
    const int iw = wrapIntoRange(ix, ia, ib);
    require(iw >= std::min(ia, ib) && iw <= std::max(ia, ib));

    std::vector<double> dst = in.block(), src = in.block(), other = in.block();
    const std::int32_t n = in.count();
    const double g0 = in.value(), g1 = in.value();
    switch (in.in(0, 12))
    {
    case 0:
        vecCopy(n, dst.data(), src.data());
        break;
    case 1:
        vecAdd(n, dst.data(), src.data());
        break;
    case 2:
        vecMultiply(n, dst.data(), src.data(), other.data());
        break;
    case 3:
        vecMultiplyInPlace(n, dst.data(), src.data());
        break;
    case 4:
        vecScale(n, dst.data(), src.data(), g0);
        break;
    case 5:
        vecAddScaled(n, dst.data(), src.data(), g0);
        break;
    case 6:
        vecScaleRamp(n, dst.data(), src.data(), g0, g1);
        break;
    case 7:
        vecAddScaledRamp(n, dst.data(), src.data(), g0, g1);
        break;
    case 8:
        vecMultiplyScaledRamp(n, dst.data(), src.data(), g0, g1);
        break;
    case 9:
        vecApplyGainRamp(n, dst.data(), g0, g1);
        break;
    case 10:
        vecFillRamp(n, dst.data(), g0, g1);
        break;
    case 11:
        // Negated so that a NaN peak passes: an ordered comparison with NaN is false.
        require(!(vecPeakAbs(n, src.data()) < -999999999.0));
        break;
    default:
    {
        // normalizeTable is given no length, so the table must have the full size it assumes;
        // `src` is repeated if it is shorter.
        std::vector<double> table(kNormalizeTableLength);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = src[i % src.size()];
        normalizeTable(table.data(), g0);
        break;
    }
    }
}

void fuzzFft(Input& in)
{
    const std::int32_t n =
        in.in(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    // A power of two has one bit set, so 8 & 7 is 0 while 12 & 11 is 8. 1 passes as well. Testing
    // n > 0 first keeps n - 1 from overflowing at the lowest int.
    const bool powerOfTwo = n > 0 && (n & (n - 1)) == 0;
    if (powerOfTwo && n > 4096)
        return; // a valid size whose buffer we would have to allocate: nothing to learn
    // For any other size the transform must not touch the buffer at all: give it a small one.
    const std::size_t doubles = powerOfTwo ? 2 * static_cast<std::size_t>(n) : 4;
    // Each complex point takes two doubles: n = 8 gives 16, and the largest size, 4096, gives
    // 8192, filled by repeating the 1024 source samples eight times.
    std::vector<double> data(doubles);
    const std::vector<double> source = in.block();
    for (std::size_t i = 0; i < doubles; ++i)
        data[i] = source[i % source.size()];
    in.flag() ? fftForward(data.data(), n) : fftInverse(data.data(), n);
    // A rejected size must leave the buffer bit for bit as it was. memcmp is used because NaN
    // would not equal itself; source[i] needs no wrapping, as there are just 4 doubles here.
    if (!powerOfTwo)
        for (std::size_t i = 0; i < doubles; ++i)
            require(std::memcmp(&data[i], &source[i], sizeof(double)) == 0);

    const auto complexCount = static_cast<std::int32_t>(doubles / 2);
    // `m` counts complex points, while the window length below counts doubles, so each has its own
    // upper limit. Both steps work on whatever the transform left in the buffer.
    const std::int32_t m = in.in<std::int32_t>(-2, complexCount);
    in.flag() ? toPolar(m, data.data()) : fromPolar(m, data.data());
    applyAnalysisWindow(data.data(), in.in<std::int32_t>(-2, static_cast<std::int32_t>(doubles)));
}

/** Drives a generator until the input runs out: its own setting step (`configure`), reset,
    prepare, and blocks of up to kMaxBlock frames, with or without a frequency block, made by
    `render(out, frequency, n)` (its process call with whatever else it reads and checks);
    every frame rendered must be finite. */
template <class Generator, class Configure, class Render>
void fuzzGenerator(Input& in, Generator& generator, Configure configure, Render render)
{
    std::vector<double> out(kMaxBlock);
    while (in.more())
    {
        switch (in.in(0, 3))
        {
        case 0:
            configure();
            break;
        case 1:
            generator.reset();
            break;
        case 2:
            generator.prepare(in.flag(), in.value());
            break;
        default:
        {
            const std::vector<double> frequency = in.block();
            const std::int32_t n = in.count();
            render(out.data(), in.flag() ? frequency.data() : nullptr, n);
            requireFinite(out, n);
        }
        }
    }
}

void fuzzOscillator(Input& in)
{
    VLOscillator osc(in.in<std::int32_t>(-2, 13));
    if (in.flag())
        osc.setPhaseOffset(in.value());
    osc.prepare(in.flag() || in.flag(), in.value());
    fuzzGenerator(
        in, osc, [&] { osc.setPhaseOffset(in.value()); },
        [&](double* out, const double* frequency, std::int32_t n)
        {
            osc.process(out, frequency, n, in.value(), in.value());
            // The phase has to stay in [0, 32768) after every block, empty ones included; a NaN
            // phase fails the test too.
            require(osc.getPhase() >= 0.0 && osc.getPhase() < 32768.0);
        });
}

void fuzzPulse(Input& in)
{
    VLPulseWidthMod pulse;
    pulse.prepare(in.flag(), in.value());
    // No table is set before the loop, so a block may be rendered without one, and a null table
    // can come with a positive length.
    fuzzGenerator(
        in, pulse,
        [&]
        {
            // The length is the caller's promise about the table: never more than it holds.
            pulse.setTable(
                in.flag() ? VLWaveforms::getInstance()->getTable(in.in(-1, 11)) : nullptr,
                in.in<std::int32_t>(-5, VLWaveforms::kTableLength), in.in<std::int32_t>(-1, 5));
        },
        [&](double* out, const double* frequency, std::int32_t n)
        { pulse.process(out, frequency, n, in.value(), in.value(), in.value(), in.value()); });
}

void fuzzBiquad(Input& in)
{
    VLBiquadFilter filter;
    std::vector<double> out(kMaxBlock);
    while (in.more())
    {
        // Values 7 and 8 both fall to default, so processing has twice the share of each setter.
        // Nothing is prepared before the loop, so the filter must also work from its constructed
        // state.
        switch (in.in(0, 8))
        {
        case 0:
            filter.setFrequency(in.value());
            break;
        case 1:
            filter.setQ(in.value());
            break;
        case 2:
            filter.setLfo(in.value(), in.value());
            break;
        case 3:
            filter.setFilterType(in.in<std::int32_t>(-1, 7));
            break;
        case 4:
            filter.setGlideRate(in.value());
            break;
        case 5:
            filter.reset();
            break;
        case 6:
            filter.prepare(in.flag(), in.value());
            break;
        default:
        {
            std::vector<double> input = in.block();
            const std::int32_t n = in.count();
            // In place or not.
            double* target = in.flag() ? input.data() : out.data();
            filter.process(target, input.data(), n, in.flag());
            for (std::int32_t i = 0; i < n; ++i)
                require(std::isfinite(target[i]));
            require(std::isfinite(filter.getOutputGain()));
            require(std::isfinite(filter.getTargetOutputGain()));
        }
        }
    }
}

// Runs one writer or reader on one channel, then a silence routine on the same host buffer. Both
// arrays are indexed by `planar`: entry 0 is the interleaved routine, entry 1 the planar one, and
// a null entry is skipped.
template <typename Sample>
void fuzzPcmFormat(Input& in, const VLPcmWriter (&write)[2], const VLPcmReader (&read)[2])
{
    // The ranges reach past what is valid on purpose: channel 7 of 6, or -1 channels, can be
    // drawn.
    const std::int32_t n = in.in<std::int32_t>(-2, 64);
    const std::int32_t channels = in.in<std::int32_t>(-1, 6);
    const std::int32_t channel = in.in<std::int32_t>(-2, 7);
    // Negative values are clamped before the cast, or they would turn into enormous sizes.
    const std::size_t frames = n > 0 ? static_cast<std::size_t>(n) : 0;
    const std::size_t width = channels > 0 ? static_cast<std::size_t>(channels) : 0;

    // Sized to the exact sample, so 3 frames of 2 channels give 6 and an access one further leaves
    // the vector.
    std::vector<Sample> interleaved(frames * width);
    std::vector<std::vector<Sample>> planes(width, std::vector<Sample>(frames));
    std::vector<Sample*> table;
    for (auto& plane : planes)
        table.push_back(plane.data());
    // Host samples of any value: float NaNs, infinities and subnormals included, in both
    // layouts.
    auto hostSample = [&in]() -> Sample
    {
        if (in.flag())
            return static_cast<Sample>(in.in<std::int32_t>(-128, 127));
        if constexpr (std::is_floating_point_v<Sample>)
        {
            const auto bits = in.any<std::uint32_t>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        else
        {
            return in.any<Sample>();
        }
    };
    for (Sample& s : interleaved)
        s = hostSample();
    for (auto& plane : planes)
        for (Sample& s : plane)
            s = hostSample();

    std::vector<double> samples = in.block();
    // One draw decides the layout for the converter and for the silence call at the end; they must
    // agree, because `host` is untyped and points to either samples or channel pointers.
    const bool planar = in.flag();
    void* host = planar ? static_cast<void*>(table.data()) : interleaved.data();
    if (width == 0)
        host = in.flag() ? nullptr : samples.data(); // never touched: no valid channel
    // The destination comes first in both signatures, so `host` and `samples` trade places between
    // writer and reader.
    if (in.flag() && write[planar] != nullptr)
        write[planar](n, channel, channels, host, samples.data());
    else if (read[planar] != nullptr)
    {
        // Snapshot for the else branch below: a call with no valid frame or channel must leave all
        // 1024 samples as they were, not just the first n.
        const std::vector<double> before = samples;
        read[planar](n, channel, channels, samples.data(), host);
        if (n > 0 && channel >= 0 && channel < channels)
        {
            // Integer samples always give finite values; float ones are taken as they are.
            for (std::int32_t f = 0; f < n; ++f)
            {
                const auto at = static_cast<std::size_t>(f);
                // Interleaved samples are found at frame * channels + channel: frame 2, channel 1
                // of 3 is entry 7.
                const Sample stored =
                    planar ? planes[static_cast<std::size_t>(channel)][at]
                           : interleaved[at * width + static_cast<std::size_t>(channel)];
                const double v = samples[at];
                // NaN needs its own test for float because it never equals itself; integer results
                // may pass 1 in magnitude, but by no more than the limit.
                if constexpr (std::is_floating_point_v<Sample>)
                    require(std::isnan(stored) ? std::isnan(v) : v == static_cast<double>(stored));
                else
                    require(std::isfinite(v) && std::fabs(v) <= 1.0079);
            }
        }
        else
            require(std::memcmp(samples.data(), before.data(), samples.size() * sizeof(double)) ==
                    0);
    }
    (planar ? pcmSilencePlanar : pcmSilenceInterleaved)(
        in.flag() ? static_cast<std::int32_t>(sizeof(Sample)) : in.in<std::int32_t>(-1, 0), n,
        channel, channels, host);
}

void fuzzPcm(Input& in)
{
    switch (in.in(0, 4))
    {
    case 0:
        // This pair has no readers, so a draw that would read converts nothing and goes straight
        // on to the silence call.
        fuzzPcmFormat<std::uint8_t>(in, {pcmWriteU8Interleaved, pcmWriteU8Planar},
                                    {nullptr, nullptr});
        break;
    case 1:
        fuzzPcmFormat<std::int8_t>(in, {pcmWriteS8Interleaved, pcmWriteS8Planar},
                                   {pcmReadS8Interleaved, pcmReadS8Planar});
        break;
    case 2:
        fuzzPcmFormat<std::int16_t>(in, {pcmWriteS16Interleaved, pcmWriteS16Planar},
                                    {pcmReadS16Interleaved, pcmReadS16Planar});
        break;
    case 3:
        fuzzPcmFormat<std::int32_t>(in, {pcmWriteS32Interleaved, pcmWriteS32Planar},
                                    {pcmReadS32Interleaved, pcmReadS32Planar});
        break;
    default:
        fuzzPcmFormat<float>(in, {pcmWriteFloatInterleaved, pcmWriteFloatPlanar},
                             {pcmReadFloatInterleaved, pcmReadFloatPlanar});
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    test::runOneOf(in, {fuzzBlockMath, fuzzFft, fuzzOscillator, fuzzPulse, fuzzBiquad, fuzzPcm});
    return 0;
}
