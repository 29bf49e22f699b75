#pragma once

#include "dsp/VLDspKind.h"
#include "foundation/VLRange.h"

#include <cstdint>

namespace velmora
{

/** Plays a sample buffer at a signed speed with a loop, by linear interpolation.

    Forwards (speed > 0) it plays from its position; a position at or past the end of the
    buffer starts again at 0, and reaching the loop end (start + length) jumps back by the
    loop length. Backwards (speed < 0) it plays down to the loop start and then jumps up by
    the loop length. Speed is in buffer samples per output sample; positions are in buffer
    samples.

    The buffer is the caller's (not owned; it must outlive its use here). Nothing outside
    [0, length) of it is ever read: the neighbour that the interpolation needs past either end
    counts as 0, as does any sample at a position outside the buffer.

    Silence (and no movement) without a buffer or at speed 0; a speed that is not a number
    plays at the last speed that was (0 before any). A position that is not finite starts
    again at 0.

    Threads: setBuffer, setLoop and reset from one thread at a time, not during render;
    render on the audio thread allocates nothing and takes no lock. */
class VLResampleLooper : public VLDspKind<VLResampleLooper>
{
public:
    static constexpr const char* kClassName = "VLResampleLooper";

    VLResampleLooper() = default;
    /** Copies the position, the buffer pointer (still not owned) and the loop. */
    VLResampleLooper(const VLResampleLooper& other);

    /** Rewinds the position to 0. */
    void reset() override;

    /** Stores the buffer and its length (samples); the loop becomes the whole buffer,
        {0, max(length, 0)}. The position does not move. */
    void setBuffer(const double* samples, std::int32_t length);

    /** Loop start (minimum) and length (width), in buffer samples. */
    void setLoop(const VLIRange& loop);

    /** Writes n samples into out at the given speed. */
    void render(double* out, std::int32_t n, double speed);

    double getPosition() const { return m_position; }
    const VLIRange& getLoop() const { return m_loop; }
    std::int32_t getBufferLength() const { return m_length; }

private:
    double sampleAt(std::int64_t index) const;

    double m_position = 0.0;
    const double* m_buffer = nullptr;
    std::int32_t m_length = 0;
    VLIRange m_loop;
    double m_lastSpeed = 0.0;
};

} // namespace velmora
