#include "dsp/VLBiquadFilter.h"

#include "dsp/VLOscillator.h"
#include "dsp/VLSampleSource.h"
#include "dsp/VLWaveforms.h"

#include <cfloat>
#include <cmath>

namespace velmora
{

namespace
{

// Single-precision constants used in double arithmetic.
constexpr double kPiF = 3.1415927410125732;
constexpr double kPlaceholderCoefficient = 0.009999999776482582;
constexpr double kTiny = 1.0000000036274937e-15;
constexpr double kSubstituteOutput = 0.0010000000474974513;
constexpr double kMinimumQSetting = 0.0010000000474974513;
constexpr double kMinimumLfoRate = 0.009999999776482582;
constexpr double kModulationScale = 0.02500000037252903;

constexpr double kMinimumFrequency = 16.0;
constexpr double kMaximumQSetting = 32.0;
constexpr double kMaximumLfoRate = 60.0;
constexpr double kMaximumW = 1.533097267150879;
constexpr double kMinimumW = 0.015707964077591896;
constexpr double kMinimumQ = 9.999999747378752e-05;
constexpr double kMaximumQ = 4.0;
constexpr double kMaximumInputEnergy = 10.0;

bool isTiny(double v)
{
    return v != 0.0 && std::fabs(v) < kTiny;
}

// Values that decayed below the normal range would make every later sample slow.
void flushDenormal(double& v)
{
    if (std::fabs(v) < DBL_MIN)
        v = 0.0;
}

// The recursion on settled coefficients without wobble, for the fast path of process.
struct SettledRun
{
    const double b0, b1, b2, a1, a2;
    double z1, z2, inputEnergy, outputEnergy, g;
    const double gainStep;

    template <bool Normalise, class Source> void filter(double* out, Source& source, std::int32_t n)
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            const double x = source.at(i);
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            inputEnergy += x * x;
            outputEnergy += y * y;
            out[i] = fitOrSubstitute(Normalise ? y * g : y);
            g += gainStep;
        }
    }

    // Outputs that are not finite, or not 0 and tiny, become the substitute. A select, not a
    // branch, and off the recursion's path: the loop is bound by the recursion's latency, so
    // the test rides along for free where a pass of its own would read every sample again.
    static double fitOrSubstitute(double o)
    {
        const double magnitude = std::fabs(o);
        // Bitwise operators: short-circuit ones would compile to branches.
        const bool fit = (magnitude <= DBL_MAX) & ((magnitude >= kTiny) | (magnitude == 0.0));
        return fit ? o : kSubstituteOutput;
    }
};

} // namespace

VLBiquadFilter::VLBiquadFilter()
{
    prepare(true, 0.0);
}

VLBiquadFilter::VLBiquadFilter(const VLBiquadFilter& other)
    : VLObjectIdentity(other), m_coefficientsPending(other.m_coefficientsPending),
      m_targetA0(other.m_targetA0), m_targetA1(other.m_targetA1), m_targetA2(other.m_targetA2),
      m_targetB0(other.m_targetB0), m_targetB1(other.m_targetB1), m_targetB2(other.m_targetB2),
      m_glideRate(other.m_glideRate), m_firstComputation(other.m_firstComputation),
      m_z1(other.m_z1), m_z2(other.m_z2), m_b0(other.m_b0), m_b1(other.m_b1), m_b2(other.m_b2),
      m_a0(other.m_a0), m_a1(other.m_a1), m_a2(other.m_a2), m_sampleRate(other.m_sampleRate),
      m_frequency(other.m_frequency), m_q(other.m_q), m_modulationDepth(other.m_modulationDepth),
      m_modulationIncrement(other.m_modulationIncrement), m_sineTable(other.m_sineTable),
      m_modulationPhase(other.m_modulationPhase), m_tableLength(other.m_tableLength),
      m_filterType(other.m_filterType), m_outputGain(other.m_outputGain),
      m_targetOutputGain(other.m_targetOutputGain), m_modulationFactor(other.m_modulationFactor)
{
}

void VLBiquadFilter::prepare(bool active, double sampleRate)
{
    m_targetA0 = m_targetA1 = m_targetA2 = kPlaceholderCoefficient;
    m_targetB0 = m_targetB1 = m_targetB2 = kPlaceholderCoefficient;
    m_z1 = m_z2 = 0.0;
    m_sineTable = VLWaveforms::getInstance()->getTable(0);
    m_tableLength = VLWaveforms::kTableLength;
    m_sampleRate = sampleRate;
    m_outputGain = m_targetOutputGain = 1.0;
    // The placeholders above must never be glided towards: the next block starts on
    // coefficients computed for the settings.
    m_firstComputation = true;
    m_coefficientsPending = true;
}

void VLBiquadFilter::reset()
{
    m_firstComputation = true;
    m_coefficientsPending = true;
    m_outputGain = m_targetOutputGain = 1.0;
    m_z1 = m_z2 = 0.0;
    m_targetA0 = m_targetA1 = m_targetA2 = m_targetB0 = m_targetB1 = m_targetB2 = 0.5;
    m_a0 = m_a1 = m_a2 = m_b0 = m_b1 = m_b2 = 0.5;
    m_modulationPhase = 0.0;
    m_modulationFactor = 1.0;
}

void VLBiquadFilter::setFrequency(double hz)
{
    if (hz == m_frequency)
        return;
    double value = hz;
    if (std::isnan(hz) || isTiny(hz))
        value = kMinimumFrequency;
    else
    {
        const double highest = m_sampleRate * 0.5;
        if (value > highest)
            value = highest;
        if (value < kMinimumFrequency)
            value = kMinimumFrequency;
    }
    m_frequency = value;
    m_coefficientsPending = true;
}

void VLBiquadFilter::setQ(double q)
{
    if (q == m_q)
        return;
    double value = q;
    if (std::isnan(q) || isTiny(q))
        value = kMinimumQSetting;
    else if (value < kMinimumQSetting)
        value = kMinimumQSetting;
    else if (value > kMaximumQSetting)
        value = kMaximumQSetting;
    m_q = value;
    m_coefficientsPending = true;
}

void VLBiquadFilter::setLfo(double depth, double rateHz)
{
    if (std::isnan(depth) || depth < 0.0)
        depth = 0.0;
    else if (depth > 1.0)
        depth = 1.0;
    if (std::isnan(rateHz) || rateHz < kMinimumLfoRate)
        rateHz = kMinimumLfoRate;
    else if (rateHz > kMaximumLfoRate)
        rateHz = kMaximumLfoRate;
    m_modulationDepth = depth;
    double increment = m_tableLength * rateHz / m_sampleRate;
    // An unprepared (zero) or hostile sample rate leaves the wobble standing still.
    if (!std::isfinite(increment) || increment < 0.0)
        increment = 0.0;
    m_modulationIncrement = increment;
}

void VLBiquadFilter::setFilterType(std::int32_t type)
{
    if (type < kLowPass || type > kAllPass)
        return;
    m_filterType = type;
    reset();
}

void VLBiquadFilter::setGlideRate(double rate)
{
    if (std::isnan(rate))
        return;
    // Above 1 the glide overshoots, and from 2 on it diverges.
    m_glideRate = rate < 0.0 ? 0.0 : (rate > 1.0 ? 1.0 : rate);
}

void VLBiquadFilter::computeCoefficients()
{
    double w = (m_frequency * 2.0 / m_sampleRate) * kPiF;
    if (!(w < kMaximumW))
        w = kMaximumW;
    else if (!(w > kMinimumW))
        w = kMinimumW;
    const double s = std::sin(w);
    const double c = std::cos(w);

    if (m_q < kMinimumQ)
        m_q = kMinimumQ;
    else if (m_q > kMaximumQ)
        m_q = kMaximumQ;

    double alpha;
    if (m_filterType == kBandPass || m_filterType == kNotch)
        alpha = std::sinh(std::log(2.0) * 0.5 * m_q * w / s) * s; // Q is a bandwidth in octaves
    else
        alpha = s / (m_q * 2.0);

    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * c;
    const double a2 = 1.0 - alpha;
    double b0, b1, b2;
    switch (m_filterType)
    {
    case kLowPass:
        b0 = (1.0 - c) * 0.5;
        b1 = 1.0 - c;
        b2 = (1.0 - c) * 0.5;
        break;
    case kHighPass:
        b0 = (1.0 + c) * 0.5;
        b1 = -1.0 - c;
        b2 = (1.0 + c) * 0.5;
        break;
    case kNotch:
        b0 = 1.0;
        b1 = -2.0 * c;
        b2 = 1.0;
        break;
    case kAllPass:
        b0 = 1.0 - alpha;
        b1 = -2.0 * c;
        b2 = 1.0 + alpha;
        break;
    default:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    }

    m_targetB0 = b0 / a0;
    m_targetB1 = b1 / a0;
    m_targetB2 = b2 / a0;
    m_targetA1 = a1 / a0;
    m_targetA2 = a2 / a0;
    m_targetA0 = 1.0;
    if (m_firstComputation)
    {
        // Current and target together: a first computation must not glide anywhere.
        m_b0 = m_targetB0;
        m_b1 = m_targetB1;
        m_b2 = m_targetB2;
        m_a0 = m_targetA0;
        m_a1 = m_targetA1;
        m_a2 = m_targetA2;
        m_modulationFactor = 1.0;
        m_firstComputation = false;
    }
    m_coefficientsPending = false;
}

void VLBiquadFilter::process(double* out, const double* in, std::int32_t n, bool normalise)
{
    VLBlockSource source{in};
    processFrom(out, source, n, normalise);
}

template <class Source>
void VLBiquadFilter::processFrom(double* out, Source& given, std::int32_t n, bool normalise)
{
    Source source = given;
    if (m_coefficientsPending)
        computeCoefficients();

    double b0 = m_b0, b1 = m_b1, b2 = m_b2, a0 = m_a0, a1 = m_a1, a2 = m_a2;
    const double tb0 = m_targetB0, tb1 = m_targetB1, tb2 = m_targetB2;
    const double ta0 = m_targetA0, ta1 = m_targetA1, ta2 = m_targetA2;
    const double r = m_glideRate;
    const double depth = m_modulationDepth;
    const double increment = m_modulationIncrement;
    const double length = m_tableLength;
    const double* const sine = m_sineTable;
    double z1 = m_z1, z2 = m_z2;
    double factor = m_modulationFactor;
    double phase = m_modulationPhase;
    double g = m_outputGain;
    const double gainStep = n > 0 ? (m_targetOutputGain - m_outputGain) / n : 0.0;
    double inputEnergy = 0.0;
    double outputEnergy = 0.0;

    // Fast path, bit for bit the loop below: the glide no longer moves any coefficient (each
    // step would give back the same value) and the wobble is off (factor stays exactly 1),
    // so the recursion runs on constants and the wobble's phase is advanced on its own.
    const bool settled = a0 + (ta0 - a0) * r == a0 && b0 + (tb0 - b0) * r == b0 &&
                         a1 + (ta1 - a1) * r == a1 && b1 + (tb1 - b1) * r == b1 &&
                         a2 + (ta2 - a2) * r == a2 && b2 + (tb2 - b2) * r == b2;
    const bool steadyFactor = depth == 0.0 && factor == 1.0;
    if (settled && steadyFactor && n > 0)
    {
        SettledRun run{b0, b1, b2, a1, a2, z1, z2, inputEnergy, outputEnergy, g, gainStep};
        if (normalise)
            run.filter<true>(out, source, n);
        else
            run.filter<false>(out, source, n);
        z1 = run.z1;
        z2 = run.z2;
        inputEnergy = run.inputEnergy;
        outputEnergy = run.outputEnergy;
        if (increment != 0.0 || !(phase >= 0.0 && phase < length))
        {
            for (std::int32_t i = 0; i < n; ++i)
            {
                phase += increment;
                if (phase >= length)
                    phase -= length;
                if (!(phase >= 0.0 && phase < length))
                    phase = std::isfinite(phase) ? std::fmod(std::fabs(phase), length) : 0.0;
            }
        }
        // The factor the loop would have left: 1 + 0 x sine, exactly 1 for any table entry.
        n = 0;
    }

    for (std::int32_t i = 0; i < n; ++i)
    {
        const double x = source.at(i);
        const double y = (b0 * factor) * x + z1;
        z1 = (b1 * factor) * x - a1 * y + z2;
        z2 = (b2 * factor) * x - a2 * y;
        inputEnergy += x * x;
        outputEnergy += y * y;

        double o = normalise ? y * g : y;
        if (!std::isfinite(o) || isTiny(o))
            o = kSubstituteOutput;
        out[i] = o;

        a0 += (ta0 - a0) * r;
        b0 += (tb0 - b0) * r;
        a1 += (ta1 - a1) * r;
        b1 += (tb1 - b1) * r;
        a2 += (ta2 - a2) * r;
        b2 += (tb2 - b2) * r;
        factor = 1.0 + depth * kModulationScale * sine[static_cast<std::int32_t>(phase)];

        phase += increment;
        if (phase >= length)
            phase -= length;
        if (!(phase >= 0.0 && phase < length))
            phase = std::isfinite(phase) ? std::fmod(std::fabs(phase), length) : 0.0;
        g += gainStep;
    }

    // A NaN or infinity in the recursion would otherwise silence the filter for good.
    if (!std::isfinite(z1) || !std::isfinite(z2))
        z1 = z2 = 0.0;
    flushDenormal(z1);
    flushDenormal(z2);
    flushDenormal(b0);
    flushDenormal(b1);
    flushDenormal(b2);
    flushDenormal(a1);
    flushDenormal(a2);
    m_b0 = b0;
    m_b1 = b1;
    m_b2 = b2;
    m_a0 = a0;
    m_a1 = a1;
    m_a2 = a2;
    m_z1 = z1;
    m_z2 = z2;
    m_modulationFactor = factor;
    m_modulationPhase = phase;

    if (!(inputEnergy <= kMaximumInputEnergy))
        inputEnergy = kMaximumInputEnergy;
    if (normalise)
    {
        m_outputGain = m_targetOutputGain;
        double target = std::sqrt(inputEnergy / outputEnergy);
        if (std::isnan(target) || target > 1.0)
            target = 1.0;
        m_targetOutputGain = target;
    }
    m_coefficientsPending = false;
    given = source;
}

template void VLBiquadFilter::processFrom(double*, VLBlockSource&, std::int32_t, bool);
template void VLBiquadFilter::processFrom(double*, VLSteadyTone&, std::int32_t, bool);
template void VLBiquadFilter::processFrom(double*, VLScaledSource<VLSteadyTone>&, std::int32_t,
                                          bool);

} // namespace velmora
