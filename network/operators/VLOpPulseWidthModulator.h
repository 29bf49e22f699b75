#pragma once

#include "network/operators/VLOpRampedKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLPulseWidthMod;

/** The attribute block of VLOpPulseWidthModulator: pulse type and modulation type. */
struct VLPulseWidthModulatorAttributes
{
    std::int32_t pulseType = 6;
    std::int32_t modulationType = 2;
};

/** Generates a periodic pulse (output 0 "Periodic Pulse") whose shape comes from one of the
    eleven wavetables and whose duty cycle is modulated in one of three ways, around one
    VLPulseWidthMod.

    Inputs: 0 "Frequency" (Hz, per sample, times a gain that ramps from the input scale times
    the previous to the scale times the current value of the control bound to input 0),
    1 "Pulse Width" and 2 "Modulator" (only the first sample of each block counts, times the
    current value of the control bound to the input or 1.0; their input scales do not apply).

    Attribute block (8 bytes, little-endian): int32 pulse type 1..11 (wavetable number + 1,
    default 6 "Square Pulse"), int32 modulation type 1..3 (1 windowed pulse, 2 plain pulse,
    3 phase-distorted pulse; default 2 "Period Locked"). Stored values out of range are
    folded by wrap-around.

    Threads: process on the audio thread (no allocation); setters, activation and reset on
    the editing thread, serialised with rendering by the voice. */
class VLOpPulseWidthModulator
    : public VLOpRampedKind<VLOpPulseWidthModulator, kOpTypePulseWidthModulator,
                            VLPulseWidthModulatorAttributes, 0>
{
public:
    using Attributes = VLPulseWidthModulatorAttributes;

    /** 0 "Pulse Type" (choice of the eleven wavetables, values 1..11), 1 "Modulation Type"
        (choice, values 1..3); 0 choices outside them; three inputs, all of which may be bound;
        one output. */
    static const VLOperatorTable kTable;

    /** With a chunk: base loading, then the stored block when "attr" holds all of it. */
    explicit VLOpPulseWidthModulator(VLRenderEngineAttributes* owner,
                                     VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** Copies the base state, the block, the player's state and the control ramp; the copy's
        player is given its own table and mode from the block. */
    VLOpPulseWidthModulator(const VLOpPulseWidthModulator& other);
    ~VLOpPulseWidthModulator() override;

    /** Stores the flag, resets, prepares the player with the engine rate and looks up the
        control bound to input 0 (none while inactive). */
    void setActive(bool active) override;
    /** The control ramp restarts from 0; the player keeps its phase. */
    void reset() override;

    /** Copies 8 bytes when a record is given, folds both types and hands the player its
        wavetable and mode. */
    void applyAttributes(const void* record) override;
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** The pulse player (never null). */
    const VLPulseWidthMod& getPlayer() const { return *player; }

private:
    void applyTable();

    std::unique_ptr<VLPulseWidthMod> player;
};

} // namespace velmora
