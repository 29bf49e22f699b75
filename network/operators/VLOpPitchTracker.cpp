#include "network/operators/VLOpPitchTracker.h"

#include "dsp/VLFft.h"
#include "dsp/VLSpectrumAnalyzer.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>

namespace velmora
{

namespace
{

/** The window's wavetable and the shared analyser are built on their first request, which
    must not happen on the audio thread: activation asks for them. Every kind's prototype is
    made when an engine starts, so asking in the constructor would build the window for
    engines that never track a pitch. */
void prepareSharedTables()
{
    prepareAnalysisWindow();
    VLSpectrumAnalyzer::getInstance();
}

const char* const kInputs[] = {"Input Signal"};
const char* const kOutputs[] = {"Instant Pitch Value"};

} // namespace

const VLOperatorTable VLOpPitchTracker::kTable =
    VLOperatorTable().withPorts(kInputs, kOutputs).withNoChoiceCount(0);

VLOpPitchTracker::VLOpPitchTracker(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk), frame(new double[kFrameLength]())
{
    takeEngineRate();
}

VLOpPitchTracker::VLOpPitchTracker(const VLOpPitchTracker& other)
    : VLOperatorKind(other), frame(new double[kFrameLength]), lastPitch(other.lastPitch),
      fillIndex(other.fillIndex), frameLength(other.frameLength), sampleRate(other.sampleRate)
{
    std::copy_n(other.frame.get(), kFrameLength, frame.get());
}

VLOpPitchTracker::~VLOpPitchTracker() = default;

void VLOpPitchTracker::takeEngineRate()
{
    sampleRate = ownerSampleRate(*this);
}

void VLOpPitchTracker::reset()
{
    fillIndex = 0;
    lastPitch = 0.0;
    takeEngineRate();
    setActive(isActive());
}

void VLOpPitchTracker::setActive(bool active)
{
    fillIndex = 0;
    takeEngineRate();
    if (active)
    {
        prepareSharedTables();
        std::fill_n(frame.get(), kFrameLength, 0.0);
    }
    VLOperator::setActive(active);
}

void VLOpPitchTracker::process(std::int32_t inputCount, const double* const* inputs,
                               std::int32_t outputCount, double* const* outputs,
                               std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (out != nullptr && n > 0 && isActive() && hasBlocks(inputCount, inputs, 1))
    {
        const std::int32_t taken = std::min(frameLength - fillIndex, n);
        std::copy_n(inputs[0], taken, frame.get() + fillIndex);
        fillIndex += taken;
        const double previous = lastPitch;
        if (fillIndex >= frameLength)
        {
            fillIndex = 0;
            applyAnalysisWindow(frame.get(), frameLength);
            fftForward(frame.get(), frameLength / 2);
            const std::int32_t bin =
                VLSpectrumAnalyzer::getInstance()->findPeakBin(frame.get(), frameLength);
            lastPitch = (128 - bin) / 128.0 * sampleRate * 0.5;
        }
        const double pitch = lastPitch;
        if (pitch != previous)
        {
            for (std::int32_t i = 0; i < n; ++i)
                out[i] = previous + i * (pitch - previous) / n;
        }
        else
        {
            // Also the block that completes no frame: it holds the last estimate rather than
            // leaving whatever the buffer held two blocks ago.
            std::fill_n(out, n, previous);
        }
        zeroOutputs(outputCount, outputs, n, 1);
    }
    else
    {
        zeroOutputs(outputCount, outputs, n);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
