#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{

class VLResampleLooper;

/** The attribute block of VLOpSampler: the time capacity in seconds. */
struct VLSamplerAttributes
{
    double capacity = 2.0;
};

/** Records its input into a buffer while a trigger is held and otherwise loops the recorded
    take through a VLResampleLooper at a variable playback rate, the loop's start and length
    set as fractions of the take. The record buffer (10.1 seconds at the engine rate) and the
    looper exist only while the operator is active.

    Inputs: 0 "Input Signal" (recorded sample by sample), 1 "Input Record Trigger", 2 "Input
    Loop Start Offset", 3 "Input Loop Duration", 4 "Input Playback Rate". Of inputs 1 to 4 only
    the first sample of each block counts, times the current value of the control bound to the
    input (without one: 1.0 for inputs 1, 3 and 4, 0.0 for input 2, so an unbound loop always
    starts at the take's beginning); a control bound to input 4 is further multiplied by that
    input's scale. A trigger above 0.5 starts a take (while playing, once the previous full
    take has been released by a trigger below 0.25); a trigger of 0.5 or below, or a full
    take, switches to playback. The start and length fractions are clamped to [0, 1] (not a
    number: 0), the rate to [0.05, 16] in single precision (0, negative and not a number:
    0.05). Output 0 "Output Signal" is the input while recording and the looped take while
    playing; silence when the start fraction is above 0.99 or the length fraction below 0.01.

    Attribute block (8 bytes): the time capacity in seconds, a little-endian double folded
    into [0.25, 10.0]. A take holds at most (capacity + 1) seconds, at least 256 samples, and
    never more than the buffer: activation sets the record length to the whole buffer, and a
    capacity applied while active takes effect from then on.

    Threads: process on the audio thread (no allocation); activation allocates and frees the
    buffer and, like the setters, runs on the editing thread serialised with rendering. */
class VLOpSampler : public VLOperatorKind<VLOpSampler, kOpTypeSampler, VLSamplerAttributes>
{
public:
    using Attributes = VLSamplerAttributes;

    /** 1 parameter: 0 "Sampler time capacity" (real, [0.25, 10.0)); five inputs, of which 0 to
        3 may be bound; one output. */
    static const VLOperatorTable kTable;

    /** Whether the sampler is recording or playing back. */
    enum Mode : std::int32_t
    {
        kRecording = 0,
        kPlaying = 1,
    };

    /** With a chunk: base loading, then the stored block when "attr" holds all of it. */
    explicit VLOpSampler(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** Copies the capacity and the running state; the copy gets a buffer and a looper of its
        own with the same contents, its looper playing the copy's buffer. */
    VLOpSampler(const VLOpSampler& other);
    ~VLOpSampler() override;

    /** Frees the buffer and the looper; when activating allocates a zeroed buffer of
        ceil(rate × 10.1) samples, makes it the record length and creates a reset looper.
        Either way: playing, nothing recorded, trigger 0, loop {0, 1}, rate 1.0, latch clear. */
    void setActive(bool active) override;
    /** Zeroes the record length's worth of buffer and returns the running state to that of a
        new activation; creates a looper when there is none and rewinds it. */
    void reset() override;

    /** Copies 8 bytes when a record is given, folds the capacity, sets the record length
        (bounded by the buffer while there is one), zeroes that much of the buffer and starts
        the take over at position 0. */
    void applyAttributes(const void* record) override;
    /** Writes zeros while inactive. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    Mode getMode() const { return mode; }
    std::int32_t getRecordPosition() const { return recordPosition; }
    std::int32_t getRecordLength() const { return recordLength; }
    /** Samples of the record buffer; 0 while inactive. */
    std::int32_t getBufferSize() const { return static_cast<std::int32_t>(buffer.size()); }
    /** The record buffer (null while inactive). */
    const double* getBuffer() const { return buffer.empty() ? nullptr : buffer.data(); }
    /** The looper, or null while inactive. */
    const VLResampleLooper* getLooper() const { return looper.get(); }
    bool isTakeFull() const { return takeFull; }
    double getTriggerLevel() const { return triggerLevel; }
    double getLoopStartFraction() const { return loopStartFraction; }
    double getLoopLengthFraction() const { return loopLengthFraction; }
    double getPlaybackRate() const { return playbackRate; }

private:
    void clearRunningState();
    void zeroRecordLength();
    void startPlayback();

    std::unique_ptr<VLResampleLooper> looper;
    double triggerLevel = 0.0;
    double loopStartFraction = 0.0;
    double loopLengthFraction = 1.0;
    double playbackRate = 1.0;
    std::vector<double> buffer;
    Mode mode = kPlaying;
    std::int32_t recordPosition = 0;
    std::int32_t recordLength = 0;
    bool takeFull = false;
    /** Whether the looper has been handed the buffer (a finished take). */
    bool looperHasTake = false;
};

} // namespace velmora
