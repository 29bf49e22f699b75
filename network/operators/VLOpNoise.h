#pragma once

#include "network/operators/VLOpRampedKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLNoiseGenerator;

/** The attribute block of VLOpNoise (8 bytes, see there). */
struct VLNoiseAttributes
{
    std::int32_t noiseType = 1;
    std::uint8_t interpolate = 0;
    std::uint8_t reserved[3] = {0, 0, 0};
};

/** A random-signal source over one VLNoiseGenerator, which exists only while the operator is
    active (output 0 "Noise Signal").

    Without a route into input 1 "Change Interval" it writes white noise (type White) or a
    brownian random walk driven per sample by input 0 "Brownian Deviation" (type Brown). With
    a route into input 1 it writes stepped random values that change every "Change Interval"
    milliseconds (read from the first sample when each step is drawn), whatever the type.

    The deviation is scaled by the previous block's value of the control bound to input 0
    (1.0 when none); the change interval by input 1's scale times the previous block's value
    of the control bound to it (the scale alone when none).

    Attribute block (8 bytes): int32 noise type (1 White, 2 Brown; folded into 1..2), one
    byte interpolate (glide between stepped values, 0 off), three reserved bytes written as
    zero. Chunks older than version 1.0.0 keep the defaults {1, off}.

    Threads: process on the audio thread (no allocation); activation creates and deletes the
    generator and, like the setters, runs on the editing thread serialised with rendering. */
class VLOpNoise : public VLOpRampedKind<VLOpNoise, kOpTypeNoise, VLNoiseAttributes, 1>
{
public:
    /** Chunks written before this version stored the settings in another way. */
    static constexpr std::uint32_t kFirstStoredVersion = 100000;

    using Attributes = VLNoiseAttributes;

    /** 0 "Noise Type" (choice: White 1, Brown 2), 1 "Interpolate" (boolean, a byte the kind
        answers itself); 0 choices outside parameter 0; two inputs, one output. */
    static const VLOperatorTable kTable;

    /** With a chunk: base loading, then the stored block when the chunk's version stores one
        and "attr" holds all of it. */
    explicit VLOpNoise(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** Copies the base state, the block, the control ramp and (when there is one) the
        generator's state into a generator of its own. */
    VLOpNoise(const VLOpNoise& other);
    ~VLOpNoise() override;

    /** Deletes the generator; when activating makes a new one, prepared with the engine rate
        and given the type and interpolate flag, and looks up the control bound to input 1. */
    void setActive(bool active) override;
    /** While active: the generator's state and the control ramp back to 0. */
    void reset() override;

    /** Copies 8 bytes when a record is given, folds the type and, while active, hands the
        generator its type and interpolate flag. */
    void applyAttributes(const void* record) override;
    /** Writes zeros while inactive. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** Parameter 0: White for choice 0 and Brown for any other; the base answers the other
        parameters. */
    std::int32_t getChoiceValue(std::int32_t parameter, std::int32_t choice) override;
    /** Parameter 1: the interpolate byte is not 0; the base answers the others. */
    bool getBoolValue(std::int32_t parameter) override;
    /** Parameter 1: stores the interpolate byte (1 or 0) and applies the block; 1. The base
        answers the others. */
    std::int32_t setBoolValue(std::int32_t parameter, bool value) override;

    /** The generator, or null while inactive. */
    const VLNoiseGenerator* getGenerator() const { return generator.get(); }

private:
    void configureGenerator();

    std::unique_ptr<VLNoiseGenerator> generator;
};

} // namespace velmora
