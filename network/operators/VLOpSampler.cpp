/*
 * Records a take while a trigger is high, then plays it back as a loop whose start, length and
 * speed are set by inputs. setActive allocates the buffer and the looper, applyAttributes limits
 * how long a take may be, and process moves between recording and playing, handing the finished
 * take to the looper through startPlayback. The looper holds a pointer into the buffer, so
 * whatever replaces or copies the buffer must deal with the looper too. Controls are read once per
 * block, so takes start on block boundaries.
 */
#include "network/operators/VLOpSampler.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLResampleLooper.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLControlValue.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora
{

namespace
{
constexpr double kCapacityMinimum = 0.25;
constexpr double kCapacityWidth = 9.75;
/** The buffer holds 10.1 seconds (single precision). */
constexpr double kBufferSeconds = static_cast<double>(10.1f);
constexpr std::int32_t kMinimumRecordLength = 256;
// Recording needs a trigger above 0.5, while a take that filled up is released only below 0.25, so
// a trigger wavering around 0.5 cannot restart it.
constexpr double kStartThreshold = 0.5;
constexpr double kReleaseThreshold = 0.25;
constexpr double kMinimumRate = static_cast<double>(0.05f);
constexpr double kMaximumRate = 16.0;
constexpr double kMaximumStartFraction = 0.99;
constexpr double kMinimumLengthFraction = 0.01;

/** The first sample of an input times the current value of the control bound to it, or
    times `unbound` when none is. */
double controlledFirstSample(const VLOperator& op, std::int32_t inputCount,
                             const double* const* inputs, std::int32_t index, double unbound)
{
    const VLControlValue* control = boundControl(op, index);
    return firstSample(inputCount, inputs, index) *
           (control != nullptr ? control->getCurrentValue() : unbound);
}

/** [0, 1], not a number giving 0. */
double clampFraction(double x)
{
    // std::clamp would return NaN unchanged.
    if (std::isnan(x))
        return 0.0;
    return std::clamp(x, 0.0, 1.0);
}

const VLParameterEntry kParameters[] = {
    realParameter("Sampler time capacity",
                  "Time capacity of sampler, in seconds at default sample rate.",
                  VLFRange(kCapacityMinimum, kCapacityMinimum + kCapacityWidth),
                  offsetof(VLSamplerAttributes, capacity)),
};

const char* const kInputs[] = {"Input Signal", "Input Record Trigger", "Input Loop Start Offset",
                               "Input Loop Duration", "Input Playback Rate"};
const char* const kOutputs[] = {"Output Signal"};
} // namespace

const VLOperatorTable VLOpSampler::kTable = VLOperatorTable(kParameters, kInputs, kOutputs, 0xF);

VLOpSampler::VLOpSampler(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    // The buffer is still empty here, so the record length comes from the capacity and sample rate
    // alone.
    applyAttributes(nullptr);
}

VLOpSampler::VLOpSampler(const VLOpSampler& other)
    : VLOperatorKind(other), triggerLevel(other.triggerLevel),
      loopStartFraction(other.loopStartFraction), loopLengthFraction(other.loopLengthFraction),
      playbackRate(other.playbackRate), buffer(other.buffer), mode(other.mode),
      recordPosition(other.recordPosition), recordLength(other.recordLength),
      takeFull(other.takeFull), looperHasTake(other.looperHasTake)
{
    if (other.looper == nullptr)
        return;
    looper.reset(new VLResampleLooper(*other.looper));
    // The copied looper still points into the source's buffer: point it at our own copy.
    if (looperHasTake && !buffer.empty())
    {
        const VLIRange loop = other.looper->getLoop();
        looper->setBuffer(buffer.data(), other.looper->getBufferLength());
        looper->setLoop(loop);
    }
    else
    {
        // Without a take the copy is detached, so it holds no pointer into the source's buffer.
        looper->setBuffer(nullptr, 0);
        looper->setLoop(other.looper->getLoop());
        looperHasTake = false;
    }
}

VLOpSampler::~VLOpSampler() = default;

void VLOpSampler::clearRunningState()
{
    // Shared by setActive and reset. It leaves the buffer, the record length and the looper alone;
    // those are the callers' job.
    triggerLevel = 0.0;
    loopStartFraction = 0.0;
    loopLengthFraction = 1.0;
    mode = kPlaying;
    recordPosition = 0;
    playbackRate = 1.0;
    takeFull = false;
}

void VLOpSampler::setActive(bool active)
{
    VLOperator::setActive(active);
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<double>().swap(buffer);
    looper.reset();
    looperHasTake = false;
    if (active)
    {
        // At 48000 Hz this is 484801 samples: the single-precision 10.1 is slightly high and the
        // result is rounded up. The minimum of 1 keeps an active sampler's buffer from being
        // empty.
        const std::int32_t size =
            std::max(saturateToInt32(std::ceil(ownerSampleRate(*this) * kBufferSeconds)), 1);
        buffer.assign(static_cast<std::size_t>(size), 0.0);
        recordLength = size;
        looper.reset(new VLResampleLooper());
        looper->reset();
    }
    clearRunningState();
}

void VLOpSampler::zeroRecordLength()
{
    // While inactive the buffer is empty although the record length is not zero, so the smaller
    // count is used.
    const std::size_t count = std::min(buffer.size(), static_cast<std::size_t>(recordLength));
    std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
}

void VLOpSampler::reset()
{
    zeroRecordLength();
    clearRunningState();
    if (looper == nullptr)
    {
        looper.reset(new VLResampleLooper());
        looperHasTake = false;
    }
    looper->reset();
}

void VLOpSampler::applyAttributes(const void* record)
{
    adoptRecord(record);
    // Brings the capacity into its range before the record length is computed from it.
    wrapRealFields(&attributes, kTable);
    // Capacity plus one second: 0.25 gives 60000 samples at 48000 Hz. A capacity of 10 gives
    // 528000, which the buffer size then cuts to 484801.
    recordLength =
        std::max(kMinimumRecordLength,
                 saturateToInt32(std::ceil((attributes.capacity + 1.0) * ownerSampleRate(*this))));
    // A take never runs past the buffer allocated on activation.
    if (!buffer.empty())
        recordLength = std::min(recordLength, static_cast<std::int32_t>(buffer.size()));
    // Applying attributes discards the current take: its samples are cleared and its length
    // returns to 0.
    zeroRecordLength();
    recordPosition = 0;
}

void VLOpSampler::startPlayback()
{
    mode = kPlaying;
    // The record position is the length of the take at this point. The buffer and looper must
    // exist, which process has checked. The loop covers the whole take until the next block
    // narrows it.
    looper->setBuffer(buffer.data(), recordPosition);
    looper->setLoop(VLIRange(0, recordPosition));
    looperHasTake = true;
}

void VLOpSampler::process(std::int32_t inputCount, const double* const* inputs,
                          std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                          VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (!isActive() || buffer.empty() || looper == nullptr || out == nullptr)
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    triggerLevel = controlledFirstSample(*this, inputCount, inputs, 1, 1.0);
    if (triggerLevel > kStartThreshold)
    {
        // A trigger still held after the take filled up does not start another one.
        if (mode == kPlaying && !takeFull)
        {
            mode = kRecording;
            recordPosition = 0;
        }
    }
    else if (triggerLevel < kReleaseThreshold)
    {
        takeFull = false;
    }

    // With no control bound the factor is 0, so the loop starts at the beginning whatever the
    // input carries; an unbound duration input counts as it is.
    loopStartFraction = clampFraction(controlledFirstSample(*this, inputCount, inputs, 2, 0.0));
    loopLengthFraction = clampFraction(controlledFirstSample(*this, inputCount, inputs, 3, 1.0));

    const VLControlValue* rateControl = boundControl(*this, 4);
    playbackRate =
        firstSample(inputCount, inputs, 4) *
        (rateControl != nullptr ? rateControl->getCurrentValue() * getInputScale(4) : 1.0);
    // Zero, negative and NaN rates all become 0.05, so playback never stops or reverses.
    if (!(playbackRate >= kMinimumRate))
        playbackRate = kMinimumRate;
    else if (playbackRate > kMaximumRate)
        playbackRate = kMaximumRate;

    const std::int64_t p = recordPosition;
    const std::int64_t loopStart = saturateToInt64(static_cast<double>(p) * loopStartFraction);
    // The length is a fraction of what follows the start, so the loop cannot pass the end of the
    // take. For 48000 samples, start 0.25 and length 0.5 give 12000 to 30000.
    const std::int64_t loopEnd =
        loopStart + saturateToInt64(static_cast<double>(p - loopStart) * loopLengthFraction);
    looper->setLoop(VLIRange(loopStart, loopEnd));

    if (mode == kRecording)
    {
        // With 100 samples of room and a block of 256, 100 are recorded and passed through, and
        // 156 are silent.
        const std::int32_t written = std::clamp(recordLength - recordPosition, 0, n);
        const double* in = inputOrZeros(inputCount, inputs, 0);
        vecCopy(written, buffer.data() + recordPosition, in);
        vecCopy(written, out, in);
        // The rest of a block in which the take filled up is silent.
        std::fill(out + written, out + n, 0.0);
        recordPosition += written;
        if (recordPosition >= recordLength)
            takeFull = true;
        // The block in which the trigger drops is still recorded; playback is heard from the next
        // one.
        if (triggerLevel <= kStartThreshold || takeFull)
            startPlayback();
    }
    else if (loopStartFraction <= kMaximumStartFraction &&
             loopLengthFraction >= kMinimumLengthFraction)
    {
        looper->render(out, n, playbackRate);
    }
    else
    {
        // A start beyond 0.99 or a length under 0.01 leaves too little to loop and gives silence.
        std::fill(out, out + n, 0.0);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
