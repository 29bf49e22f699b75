#pragma once

#include "network/VLOperator.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLEnvFollower;

/** Turns a signal into its amplitude envelope: rising peaks are followed at once, and the
    envelope otherwise falls by the decay rate (envelope units per second), so a single sample
    of 1.0 at a decay rate of 0.5 takes one second to fall to 0.5. The envelope is limited to
    32768.

    Ports: input 0 "Input Signal", output 0 "Output Follower Signal". One real parameter, the
    decay rate in [0.005 (single precision), 10.0), stored as the 8-byte attribute block (a
    little-endian double, default 0.5). A stored rate outside the range is folded back into it
    by wrap-around; setRealValue refuses it with 17.

    The follower primitive exists only while the operator is active; its envelope starts at 0
    on activation and on reset and carries from block to block.

    Threads: process on the audio thread (no allocation, no lock); parameters, activation,
    reset and loading on the thread that edits or loads the patch, serialised with rendering
    by the voice. */
class VLOpEnvFollower : public VLOperator
{
public:
    /** The decay rate's range: minimum 0.005 in single precision, up to 10.0. */
    static constexpr double kDecayMinimum = static_cast<double>(0.005f);
    static constexpr double kDecayMaximum = 10.0;
    static constexpr double kDefaultDecay = 0.5;

    /** The attribute block as stored in "attr". */
    struct Attributes
    {
        double decayRate = kDefaultDecay;
    };

    /** Decay rate 0.5, one input, one output. */
    explicit VLOpEnvFollower(VLRenderEngineAttributes* owner);
    /** The base loader, then the decay rate from a stored block of at least 8 bytes (folded);
        a shorter or missing block keeps 0.5. */
    VLOpEnvFollower(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);
    /** The base copy and the decay rate; inactive, no follower of its own until activated. */
    VLOpEnvFollower(const VLOpEnvFollower& other);
    VLOpEnvFollower& operator=(const VLOpEnvFollower&) = delete;
    ~VLOpEnvFollower() override;

    VLObject* clone() const override;
    const char* getClassName() const override;
    std::int32_t getTypeId() const override;
    /** Envelope to 0, when active. */
    void reset() override;
    /** Stores the flag; activation makes a new follower at the engine's rate with the decay
        rate, deactivation deletes it. */
    void setActive(bool active) override;
    void* getAttributeBlock() override;
    std::int32_t getAttributeBlockSize() const override;

    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t port) const override;
    const char* getShortName() const override;
    const char* getDescription() const override;

    /** Copies the record (8 bytes) when given, folds the decay rate into its range and hands
        it to the follower when there is one. */
    void applyAttributes(const void* record) override;
    /** Output 0 := the envelope of input 0; zeros while inactive. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    std::int32_t getParameterCount() override;
    const char* getParameterName(std::int32_t parameter) override;
    const char* getParameterDescription(std::int32_t parameter) override;
    VLParameterType getParameterType(std::int32_t parameter) override;
    /** {-1, 0} for every index. */
    VLIRange getIntRange(std::int32_t parameter) override;
    VLFRange getRealRange(std::int32_t parameter) override;
    bool hasParameterHint(std::int32_t parameter) override;
    /** The range minimum for parameter 0; -1.0 otherwise. */
    double getParameterHint(std::int32_t parameter) override;
    /** 0: no choices. */
    std::int32_t getChoiceCount(std::int32_t parameter) override;
    double getRealValue(std::int32_t parameter) override;
    /** Parameter 0 with minimum <= x < 10.0: stores and applies, 1; anything else 17. */
    std::int32_t setRealValue(std::int32_t parameter, double value) override;

    double getDecayRate() const { return attributes.decayRate; }

private:
    Attributes attributes;
    std::unique_ptr<VLEnvFollower> follower;
};

} // namespace velmora
