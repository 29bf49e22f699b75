// Drives the spectral processor, the resampler and the looper with fuzz-chosen modes, steps,
// speeds, loops, positions, counts and samples (NaN, infinities, huge and negative values,
// zero and negative counts, buffers that end exactly where the caller says) and checks that
// nothing reads or writes out of bounds, that counts stay within what was handed over, and
// that outputs promised to be finite are.

#include "dsp/VLFreqTweaker.h"
#include "dsp/VLPcmResampler.h"
#include "dsp/VLResampleLooper.h"
#include "tests/support/FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace velmora;
using velmora::test::require;

namespace
{

// Samples whose magnitude stays below this cannot overflow any of the arithmetic checked here.
constexpr double kModest = 1e100;

// What value() picks from a quarter of the time.
constexpr auto kSpecial =
    test::specialValues({0.0, -0.0, 1.0, -1.0, 0.5, 1.7, 2.0, 1.0 / 512, 1.004},
                        {2147483648.0, -2147483649.0, 9.3e18, -9.3e18, 1e11});

/** The input, read as the settings, sizes and samples this target feeds the primitives. */
class Input : public test::FuzzProvider
{
public:
    using FuzzProvider::FuzzProvider;

    double value() { return FuzzProvider::value(kSpecial); }

    // Exactly n samples on the heap (none for n <= 0), so that any access past the end is
    // caught.
    std::unique_ptr<double[]> samples(std::int32_t n, bool& modest)
    {
        if (n <= 0)
            return nullptr;
        std::unique_ptr<double[]> v(new double[static_cast<std::size_t>(n)]);
        const double base = value();
        const bool varied = flag();
        for (std::int32_t i = 0; i < n; ++i)
        {
            v[i] = varied && more() ? value() : base;
            modest = modest && std::fabs(v[i]) < kModest;
        }
        return v;
    }
};

std::unique_ptr<double[]> outputs(std::int32_t n)
{
    return n > 0 ? std::unique_ptr<double[]>(new double[static_cast<std::size_t>(n)]) : nullptr;
}

void requireFinite(const double* v, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        require(std::isfinite(v[i]));
}

void fuzzTweaker(Input& in)
{
    constexpr std::int32_t hop = VLFreqTweaker::kHop;
    VLFreqTweaker tweaker;
    tweaker.setMode(in.in(-2, 14));
    tweaker.setActive(true);
    bool modest = true;
    const int calls = in.in(1, 5);
    for (int call = 0; call < calls && in.more(); ++call)
    {
        switch (in.in(0, 9))
        {
        case 0:
            tweaker.setMode(in.any<int>());
            break;
        case 1:
            tweaker.setMode(in.in(1, 12));
            break;
        case 2:
            tweaker.reset();
            break;
        default:
            break;
        }
        const auto first = in.samples(hop, modest);
        const auto second = in.samples(hop, modest);
        const double x = in.value();
        const auto out = outputs(hop);
        tweaker.process(out.get(), first.get(), second.get(), x);
        if (modest)
            requireFinite(out.get(), hop);
    }

    // A clone is inactive and plays silence until activated.
    std::unique_ptr<VLObject> copy(tweaker.clone());
    auto* clone = static_cast<VLFreqTweaker*>(copy.get());
    require(clone->getMode() == tweaker.getMode());
    bool ignored = true;
    const auto first = in.samples(hop, ignored);
    const auto second = in.samples(hop, ignored);
    const auto out = outputs(hop);
    clone->process(out.get(), first.get(), second.get(), in.value());
    for (std::int32_t i = 0; i < hop; ++i)
        require(out[i] == 0.0);
    tweaker.setActive(false);
    tweaker.process(out.get(), first.get(), second.get(), 0.5);
}

void fuzzResampler(Input& in)
{
    VLPcmResampler resampler;
    const int calls = in.in(1, 8);
    for (int call = 0; call < calls && in.more(); ++call)
    {
        const std::int32_t m = in.in<std::int32_t>(-2, 80);
        const std::int32_t n = in.in<std::int32_t>(-2, 300);
        bool modest = true;
        const auto input = in.samples(m, modest);
        const auto out = outputs(n);
        const double step = in.value();
        const std::int32_t available = m > 0 ? m : 0;
        const std::int32_t wanted = n > 0 ? n : 0;
        switch (in.in(0, 4))
        {
        case 0:
        {
            double advance = 0.0;
            std::int32_t status = -1;
            resampler.setPosition(in.value());
            resampler.resample(out.get(), input.get(), n, m, step, advance, status);
            require(status == 0);
            break;
        }
        case 1:
        {
            double advance = 0.0;
            std::int32_t status = -1;
            const double g0 = in.value(), g1 = in.value();
            resampler.resampleWithGainRamp(out.get(), input.get(), n, m, step, g0, g1, advance,
                                           status);
            require(status == 0);
            break;
        }
        case 2:
            resampler.reset();
            [[fallthrough]];
        default:
        {
            const double last = resampler.getLastSample();
            std::int32_t consumed = -1;
            std::int32_t produced = -1;
            resampler.resampleStream(out.get(), input.get(), n, m, step, consumed, produced);
            require(consumed >= 0 && consumed <= available);
            require(produced >= 0 && produced <= wanted);
            require(std::isfinite(resampler.getStreamPosition()));
            const bool steady = std::isfinite(step) && step >= 0.0 && step <= 1e6;
            if (modest && steady && std::fabs(last) < kModest)
                requireFinite(out.get(), produced);
            break;
        }
        }
    }
}

void fuzzLooper(Input& in)
{
    VLResampleLooper looper;
    const std::int32_t length = in.in<std::int32_t>(-3, 64);
    bool modest = true;
    const auto buffer = in.samples(length, modest);
    looper.setBuffer(in.flag() ? buffer.get() : nullptr, length);
    const int calls = in.in(1, 8);
    for (int call = 0; call < calls && in.more(); ++call)
    {
        switch (in.in(0, 5))
        {
        case 0:
        {
            const auto start = in.any<std::int64_t>();
            looper.setLoop(VLIRange(start, in.any<std::int64_t>()));
            break;
        }
        case 1:
        {
            const auto start = in.in<std::int64_t>(-80, 80);
            looper.setLoop(VLIRange(start, start + in.in<std::int64_t>(-2, 80)));
            break;
        }
        case 2:
            looper.reset();
            break;
        default:
            break;
        }
        const std::int32_t n = in.in<std::int32_t>(-2, 300);
        const auto out = outputs(n);
        const double speed = in.value();
        looper.render(out.get(), n, speed);
        if (modest)
            requireFinite(out.get(), n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    test::runOneOf(in, {fuzzTweaker, fuzzResampler, fuzzLooper});
    return 0;
}
