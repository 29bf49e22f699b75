/*
 * Rewrites a signal's spectrum frame by frame, optionally guided by a second one, and overlap-adds
 * the result. process slides 512 samples into the history kept in m_first, windows and transforms
 * it in place, lets applyRule build a new spectrum in m_work, then transforms back and adds the
 * tail saved in m_overlap. setActive must have allocated the buffers first, otherwise process
 * outputs zeros. Rules may turn their input spectra polar or leave them changed, so process
 * restores the histories from the inputs at the end. Only the overlap, the histories and the blur
 * state carry sound between calls.
 */
#include "dsp/VLFreqTweaker.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLFft.h"
#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{

constexpr std::int32_t kBins = VLFreqTweaker::kHop;
constexpr std::int32_t kValues = VLFreqTweaker::kFrameLength;
// Most rules work on the lower half of the bins only.
constexpr std::int32_t kQuarter = kBins / 2;

// Single-precision constants, kept as the doubles they widen to.
constexpr double kMinStretch = 0.009999999776482582;  // 0.01f
constexpr double kReverseFade = 0.003828125074505806; // 0.98f / 256
constexpr double kTwoPiSingle = 6.2831854820251465;   // 2 pi as a float

// For a mode not listed here, process refreshes only b[0]. A rule that reads the whole second
// spectrum must therefore be listed.
bool readsSecondAsSignal(int mode)
{
    return mode == VLFreqTweaker::kConvolved || mode == VLFreqTweaker::kPhaseSwapped ||
           mode == VLFreqTweaker::kMagSwapped || mode == VLFreqTweaker::kReversed ||
           mode == VLFreqTweaker::kMorph;
}

// Limits v to [lo, hi]; NaN gives the fallback.
double limit(double v, double lo, double hi, double fallback)
{
    // Tested first because both comparisons below are false for NaN, which would then pass through
    // as it is.
    if (std::isnan(v))
        return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

std::unique_ptr<double[]> zeroedBuffer(std::int32_t n)
{
    return std::unique_ptr<double[]>(new double[static_cast<std::size_t>(n)]());
}

void zero(double* buf, std::int32_t n)
{
    std::fill(buf, buf + n, 0.0);
}

// Linear interpolation of complex bins j and j + 1 (both parts alike) into bin k.
void interpolateBin(double* w, std::int32_t k, const double* a, std::int32_t j, double f)
{
    // Reads up to a[2 * j + 3], so the caller must keep j + 1 inside the frame.
    w[2 * k] = (1.0 - f) * a[2 * j] + f * a[2 * j + 2];
    w[2 * k + 1] = (1.0 - f) * a[2 * j + 1] + f * a[2 * j + 3];
}

// The strongest bin within 32 below and 31 above b; the first maximum wins, and b itself
// unless something is strictly louder.
std::int32_t peakNear(const double* polar, std::int32_t b)
{
    std::int32_t peak = b;
    double loudest = polar[2 * b];
    // The window is clipped to bins 0..255: b = 10 searches 0..41 and b = 250 searches 218..255.
    const std::int32_t last = std::min(b + 31, kQuarter - 1);
    for (std::int32_t k = std::max(b - 32, 0); k <= last; ++k)
    {
        if (polar[2 * k] > loudest)
        {
            loudest = polar[2 * k];
            peak = k;
        }
    }
    return peak;
}

} // namespace

VLFreqTweaker::VLFreqTweaker() = default;

// The buffers stay null, so a copy outputs zeros until setActive(true) gives it storage of its
// own.
VLFreqTweaker::VLFreqTweaker(const VLFreqTweaker& other)
    : VLObjectIdentity(other), m_frameLength(other.m_frameLength), m_hop(other.m_hop),
      m_secondIsSignal(other.m_secondIsSignal), m_currentMode(other.m_currentMode),
      m_selectedMode(other.m_selectedMode)
{
}

VLFreqTweaker::~VLFreqTweaker()
{
    setActive(false);
}

void VLFreqTweaker::reset()
{
    // One pointer answers for all the buffers, since setActive allocates and frees them together.
    // m_work needs no clearing because applyRule zeroes it before each rule.
    if (!m_first)
        return;
    zero(m_first.get(), m_frameLength);
    zero(m_second.get(), m_frameLength);
    zero(m_overlap.get(), m_hop);
    zero(m_blur.get(), m_hop);
    zero(m_morphTowardSecond.get(), m_hop);
    zero(m_morphTowardFirst.get(), m_hop);
}

void VLFreqTweaker::setActive(bool active)
{
    VLDspBase::setActive(active);
    m_first.reset();
    m_work.reset();
    m_second.reset();
    m_overlap.reset();
    m_blur.reset();
    m_morphTowardSecond.reset();
    m_morphTowardFirst.reset();
    if (!active)
        return;
    // The window reads a shared table; build it here rather than on the audio thread.
    prepareAnalysisWindow();
    m_first = zeroedBuffer(m_frameLength);
    m_work = zeroedBuffer(m_frameLength);
    m_second = zeroedBuffer(m_frameLength);
    m_overlap = zeroedBuffer(m_hop);
    m_blur = zeroedBuffer(m_frameLength);
    m_morphTowardSecond = zeroedBuffer(m_frameLength);
    m_morphTowardFirst = zeroedBuffer(m_frameLength);
    reset();
}

void VLFreqTweaker::setMode(int mode)
{
    // Runs even when the mode is already selected, and clears the frame histories and the overlap
    // along with the blur state, so the sound in flight is cut.
    if (mode == kMorph || mode == kBlur)
        reset();
    if (mode < kStretched || mode > kBlur)
    {
        // Returns before the flag is updated: going from mode 3 to mode 13 plays the stretch rule
        // while process still reads 512 samples of the second input.
        m_selectedMode = kStretched;
        return;
    }
    m_selectedMode = mode;
    m_secondIsSignal = readsSecondAsSignal(mode);
}

void VLFreqTweaker::process(double* out, const double* in1, const double* in2, double x)
{
    if (!m_first)
    {
        zero(out, m_hop);
        return;
    }
    double* const a = m_first.get();
    double* const b = m_second.get();
    double* const w = m_work.get();
    double* const p = m_overlap.get();

    // The first half of a already holds the previous call's input, so this completes 1024
    // consecutive samples.
    vecCopy(m_hop, a + m_hop, in1);
    applyAnalysisWindow(a, m_frameLength);
    // The length counts complex values: 512 of them cover all 1024 doubles of the frame.
    fftForward(a, m_hop);
    if (m_secondIsSignal)
    {
        vecCopy(m_hop, b + m_hop, in2);
        applyAnalysisWindow(b, m_frameLength);
        fftForward(b, m_hop);
    }
    else
    {
        b[0] = in2[0];
    }

    applyRule(w, a, b, x);

    fftInverse(w, m_hop);
    applyAnalysisWindow(w, m_frameLength);
    // The first half of the new frame completes the tail left by the last call; the second half
    // then replaces that tail for the next one.
    vecAdd(m_hop, p, w);
    vecCopy(m_hop, out, p);
    vecCopy(m_hop, p, w + m_hop);

    // The transform overwrote the samples in a, so the history is taken from in1 again. This
    // happens after out is written, which is why out must not alias an input.
    vecCopy(m_hop, a, in1);
    if (m_secondIsSignal)
        vecCopy(m_hop, b, in2);
}

void VLFreqTweaker::applyRule(double* w, double* a, double* b, double x)
{
    m_currentMode = m_selectedMode;
    // Several rules fill only some of the bins, and attract and morph add into w, so all of them
    // rely on a cleared spectrum.
    zero(w, kValues);
    switch (m_currentMode)
    {
    case kShifted:
        shift(w, a, x);
        break;
    case kConvolved:
        vecMultiply(kValues, w, a, b);
        break;
    case kSelfConvolved:
        vecMultiply(kValues, w, a, a);
        break;
    case kPhaseSwapped:
    case kMagSwapped:
        toPolar(kBins, a);
        toPolar(kBins, b);
        for (std::int32_t k = 0; k < kBins; ++k)
        {
            const bool swapPhase = m_currentMode == kPhaseSwapped;
            w[2 * k] = swapPhase ? a[2 * k] : b[2 * k];
            w[2 * k + 1] = swapPhase ? b[2 * k + 1] : a[2 * k + 1];
        }
        fromPolar(kBins, w);
        break;
    case kReversed:
        reverse(w, a);
        break;
    case kWrapped:
        wrap(w, a, x);
        break;
    case kTwisted:
        twist(w, a, b[0], x);
        break;
    case kAttractor:
        attract(w, a, b[0], x);
        break;
    case kMorph:
        morph(w, a, b, x);
        break;
    case kBlur:
        blur(w, a, b[0], x);
        break;
    case kStretched:
    default:
        stretch(w, a, x);
        break;
    }
}

void VLFreqTweaker::stretch(double* w, double* a, double x)
{
    const double r = limit(x, kMinStretch, 16.0, kMinStretch);
    toPolar(kBins, a);
    // Only ratio 1 keeps bins 256..511; the other ratios leave them at zero. Even here the signal
    // changes, since the polar round trip drops the quadrant.
    if (r == 1.0)
    {
        vecCopy(kValues, w, a);
    }
    else
    {
        // Positions are accumulated, as the resampling ratio is applied step by step.
        const double step = 1.0 / r;
        double p = 0.0;
        // With r = 2 the step is 0.5, so bin 3 reads position 1.5, halfway between bins 1 and 2.
        // The position stays below 255, which keeps j + 1 within the lower half.
        if (r > 1.0)
        {
            for (std::int32_t k = 0; k < kQuarter; ++k)
            {
                const std::int32_t j = static_cast<std::int32_t>(p);
                interpolateBin(w, k, a, j, p - j);
                p += step;
            }
        }
        else
        {
            // Compressing reads past bin 255 quickly: stop before the interpolation would.
            std::int32_t k = 0;
            // With r = 0.5 the step is 2: positions 0, 2, ... 254 fill bins 0..127, and 256 ends
            // the loop.
            do
            {
                const std::int32_t j = static_cast<std::int32_t>(p);
                interpolateBin(w, k, a, j, p - j);
                p += step;
                ++k;
            } while (k < kQuarter && static_cast<std::int32_t>(p) + 1 < kQuarter);
        }
    }
    fromPolar(kBins, w);
}

void VLFreqTweaker::shift(double* w, double* a, double x)
{
    toPolar(kBins, a);
    // x = 0.25 gives s = 64, so bins 0..191 land on 64..255; x = -0.25 moves 64..255 down to
    // 0..191. Bins pushed past either end are dropped, not wrapped.
    const std::int32_t s = saturateToInt32(wrapIntoRange(x, -1.0, 1.0) * 256.0);
    if (s < 0)
    {
        for (std::int32_t k = 0; k <= kQuarter - 1 + s; ++k)
        {
            w[2 * k] = a[2 * (k - s)];
            w[2 * k + 1] = a[2 * (k - s) + 1];
        }
    }
    else
    {
        for (std::int32_t k = 0; k <= kQuarter - 1 - s; ++k)
        {
            w[2 * (k + s)] = a[2 * k];
            w[2 * (k + s) + 1] = a[2 * k + 1];
        }
    }
    fromPolar(kBins, w);
}

void VLFreqTweaker::reverse(double* w, const double* a)
{
    // Both parts of a bin take the same gain, so its phase is kept. The gain falls from 1 to about
    // 0.51 at k = 127, and bins 128..383 stay zero.
    double v = 1.0;
    for (std::int32_t k = 0; k < kBins / 4; ++k)
    {
        const std::int32_t low = kBins / 4 - 1 - k;
        const std::int32_t high = 3 * kBins / 4 + k;
        w[2 * k] = v * a[2 * low];
        w[2 * k + 1] = v * a[2 * low + 1];
        w[2 * (kBins - 1 - k)] = v * a[2 * high];
        w[2 * (kBins - 1 - k) + 1] = v * a[2 * high + 1];
        v -= kReverseFade;
    }
}

void VLFreqTweaker::wrap(double* w, const double* a, double x)
{
    const std::int32_t s = saturateToInt32(wrapIntoRange(x, 0.0, 1.0) * 512.0);
    if (s <= 0 || s >= 510)
    {
        vecCopy(kValues, w, a);
        return;
    }
    // s counts doubles, not bins, so an odd s swaps the roles of real and imaginary parts. With x
    // = 0.25, s is 128: w[0] takes a[128] and w[512] takes a[896]. Adding kBins keeps the
    // remainder from going negative.
    for (std::int32_t i = 0; i < kBins; ++i)
    {
        w[i] = a[(i + s) % kBins];
        w[kBins + i] = a[kBins + (i - s + kBins) % kBins];
    }
}

void VLFreqTweaker::twist(double* w, double* a, double centre, double x)
{
    // The lower limit of 1 matters for both: c = 0 would put the mirror bin kBins - c past the
    // frame, and a width of 0 would divide by zero.
    const std::int32_t c = wrapIntoRange(saturateToInt32(255.0 * centre), 1, 256);
    const std::int32_t width = wrapIntoRange(saturateToInt32(256.0 * x), 1, 256);
    const double f = 1.0 / width;
    toPolar(kBins, a);
    vecCopy(kValues, w, a);

    double v = 1.0;
    // Phases are flattened at the centre and recover going up: with width 64 the factor is 0 at k
    // = 0, 0.25 at k = 16 and 63/64 at k = 63. At c = 255 or 256 the count is not positive and the
    // loop is skipped.
    const std::int32_t above = std::min(kQuarter - 1 - c, width);
    for (std::int32_t k = 0; k < above; ++k)
    {
        w[2 * (c + k) + 1] *= 1.0 - v;
        w[2 * (kBins - c - k) + 1] *= 1.0 - v;
        v -= f;
    }

    double u = kTwoPiSingle;
    // k stays below c, so bin 0 is never touched and the mirror index stops at 511. The factors
    // here are negative for any width above 5, starting near -5.28.
    const std::int32_t below = std::min(c, width);
    for (std::int32_t k = 0; k < below; ++k)
    {
        // At c = 256 both indexes name bin 256 for k = 0, which then takes the factor twice.
        w[2 * (c - k) + 1] *= 1.0 - u;
        w[2 * (kBins - c + k) + 1] *= 1.0 - u;
        u -= f;
    }
    fromPolar(kBins, w);
}

void VLFreqTweaker::attract(double* w, const double* a, double exponent, double x)
{
    // The position is an index into the doubles, not a bin: |x| = 1.5 gives 768 % 512 = 256.
    const std::int32_t p = wrapIntoRange(saturateToInt32(std::fabs(x) * 512.0) % 512, 1, 510);
    const double e = limit(exponent, -10.0, 10.0, -10.0);
    // The exponent sets the reading rate: 0 gives steps of 1, 1 gives 0.5 and so spreads the
    // values around p, and -1 gives 2 and packs them closer.
    const double d = 1.0 / std::pow(2.0, e);

    double q = p;
    for (std::int32_t i = p; i >= 0 && q > -1.0; --i)
    {
        // Truncation toward zero: positions just above -1 still read values 0 and 1.
        const std::int32_t j = static_cast<std::int32_t>(q);
        const double f = q - j;
        w[i] += (1.0 - f) * a[j] + f * a[j + 1];
        q -= d;
    }
    // Reading starts at p again, so w[p + 1] repeats a[p] and at rate 1 the upper part sits one
    // value late. The ceil test keeps j + 1 at 512 or less.
    q = p;
    for (std::int32_t i = p + 1; i < kValues && std::ceil(q) < kBins; ++i)
    {
        const std::int32_t j = static_cast<std::int32_t>(q);
        const double f = q - j;
        w[i] += (1.0 - f) * a[j] + f * a[j + 1];
        q += d;
    }
}

void VLFreqTweaker::morph(double* w, double* a, double* b, double x)
{
    const double m = wrapIntoRange(x, 0.0, 1.0);
    toPolar(kBins, a);
    toPolar(kBins, b);
    double* const towardSecond = m_morphTowardSecond.get();
    double* const towardFirst = m_morphTowardFirst.get();
    for (std::int32_t k = 0; k < kQuarter; ++k)
    {
        const std::int32_t peakOfFirst = peakNear(a, k);
        const std::int32_t peakOfSecond = peakNear(b, k);
        // Bin 100 with a peak at 110 and m = 0.5 goes to 105. The result lies between two bins of
        // 0..255, so it is a valid index below.
        towardSecond[k] = k + m * (peakOfSecond - k);
        towardFirst[k] = k + (1.0 - m) * (peakOfFirst - k);
    }
    const double firstGain = std::pow(1.0 - m, 4.0);
    const double secondGain = std::pow(m, 4.0);
    for (std::int32_t k = 0; k < kQuarter; ++k)
    {
        const std::int32_t toSecond = static_cast<std::int32_t>(std::floor(towardSecond[k]));
        const std::int32_t toFirst = static_cast<std::int32_t>(std::floor(towardFirst[k]));
        // Several bins can land on one target, hence the sums. Only magnitudes move; phases are
        // mixed in place at bin k. At m = 0.5 both gains are 0.0625.
        w[2 * toSecond] += firstGain * a[2 * k];
        w[2 * toFirst] += secondGain * b[2 * k];
        w[2 * k + 1] = (1.0 - m) * a[2 * k + 1] + m * b[2 * k + 1];
    }
    fromPolar(kBins, w);
}

void VLFreqTweaker::blur(double* w, double* a, double direction, double x)
{
    const double persistence = limit(x, 0.0, 1.0, 0.0);
    const double c = limit(direction, -1.0, 1.0, -1.0);
    const double e = (c + 1.0) * 0.5;
    double* const s = m_blur.get();
    toPolar(kBins, a);

    // Smears the old state upwards, then the next loop smears it downwards with the complementary
    // weight. With e = 0.5 a lone 1.0 at bin 10 leaves 0.5, 0.25, 0.125 from bin 10 up after this
    // pass. At e = 0 or 1 one of the passes wipes the state, so nothing trails.
    double r = 0.0;
    for (std::int32_t k = 0; k < kBins; ++k)
    {
        s[k] = r + e * (s[k] - r);
        r = s[k];
    }
    r = 0.0;
    for (std::int32_t k = kBins - 1; k >= 0; --k)
    {
        s[k] = r + (1.0 - e) * (s[k] - r);
        r = s[k];
    }

    for (std::int32_t k = 0; k < kBins; ++k)
    {
        // The output magnitude becomes the next state, so persistence acts as feedback from frame
        // to frame, while the phase comes from the current frame alone.
        const double t = persistence * s[k];
        w[2 * k] = a[2 * k] + t;
        w[2 * k + 1] = a[2 * k + 1];
        // The state is smeared across every bin and kept for ever, so one frame that was not
        // a number would silence the rule until the next reset; such a bin starts again.
        s[k] = std::isfinite(w[2 * k]) ? w[2 * k] : 0.0;
    }
    fromPolar(kBins, w);
}

} // namespace velmora
