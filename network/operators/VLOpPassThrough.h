#pragma once

#include "network/VLOperatorKind.h"
#include "network/operators/VLOpControlRecord.h"

#include <cstdint>

namespace velmora
{

/** Copies its one input to its one output, scaled by the input's per-input scale and, when
    the input is bound to a control value, by that value ramped across the block from the
    previous block's value: the pass-through operator, type id 0xB7000B, class name "VLOpWire",
    short name "Thru". The engine's patch loader also puts a default one in place of a surplus
    Output operator.

    Ports: input "Input Signal", output "Output Signal"; the input may carry a patch parameter
    (getInputFlag is true). No attribute block (null, size 0: its "attr" chunk has no
    payload), no parameters (ranges {0, 0}, no choices); every setter answers 17; the port
    counts cannot be changed.

    The binding of input 0 is resolved when the operator is switched on (switching off keeps
    it) and again by setControlValues while active.

    process on an inactive operator writes zeros.

    Threads: process and reset on the audio thread (no allocation, no lock); construction,
    activation and setControlValues on the thread that loads or edits the layer, serialised
    with rendering by the voice. */
class VLOpPassThrough
    : public VLOperatorKind<VLOpPassThrough, kOpTypePassThrough, VLNoAttributes>
{
public:
    /** No parameters, no choices (0); the ports "Input Signal" and "Output Signal". */
    static const VLOperatorTable kTable;

    /** One input, one output, the record unbound; with an "op  " chunk, the object id and
        the input's scale and binding from it. */
    using VLOperatorKind::VLOperatorKind;
    /** The base copy and the record's values. */
    VLOpPassThrough(const VLOpPassThrough& other);

    /** The record's current and previous values := 0. */
    void reset() override;
    /** When switching on, binds the record to input 0's control value; then the base
        activation. */
    void setActive(bool active) override;
    /** Stores the vector and, while active, binds the record again. */
    void setControlValues(VLVector<VLControlValue*>* values) override;

    /** True for every index, not only those a table's flag mask can hold. */
    bool getInputFlag(std::int32_t input) override;

    /** Output 0 := the ramped gain of input 0 times input 0. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** process without the taps, in two halves for a caller that may feed the output itself.
        takeGain writes zeros and answers false when the call renders nothing else (inactive,
        or no output); otherwise it moves the record on and answers true with this block's
        gain, reading no input. applyGain then writes the output from the input, as process
        does. */
    bool takeGain(std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                  VLGainRamp& gain);
    void applyGain(std::int32_t inputCount, const double* const* inputs, double* const* outputs,
                   std::int32_t frames, const VLGainRamp& gain);

    const VLOpControlRecord& getControlRecord() const { return record; }

private:
    VLOpControlRecord record;
};

} // namespace velmora
