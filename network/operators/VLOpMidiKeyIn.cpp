/*
 * Turns the notes of a voice into two signals, pitch in Hz and velocity. noteOn only records
 * targets in the note state; process ramps from the previous block's targets to the current ones,
 * smooths the result and keeps the targets as the next block's start. In percussive mode the
 * velocity target is recomputed each block as an exponential decay, and the pitch is held flat and
 * unbent. reset supplies the block time the decay runs on and setActive calls it, so activation
 * has to come before a note: it also wipes one already started.
 */
#include "network/operators/VLOpMidiKeyIn.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLSignalSmoother.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLRenderEngineAttributes.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace velmora
{

namespace
{
constexpr std::int32_t kTranspositionMinimum = -24;
constexpr std::int32_t kTranspositionWidth = 48;
constexpr double kRateWidth = 4.0;
constexpr double kNewSmoothing = static_cast<double>(0.3f);
constexpr double kLoadedSmoothing = static_cast<double>(0.4f);
/** e in single precision. */
constexpr double kE = 2.7182817459106445;

using Fields = VLMidiKeyInAttributes;

const VLParameterEntry kParameters[] = {
    intParameter("Key Transposition",
                 "The detuning transposition for this node, in key key increments.",
                 VLIRange(kTranspositionMinimum, kTranspositionMinimum + kTranspositionWidth),
                 offsetof(Fields, transposition)),
    // The flag is a single byte: the kind answers it.
    boolParameter("Percussive Mode", "Percussive mode enable, for decaying velocity."),
    realParameter("Velocity Decay Rate", "Percussive mode velocity decay factor.",
                  VLFRange(0.0, kRateWidth), offsetof(Fields, decayRate)),
    realParameter("Rest Velocity Ratio", "Rest velocity as ratio of initial velocity.",
                  VLFRange(0.0, kRateWidth), offsetof(Fields, restRatio)),
};

const char* const kOutputs[] = {"Output Pitch in Hz", "Output Midi Key Velocity"};
} // namespace

const VLOperatorTable VLOpMidiKeyIn::kTable =
    VLOperatorTable().withParameters(kParameters).withOutputs(kOutputs);

VLOpMidiKeyIn::VLOpMidiKeyIn(VLRenderEngineAttributes* owner)
    : VLOperatorKind(owner), pitchSmoother(new VLSignalSmoother()),
      velocitySmoother(new VLSignalSmoother())
{
    applyAttributes(nullptr);
    pitchSmoother->setCoefficient(kNewSmoothing);
    velocitySmoother->setCoefficient(kNewSmoothing);
}

VLOpMidiKeyIn::VLOpMidiKeyIn(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk), pitchSmoother(new VLSignalSmoother()),
      velocitySmoother(new VLSignalSmoother())
{
    // A stored port list may name inputs; notes are the only thing this kind takes in.
    setOperatorPortCount(kInputPort, 0);
    // A base constructor cannot reach this override, so the loaded block is folded here; null
    // means no other record is copied in first.
    applyAttributes(nullptr);
    pitchSmoother->setCoefficient(kLoadedSmoothing);
    velocitySmoother->setCoefficient(kLoadedSmoothing);
}

VLOpMidiKeyIn::VLOpMidiKeyIn(const VLOpMidiKeyIn& other)
    : VLOperatorKind(other), note(other.note),
      pitchSmoother(new VLSignalSmoother(*other.pitchSmoother)),
      velocitySmoother(new VLSignalSmoother(*other.velocitySmoother)), bend(other.bend)
{
}

// Defaulted here, where VLSignalSmoother is a complete type: unique_ptr needs that to delete it,
// and the header only declares the class.
VLOpMidiKeyIn::~VLOpMidiKeyIn() = default;

void VLOpMidiKeyIn::setActive(bool active)
{
    VLOperator::setActive(active);
    reset();
}

void VLOpMidiKeyIn::reset()
{
    note.pitch = 0.0;
    note.pitchAtBlockStart = 0.0;
    note.velocityTarget = 0.0;
    note.velocityAtBlockStart = 0.0;
    note.restVelocity = 0.0;
    note.elapsed = 0.0;
    note.blockTime = kInternalBlockFrames / ownerSampleRate(*this);
}

void VLOpMidiKeyIn::applyAttributes(const void* record)
{
    adoptRecord(record);
    std::memset(attributes.reserved, 0, sizeof attributes.reserved);
    attributes.transposition = wrapIntoRange(attributes.transposition, kTranspositionMinimum,
                                             kTranspositionMinimum + kTranspositionWidth);
    wrapRealFields(&attributes, kTable);
    // Keeps a sounding note in step with a changed ratio: 0.5 with an initial velocity of 0.8
    // gives 0.4.
    note.restVelocity = attributes.restRatio * note.initialVelocity;
}

double VLOpMidiKeyIn::pitchOfKey(std::int32_t key) const
{
    // 64-bit sum: a hostile key next to the 32-bit limit must not overflow.
    std::int64_t k = static_cast<std::int64_t>(key) + attributes.transposition;
    if (k < 1)
        k = 1;
    // Key 69 with transposition 12 gives k = 81, exponent 1 and 880 Hz; the lowest k, 1, gives
    // about 8.66 Hz.
    const float exponent = (static_cast<float>(k) - 69.0f) / 12.0f;
    return 440.0 * std::pow(2.0, static_cast<double>(exponent));
}

void VLOpMidiKeyIn::noteOn(std::int32_t key, double velocity)
{
    if (velocity > 0.0)
    {
        // The block-start values are left alone, so outside percussive mode the next block glides
        // from the old pitch to this one.
        note.pitch = pitchOfKey(key);
        note.initialVelocity = velocity;
        note.velocityTarget = velocity;
        note.elapsed = 0.0;
        note.restVelocity = velocity * attributes.restRatio;
        return;
    }
    if (attributes.percussive == 0)
    {
        note.pitch = 0.0;
        note.velocityTarget = 0.0;
        note.elapsed = 0.0;
    }
}

void VLOpMidiKeyIn::setPitchBendSource(VLControlValue* pitch)
{
    bend.control = pitch;
}

void VLOpMidiKeyIn::process(std::int32_t inputCount, const double* const* inputs,
                            std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                            VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* pitchOut = outputOrNull(outputCount, outputs, 0);
    double* velocityOut = outputOrNull(outputCount, outputs, 1);
    if (!isActive() || pitchOut == nullptr || velocityOut == nullptr)
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    // 0.5 is the neutral bend, as 2^(2 × 0.5 - 1) = 1; it stands when bend.advance() answers
    // false.
    double bendStart = 0.5;
    double bendEnd = 0.5;
    if (bend.advance())
    {
        bendStart = bend.previous;
        bendEnd = bend.current;
    }

    if (attributes.percussive != 0)
    {
        // elapsed is still the time at the block's start, so a note's first block has g = 1. With
        // initial velocity 0.8, rest velocity 0.4 and rate 2, the target begins at 1.2, is about
        // 0.69 after half a second and tends to 0.4.
        const double g = std::pow(kE, -attributes.decayRate * note.elapsed);
        // Each call counts as one full internal block, whatever n is.
        note.elapsed += note.blockTime;
        note.velocityTarget = g * note.initialVelocity + note.restVelocity;
        vecFillRamp(n, pitchOut, note.pitch, note.pitch);
    }
    else
    {
        // A bend of 0.75 turns 440 Hz into about 622 Hz (factor 2^0.5). The start pairs the
        // previous bend with the previous pitch, where the last bent ramp ended, so consecutive
        // blocks join without a step.
        vecFillRamp(n, pitchOut, std::pow(2.0, 2.0 * bendStart - 1.0) * note.pitchAtBlockStart,
                    std::pow(2.0, 2.0 * bendEnd - 1.0) * note.pitch);
    }
    vecFillRamp(n, velocityOut, note.velocityAtBlockStart, note.velocityTarget);

    pitchSmoother->processInPlace(pitchOut, n);
    velocitySmoother->processInPlace(velocityOut, n);
    // Stored unbent: the next block applies bend.previous to it, and a bent value would be bent
    // twice.
    note.pitchAtBlockStart = note.pitch;
    note.velocityAtBlockStart = note.velocityTarget;

    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

bool VLOpMidiKeyIn::getBoolValue(std::int32_t parameter)
{
    return parameter == 1 ? attributes.percussive != 0 : VLOperator::getBoolValue(parameter);
}

std::int32_t VLOpMidiKeyIn::setBoolValue(std::int32_t parameter, bool value)
{
    if (parameter != 1)
        return VLOperator::setBoolValue(parameter, value);
    attributes.percussive = value ? 1 : 0;
    // Takes the same path as a loaded record, which also recomputes the rest velocity.
    applyAttributes(&attributes);
    return kResultSuccess;
}

} // namespace velmora
