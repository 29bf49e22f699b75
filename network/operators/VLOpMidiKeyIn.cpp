#include "network/operators/VLOpMidiKeyIn.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLSignalSmoother.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypeMidiKeyIn);
/** Chunks written before this version stored the settings in another way. */
constexpr std::uint32_t kFirstStoredVersion = 9300;
constexpr std::int32_t kTranspositionMinimum = -24;
constexpr std::int32_t kTranspositionWidth = 48;
constexpr double kRateWidth = 4.0;
constexpr double kNewSmoothing = static_cast<double>(0.3f);
constexpr double kLoadedSmoothing = static_cast<double>(0.4f);
/** e in single precision. */
constexpr double kE = 2.7182817459106445;
} // namespace

VLOpMidiKeyIn::VLOpMidiKeyIn(VLRenderEngineAttributes* owner)
    : VLOperator(owner), pitchSmoother(new VLSignalSmoother()),
      velocitySmoother(new VLSignalSmoother())
{
    setOperatorPortCount(kOutputPort, 2);
    applyAttributes(nullptr);
    pitchSmoother->setCoefficient(kNewSmoothing);
    velocitySmoother->setCoefficient(kNewSmoothing);
}

VLOpMidiKeyIn::VLOpMidiKeyIn(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk), pitchSmoother(new VLSignalSmoother()),
      velocitySmoother(new VLSignalSmoother())
{
    if (readOperatorVersion(chunk.get()).value() >= kFirstStoredVersion)
        readAttributeBlock(chunk.get(), attributes);
    setOperatorPortCount(kInputPort, 0);
    setOperatorPortCount(kOutputPort, 2);
    applyAttributes(nullptr);
    pitchSmoother->setCoefficient(kLoadedSmoothing);
    velocitySmoother->setCoefficient(kLoadedSmoothing);
}

VLOpMidiKeyIn::VLOpMidiKeyIn(const VLOpMidiKeyIn& other)
    : VLOperator(other), attributes(other.attributes), note(other.note),
      pitchSmoother(new VLSignalSmoother(*other.pitchSmoother)),
      velocitySmoother(new VLSignalSmoother(*other.velocitySmoother)), bend(other.bend)
{
}

VLOpMidiKeyIn::~VLOpMidiKeyIn() = default;

VLObject* VLOpMidiKeyIn::clone() const
{
    return new VLOpMidiKeyIn(*this);
}

const char* VLOpMidiKeyIn::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpMidiKeyIn::getTypeId() const
{
    return kOpTypeMidiKeyIn;
}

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

void* VLOpMidiKeyIn::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpMidiKeyIn::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpMidiKeyIn::getPortName(std::int32_t direction, std::int32_t index) const
{
    return fixedPortName(direction, index, {}, {"Output Pitch in Hz", "Output Midi Key Velocity"});
}

const char* VLOpMidiKeyIn::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpMidiKeyIn::getDescription() const
{
    return kKind.description;
}

void VLOpMidiKeyIn::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    std::memset(attributes.reserved, 0, sizeof attributes.reserved);
    attributes.transposition = wrapIntoRange(attributes.transposition, kTranspositionMinimum,
                                             kTranspositionMinimum + kTranspositionWidth);
    attributes.decayRate = wrapIntoRange(attributes.decayRate, 0.0, kRateWidth);
    attributes.restRatio = wrapIntoRange(attributes.restRatio, 0.0, kRateWidth);
    note.restVelocity = attributes.restRatio * note.initialVelocity;
}

double VLOpMidiKeyIn::pitchOfKey(std::int32_t key) const
{
    // 64-bit sum: a hostile key next to the 32-bit limit must not overflow.
    std::int64_t k = static_cast<std::int64_t>(key) + attributes.transposition;
    if (k < 1)
        k = 1;
    const float exponent = (static_cast<float>(k) - 69.0f) / 12.0f;
    return 440.0 * std::pow(2.0, static_cast<double>(exponent));
}

void VLOpMidiKeyIn::noteOn(std::int32_t key, double velocity)
{
    if (velocity > 0.0)
    {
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

    double bendStart = 0.5;
    double bendEnd = 0.5;
    if (bend.advance())
    {
        bendStart = bend.previous;
        bendEnd = bend.current;
    }

    if (attributes.percussive != 0)
    {
        const double g = std::pow(kE, -attributes.decayRate * note.elapsed);
        note.elapsed += note.blockTime;
        note.velocityTarget = g * note.initialVelocity + note.restVelocity;
        vecFillRamp(n, pitchOut, note.pitch, note.pitch);
    }
    else
    {
        vecFillRamp(n, pitchOut, std::pow(2.0, 2.0 * bendStart - 1.0) * note.pitchAtBlockStart,
                    std::pow(2.0, 2.0 * bendEnd - 1.0) * note.pitch);
    }
    vecFillRamp(n, velocityOut, note.velocityAtBlockStart, note.velocityTarget);

    pitchSmoother->processInPlace(pitchOut, n);
    velocitySmoother->processInPlace(velocityOut, n);
    note.pitchAtBlockStart = note.pitch;
    note.velocityAtBlockStart = note.velocityTarget;

    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpMidiKeyIn::getParameterCount()
{
    return 4;
}

const char* VLOpMidiKeyIn::getParameterName(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "Key Transposition";
    case 1:
        return "Percussive Mode";
    case 2:
        return "Velocity Decay Rate";
    case 3:
        return "Rest Velocity Ratio";
    default:
        return nullptr;
    }
}

const char* VLOpMidiKeyIn::getParameterDescription(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "The detuning transposition for this node, in key key increments.";
    case 1:
        return "Percussive mode enable, for decaying velocity.";
    case 2:
        return "Percussive mode velocity decay factor.";
    case 3:
        return "Rest velocity as ratio of initial velocity.";
    default:
        return nullptr;
    }
}

VLParameterType VLOpMidiKeyIn::getParameterType(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return VLParameterType::integer;
    case 1:
        return VLParameterType::boolean;
    case 2:
    case 3:
        return VLParameterType::real;
    default:
        return VLParameterType::none;
    }
}

VLIRange VLOpMidiKeyIn::getIntRange(std::int32_t parameter)
{
    if (parameter != 0)
        return VLIRange();
    return VLIRange(kTranspositionMinimum, kTranspositionMinimum + kTranspositionWidth);
}

VLFRange VLOpMidiKeyIn::getRealRange(std::int32_t parameter)
{
    return parameter == 2 || parameter == 3 ? VLFRange(0.0, kRateWidth) : VLFRange();
}

std::int32_t VLOpMidiKeyIn::getIntValue(std::int32_t parameter)
{
    return parameter == 0 ? attributes.transposition : 0;
}

double VLOpMidiKeyIn::getRealValue(std::int32_t parameter)
{
    switch (parameter)
    {
    case 2:
        return attributes.decayRate;
    case 3:
        return attributes.restRatio;
    default:
        return 0.0;
    }
}

bool VLOpMidiKeyIn::getBoolValue(std::int32_t parameter)
{
    return parameter == 1 && attributes.percussive != 0;
}

std::int32_t VLOpMidiKeyIn::setIntValue(std::int32_t parameter, std::int32_t value)
{
    if (parameter != 0 || !inHalfOpenRange(getIntRange(0), value))
        return kResultBadParameter;
    attributes.transposition = value;
    applyAttributes(&attributes);
    return kResultSuccess;
}

std::int32_t VLOpMidiKeyIn::setRealValue(std::int32_t parameter, double value)
{
    if ((parameter != 2 && parameter != 3) || !inHalfOpenRange(getRealRange(parameter), value))
        return kResultBadParameter;
    (parameter == 2 ? attributes.decayRate : attributes.restRatio) = value;
    applyAttributes(&attributes);
    return kResultSuccess;
}

std::int32_t VLOpMidiKeyIn::setBoolValue(std::int32_t parameter, bool value)
{
    if (parameter != 1)
        return kResultBadParameter;
    attributes.percussive = value ? 1 : 0;
    applyAttributes(&attributes);
    return kResultSuccess;
}

} // namespace velmora
