#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

/** Estimates the dominant frequency of its input as a control signal in Hz.

    It collects 256 input samples into a frame; a block that completes the frame windows it,
    transforms it as 128 complex values, takes the strongest bin b (-1 when the frame is
    silent) and turns it into p = (128 - b) / 128 × sample rate × 0.5 Hz. Output 0 then ramps
    from the previous estimate m towards p across the block (sample i = m + i × (p - m) / n,
    stopping one step short of p). A block that completes no frame holds the previous
    estimate in every sample. Samples of a block beyond the one that completes a frame are
    not used. With the engine's fixed 256-frame blocks every block completes one frame, so the
    estimate is renewed once per block from that block's samples.

    Ports: input 0 "Input Signal", output 0 "Instant Pitch Value". No parameters and no
    attribute block.

    Threads: process on the audio thread (no allocation, no lock); activation, reset and
    loading on the thread that edits or loads the patch, serialised with rendering. */
class VLOpPitchTracker
    : public VLOperatorKind<VLOpPitchTracker, kOpTypePitchTracker, VLNoAttributes>
{
public:
    /** No parameters (0 choices for every index); one input, one output. */
    static const VLOperatorTable kTable;

    /** Samples per analysis frame. */
    static constexpr std::int32_t kFrameLength = 256;

    /** Allocates the frame; last estimate 0, nothing collected, the engine's rate. Any "attr"
        child of a chunk is ignored. */
    explicit VLOpPitchTracker(VLRenderEngineAttributes* owner,
                              VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** The base copy, the last estimate, the fill index and the rate; a frame of its own
        holding a copy of the source's partial frame. */
    VLOpPitchTracker(const VLOpPitchTracker& other);
    VLOpPitchTracker& operator=(const VLOpPitchTracker&) = delete;
    ~VLOpPitchTracker() override;

    /** Forgets the partial frame and the last estimate (the next ramp starts at 0 Hz), takes
        the engine's rate again, then setActive with the current flag. */
    void reset() override;
    /** Restarts the frame (zeroed when activating) and takes the engine's rate; stores the
        flag. */
    void setActive(bool active) override;

    /** See the class comment; zeros while inactive. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    double getLastPitch() const { return lastPitch; }
    std::int32_t getFillIndex() const { return fillIndex; }

private:
    void takeEngineRate();

    std::unique_ptr<double[]> frame;
    double lastPitch = 0.0;
    std::int32_t fillIndex = 0;
    std::int32_t frameLength = kFrameLength;
    double sampleRate = 44100.0;
};

} // namespace velmora
