#include "network/operators/VLOpPitchTracker.h"

#include "dsp/VLFft.h"
#include "dsp/VLSpectrumAnalyzer.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>

namespace velmora
{

namespace
{

static_assert(operatorKindAttrSize(kOpTypePitchTracker) == 0);

/** The window's wavetable and the shared analyser are built on their first request, which
    must not happen on the audio thread: activation asks for them. Every kind's prototype is
    made when an engine starts, so asking in the constructor would build the window for
    engines that never track a pitch. */
void prepareSharedTables()
{
    prepareAnalysisWindow();
    VLSpectrumAnalyzer::getInstance();
}

} // namespace

VLOpPitchTracker::VLOpPitchTracker(VLRenderEngineAttributes* owner)
    : VLOperator(owner), frame(new double[kFrameLength]())
{
    takeEngineRate();
    setOperatorPortCount(kInputPort, 1);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpPitchTracker::VLOpPitchTracker(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk), frame(new double[kFrameLength]())
{
    takeEngineRate();
    setOperatorPortCount(kInputPort, 1);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpPitchTracker::VLOpPitchTracker(const VLOpPitchTracker& other)
    : VLOperator(other), frame(new double[kFrameLength]), lastPitch(other.lastPitch),
      fillIndex(other.fillIndex), frameLength(other.frameLength), sampleRate(other.sampleRate)
{
    std::copy_n(other.frame.get(), kFrameLength, frame.get());
}

VLOpPitchTracker::~VLOpPitchTracker() = default;

VLObject* VLOpPitchTracker::clone() const
{
    return new VLOpPitchTracker(*this);
}

const char* VLOpPitchTracker::getClassName() const
{
    return "VLOpPitchTracker";
}

std::int32_t VLOpPitchTracker::getTypeId() const
{
    return kOpTypePitchTracker;
}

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

VLSmartPtr<VLString> VLOpPitchTracker::getPortName(std::int32_t direction, std::int32_t port) const
{
    return fixedPortName(direction, port, {"Input Signal"}, {"Instant Pitch Value"});
}

const char* VLOpPitchTracker::getShortName() const
{
    return findOperatorKind(kOpTypePitchTracker)->shortName;
}

const char* VLOpPitchTracker::getDescription() const
{
    return findOperatorKind(kOpTypePitchTracker)->description;
}

std::int32_t VLOpPitchTracker::getChoiceCount(std::int32_t)
{
    return 0;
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
