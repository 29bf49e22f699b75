// Drives the dynamics, delay, noise, pulse, curve, shaper, ring-buffer, analyser and mixer
// primitives with fuzz-chosen settings and inputs (NaN, infinities, huge, negative and
// subnormal values, zero and negative lengths). Sanitizers catch crashes and out-of-bounds
// accesses; the checks below end the run when a promised property fails: values that must stay
// finite (bounded settings and inputs) or inside a range.

#include "dsp/VLBreakPointEnv.h"
#include "dsp/VLCircularBuffer.h"
#include "dsp/VLCompressor.h"
#include "dsp/VLDcFilter.h"
#include "dsp/VLDelayLine.h"
#include "dsp/VLEnvFollower.h"
#include "dsp/VLExponentialPulse.h"
#include "dsp/VLNoiseGenerator.h"
#include "dsp/VLPcmAnalyzer.h"
#include "dsp/VLPowerFollower.h"
#include "dsp/VLSignalDistorter.h"
#include "dsp/VLSignalSmoother.h"
#include "dsp/VLSpectrumAnalyzer.h"
#include "dsp/VLSurroundMixer.h"
#include "tests/support/FuzzInput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace velmora;

namespace
{
// Turns one fuzz input into a chain of test runs: the entry point keeps drawing a byte that picks
// one of seven drivers until the input is used up. A driver builds its objects and blocks afresh,
// takes settings, lengths and samples from Input, and then calls the primitives, most of them in a
// short loop so that state carries from block to block. Blocks hold kMaxBlock samples, and
// Input::length() never returns more, so an access past a block's end comes from a primitive.
// Several drivers draw a flag that limits settings or samples to modest values, and they check for
// finite output only then.
constexpr std::int32_t kMaxBlock = 1024;

/** The input's bytes, read as the values, lengths and blocks this target feeds the
    primitives. */
class Input : public test::FuzzBytes
{
public:
    using FuzzBytes::FuzzBytes;

    // Mostly hostile values, sometimes ordinary ones, sometimes raw bit patterns.
    double value()
    {
        static const double hostile[] = {test::kNaN, test::kInfinity, -test::kInfinity,         0.0,
                                         1e308,      -1e308,          test::kSmallestSubnormal, 3e9,
                                         -3e9};
        // Nine of the sixteen picks index the table; pick 9 takes a raw bit pattern and 10 to 15
        // an ordinary value. Adding an entry to the table shrinks the ordinary share, and the
        // seventh new one would leave none.
        const std::size_t pick = byte() % 16;
        if (pick < std::size(hostile))
            return hostile[pick];
        return pick == std::size(hostile) ? bitPattern() : small();
    }

    // A finite value in about [-33, 33] with fine steps.
    double small() { return int16() / 1000.0; }

    // A unit-ish value in [0, 1].
    double unit() { return byte() / 255.0; }

    // Yields a block length from -256 to kMaxBlock. The upper end is a hard limit, because callers
    // pass the result straight to primitives together with blocks of exactly kMaxBlock samples.
    // Negative and zero results are deliberate, so checks on the result must cope with them.
    std::int32_t length()
    {
        switch (byte() % 8)
        {
        case 0:
            return 0;
        case 1:
            return -1 - byte();
        case 2:
            return 1;
        case 3:
            return byte();
        case 4:
            return 256;
        case 5:
            return byte() * 4; // up to 1020
        case 6:
            return 32;
        default:
            return kMaxBlock;
        }
    }

    // Yields the two 32-bit extremes, a value from -255 to 0, or a product of at most 255 * 256 =
    // 65280. Callers that need an index or a size reduce it with %, which keeps the sign: -13 % 8
    // is -5.
    std::int32_t integer()
    {
        switch (byte() % 6)
        {
        case 0:
            return std::numeric_limits<std::int32_t>::max();
        case 1:
            return std::numeric_limits<std::int32_t>::min();
        case 2:
            return -static_cast<std::int32_t>(byte());
        default:
            return byte() * (byte() + 1);
        }
    }

    // Overwrites the whole block, whatever length the caller processes later. The condition groups
    // as (bounded || style != 0), so even an unbounded block gets hostile samples only for style
    // 0. Style 1 scales by 30, so bounded samples can reach about 983 in magnitude rather than 33.
    void fill(std::vector<double>& block, bool bounded)
    {
        const std::uint8_t style = byte() % 4;
        for (double& v : block)
            v = bounded || style != 0 ? small() * (style == 1 ? 30.0 : 1.0) : value();
    }
};

// Looks at the first n samples, or at the whole block if n is larger. A zero or negative n passes,
// since there is nothing to look at.
bool allFinite(const std::vector<double>& block, std::int32_t n)
{
    for (std::int32_t i = 0; i < n && i < static_cast<std::int32_t>(block.size()); ++i)
        if (!std::isfinite(block[static_cast<std::size_t>(i)]))
            return false;
    return true;
}

std::int32_t processed(std::int32_t n)
{
    return n > 0 ? n : 0;
}

void dynamics(Input& in)
{
    std::vector<double> a(kMaxBlock), b(kMaxBlock);
    // Compressor: hostile settings, or sane ones with a finiteness promise.
    {
        VLCompressor c;
        const bool sane = in.flag();
        if (sane)
        {
            // The sane ranges stay clear of zero: threshold 0.01 to 1, scale 0.5 to 2, and 1000 to
            // 192000 for prepare(). Widening them also widens what the finiteness check below
            // demands.
            c.setThreshold(0.01 + in.unit() * 0.99);
            c.setThresholdScale(0.5 + in.unit() * 1.5);
            c.setRollOff(in.unit());
            c.prepare(true, 1000.0 + in.unit() * 191000.0);
        }
        else
        {
            c.setThreshold(in.value());
            c.setThresholdScale(in.value());
            c.setRollOff(in.value());
            c.prepare(in.flag(), in.value());
        }
        for (int k = in.byte() % 6; k > 0; --k)
        {
            const std::int32_t n = in.length();
            in.fill(a, sane);
            c.process(a.data(), n);
            if (sane)
                test::require(allFinite(a, n));
            // Only hostile runs change the roll-off between blocks; an arbitrary value here would
            // void the assumption behind the check on sane runs.
            if (!sane && in.flag())
                c.setRollOff(in.value());
        }
    }
    // DC filter and smoother: finite for bounded input and a pole / coefficient in [0, 1].
    {
        VLDcFilter dc;
        VLSignalSmoother smoother;
        const bool sane = in.flag();
        dc.setCoefficient(sane ? in.unit() : in.value());
        smoother.setCoefficient(sane ? in.unit() : in.value());
        for (int k = in.byte() % 6; k > 0; --k)
        {
            const std::int32_t n = in.length();
            in.fill(a, sane);
            // The smoother has to run first: it reads a, which the DC filter then overwrites in
            // place.
            smoother.process(b.data(), a.data(), n);
            dc.process(a.data(), n);
            if (sane)
            {
                test::require(allFinite(a, n));
                test::require(allFinite(b, n));
                // Finite output is not enough here. State that decays towards zero must not linger
                // in the subnormal range, where arithmetic is very slow on many processors.
                test::require(std::fpclassify(dc.getLastOutput()) != FP_SUBNORMAL);
                test::require(std::fpclassify(smoother.getState()) != FP_SUBNORMAL);
            }
        }
    }
    // Envelope and power followers.
    {
        VLEnvFollower follower;
        VLPowerFollower power;
        follower.prepare(in.flag(), in.value());
        const double release = in.value();
        follower.setRelease(release);
        // Judged from the rate the follower reports, not from the release value drawn, so a
        // hostile release still gets the level check if it leaves a usable rate. A NaN rate fails
        // isfinite() and turns the check off.
        const bool sane =
            std::isfinite(follower.getReleasePerSample()) && follower.getReleasePerSample() >= 0.0;
        for (int k = in.byte() % 6; k > 0; --k)
        {
            const std::int32_t n = in.length();
            in.fill(a, false);
            follower.process(b.data(), a.data(), n);
            // Never NaN, never above the limit (a run of NaN inputs may let it fall far).
            for (std::int32_t i = 0; sane && i < n; ++i)
                test::require(b[static_cast<std::size_t>(i)] <= VLEnvFollower::kMaxLevel);
            power.processBlock(a.data(), b.data(), n);
        }
    }
}

void delayLine(Input& in)
{
    VLDelayLine line(in.length());
    std::vector<double> a(kMaxBlock), b(kMaxBlock);
    // Up to 15 operations in any order, so capacity and delay can change while the line already
    // holds samples.
    for (int k = in.byte() % 16; k > 0; --k)
    {
        switch (in.byte() % 5)
        {
        case 0:
            line.setCapacity(in.flag(), in.integer());
            break;
        case 1:
            line.reset();
            break;
        case 2:
            line.setDelay(in.flag() ? in.unit() : in.value());
            break;
        default:
        {
            const std::int32_t n = in.length();
            // Samples are bounded even though the delay may be NaN or huge, so the output has to
            // stay finite whatever setDelay() was given.
            in.fill(a, true);
            // Half of the flag's outcomes pass the same block as input and output, which the line
            // must support; the result is then in a, not b.
            const bool inPlace = in.flag();
            line.process(n, a.data(), inPlace ? a.data() : b.data());
            test::require(allFinite(inPlace ? a : b, n));
            test::require(line.getUsableLength() <= line.getAllocatedLength());
            test::require(line.getCrossfadeGain() <= 1.0);
            // With a usable length of 0 the range [0, 0) is empty and no position could satisfy
            // the checks.
            if (line.getUsableLength() > 0)
            {
                test::require(line.getReadPosition() >= 0 &&
                              line.getReadPosition() < line.getUsableLength());
                test::require(line.getWritePosition() >= 0 &&
                              line.getWritePosition() < line.getUsableLength());
            }
        }
        }
    }
}

void noise(Input& in)
{
    VLNoiseGenerator g;
    g.setNoiseType(in.integer());
    g.setInterpolate(in.flag());
    g.prepare(in.flag(), in.value());
    std::vector<double> out(kMaxBlock), hold(kMaxBlock), deviation(kMaxBlock);
    // Written as two comparisons that must hold, so a NaN sample fails too. A zero or negative n
    // checks nothing.
    auto inUnitRange = [&](std::int32_t n)
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            const double v = out[static_cast<std::size_t>(i)];
            test::require(v >= -1.0 && v <= 1.0);
        }
    };
    for (int k = in.byte() % 8; k > 0; --k)
    {
        const std::int32_t n = in.length();
        switch (in.byte() % 4)
        {
        case 0:
            // Only element 0 of each block is set here. Nothing in this function sets the rest of
            // hold after it starts as zeros, while the rest of deviation may keep samples from an
            // earlier random-walk pass.
            hold[0] = in.flag() ? in.small() : in.value();
            deviation[0] = in.value();
            g.process(out.data(), hold.data(), deviation.data(), in.value(), n, in.value());
            inUnitRange(n);
            break;
        case 1:
            in.fill(deviation, false);
            g.processRandomWalk(out.data(), deviation.data(), in.value(), n);
            inUnitRange(n);
            break;
        case 2:
            g.fillWhite(out.data(), n);
            inUnitRange(n);
            break;
        default:
        {
            // addWhite() adds to what is there, so the block must start at zero for the limit to
            // apply to the noise alone. A leftover sample of 0.9 would break the limit for an
            // amplitude of 0.5.
            std::fill(out.begin(), out.end(), 0.0);
            const double amplitude = in.value();
            g.addWhite(out.data(), amplitude, n);
            // Within the amplitude (up to rounding) wherever twice it is representable.
            const double limit = std::fabs(amplitude) * (1.0 + 1e-9) + 1e-300;
            // The amplitude test sits in the loop condition, so NaN, infinite and 1e308 amplitudes
            // skip the check altogether. For amplitude 0 the limit is 1e-300, which still lets
            // exact zeros pass.
            for (std::int32_t i = 0; std::fabs(amplitude) < 1e300 && i < n; ++i)
                test::require(std::fabs(out[static_cast<std::size_t>(i)]) <= limit);
        }
        }
    }
}

void pulse(Input& in)
{
    // Sane runs keep p1 and p2 between 0.01 and 10.01, away from zero, and the levels within about
    // 33. The two integer arguments stay hostile either way, so finite output must not depend on
    // them.
    const bool sane = in.flag();
    const double p1 = sane ? 0.01 + in.unit() * 10.0 : in.value();
    const double p2 = sane ? 0.01 + in.unit() * 10.0 : in.value();
    const double peak = sane ? in.small() : in.value();
    const double end = sane ? in.small() : in.value();
    const double start = sane ? in.small() : in.value();
    VLExponentialPulse p(p1, p2, peak, end, in.integer(), in.integer(), start);
    std::vector<double> out(kMaxBlock);
    for (int k = in.byte() % 12; k > 0; --k)
    {
        switch (in.byte() % 4)
        {
        case 0:
            p.retrigger();
            break;
        case 1:
            p.reset();
            break;
        default:
        {
            const std::int32_t n = in.length();
            p.process(out.data(), n);
            if (sane)
                test::require(allFinite(out, n));
            test::require(p.getSampleCount() >= 0);
        }
        }
    }
}

// Feeds a curve and a shaper from the same stream of points. They drift apart, because removing
// and moving points touches only the curve, and clearing only the shaper.
void curveAndShaper(Input& in)
{
    VLBreakPointEnv curve;
    VLSignalDistorter shaper(in.flag() ? VLSignalDistorter::kPowerCurve
                                       : VLSignalDistorter::kBreakpointCurve,
                             in.unit() * 8.0);
    bool bounded = true; // every y given so far is small
    std::vector<double> table(kMaxBlock), a(kMaxBlock), b(kMaxBlock);
    for (int k = in.byte() % 24; k > 0; --k)
    {
        const double x = in.flag() ? in.small() : in.value();
        const double y = in.flag() ? in.small() : in.value();
        // A NaN or infinite y leaves bounded set, so the later checks also demand that such points
        // never reach the output. Once a large finite y has been drawn, such as 3e9, the flag
        // stays down for the rest of the run, even if that point was not stored or has since been
        // removed.
        if (std::isfinite(y) && std::fabs(y) > 1e6)
            bounded = false;
        switch (in.byte() % 9)
        {
        case 0:
            curve.insertPoint(x, y);
            shaper.insertBreakpoint(x, y);
            break;
        case 1:
            // The index runs from -7 to 7, so it is often negative or past the last point.
            curve.removePoint(in.integer() % 8);
            break;
        case 2:
            curve.movePoint(in.integer() % 8, x, y);
            break;
        case 3:
        {
            double px = 0.0, py = 0.0;
            curve.getPoint(in.integer() % 8, px, py);
            shaper.getBreakpoint(in.integer() % 8, px, py);
            const std::int32_t nearest = curve.findNearestPoint(x, y, in.value());
            // -1 is an accepted answer. With three points the result may be -1 to 2; for an empty
            // curve max() raises the bound to 1, so 0 passes as well.
            test::require(nearest >= -1 && nearest < std::max(curve.getPointCount(), 1));
            break;
        }
        case 4:
        {
            const double v = curve.valueAt(x, in.flag());
            if (bounded)
                test::require(std::isfinite(v));
            break;
        }
        case 5:
        {
            const std::int32_t n = in.length();
            curve.render(table.data(), n);
            if (bounded)
                test::require(allFinite(table, n));
            break;
        }
        case 6:
            shaper.setActive(in.flag());
            break;
        case 7:
            shaper.clearCurve();
            break;
        default:
        {
            const std::int32_t n = in.length();
            in.fill(a, false);
            // Input samples and both trailing arguments may be NaN or infinite, yet the output
            // must be finite as long as the curve's y values are bounded.
            shaper.process(b.data(), a.data(), n, in.value(), in.value());
            const double l = shaper.lookup(x);
            if (bounded)
            {
                test::require(allFinite(b, n));
                test::require(std::isfinite(l));
            }
        }
        }
        if (in.byte() % 16 == 0)
        {
            // The copy is destroyed at the end of this block while the original stays in use, so
            // storage shared by mistake would show up as a use after free or a double free.
            // Deleting through VLObject needs a virtual destructor there.
            std::unique_ptr<VLObject> copy(curve.clone());
            test::require(static_cast<VLBreakPointEnv&>(*copy).getPointCount() >= 0);
        }
    }
}

void ringBuffer(Input& in)
{
    // The size falls between -4095 and 4095, so negative and zero sizes are tried too.
    VLCircularBuffer ring(in.integer() % 4096, in.flag());
    ring.allocate(in.byte() % 8 != 0);
    for (int k = in.byte() % 32; k > 0; --k)
    {
        // Requests range from -8191 to 8191, up to about twice the largest size asked for, so many
        // cannot be met in full.
        std::int32_t count = in.integer() % 8192;
        switch (in.byte() % 7)
        {
        case 0:
        {
            // The call must adjust count itself to what may be written, since a negative or
            // oversized request would otherwise fail the next check. Filling all of the granted
            // bytes lets the sanitizer confirm the grant.
            std::uint8_t* p = ring.getWritePointer(count);
            test::require(count >= 0 && count <= ring.getFreeCount());
            if (p != nullptr)
                std::memset(p, in.byte(), static_cast<std::size_t>(count));
            // The commit may be an arbitrary integer unrelated to the grant; the fill count must
            // still end up within the length, as checked after every operation.
            ring.commitWrite(in.flag() ? count : in.integer());
            break;
        }
        case 1:
        {
            const std::uint8_t* p = ring.getReadPointer(count);
            test::require(count >= 0 && count <= ring.getFillCount());
            // volatile keeps the compiler from dropping the reads, which are the point of this
            // loop.
            volatile std::uint32_t sum = 0;
            for (std::int32_t i = 0; p != nullptr && i < count; ++i)
                sum = sum + p[i];
            ring.commitRead(in.flag() ? count : in.integer());
            break;
        }
        case 2:
            ring.prefill(count);
            break;
        case 3:
            ring.clear();
            break;
        case 4:
            ring.zeroBuffer();
            break;
        case 5:
            ring.allocate(in.flag());
            break;
        default:
            break;
        }
        test::require(ring.getFillCount() >= 0 && ring.getFillCount() <= ring.getLength());
    }
}

void analysersAndMixer(Input& in)
{
    std::vector<double> a(kMaxBlock);
    const std::int32_t n = in.length();
    const bool bounded = in.flag();
    in.fill(a, bounded);
    const double rms = VLPcmAnalyzer::rms(a.data(), n);
    if (bounded)
        test::require(std::isfinite(rms));
    test::require(VLPcmAnalyzer::peakLevel(a.data(), n) >= 0.0);
    const std::int32_t crossings = VLPcmAnalyzer::zeroCrossings(a.data(), n);
    // n samples have n - 1 neighbouring pairs, hence the bound; max() keeps it at 0 for empty and
    // negative lengths.
    test::require(crossings >= 0 && crossings <= std::max(n - 1, 0));
    const std::int32_t bin = VLSpectrumAnalyzer::getInstance()->findPeakBin(a.data(), n);
    // The bin lies in the lower half or is -1: for n = 1024 it is -1 to 511, and for n of 1 or
    // less only -1 passes.
    test::require(bin >= -1 && bin < std::max(n / 2, 0));

    std::vector<std::vector<double>> channels(10, std::vector<double>(kMaxBlock, 0.0));
    std::vector<double*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    std::vector<double> position(kMaxBlock), second(kMaxBlock);
    in.fill(position, false);
    in.fill(second, false);
    // Gives 0 to 10 channels, matching the ten blocks allocated above; change the two together, or
    // the mixer would be handed too few pointers.
    const std::int32_t count = in.byte() % 11;
    const double s0 = bounded ? in.small() : in.value();
    const double s1 = bounded ? in.small() : in.value();
    const double g0 = bounded ? in.small() : in.value();
    const double g1 = bounded ? in.small() : in.value();
    VLSurroundMixer::getInstance()->mix(pointers.data(), count, a.data(), n, position.data(), s0,
                                        s1, second.data(), g0, g1);
    // position and second are filled without bounds even here, so they must not be able to make
    // the output non-finite. Channels beyond count are checked too and pass because they start as
    // zeros.
    if (bounded)
        for (const auto& c : channels)
            test::require(allFinite(c, processed(n)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    // The selector byte is drawn on each pass, so one input can chain several drivers, and the
    // same bytes replay the same choices.
    while (!in.empty())
    {
        switch (in.byte() % 7)
        {
        case 0:
            dynamics(in);
            break;
        case 1:
            delayLine(in);
            break;
        case 2:
            noise(in);
            break;
        case 3:
            pulse(in);
            break;
        case 4:
            curveAndShaper(in);
            break;
        case 5:
            ringBuffer(in);
            break;
        default:
            analysersAndMixer(in);
            break;
        }
    }
    return 0;
}
