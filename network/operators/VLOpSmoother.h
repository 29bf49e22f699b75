#pragma once

#include "network/VLOperator.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLSignalSmoother;

/** A one-pole low-pass smoother whose amount comes from a control input once per block.

    Ports: input 0 "Input Signal" (audio), input 1 "Smoothing Factor" (control, may be bound
    to a patch parameter), output 0 "Smoother Signal". Per block the smoothing amount s is the
    first sample of input 1 times its scale and its bound control value; with the centring
    "Center at zero" a bipolar -1..1 is first mapped onto 0..1. s is limited to 0..0.9999
    (single precision; NaN counts as 0) and the smoother's coefficient becomes (1 - s)^5: an
    amount of 0 passes the input through, amounts near 1 barely move the output.

    One choice parameter, the centring: 1 "Center at zero" or 2 "Center at Half" (default),
    the whole 4-byte attribute block (little-endian int32; a stored value outside 1..2 is
    folded by wrap-around).

    The smoother primitive exists only while the operator is active; its state starts at 0
    on activation and reset and carries from block to block.

    Threads: process on the audio thread (no allocation, no lock); parameters, activation,
    reset and loading on the thread that edits or loads the patch, serialised with rendering
    by the voice. */
class VLOpSmoother : public VLOperator
{
public:
    static constexpr std::int32_t kCenterAtZero = 1;
    static constexpr std::int32_t kCenterAtHalf = 2;
    /** Highest smoothing amount: 0.9999 in single precision. */
    static constexpr double kMaxAmount = static_cast<double>(0.9999f);

    /** Centring 2, two inputs, one output; no smoother until activation. */
    explicit VLOpSmoother(VLRenderEngineAttributes* owner);
    /** The base loader, then the centring from a stored block of at least 4 bytes when the
        chunk's version is 1.3.0 or later (folded); otherwise the default 2. */
    VLOpSmoother(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);
    /** The base copy and the centring; inactive, no smoother of its own until activated. */
    VLOpSmoother(const VLOpSmoother& other);
    VLOpSmoother& operator=(const VLOpSmoother&) = delete;
    ~VLOpSmoother() override;

    VLObject* clone() const override;
    const char* getClassName() const override;
    std::int32_t getTypeId() const override;
    /** Smoother state to 0, when active. */
    void reset() override;
    /** Stores the flag; activation makes a new smoother (coefficient 0.5, state 0),
        deactivation deletes it. */
    void setActive(bool active) override;
    void* getAttributeBlock() override;
    std::int32_t getAttributeBlockSize() const override;

    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t port) const override;
    const char* getShortName() const override;
    const char* getDescription() const override;
    /** True for input 1 only. */
    bool getInputFlag(std::int32_t input) override;

    /** Nothing without a record; otherwise the centring := the record's int32, folded into
        1..2. */
    void applyAttributes(const void* record) override;
    /** Output 0 := input 0 smoothed with the block's amount; zeros while inactive. Audio
        thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    std::int32_t getParameterCount() override;
    const char* getParameterName(std::int32_t parameter) override;
    const char* getParameterDescription(std::int32_t parameter) override;
    VLParameterType getParameterType(std::int32_t parameter) override;
    /** 2 for parameter 0, else 0. */
    std::int32_t getChoiceCount(std::int32_t parameter) override;
    /** 1 and 2 for the choices 0 and 1 of parameter 0, else 0. */
    std::int32_t getChoiceValue(std::int32_t parameter, std::int32_t choice) override;
    const char* getChoiceName(std::int32_t parameter, std::int32_t choice) override;
    /** -1 for every index. */
    std::int32_t getIntValue(std::int32_t parameter) override;
    /** 1 when parameter 0's centring is 2, else 0. */
    std::int32_t getChoiceIndex(std::int32_t parameter) override;
    /** Parameter 0 with choice 0 or 1: sets the centring 1 or 2, applies, 1; anything else
        17 and nothing changes. */
    std::int32_t setChoiceIndex(std::int32_t parameter, std::int32_t choice) override;

    std::int32_t getCentring() const { return centring; }

    /** The smoother's coefficient for a smoothing control value c (already scaled):
        (1 - s)^5 with s as the class comment describes. */
    static double coefficientFor(double control, std::int32_t centring);

private:
    std::int32_t centring = kCenterAtHalf;
    std::unique_ptr<VLSignalSmoother> smoother;
};

} // namespace velmora
