/*
 * Follows the amplitude of input 0 with a follower that setActive creates and deletes, so a null
 * pointer also serves process as the sign of an inactive operator. The decay rate lives in the
 * attribute block and reaches the follower on activation, or at once when it changes while one
 * exists.
 */
#include "network/operators/VLOpEnvFollower.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLEnvFollower.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <cstddef>

namespace velmora
{

namespace
{

// Ties the literal default in the attribute struct, which is declared before the class, to
// kDefaultDecay.
static_assert(VLEnvFollowerAttributes().decayRate == VLOpEnvFollower::kDefaultDecay);

const VLParameterEntry kParameters[] = {
    realParameter("Decay Rate", "A decay factor for following envelope (larger = longer).",
                  VLFRange(VLOpEnvFollower::kDecayMinimum, VLOpEnvFollower::kDecayMaximum),
                  offsetof(VLEnvFollowerAttributes, decayRate))
        .withHint(VLOpEnvFollower::kDecayMinimum),
};
const char* const kInputs[] = {"Input Signal"};
const char* const kOutputs[] = {"Output Follower Signal"};

} // namespace

const VLOperatorTable VLOpEnvFollower::kTable = VLOperatorTable(kParameters, kInputs, kOutputs)
                                                    .withNoChoiceCount(0)
                                                    .withNoIntValue(0, intRange(-1, 0));

VLOpEnvFollower::VLOpEnvFollower(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    applyAttributes(nullptr);
}

// Only the base part is copied; follower stays null, so two operators never share an envelope.
VLOpEnvFollower::VLOpEnvFollower(const VLOpEnvFollower& other) : VLOperatorKind(other) {}

VLOpEnvFollower::~VLOpEnvFollower() = default;

void VLOpEnvFollower::reset()
{
    if (follower)
        follower->reset();
}

void VLOpEnvFollower::setActive(bool active)
{
    VLOperator::setActive(active);
    // This drops the object, unlike follower->reset() above, which restarts its envelope.
    // Activating twice therefore also begins with a new follower.
    follower.reset();
    if (!active)
        return;
    // Allocated here so that process never has to.
    follower = std::make_unique<VLEnvFollower>();
    follower->prepare(true, ownerSampleRate(*this));
    // A rate applied while there was no follower was only stored, so it is handed over now.
    follower->setRelease(attributes.decayRate);
}

void VLOpEnvFollower::applyAttributes(const void* record)
{
    adoptRecord(record);
    // The range is 9.995 wide, so a stored 12.0 folds to about 2.005.
    attributes.decayRate = wrapIntoRange(attributes.decayRate, kDecayMinimum, kDecayMaximum);
    if (follower)
        follower->setRelease(attributes.decayRate);
}

void VLOpEnvFollower::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (out != nullptr && n > 0 && follower && hasBlocks(inputCount, inputs, 1))
    {
        follower->process(out, inputs[0], n);
        // Output 0 has just been written, so zeroing starts at output 1; the other branch clears
        // them all.
        zeroOutputs(outputCount, outputs, n, 1);
    }
    else
    {
        zeroOutputs(outputCount, outputs, n);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
