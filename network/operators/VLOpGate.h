#pragma once

#include "network/VLOperator.h"

#include <cstdint>

namespace velmora
{

/** Cross-fades continuously between two signals, frame by frame, under a balance signal.

    Inputs: 0 "Signal A", 1 "Signal B", 2 "A/B Mix Balance". Output: 0 "Gate-mixed Signal".
    Per frame y = g × balance, g being input 2's scale times its bound control value (when one
    is bound), and frac(y) = y - trunc(y) (keeping the sign of y). The mix position m is
    (frac(y) + 1) / 2 in mode 1 ("Balanced at zero": y = 0 mixes evenly, towards +1 all A,
    towards -1 all B) and |frac(y)| in mode 2 ("Balanced at Half": 0.5 mixes evenly, 0 is all
    B); the output is m × A + (1 - m) × B.

    Settings: the 4-byte attribute block holds the mode, an int32 folded into 1..2 with the
    integer wrapIntoRange; a stored mode is taken only from chunks of version 1.3.0 or newer
    (no version record counts as 1.4.0), older ones keep mode 1. The choice parameter
    "Center Mix Pos" selects the mode; input 2 may carry a patch parameter.

    Threads: process on the audio thread (allocation-free, lock-free); setters and loading on
    the thread that edits or loads the patch, never concurrently with process. Notes do not
    reach this kind: isFinished is always true. */
class VLOpGate : public VLOperator
{
public:
    /** Centre modes. */
    static constexpr std::int32_t kBalancedAtZero = 1;
    static constexpr std::int32_t kBalancedAtHalf = 2;

    /** The attribute block: one little-endian int32. */
    struct GateAttributes
    {
        std::int32_t mode = kBalancedAtZero;
    };
    static_assert(sizeof(GateAttributes) == 4, "the stored block is 4 bytes");

    /** Mode 1, three inputs, one output. */
    explicit VLOpGate(VLRenderEngineAttributes* owner);
    /** Base loading, then the stored mode when the "attr" payload holds all 4 bytes and the
        chunk's version is at least 1.3.0. */
    VLOpGate(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);
    /** Copies the mode. */
    VLOpGate(const VLOpGate& other);
    ~VLOpGate() override;

    VLObject* clone() const override;
    /** "VLOpGate". */
    const char* getClassName() const override;
    std::int32_t getTypeId() const override;
    void* getAttributeBlock() override;
    std::int32_t getAttributeBlockSize() const override;

    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t port) const override;
    const char* getShortName() const override;
    const char* getDescription() const override;

    /** Takes the record's mode folded into 1..2 when a record is given; otherwise nothing. */
    void applyAttributes(const void* record) override;
    /** While the operator is inactive, or handed fewer than three inputs or one output, every
        output it was given is zero. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** 1: "Center Mix Pos", a choice of "Balanced at zero" (1) and "Balanced at Half" (2). */
    std::int32_t getParameterCount() override;
    const char* getParameterName(std::int32_t parameter) override;
    const char* getParameterDescription(std::int32_t parameter) override;
    VLParameterType getParameterType(std::int32_t parameter) override;
    /** 2 for parameter 0, 0 otherwise. */
    std::int32_t getChoiceCount(std::int32_t parameter) override;
    /** The stored mode of a choice: 1 and 2; 0 otherwise. */
    std::int32_t getChoiceValue(std::int32_t parameter, std::int32_t choice) override;
    const char* getChoiceName(std::int32_t parameter, std::int32_t choice) override;
    /** 1 when the mode is 2, else 0. */
    std::int32_t getChoiceIndex(std::int32_t parameter) override;
    /** -1: there is no integer parameter. */
    std::int32_t getIntValue(std::int32_t parameter) override;
    /** Choice 0 stores mode 1, choice 1 mode 2: 1. Any other choice or parameter: 17. */
    std::int32_t setChoiceIndex(std::int32_t parameter, std::int32_t choice) override;
    /** True for input 2 (the balance) only. */
    bool getInputFlag(std::int32_t input) override;

    std::int32_t getMode() const { return attributes.mode; }

private:
    void setPorts();

    GateAttributes attributes;
};

} // namespace velmora
