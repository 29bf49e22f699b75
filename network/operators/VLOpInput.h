#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>

namespace velmora
{

/** The attribute block of VLOpInput: the engine input channel. */
struct VLInputAttributes
{
    std::int32_t channel = 0;
};

/** Brings one input channel of the render engine into a layer network: the Input operator,
    type id 0xB7000C, class name "VLOpInput", short name "Input".

    No inputs; one output, "Signal from Input". The voice hands process the engine's input
    channel count and channel blocks in place of network inputs, and the operator copies the
    block of its channel to its output.

    Attribute block (the "attr" payload, 4 bytes, little-endian): int32 channel, the 0-based
    engine input channel. A stored channel is folded by wrap-around into 0 .. C_in - 1 (C_in
    the engine's input channel count; 0 when C_in is 0 or 1); a payload shorter than 4 bytes
    is taken as no block (channel 0), a longer one gives its first 4 bytes.

    Parameter 0, "Input Channel", integer, range {min 0, width min(max(C_in, 0), 7)}: at most
    7 selectable channels. setIntValue (0, v) takes 0 <= v < width; every other setter and
    index answers 17.

    The operator keeps no active state: reset does nothing, and process copies whether or not
    the layer activated it. While active it counts itself as a reader of its channel in the
    engine attributes (see VLRenderEngineAttributes::changeInputReaders), so that the engine
    spends nothing on channels no operator reads.

    Threads: process on the audio thread (one block copy, no allocation, no lock); parameter
    setters on the thread that edits the layer, serialised with rendering by the voice. */
class VLOpInput : public VLOperatorKind<VLOpInput, kOpTypeInput, VLInputAttributes>
{
public:
    using Attributes = VLInputAttributes;

    /** 1 integer parameter, "Input Channel", whose range the kind narrows to the engine's
        channels; getIntRange answers {-1, 0} for any other; no choices (0). */
    static const VLOperatorTable kTable;

    /** One output, no inputs; channel 0, or the object id and the channel from an "op  "
        chunk. */
    explicit VLOpInput(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** Copies the channel; the copy does not count as a reader until it is activated. */
    VLOpInput(const VLOpInput& other);
    ~VLOpInput() override;

    /** Does nothing. */
    void reset() override;
    /** The active flag is not stored; activation counts the operator as a reader of its
        channel in the owner's attributes, deactivation stops counting it. */
    void setActive(bool active) override;

    /** Copies the record in when one is given and folds the channel into range. */
    void applyAttributes(const void* record) override;

    /** With inputCount > 0: output 0 := input block `channel`, or zeros when the call holds
        no such block (a channel at or past inputCount). With inputCount 0 the output is left
        as it is. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** The channel range for parameter 0; {-1, 0} otherwise. */
    VLIRange getIntRange(std::int32_t parameter) override;
    /** 1 when parameter 0 takes the value; otherwise 17 and nothing changes. */
    std::int32_t setIntValue(std::int32_t parameter, std::int32_t value) override;

    std::int32_t getChannel() const { return attributes.channel; }

private:
    std::int32_t engineInputChannels() const;

    void startReading();
    void stopReading();

    // The channel this operator counts itself a reader of, -1 while it counts nowhere.
    std::int32_t readingChannel = -1;
};

} // namespace velmora
