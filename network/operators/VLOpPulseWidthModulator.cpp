/*
 * Renders a periodic pulse by driving one VLPulseWidthMod with a wavetable, a modulation mode, a
 * per-sample frequency and two per-block controls. Attribute changes go through applyAttributes,
 * which folds the types and lets applyTable pass them to the player. Activation prepares the
 * player and binds the frequency control, whose ramp process then advances block by block.
 */
#include "network/operators/VLOpPulseWidthModulator.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLPulseWidthMod.h"
#include "dsp/VLWaveforms.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"

#include <cstddef>

namespace velmora
{

namespace
{
constexpr std::int32_t kTableLength = 32768;
constexpr std::int32_t kPulseTypeCount = 11;
constexpr std::int32_t kModulationTypeCount = 3;

const VLParameterChoice kPulseTypes[kPulseTypeCount] = {
    {"Sine Period", 1},          {"Square Period", 2},       {"Triangle Period", 3},
    {"Sawtooth Period", 4},      {"Hanning Pulse", 5},       {"Square Pulse", 6},
    {"Parabolic Pulse", 7},      {"Glottal Pulse", 8},       {"Inverse Glottal Pulse", 9},
    {"Cardinal Sine Pulse", 10}, {"Glottal Derivative", 11},
};
const VLParameterChoice kModulationTypes[kModulationTypeCount] = {
    {"Stretched and Offset", 1}, {"Period Locked", 2}, {"Shape Modulated", 3}};

using Fields = VLPulseWidthModulatorAttributes;

const VLParameterEntry kParameters[] = {
    choiceParameter("Pulse Type", "Pulse shape function.", kPulseTypes,
                    offsetof(Fields, pulseType)),
    choiceParameter("Modulation Type", "Pulse duty cycle modulation type.", kModulationTypes,
                    offsetof(Fields, modulationType)),
};

const char* const kInputs[] = {"Frequency", "Pulse Width", "Modulator"};
const char* const kOutputs[] = {"Periodic Pulse"};
} // namespace

// The mask 0x7 has bits 0 to 2 set, one for each of the three inputs that may be bound.
const VLOperatorTable VLOpPulseWidthModulator::kTable =
    VLOperatorTable(kParameters, kInputs, kOutputs, 0x7).withNoChoiceCount(0);

VLOpPulseWidthModulator::VLOpPulseWidthModulator(VLRenderEngineAttributes* owner,
                                                 VLSmartPtr<VLRiffPacker> chunk)
    : VLOpRampedKind(owner, chunk), player(new VLPulseWidthMod())
{
    // With no record the block keeps its loaded or default values; the call is needed to fold them
    // and give the new player its first table.
    applyAttributes(nullptr);
}

VLOpPulseWidthModulator::VLOpPulseWidthModulator(const VLOpPulseWidthModulator& other)
    : VLOpRampedKind(other), player(new VLPulseWidthMod(*other.player))
{
    // The copy's player must not depend on what the source's player was handed.
    applyTable();
}

VLOpPulseWidthModulator::~VLOpPulseWidthModulator() = default;

void VLOpPulseWidthModulator::setActive(bool active)
{
    VLOperator::setActive(active);
    // The ramp is cleared before the control is looked up again, so the first block ramps from 0
    // and not from a value left by an earlier activation.
    reset();
    player->prepare(active, ownerSampleRate(*this));
    bindControl();
}

void VLOpPulseWidthModulator::reset()
{
    ramp.clearValues();
}

void VLOpPulseWidthModulator::applyAttributes(const void* record)
{
    adoptRecord(record);
    // Folding has to come before applyTable, which uses pulseType - 1 as the table index: 1..11
    // becomes 0..10, and the default 6 picks table 5.
    attributes.pulseType = wrapIntoRange(attributes.pulseType, 1, kPulseTypeCount);
    attributes.modulationType = wrapIntoRange(attributes.modulationType, 1, kModulationTypeCount);
    applyTable();
}

void VLOpPulseWidthModulator::applyTable()
{
    if (player == nullptr)
        return;
    const double* table = VLWaveforms::getInstance()->getTable(attributes.pulseType - 1);
    player->setTable(table, kTableLength, attributes.modulationType);
}

void VLOpPulseWidthModulator::process(std::int32_t inputCount, const double* const* inputs,
                                      std::int32_t outputCount, double* const* outputs,
                                      std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = activeOutputOrZeros(*this, outputCount, outputs, n);
    if (out != nullptr)
    {
        const VLGainRamp gain = ramp.rampGain(getInputScale(0));
        // Width and shape hold for the whole block: a first sample of 0.5 with a bound value of
        // 0.8 gives 0.4 for all n frames.
        const double width = firstSample(inputCount, inputs, 1) * boundFactor(*this, 1);
        const double shape = firstSample(inputCount, inputs, 2) * boundFactor(*this, 2);
        player->process(out, inputOrZeros(inputCount, inputs, 0), n, gain.start, gain.end, width,
                        shape);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
