#include "dsp/VLBiquadFilter.h"

#include "dsp/VLMonoTail.h"
#include "dsp/VLOscillator.h"
#include "dsp/VLSampleSource.h"
#include "dsp/VLVectorClones.h"
#include "dsp/VLWaveforms.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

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

// Outputs that are not finite, or not 0 and tiny, become the substitute. A select, not a
// branch, and off the recursion's path: the loop is bound by the recursion's latency, so the
// test rides along for free where a pass of its own would read every sample again.
inline double fitOrSubstitute(double o)
{
    const double magnitude = std::fabs(o);
    // Bitwise operators: short-circuit ones would compile to branches.
    const bool fit = (magnitude <= DBL_MAX) & ((magnitude >= kTiny) | (magnitude == 0.0));
    return fit ? o : kSubstituteOutput;
}

/** No work beside the filter's own. */
struct NoCompanion
{
    struct Carry
    {
    };
    Carry carry() const { return {}; }
    void step(Carry&, double) const {}
    void keep(const Carry&) {}
};

/** The tail as the companion of one piece, sending or not (VLMonoTail::sendsOut). Given: the
    frame the loop writes is the tail's signal frame, handed over from the register that holds
    it; otherwise the tail reads its own block after the write. */
template <bool Sending, bool Given> struct TailPiece
{
    using Carry = VLMonoTail::Carry;
    VLMonoTail& tail;
    // A copy, which the loop keeps in registers: stores into the blocks cannot change it.
    const VLMonoTail::Piece piece = tail.piece();

    Carry carry() const { return tail.carry(); }
    [[gnu::always_inline]] void step(Carry& c, double written) const
    {
        piece.step<Sending>(c, Given ? written : piece.signal[c.frame]);
    }
    void keep(const Carry& c) { tail.keep(c); }
};

// The energies of a settled block are summed in four lanes (frame index modulo 4), folded into
// the block's sums at the end of every 32 frames: the loops that take a block a piece at a time
// vectorise the sums, and every way of running a block gives the same bits.
constexpr std::int32_t kEnergyFold = VLMonoTail::kPiece;

// The energy of frames start .. end - 1 of one fold (`values` indexed by frame modulo the fold),
// each frame's square summed in its lane from 0, the lanes then folded. Summed after the
// recursion's loop rather than inside it: lanes picked by the frame's index live in memory. A
// whole fold, one block of values at a time, keeps its lanes in vector registers (two on the
// baseline processor, one on wider ones); the order of every sum is the same either way.
[[gnu::always_inline]] inline double foldEnergy(const double* values, std::int32_t start,
                                                std::int32_t end)
{
    double lanes[4] = {0.0, 0.0, 0.0, 0.0};
    if (end - start == kEnergyFold)
    {
        for (std::int32_t k = 0; k < kEnergyFold; k += 4)
            for (std::int32_t lane = 0; lane < 4; ++lane)
                lanes[lane] += values[k + lane] * values[k + lane];
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
    for (std::int32_t i = start; i < end; ++i)
    {
        const double v = values[i & (kEnergyFold - 1)];
        lanes[i & 3] += v * v;
    }
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// The settled recursion for a tail that takes the frame the loop just wrote, a piece at a time:
// the two recursions (the filter's and, for the piece before on its way out, the DC filter's)
// and the ramps side by side in one loop, then what each frame's output needs, which no longer
// waits for a recursion, in loops over the piece that the compiler vectorises. The same bits
// as runSettled with the tail stepped frame by frame (but for a zero's sign after an underflow
// in the channel blocks and the DC filter's state: see the filter's input in the loop).
// Inlined only into functions of its own (runSettledPieceApart, runSettledPieces): its
// piece-sized arrays would otherwise take registers from the gliding loop of the same caller.
// Held: neither the mix nor the outgoing piece's gain moves through the piece (both steps 0,
// as while the limiter rests and the mix holds): each is read once instead of ramped.
template <bool Normalise, bool Held, class Source, bool Sending>
[[gnu::always_inline]] inline double runSettledPiece(VLBiquadFilter::Pass& p, double* out,
                                                     Source& given, std::int32_t from,
                                                     TailPiece<Sending, true>& along)
{
    constexpr std::int32_t kPiece = VLMonoTail::kPiece;
    static_assert(kPiece == kEnergyFold, "a piece is one fold of the energies");
    const VLMonoTail::Piece piece = along.piece;
    VLMonoTail::Carry carried = along.carry();
    const std::int32_t frame = carried.frame;

    const double b0 = p.b0, a1 = p.a1, a2 = p.a2;
    const double inputToZ1 = p.b1 - a1 * b0;
    const double inputToZ2 = p.b2 - a2 * b0;
    const double pole = piece.pole;
    const double gainStep = p.gainStep, mixStep = piece.mixStep, outStep = piece.outStep;
    const double* const outgoing = piece.outgoing;
    double z1 = p.z1, z2 = p.z2;
    double gain = p.gain, mix = carried.mixGain, outGain = carried.outGain;
    double lastInput = carried.lastInput, lastOutput = carried.lastOutput;
    Source source = given;
    // The source keeps the frames it gives in its block: read again from there, not stored twice.
    const double* const inputs = source.frames() + from;
    // A tone makes its frames inside the loop: a pass of its own over the outputs would read
    // them, and the states, in vectors that wait for the loop's single stores to reach the
    // cache, so the outputs are taken in the loop, off the chain. A block's frames were written
    // before the loop: there the pass costs less than the loop's extra product and sum.
    constexpr bool kOutputsInLoop = !std::is_same<Source, VLBlockSource>::value;
    double states[kPiece];
    double outputs[kPiece];
    double gains[kPiece];
    double mixes[kPiece];
    double filtered[kPiece];
    for (std::int32_t k = 0; k < kPiece; ++k)
    {
        const double x = source.at(from + k);
        if (kOutputsInLoop)
            outputs[k] = b0 * x + z1;
        else
            states[k] = z1;
        // Each state is overwritten right after its last read, so that both stay in their
        // registers: a copy of the state would sit on the recursion's chain, and with AVX the
        // compiler copies a double through a blend that takes cycles of its own.
        const double z1ToZ2 = a2 * z1;
        z1 = (inputToZ1 * x + z2) - a1 * z1;
        z2 = inputToZ2 * x - z1ToZ2;
        gains[k] = gain;
        gain += gainStep;
        if (!Held)
        {
            mixes[k] = mix;
            mix += mixStep;
        }
        if (Sending)
        {
            // Without the limiter's 0.0 + ...: that sum only turns a -0 product into +0, and
            // the limiter's gain is positive and its input never -0, so only an underflowing
            // product could differ, and then only in the sign of a zero in the DC filter's
            // state and the channel blocks; the sums (0.0 + ... again) come out the same. One
            // addition a frame fewer in a loop bound by its additions.
            const double limited = outgoing[k] * outGain;
            if (!Held)
                outGain += outStep;
            lastOutput = (limited - lastInput + lastOutput) * pole;
            lastInput = limited;
            filtered[k] = lastOutput;
        }
    }

    if (!kOutputsInLoop)
        for (std::int32_t k = 0; k < kPiece; ++k)
            outputs[k] = b0 * inputs[k] + states[k];
    const double inputEnergy = foldEnergy(inputs, 0, kPiece);
    double outputEnergy = 0.0;
    if (!kOutputsInLoop)
        outputEnergy = foldEnergy(outputs, 0, kPiece);
    // The source's block is read again before the piece writes any other block.
    if (Sending)
    {
        const std::int32_t first = frame - kPiece;
        double* const leftSum = piece.leftSum + first;
        double* const rightSum = piece.rightSum + first;
        if (piece.left != nullptr)
        {
            double* const left = piece.left + first;
            double* const right = piece.right + first;
            for (std::int32_t k = 0; k < kPiece; ++k)
            {
                const double y = filtered[k];
                left[k] = y;
                right[k] = y;
                const double mixed = 0.0 + piece.sumGain * y;
                leftSum[k] = mixed;
                rightSum[k] = mixed;
            }
        }
        else
        {
            for (std::int32_t k = 0; k < kPiece; ++k)
            {
                const double mixed = 0.0 + piece.sumGain * filtered[k];
                leftSum[k] = mixed;
                rightSum[k] = mixed;
            }
        }
    }

    // Where the loop wrote the outputs, their energy after the sums: in this order, with the
    // signal's pass (whose peak the limiter waits for) last, a tone's piece measured fastest.
    // A block's piece measured faster with both energies first.
    if (kOutputsInLoop)
        outputEnergy = foldEnergy(outputs, 0, kPiece);
    double* const signal = out + from;
    double* const limiterInput = piece.limiterInput + frame;
    for (std::int32_t k = 0; k < kPiece; ++k)
    {
        const double y = outputs[k];
        const double o = fitOrSubstitute(Normalise ? y * gains[k] : y);
        signal[k] = o;
        // Held: a zero mix's sign, the one way the first frame's mix can differ from the
        // others', does not survive the 0.0 + ...
        limiterInput[k] = 0.0 + (Held ? mix : mixes[k]) * o;
    }
    // The limiter's look-ahead peak, read back in vectors as wide as those just written (a
    // narrower read would wait for the writes to reach the cache): lanes of running maxima
    // that pass NaNs over, as the limiter's own search does.
    constexpr std::int32_t kLanes = 8;
    static_assert(kPiece % kLanes == 0, "whole rows of lanes");
    double peaks[kLanes];
    for (std::int32_t lane = 0; lane < kLanes; ++lane)
        peaks[lane] = -HUGE_VAL;
    for (std::int32_t k = 0; k < kPiece; k += kLanes)
        for (std::int32_t lane = 0; lane < kLanes; ++lane)
        {
            const double magnitude = std::fabs(limiterInput[k + lane]);
            peaks[lane] = magnitude > peaks[lane] ? magnitude : peaks[lane];
        }
    const auto larger = [](double a, double b) { return a > b ? a : b; };
    const double peak = larger(larger(larger(peaks[0], peaks[4]), larger(peaks[1], peaks[5])),
                               larger(larger(peaks[2], peaks[6]), larger(peaks[3], peaks[7])));
    along.tail.givePeak(peak);

    if (Held)
    {
        // Adding a zero step any number of times gives what adding it once does.
        mix += mixStep;
        if (Sending)
            outGain += outStep;
    }
    carried.frame = frame + kPiece;
    carried.mixGain = mix;
    carried.outGain = outGain;
    carried.lastInput = lastInput;
    carried.lastOutput = lastOutput;
    along.keep(carried);
    p.z1 = z1;
    p.z2 = z2;
    p.inputEnergy += inputEnergy;
    p.outputEnergy += outputEnergy;
    p.gain = gain;
    given = source;
    return peak;
}

// One settled piece, its gains held or ramped as their steps are.
template <bool Normalise, class Source, bool Sending>
[[gnu::always_inline]] inline double runSettledPieceHeldOrNot(VLBiquadFilter::Pass& p, double* out,
                                                              Source& given, std::int32_t from,
                                                              TailPiece<Sending, true>& along)
{
    if (along.piece.mixStep == 0.0 && (!Sending || along.piece.outStep == 0.0))
        return runSettledPiece<Normalise, true>(p, out, given, from, along);
    return runSettledPiece<Normalise, false>(p, out, given, from, along);
}

// One settled piece, as runSettled takes it. Built, like the recursion's other loops, also for
// AVX-512.
template <bool Normalise, class Source, bool Sending>
[[gnu::noinline]] QV_REGISTER_CLONES void runSettledPieceApart(VLBiquadFilter::Pass& p,
                                                               double* out, Source& given,
                                                               std::int32_t from,
                                                               TailPiece<Sending, true>& along)
{
    runSettledPieceHeldOrNot<Normalise>(p, out, given, from, along);
}

// Every piece of a settled block whose frames the tail takes as written, each closed as it
// ends: one loop over the pieces, so that what stays the same through the block stays in
// registers and the next piece's recursion starts without the calls between pieces.
template <bool Normalise, class Source>
[[gnu::noinline]] QV_REGISTER_CLONES void runSettledPieces(VLBiquadFilter::Pass& p, double* out,
                                                           Source& source, VLMonoTail& tail)
{
    for (std::int32_t from = 0; from < p.frames; from += VLMonoTail::kPiece)
    {
        double peak;
        if (tail.sendsOut())
        {
            TailPiece<true, true> piece{tail};
            peak = runSettledPieceHeldOrNot<Normalise>(p, out, source, from, piece);
        }
        else
        {
            TailPiece<false, true> piece{tail};
            peak = runSettledPieceHeldOrNot<Normalise>(p, out, source, from, piece);
        }
        // The peak straight from its register, not read back from the tail.
        tail.closePiece(peak);
    }
}

template <class Companion> struct TakesWholePieces : std::false_type
{
};
template <bool Sending> struct TakesWholePieces<TailPiece<Sending, true>> : std::true_type
{
};

// The recursion on settled coefficients without wobble: constants in registers, the state,
// the energies, the gain, the source and the companion carried in locals across the loop.
// Always inlined, so that each clone of its callers (QV_REGISTER_CLONES) runs it on its own
// registers.
template <bool Normalise, class Source, class Companion>
[[gnu::always_inline]] inline void runSettled(VLBiquadFilter::Pass& p, double* out, Source& given,
                                              std::int32_t from, std::int32_t to, Companion& along)
{
    if constexpr (TakesWholePieces<Companion>::value)
    {
        // Whole pieces that start on a piece's boundary (as the tail's pieces do).
        if (to - from == VLMonoTail::kPiece && (from & (VLMonoTail::kPiece - 1)) == 0 &&
            (along.carry().frame & (VLMonoTail::kPiece - 1)) == 0)
        {
            runSettledPieceApart<Normalise>(p, out, given, from, along);
            return;
        }
    }
    const double b0 = p.b0, a1 = p.a1, a2 = p.a2;
    // The output substituted into the state's update (state-space form): the state no longer
    // waits for the output, so the recursion's chain per frame is one product and one sum
    // instead of four operations. The same filter; the roundings differ at about -200 dBFS.
    const double inputToZ1 = p.b1 - a1 * b0;
    const double inputToZ2 = p.b2 - a2 * b0;
    const double gainStep = p.gainStep;
    double z1 = p.z1, z2 = p.z2, inputEnergy = p.inputEnergy, outputEnergy = p.outputEnergy;
    double g = p.gain;
    Source source = given;
    const Companion& companion = along;
    typename Companion::Carry carried = companion.carry();
    for (std::int32_t start = from; start < to;)
    {
        const std::int32_t end = std::min(to, (start / kEnergyFold + 1) * kEnergyFold);
        double inputs[kEnergyFold];
        double outputs[kEnergyFold];
        for (std::int32_t i = start; i < end; ++i)
        {
            const double x = source.at(i);
            const double y = b0 * x + z1;
            const double next = (inputToZ1 * x + z2) - a1 * z1;
            z2 = inputToZ2 * x - a2 * z1;
            z1 = next;
            inputs[i & (kEnergyFold - 1)] = x;
            outputs[i & (kEnergyFold - 1)] = y;
            const double o = fitOrSubstitute(Normalise ? y * g : y);
            out[i] = o;
            g += gainStep;
            companion.step(carried, o);
        }
        inputEnergy += foldEnergy(inputs, start, end);
        outputEnergy += foldEnergy(outputs, start, end);
        start = end;
    }
    along.keep(carried);
    p.z1 = z1;
    p.z2 = z2;
    p.inputEnergy = inputEnergy;
    p.outputEnergy = outputEnergy;
    p.gain = g;
    given = source;
}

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
QV_REGISTER_CLONES void VLBiquadFilter::processFrom(double* out, Source& source, std::int32_t n,
                                                    bool normalise)
{
    Pass pass = openPass(n, normalise);
    NoCompanion none;
    runPassInline(pass, out, source, 0, n, none);
    closePass(pass);
}

VLBiquadFilter::Pass VLBiquadFilter::beginPass(std::int32_t n, bool normalise)
{
    return openPass(n, normalise);
}

void VLBiquadFilter::finishPass(Pass& pass)
{
    closePass(pass);
}

inline VLBiquadFilter::Pass VLBiquadFilter::openPass(std::int32_t n, bool normalise)
{
    if (m_coefficientsPending)
        computeCoefficients();

    Pass p;
    p.b0 = m_b0;
    p.b1 = m_b1;
    p.b2 = m_b2;
    p.a0 = m_a0;
    p.a1 = m_a1;
    p.a2 = m_a2;
    p.targetB0 = m_targetB0;
    p.targetB1 = m_targetB1;
    p.targetB2 = m_targetB2;
    p.targetA0 = m_targetA0;
    p.targetA1 = m_targetA1;
    p.targetA2 = m_targetA2;
    p.glideRate = m_glideRate;
    p.depth = m_modulationDepth;
    p.increment = m_modulationIncrement;
    p.length = m_tableLength;
    p.sine = m_sineTable;
    p.z1 = m_z1;
    p.z2 = m_z2;
    p.factor = m_modulationFactor;
    p.phase = m_modulationPhase;
    p.gain = m_outputGain;
    p.gainStep = n > 0 ? (m_targetOutputGain - m_outputGain) / n : 0.0;
    p.inputEnergy = 0.0;
    p.outputEnergy = 0.0;
    p.frames = n;
    p.normalise = normalise;

    // Fast path, bit for bit the gliding loop: the glide no longer moves any coefficient (each
    // step would give back the same value) and the wobble is off (factor stays exactly 1), so
    // the recursion runs on constants and the wobble's phase is advanced on its own.
    const double r = p.glideRate;
    const bool settled =
        p.a0 + (p.targetA0 - p.a0) * r == p.a0 && p.b0 + (p.targetB0 - p.b0) * r == p.b0 &&
        p.a1 + (p.targetA1 - p.a1) * r == p.a1 && p.b1 + (p.targetB1 - p.b1) * r == p.b1 &&
        p.a2 + (p.targetA2 - p.a2) * r == p.a2 && p.b2 + (p.targetB2 - p.b2) * r == p.b2;
    p.settled = settled && p.depth == 0.0 && p.factor == 1.0 && n > 0;
    return p;
}

template <class Source>
QV_REGISTER_CLONES void VLBiquadFilter::runPass(Pass& pass, double* out, Source& source,
                                                std::int32_t from, std::int32_t to,
                                                VLMonoTail& tail)
{
    const bool given = out == tail.signalBlock();
    if (tail.sendsOut())
    {
        if (given)
        {
            TailPiece<true, true> piece{tail};
            runPassInline(pass, out, source, from, to, piece);
        }
        else
        {
            TailPiece<true, false> piece{tail};
            runPassInline(pass, out, source, from, to, piece);
        }
    }
    else if (given)
    {
        TailPiece<false, true> piece{tail};
        runPassInline(pass, out, source, from, to, piece);
    }
    else
    {
        TailPiece<false, false> piece{tail};
        runPassInline(pass, out, source, from, to, piece);
    }
}

template <class Source>
void VLBiquadFilter::runPieces(Pass& p, double* out, Source& source, VLMonoTail& tail)
{
    if (p.settled && out == tail.signalBlock())
    {
        if (p.normalise)
            runSettledPieces<true>(p, out, source, tail);
        else
            runSettledPieces<false>(p, out, source, tail);
        return;
    }
    for (std::int32_t from = 0; from < p.frames; from += VLMonoTail::kPiece)
    {
        runPass(p, out, source, from, from + VLMonoTail::kPiece, tail);
        tail.closePiece();
    }
}

template <class Source, class Companion>
inline void VLBiquadFilter::runPassInline(Pass& p, double* out, Source& given, std::int32_t from,
                                          std::int32_t to, Companion& along)
{
    if (p.settled)
    {
        if (p.normalise)
            runSettled<true>(p, out, given, from, to, along);
        else
            runSettled<false>(p, out, given, from, to, along);
        return;
    }

    double b0 = p.b0, b1 = p.b1, b2 = p.b2, a0 = p.a0, a1 = p.a1, a2 = p.a2;
    const double tb0 = p.targetB0, tb1 = p.targetB1, tb2 = p.targetB2;
    const double ta0 = p.targetA0, ta1 = p.targetA1, ta2 = p.targetA2;
    const double r = p.glideRate;
    const double depth = p.depth;
    const double increment = p.increment;
    const double length = p.length;
    const double* const sine = p.sine;
    const bool normalise = p.normalise;
    const double gainStep = p.gainStep;
    double z1 = p.z1, z2 = p.z2;
    double factor = p.factor;
    double phase = p.phase;
    double g = p.gain;
    double inputEnergy = p.inputEnergy;
    double outputEnergy = p.outputEnergy;
    Source source = given;
    const Companion& companion = along;
    typename Companion::Carry carried = companion.carry();

    for (std::int32_t i = from; i < to; ++i)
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
        companion.step(carried, o);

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
    along.keep(carried);

    p.b0 = b0;
    p.b1 = b1;
    p.b2 = b2;
    p.a0 = a0;
    p.a1 = a1;
    p.a2 = a2;
    p.z1 = z1;
    p.z2 = z2;
    p.factor = factor;
    p.phase = phase;
    p.gain = g;
    p.inputEnergy = inputEnergy;
    p.outputEnergy = outputEnergy;
    given = source;
}

inline void VLBiquadFilter::closePass(Pass& p)
{
    double phase = p.phase;
    if (p.settled && (p.increment != 0.0 || !(phase >= 0.0 && phase < p.length)))
    {
        // The fast path left the wobble's phase where the block began: it moves on here as
        // the gliding loop would have moved it. (The factor that loop would have left is
        // 1 + 0 x sine, exactly 1 for any table entry.)
        const double increment = p.increment;
        const double length = p.length;
        for (std::int32_t i = 0; i < p.frames; ++i)
        {
            phase += increment;
            if (phase >= length)
                phase -= length;
            if (!(phase >= 0.0 && phase < length))
                phase = std::isfinite(phase) ? std::fmod(std::fabs(phase), length) : 0.0;
        }
    }

    double z1 = p.z1, z2 = p.z2;
    double b0 = p.b0, b1 = p.b1, b2 = p.b2, a1 = p.a1, a2 = p.a2;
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
    m_a0 = p.a0;
    m_a1 = a1;
    m_a2 = a2;
    m_z1 = z1;
    m_z2 = z2;
    m_modulationFactor = p.factor;
    m_modulationPhase = phase;

    double inputEnergy = p.inputEnergy;
    if (!(inputEnergy <= kMaximumInputEnergy))
        inputEnergy = kMaximumInputEnergy;
    if (p.normalise)
    {
        m_outputGain = m_targetOutputGain;
        double target = std::sqrt(inputEnergy / p.outputEnergy);
        if (std::isnan(target) || target > 1.0)
            target = 1.0;
        m_targetOutputGain = target;
    }
    m_coefficientsPending = false;
}

// The sources the voices hand over.
#define QV_BIQUAD_SOURCE(Source)                                                                   \
    template void VLBiquadFilter::processFrom(double*, Source&, std::int32_t, bool);               \
    template void VLBiquadFilter::runPass(Pass&, double*, Source&, std::int32_t, std::int32_t,     \
                                          VLMonoTail&);                                            \
    template void VLBiquadFilter::runPieces(Pass&, double*, Source&, VLMonoTail&);
QV_BIQUAD_SOURCE(VLBlockSource)
QV_BIQUAD_SOURCE(VLSteadyTone)
QV_BIQUAD_SOURCE(VLScaledSource<VLSteadyTone>)
#undef QV_BIQUAD_SOURCE

} // namespace velmora
