#pragma once

#include "network/VLOperatorKind.h"
#include "network/operators/VLOpControlRecord.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLSignalSmoother;

/** The attribute block of VLOpMidiKeyIn (24 bytes, see there). */
struct VLMidiKeyInAttributes
{
    double decayRate = 0.0;
    double restRatio = 0.0;
    std::int32_t transposition = 0;
    std::uint8_t percussive = 0;
    std::uint8_t reserved[3] = {0, 0, 0};
};

/** The source through which a voice's notes enter a layer network. No inputs; output 0
    "Output Pitch in Hz" is the note's pitch bent by the pitch-bend control value (0.5 no
    bend, 0 an octave down, 1 an octave up), output 1 "Output Midi Key Velocity" the note's
    velocity, optionally decaying towards a rest velocity (percussive mode). Both outputs are
    ramped across the block and then smoothed, each by its own one-pole smoother (coefficient
    0.3 in single precision for a new operator, 0.4 for one loaded from a chunk).

    Attribute block (24 bytes, little-endian): double velocity decay rate per second
    ([0, 4]), double rest velocity ratio ([0, 4]), int32 key transposition in keys
    ([-24, 24]), one byte percussive mode, three reserved bytes written as zero. Stored values
    out of range are folded by wrap-around. Chunks older than version 0.9.3 keep the all-zero
    block.

    Threads: noteOn and process on the audio thread (no allocation); setPitchBendSource when
    the voice prepares the layer; setters on the editing thread, serialised with rendering. */
class VLOpMidiKeyIn : public VLOperatorKind<VLOpMidiKeyIn, kOpTypeMidiKeyIn, VLMidiKeyInAttributes>
{
public:
    /** Chunks written before this version stored the settings in another way. */
    static constexpr std::uint32_t kFirstStoredVersion = 9300;

    using Attributes = VLMidiKeyInAttributes;

    /** 0 "Key Transposition" (integer, [-24, 24)), 1 "Percussive Mode" (boolean, a byte the
        kind answers itself), 2 "Velocity Decay Rate", 3 "Rest Velocity Ratio" (real, [0, 4));
        two outputs. */
    static const VLOperatorTable kTable;

    /** The running state of a note, in seconds, Hz and velocity units. */
    struct NoteState
    {
        double pitch = 0.0;
        double pitchAtBlockStart = 0.0;
        double initialVelocity = 0.0;
        double velocityAtBlockStart = 0.0;
        double velocityTarget = 0.0;
        double restVelocity = 0.0;
        /** The time one block of 256 frames stands for. */
        double blockTime = 0.0;
        double elapsed = 0.0;
    };

    explicit VLOpMidiKeyIn(VLRenderEngineAttributes* owner);
    VLOpMidiKeyIn(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);
    /** Copies the block, the note state, the pitch-bend record and the smoothers' state into
        smoothers of its own. */
    VLOpMidiKeyIn(const VLOpMidiKeyIn& other);
    ~VLOpMidiKeyIn() override;

    /** Stores the flag, then as reset. */
    void setActive(bool active) override;
    /** Pitch, velocity target and both block-start values, rest velocity and elapsed time to
        0, block time to 256 / rate; keeps the initial velocity and the pitch-bend record. */
    void reset() override;

    /** Copies 24 bytes when a record is given, folds the fields and recomputes the rest
        velocity from the initial velocity. */
    void applyAttributes(const void* record) override;
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** A velocity above 0 starts a note and answers its pitch in Hz (440 × 2^((k - 69) / 12)
        with k = key + transposition, at least 1, the exponent in single precision). A velocity
        of 0 or less (or not a number) ends the note outside percussive mode (pitch and
        velocity target 0) and is ignored in it; it answers 0. */
    void noteOn(std::int32_t key, double velocity) override;
    /** The control value that bends the pitch, not owned; null for none. */
    void setPitchBendSource(VLControlValue* pitch) override;

    /** Parameter 1: the percussive byte is not 0; the base answers the others. */
    bool getBoolValue(std::int32_t parameter) override;
    /** Parameter 1: stores the percussive byte (1 or 0) and applies the block; 1. The base
        answers the others. */
    std::int32_t setBoolValue(std::int32_t parameter, bool value) override;

    /** noteOn's answer for the last note start, as a value (noteOn itself answers nothing in
        this interface). */
    double getPitch() const { return note.pitch; }
    const NoteState& getNoteState() const { return note; }
    const VLSignalSmoother& getPitchSmoother() const { return *pitchSmoother; }
    const VLSignalSmoother& getVelocitySmoother() const { return *velocitySmoother; }

    /** The pitch in Hz of a key with the current transposition. */
    double pitchOfKey(std::int32_t key) const;

private:
    NoteState note;
    std::unique_ptr<VLSignalSmoother> pitchSmoother;
    std::unique_ptr<VLSignalSmoother> velocitySmoother;
    /** The pitch-bend source (not owned) and its values in this block and the one before. */
    VLOpControlRecord bend;
};

} // namespace velmora
