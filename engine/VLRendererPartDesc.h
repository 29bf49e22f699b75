#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLObjectIdentity.h"

#include <cstdint>

namespace velmora
{

/** The record of one sounding voice of a part: which voice of the part's pool it is, its
    state, and the note and velocity it plays.

    States: 1 playing, 4 released (sounding until its voice reports it is finished), 0
    finished (the part's next render frees the voice).

    A part keeps one record per voice of its pool, made when the part is built, and reuses it
    for every note that voice plays (restart), so starting a note allocates nothing.

    Threads: no lock of its own; the part changes and reads its records on the audio thread or
    under the engine lock. */
class VLRendererPartDesc : public VLObjectIdentity<VLRendererPartDesc, VLObject>
{
public:
    static constexpr const char* kClassName = "VLRendererPartDesc";

    static constexpr std::int32_t kStateFinished = 0;
    static constexpr std::int32_t kStatePlaying = 1;
    static constexpr std::int32_t kStateReleased = 4;

    /** A playing record (state 1). The velocity is kept in single precision. */
    VLRendererPartDesc(std::int32_t note, double velocity, std::int32_t voiceIndex);
    VLRendererPartDesc(const VLRendererPartDesc&) = default;
    ~VLRendererPartDesc() override = default;

    virtual std::int32_t getState() const { return state; }
    virtual std::int32_t getVoiceIndex() const { return voiceIndex; }
    /** The velocity widened back to double. */
    virtual double getVelocity() const { return static_cast<double>(velocity); }
    virtual std::int32_t getNote() const { return note; }
    virtual void setVelocity(double value) { velocity = static_cast<float>(value); }
    virtual void setNote(std::int32_t value) { note = value; }
    /** State 4. */
    virtual void markReleased() { state = kStateReleased; }
    /** State 0. */
    virtual void markFinished() { state = kStateFinished; }

    /** Makes the record play again for a new note: state 1, the note and the velocity; the
        voice index stays. */
    void restart(std::int32_t newNote, double newVelocity);

private:
    std::int32_t voiceIndex = 0;
    std::int32_t state = kStatePlaying;
    std::int32_t note = 0;
    float velocity = 0.0f;
};

} // namespace velmora
