#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLEnvFollower;

/** The attribute block of VLOpEnvFollower as stored in "attr": the decay rate. */
struct VLEnvFollowerAttributes
{
    /** VLOpEnvFollower::kDefaultDecay. */
    double decayRate = 0.5;
};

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
class VLOpEnvFollower
    : public VLOperatorKind<VLOpEnvFollower, kOpTypeEnvFollower, VLEnvFollowerAttributes>
{
public:
    /** The decay rate's range: minimum 0.005 in single precision, up to 10.0. */
    static constexpr double kDecayMinimum = static_cast<double>(0.005f);
    static constexpr double kDecayMaximum = 10.0;
    static constexpr double kDefaultDecay = 0.5;

    using Attributes = VLEnvFollowerAttributes;

    /** 1 real parameter, "Decay Rate", with the range minimum as its hint; getIntRange
        answers {-1, 0} for every index; no choices (0). */
    static const VLOperatorTable kTable;

    /** One input, one output; the decay rate from a stored block of at least 8 bytes
        (folded), 0.5 without one. */
    explicit VLOpEnvFollower(VLRenderEngineAttributes* owner,
                             VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** The base copy and the decay rate; inactive, no follower of its own until activated. */
    VLOpEnvFollower(const VLOpEnvFollower& other);
    VLOpEnvFollower& operator=(const VLOpEnvFollower&) = delete;
    ~VLOpEnvFollower() override;

    /** Envelope to 0, when active. */
    void reset() override;
    /** Stores the flag; activation makes a new follower at the engine's rate with the decay
        rate, deactivation deletes it. */
    void setActive(bool active) override;
    /** Copies the record (8 bytes) when given, folds the decay rate into its range and hands
        it to the follower when there is one. */
    void applyAttributes(const void* record) override;
    /** Output 0 := the envelope of input 0; zeros while inactive. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    double getDecayRate() const { return attributes.decayRate; }

private:
    std::unique_ptr<VLEnvFollower> follower;
};

} // namespace velmora
