/*
 * Renders a trigger-driven envelope block by block and multiplies the input signal by it.
 * applyAttributes turns seconds into sample counts and per-sample steps; process tests the trigger
 * once, then runs through the segments in order, so one block can finish an attack, complete a
 * decay and begin the sustain. The segment, position and level carry the envelope from one block
 * to the next, and reset clears just these three.
 */
#include "network/operators/VLOpAdsrEnvelope.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora
{

namespace
{

// Times and the sustain ratio are folded into their ranges; the trigger threshold is not.
constexpr std::int32_t kFoldedParameters = 4;
// A trigger below this (single-precision 0.01) releases a running envelope.
constexpr double kReleaseLevel = static_cast<double>(0.01f);

using Fields = VLAdsrAttributes;

// The order matters: applyAttributes pairs the first kFoldedParameters entries by index with its
// own list of fields, so attack, decay, release and sustain must stay first and in this order.
const VLParameterEntry kParameters[] = {
    realParameter("Attack", "Time duration of attack, in seconds",
                  VLFRange(static_cast<double>(0.001f), static_cast<double>(2.0f)),
                  offsetof(Fields, attack)),
    realParameter("Decay", "Time duration of decay, in seconds",
                  VLFRange(static_cast<double>(0.001f), static_cast<double>(2.0f)),
                  offsetof(Fields, decay)),
    realParameter("Release", "Time duration to release, in seconds",
                  VLFRange(static_cast<double>(0.001f), static_cast<double>(15.0f)),
                  offsetof(Fields, release)),
    realParameter("Sustain Ratio", "Amplitude of sustain segment, as ratio of attack velocity",
                  VLFRange(static_cast<double>(0.01f), static_cast<double>(0.999f)),
                  offsetof(Fields, sustain)),
    realParameter("Trigger Trheshold", "Amplitude of trigger signal required to trigger envelope",
                  VLFRange(static_cast<double>(0.01f), static_cast<double>(0.999f)),
                  offsetof(Fields, threshold)),
};

const char* const kInputs[] = {"Input Signal", "Trigger Signal"};
const char* const kOutputs[] = {"Output Scaled", "Output Envelope"};

/** Samples of a segment: never below one, so its step is always finite. */
std::int32_t segmentLength(double seconds, double rate)
{
    // 0.5 s at 44100 Hz gives 22050 samples; 0.001 s at 500 Hz would give 0, which is raised to 1
    // because the callers divide by the result.
    return std::max(saturateToInt32(seconds * rate), 1);
}

} // namespace

const VLOperatorTable VLOpAdsrEnvelope::kTable =
    VLOperatorTable(kParameters, kInputs, kOutputs).withNoChoiceCount(0);

VLOpAdsrEnvelope::VLOpAdsrEnvelope(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    // The member initialisers leave every length at 1, so the real lengths and steps are worked
    // out here; null brings no new record.
    applyAttributes(nullptr);
}

void VLOpAdsrEnvelope::setActive(bool active)
{
    VLOperator::setActive(active);
    reset();
}

void VLOpAdsrEnvelope::reset()
{
    segment = kIdle;
    position = 0;
    level = 0.0;
}

void VLOpAdsrEnvelope::applyAttributes(const void* record)
{
    adoptRecord(record);
    double* const folded[kFoldedParameters] = {&attributes.attack, &attributes.decay,
                                               &attributes.release, &attributes.sustain};
    for (std::int32_t p = 0; p < kFoldedParameters; ++p)
    {
        const VLFRange& range = kParameters[p].realRange;
        *folded[p] = wrapIntoRange(*folded[p], range.getMinimum(), range.getMaximum());
    }

    const double rate = ownerSampleRate(*this);
    attackLength = segmentLength(attributes.attack, rate);
    attackIncrement = 1.0 / attackLength;
    decayLength = segmentLength(attributes.decay, rate);
    // A fixed drop, not a target level: with sustain 0.5 a peak of 1.0 decays to 0.5, but a
    // retriggered peak of 1.3 decays to 0.8.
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
    // When this fails, segment, position and level are left alone, so the envelope does not
    // advance during such a block.
    if (!readyToRender(*this, inputCount, inputs, 2, outputCount, outputs, 2, n))
    {
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    double* envelope = outputs[1];
    if (n > 0)
    {
        const double trigger = std::fabs(inputs[1][0]) * boundFactor(*this, 1);
        // The two limits leave a dead zone: with a threshold of 0.6, a trigger of 0.3 neither
        // starts an idle envelope nor releases a running one. A high trigger during attack, decay
        // or sustain does not restart it.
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
            // Dividing the current level by the full length makes a release from 0.3 take as long
            // as one from 1.0.
            releaseDecrement = level / releaseLength;
        }
    }

    // A length shortened below the position already reached gives a count of 0 (not a
    // negative one), and the segment ends here.
    std::int32_t f = 0;
    if (segment == kAttack)
    {
        // With 60 attack samples left in a block of 256, k is 60 and the decay below continues at
        // f = 60 with 196 samples to fill.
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
        // Holds the level the decay arrived at, not the setting, so a sustain ratio changed now is
        // first heard after the next decay.
        std::fill(envelope + f, envelope + n, level);
        f = n;
    }
    else if (segment == kRelease)
    {
        // No f is subtracted here: a release can only begin at the trigger test, before any sample
        // is written, so f is still 0.
        const std::int32_t k = std::max(std::min(releaseLength - position, n), 0);
        position += k;
        for (std::int32_t i = 0; i < k; ++i)
        {
            // Written before stepping, so the release starts at the held level; the attack steps
            // first, so its last sample is the peak.
            envelope[f++] = level;
            level -= releaseDecrement;
        }
        if (position >= releaseLength)
        {
            // Clears what rounding left over, so that the next attack climbs from exactly 0.
            level = 0.0;
            segment = kIdle;
        }
    }
    // Silences an idle block and the rest of a block in which the release ended; after a sustain
    // nothing remains to fill.
    std::fill(envelope + f, envelope + n, 0.0);

    vecMultiply(n, outputs[0], inputs[0], envelope);
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
