#include "network/operators/VLOpAdsrEnvelope.h"

#include "dsp/VLBlockMath.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{

constexpr std::int32_t kParameterCount = 5;
constexpr std::int32_t kThresholdParameter = 4;
// A trigger below this (single-precision 0.01) releases a running envelope.
constexpr double kReleaseLevel = static_cast<double>(0.01f);

const VLFRange kRanges[kParameterCount] = {
    VLFRange(static_cast<double>(0.001f), static_cast<double>(2.0f)),
    VLFRange(static_cast<double>(0.001f), static_cast<double>(2.0f)),
    VLFRange(static_cast<double>(0.001f), static_cast<double>(15.0f)),
    VLFRange(static_cast<double>(0.01f), static_cast<double>(0.999f)),
    VLFRange(static_cast<double>(0.01f), static_cast<double>(0.999f)),
};

const char* const kNames[kParameterCount] = {"Attack", "Decay", "Release", "Sustain Ratio",
                                             "Trigger Trheshold"};

const char* const kDescriptions[kParameterCount] = {
    "Time duration of attack, in seconds",
    "Time duration of decay, in seconds",
    "Time duration to release, in seconds",
    "Amplitude of sustain segment, as ratio of attack velocity",
    "Amplitude of trigger signal required to trigger envelope",
};

double* field(VLOpAdsrEnvelope::AdsrAttributes& a, std::int32_t parameter)
{
    double* fields[kParameterCount] = {&a.attack, &a.decay, &a.release, &a.sustain, &a.threshold};
    return parameter >= 0 && parameter < kParameterCount ? fields[parameter] : nullptr;
}

constexpr VLRealParameterTable kTable{kParameterCount, kNames, kDescriptions, kRanges};

double fold(double value, const VLFRange& range)
{
    return wrapIntoRange(value, range.getMinimum(), range.getMaximum());
}

/** Samples of a segment: never below one, so its step is always finite. */
std::int32_t segmentLength(double seconds, double rate)
{
    return std::max(saturateToInt32(seconds * rate), 1);
}

} // namespace

VLOpAdsrEnvelope::VLOpAdsrEnvelope(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setPorts();
    applyAttributes(nullptr);
}

VLOpAdsrEnvelope::VLOpAdsrEnvelope(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    AdsrAttributes stored;
    const bool found = readAttributeBlock(chunk.get(), stored);
    chunk.release();
    setPorts();
    applyAttributes(found ? &stored : nullptr);
}

VLOpAdsrEnvelope::VLOpAdsrEnvelope(const VLOpAdsrEnvelope& other) = default;

VLOpAdsrEnvelope::~VLOpAdsrEnvelope() = default;

void VLOpAdsrEnvelope::setPorts()
{
    setOperatorPortCount(kInputPort, 2);
    setOperatorPortCount(kOutputPort, 2);
}

VLObject* VLOpAdsrEnvelope::clone() const
{
    return new VLOpAdsrEnvelope(*this);
}

const char* VLOpAdsrEnvelope::getClassName() const
{
    return "VLOpAdsrEnvelope";
}

std::int32_t VLOpAdsrEnvelope::getTypeId() const
{
    return kOpTypeAdsrEnvelope;
}

void VLOpAdsrEnvelope::restart()
{
    segment = kIdle;
    position = 0;
    level = 0.0;
}

void VLOpAdsrEnvelope::setActive(bool active)
{
    VLOperator::setActive(active);
    restart();
}

void VLOpAdsrEnvelope::reset()
{
    restart();
}

void* VLOpAdsrEnvelope::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpAdsrEnvelope::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpAdsrEnvelope::getPortName(std::int32_t direction, std::int32_t port) const
{
    return fixedPortName(direction, port, {"Input Signal", "Trigger Signal"},
                         {"Output Scaled", "Output Envelope"});
}

const char* VLOpAdsrEnvelope::getShortName() const
{
    return findOperatorKind(kOpTypeAdsrEnvelope)->shortName;
}

const char* VLOpAdsrEnvelope::getDescription() const
{
    return findOperatorKind(kOpTypeAdsrEnvelope)->description;
}

void VLOpAdsrEnvelope::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    for (std::int32_t p = 0; p < kThresholdParameter; ++p)
        *field(attributes, p) = fold(*field(attributes, p), kRanges[p]);

    const double rate = ownerSampleRate(*this);
    attackLength = segmentLength(attributes.attack, rate);
    attackIncrement = 1.0 / attackLength;
    decayLength = segmentLength(attributes.decay, rate);
    decayDecrement = (1.0 - attributes.sustain) / decayLength;
    releaseLength = segmentLength(attributes.release, rate);
    // A release under way keeps falling from its level to 0 at its end; the step of a new
    // release is set when it starts.
    if (segment == kRelease)
        releaseDecrement = level / std::max(releaseLength - position, 1);
    else
        releaseDecrement = 1.0 / releaseLength;
}

void VLOpAdsrEnvelope::process(std::int32_t inputCount, const double* const* inputs,
                               std::int32_t outputCount, double* const* outputs,
                               std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!isActive() || !hasBlocks(inputCount, inputs, 2) || !hasBlocks(outputCount, outputs, 2))
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    double* envelope = outputs[1];
    if (n > 0)
    {
        const double trigger = std::fabs(inputs[1][0]) * boundFactor(*this, 1);
        if (segment == kIdle || segment == kRelease)
        {
            if (trigger > attributes.threshold)
            {
                segment = kAttack;
                position = 0;
            }
        }
        else if (trigger < kReleaseLevel)
        {
            segment = kRelease;
            position = 0;
            releaseDecrement = level / releaseLength;
        }
    }

    // A length shortened below the position already reached gives a count of 0 (not a
    // negative one), and the segment ends here.
    std::int32_t f = 0;
    if (segment == kAttack)
    {
        const std::int32_t k = std::max(std::min(attackLength - position, n), 0);
        position += k;
        for (std::int32_t i = 0; i < k; ++i)
        {
            level += attackIncrement;
            envelope[f++] = level;
        }
        if (position >= attackLength)
        {
            segment = kDecay;
            position = 0;
        }
    }
    if (segment == kDecay)
    {
        const std::int32_t k = std::max(std::min(decayLength - position, n - f), 0);
        position += k;
        for (std::int32_t i = 0; i < k; ++i)
        {
            level -= decayDecrement;
            envelope[f++] = level;
        }
        if (position >= decayLength)
            segment = kSustain;
    }
    if (segment == kSustain)
    {
        std::fill(envelope + f, envelope + n, level);
        f = n;
    }
    else if (segment == kRelease)
    {
        const std::int32_t k = std::max(std::min(releaseLength - position, n), 0);
        position += k;
        for (std::int32_t i = 0; i < k; ++i)
        {
            envelope[f++] = level;
            level -= releaseDecrement;
        }
        if (position >= releaseLength)
        {
            level = 0.0;
            segment = kIdle;
        }
    }
    std::fill(envelope + f, envelope + n, 0.0);

    vecMultiply(n, outputs[0], inputs[0], envelope);
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpAdsrEnvelope::getParameterCount()
{
    return kParameterCount;
}

const char* VLOpAdsrEnvelope::getParameterName(std::int32_t parameter)
{
    return kTable.name(parameter);
}

const char* VLOpAdsrEnvelope::getParameterDescription(std::int32_t parameter)
{
    return kTable.description(parameter);
}

VLParameterType VLOpAdsrEnvelope::getParameterType(std::int32_t parameter)
{
    return kTable.type(parameter);
}

VLFRange VLOpAdsrEnvelope::getRealRange(std::int32_t parameter)
{
    return kTable.range(parameter);
}

std::int32_t VLOpAdsrEnvelope::getChoiceCount(std::int32_t)
{
    return 0;
}

double VLOpAdsrEnvelope::getRealValue(std::int32_t parameter)
{
    const double* value = field(attributes, parameter);
    return value != nullptr ? *value : 0.0;
}

std::int32_t VLOpAdsrEnvelope::setRealValue(std::int32_t parameter, double value)
{
    if (!kTable.accepts(parameter, value))
        return kResultBadParameter;
    *field(attributes, parameter) = value;
    applyAttributes(nullptr);
    return kResultSuccess;
}

} // namespace velmora
