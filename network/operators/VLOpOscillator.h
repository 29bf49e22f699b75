#pragma once

#include "network/operators/VLOpRampedKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLOscillator;
struct VLSteadyTone;

/** The attribute block of VLOpOscillator (16 bytes, see there). */
struct VLOscillatorAttributes
{
    double phase = 0.0;
    std::int32_t waveform = 1;
    std::int32_t reserved = 0;
};

/** Turns a frequency signal (input 0 "Frequency Signal", Hz) into a periodic waveform read
    from the shared wavetables (output 0 "Output Signal").

    A thin shell around one VLOscillator, rebuilt whenever the attribute block is applied.
    Each block the frequency input is multiplied by a gain that ramps from the input scale
    times the previous block's value of the control value bound to input 0 to the scale times
    its current value (the scale alone when none is bound).

    Attribute block (16 bytes, the "attr" payload, little-endian): bytes 0-7 the start phase
    (double, fraction of a cycle, folded into [0, 1]), bytes 8-11 the waveform number (int32,
    1 sine, 2 square, 3 triangle, 4 sawtooth, 5..11 further tables; folded into 1..11), bytes
    12-15 reserved (zero). Chunks older than version 0.9.3 keep the defaults {0.0, 1}.

    Parameters: 0 "Function Type" (choice of the first four waveforms), 1 "Phase" (real, the
    range [0, pi) in single precision; the stored phase is that value folded into [0, 1]).

    A frequency block whose fill record (VLOpExecDesc) says it holds one value goes straight
    to the oscillator's steady path, without a search of its frames.

    The phase offset takes effect at once: the wavetable oscillator is prepared before its
    offset is set, and activation starts it at the offset.

    Threads: process on the audio thread (no allocation); setters, activation and reset on
    the editing thread, serialised with rendering by the voice. */
class VLOpOscillator
    : public VLOpRampedKind<VLOpOscillator, kOpTypeOscillator, VLOscillatorAttributes, 0>
{
public:
    /** Chunks written before this version stored the settings in another way. */
    static constexpr std::uint32_t kFirstStoredVersion = 9300;

    using Attributes = VLOscillatorAttributes;

    /** 0 "Function Type" (choice: Sine 1, Square 2, Triangle 3, Sawtooth 4), 1 "Phase" (real);
        0 choices outside parameter 0; every input may be bound. */
    static const VLOperatorTable kTable;

    /** With a chunk: base loading, then the stored block when the chunk's version stores one
        and "attr" holds all of it. */
    explicit VLOpOscillator(VLRenderEngineAttributes* owner,
                            VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** Copies the base state, the block, the oscillator's state and the control ramp. */
    VLOpOscillator(const VLOpOscillator& other);
    ~VLOpOscillator() override;

    /** Prepares the wavetable oscillator with the flag and the engine rate; when activating
        its phase starts at the offset and the control bound to input 0 is looked up (none
        while inactive). */
    void setActive(bool active) override;
    /** Phase back to the offset; the control ramp restarts from 0. */
    void reset() override;

    /** Copies 16 bytes when a record is given, folds waveform and phase, and builds a new
        wavetable oscillator for them. */
    void applyAttributes(const void* record) override;
    /** Takes the earlier layout {int32 waveform, 4 unused bytes, double phase} (16 bytes),
        stores it in the current layout and applies it. */
    void upgradeAttributes(const void* oldRecord);

    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** process without the taps, for a caller that may take the block's frames itself:
        either renders the block as process does and answers false, or answers true with the
        steady tone the block is, rendering nothing. The caller then takes every frame of
        the tone and hands it to finishTone. */
    bool startTone(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                   double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor,
                   VLSteadyTone& tone);

    /** Keeps the phase a tone from startTone ended on. */
    void finishTone(const VLSteadyTone& tone);

    /** The wavetable oscillator (never null). */
    const VLOscillator& getOscillator() const { return *oscillator; }

private:
    std::unique_ptr<VLOscillator> oscillator;
};

} // namespace velmora
