/*
 * Fills one block of noise per call by one of three generator routes: a connected input 1 takes
 * priority, and otherwise the noise type decides between white noise and the random walk.
 * setActive creates and drops the generator, so the methods that use it check for null first.
 * Settings pass through applyAttributes, which normalises the block and hands it to the running
 * generator. Each path through process ends in the base process.
 */
#include "network/operators/VLOpNoise.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLNoiseGenerator.h"
#include "foundation/VLException.h"
#include "network/VLControlValue.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorBlocks.h"

#include <cstddef>
#include <cstring>

namespace velmora
{

namespace
{
// These two values are also the bounds of the fold in applyAttributes, so they must stay next to
// each other.
constexpr std::int32_t kWhite = 1;
constexpr std::int32_t kBrown = 2;

const VLParameterChoice kNoiseTypes[] = {{"White", kWhite}, {"Brown", kBrown}};

// The order sets the parameter numbers: getChoiceValue handles 0, getBoolValue and setBoolValue
// handle 1.
const VLParameterEntry kParameters[] = {
    choiceParameter("Noise Type", "The noise type.", kNoiseTypes,
                    offsetof(VLNoiseAttributes, noiseType)),
    // The flag is a single byte: the kind answers it.
    boolParameter("Interpolate", "Interpolates between random samples."),
};

const char* const kInputs[] = {"Brownian Deviation", "Change Interval"};
const char* const kOutputs[] = {"Noise Signal"};
} // namespace

const VLOperatorTable VLOpNoise::kTable =
    VLOperatorTable(kParameters, kInputs, kOutputs).withNoChoiceCount(0);

VLOpNoise::VLOpNoise(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOpRampedKind(owner, chunk)
{
    applyAttributes(nullptr);
}

VLOpNoise::VLOpNoise(const VLOpNoise& other)
    : VLOpRampedKind(other),
      generator(other.generator != nullptr ? new VLNoiseGenerator(*other.generator) : nullptr)
{
}

// Defaulted here because the header only forward-declares VLNoiseGenerator, and the unique_ptr
// needs the complete type to delete it.
VLOpNoise::~VLOpNoise() = default;

void VLOpNoise::setActive(bool active)
{
    VLOperator::setActive(active);
    generator.reset();
    if (active)
    {
        // Activating twice in a row also lands here, so the noise starts from a new generator with
        // no state carried over.
        generator.reset(new VLNoiseGenerator());
        generator->prepare(true, ownerSampleRate(*this));
        configureGenerator();
    }
    bindControl();
}

void VLOpNoise::reset()
{
    if (!isActive() || generator == nullptr)
        return;
    generator->reset();
    ramp.clearValues();
}

void VLOpNoise::configureGenerator()
{
    if (generator == nullptr)
        return;
    generator->setNoiseType(attributes.noiseType);
    generator->setInterpolate(attributes.interpolate != 0);
}

void VLOpNoise::applyAttributes(const void* record)
{
    adoptRecord(record);
    std::memset(attributes.reserved, 0, sizeof attributes.reserved);
    attributes.noiseType = wrapIntoRange(attributes.noiseType, kWhite, kBrown);
    if (isActive())
        configureGenerator();
}

void VLOpNoise::process(std::int32_t inputCount, const double* const* inputs,
                        std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (!isActive() || generator == nullptr || out == nullptr)
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    // The hold time follows the control one block late: the ramp's start value.
    const double holdScale = ramp.rampGain(getInputScale(1)).start;
    // The ramp serves input 1, so the control on input 0 is looked up separately for each block.
    const VLControlValue* deviationControl = boundControl(*this, 0);
    const double deviationScale =
        deviationControl != nullptr ? deviationControl->getPreviousValue() : 1.0;
    const double* deviation = inputOrZeros(inputCount, inputs, 0);

    if (isInputConnected(descriptor, 1))
        generator->process(out, inputOrZeros(inputCount, inputs, 1), deviation, deviationScale, n,
                           holdScale);
    else if (attributes.noiseType == kWhite)
        generator->fillWhite(out, n);
    else
        generator->processRandomWalk(out, deviation, deviationScale, n);

    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpNoise::getChoiceValue(std::int32_t parameter, std::int32_t choice)
{
    // Every choice past the first, even one that does not exist, stands for Brown.
    if (parameter == 0 && choice != 0)
        return kBrown;
    // Choice 0 of parameter 0 ends up here, while choice 7 has already been answered with 2.
    return VLOperator::getChoiceValue(parameter, choice);
}

bool VLOpNoise::getBoolValue(std::int32_t parameter)
{
    return parameter == 1 ? attributes.interpolate != 0 : VLOperator::getBoolValue(parameter);
}

std::int32_t VLOpNoise::setBoolValue(std::int32_t parameter, bool value)
{
    if (parameter != 1)
        return VLOperator::setBoolValue(parameter, value);
    attributes.interpolate = value ? 1 : 0;
    // Reapplying the block hands the new flag to the running generator without replacing it.
    applyAttributes(&attributes);
    return kResultSuccess;
}

} // namespace velmora
