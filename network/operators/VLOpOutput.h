#pragma once

#include "network/VLOperatorKind.h"
#include "network/operators/VLOpControlRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora
{

class VLCompressor;

/** The attribute block of VLOpOutput, byte for byte as stored. A new operator's block is all
    zeros until its constructor applies one. */
struct VLOutputAttributes
{
    double riseTime = 0.0;
    double releaseTime = 0.0;
    std::int32_t groupCount = 0;
    /** Fixed point, read as signed. */
    std::int32_t volume = 0;
    /** Not read. */
    std::int32_t reserved = 0;
    /** Fixed point, read as unsigned. */
    std::uint32_t rollOff = 0;
    /** Fixed point, read as unsigned. */
    std::uint32_t threshold = 0;
    /** Set to 1 by every block the system builds; nothing reads it. */
    std::uint8_t flag = 0;
    std::uint8_t padding[3] = {};
};

/** The sink of a layer network: the Output operator, type id 0xB70006, class name
    "VLOpOutput", short name "Output". It mixes a mono input and up to three panned groups of
    inputs into the part's output channels, shapes the mix with a rising and falling level,
    scales it by the pre-compression volume, limits each channel with a compressor of its own
    and adds the result into the part's blocks (it never overwrites them, so several layers mix
    into the same blocks). A layer holds at most one Output.

    Ports: 4G + 1 inputs, G the panned group count (0 to 3): input 0 "Mono Mix Input"; group g
    has inputs 4g + 1 .. 4g + 4 named "CH <g> Panned Mix Input", "CH <g> Left-Right Pan Pos",
    "CH <g> Unused", "CH <g> Unused" (the first "Unused" is the surround mixer's second
    position, which matters only with more than two channels). No outputs: the voice hands
    process the part's output channel count and blocks in place of output blocks.

    Attribute block (the "attr" payload, 40 bytes, little-endian; see Attributes). Parameters
    2 to 4 are stored in fixed point: stored = trunc((x - min) / width × 2147483647), read back
    as stored / 2147483647 × width + min, the stored integer taken as signed for parameter 2
    and as unsigned for 3 and 4. Applying a block folds every field into its range by
    wrap-around (never refused) and re-encodes the fixed-point fields.

    Parameters, all real, with ranges {min, width}:
    0 "Rise time in seconds"     {0.05f, 10 - 0.05f}
    1 "Release time in seconds"  {0.05f, 10 - 0.05f}
    2 "Pre-compressed volume"    {0.001f, 1 - 0.001f}
    3 "Compressor Roll-off"      {0, 4}
    4 "Compressor threshold"     {0.1, 0.99f - 0.1}
    (x.f: the single-precision value widened to double.) setRealValue answers 24 for a value
    outside [min, min + width) or NaN, and 17 for an index that is not a parameter; the other
    setters answer 17.

    Level: activation sets it to 0; each block it rises by 256 / (rate × rise time) up to 1,
    or, once the note has been released, falls by 256 / (rate × release time) down to 0 (never
    below); noteOn (through resetLevel) sets it to 1 at once. The steps are computed at
    activation.

    Bindings: the gain of group g follows the control value bound to input 4g + 1 and its pan
    position the one bound to input 4g + 2; they are resolved at activation (on) and again by
    setControlValues while active, and both ramp across the block from the previous block's
    value.

    Channels: activation makes one compressor and one 256-frame channel buffer per engine
    output channel, at most kMaxChannels; process serves as many channels as both the call and
    the activation provide, and at most 256 frames. While inactive, process adds nothing.

    Threads: process, reset, noteOn, releaseNote, resetLevel and isFinished on the audio
    thread (no allocation, no lock). Construction, applyAttributes, activation, setPortCount
    and the parameter setters on the thread that loads or edits the layer, serialised with
    rendering by the voice. The working-value setters (setPreCompressionVolume,
    setCompressorRollOff, setCompressorThreshold) and their getters may run on any thread
    while the audio thread renders: the three values are atomic. */
class VLOpOutput final : public VLOperatorKind<VLOpOutput, kOpTypeOutput, VLOutputAttributes>
{
public:
    /** The loading constructor reads the stored block itself: older chunks store another
        layout. */
    static constexpr bool kReadsOwnBlock = true;

    using Attributes = VLOutputAttributes;

    /** 5 real parameters, see above; getIntRange answers {-1, 0} for every parameter. */
    static const VLOperatorTable kTable;

    /** Most output channels an Output serves. */
    static constexpr std::int32_t kMaxChannels = 8;
    /** Number of position and of gain records (only the first three are ever bound). */
    static constexpr std::int32_t kRecordCount = 16;

    /** The block every new Output starts from: rise and release 0.05f s, G 1, volume
        0xFFFFFFFF, reserved 0xFFFFFFFF, roll-off 0x79999980, threshold 0xB3333300, flag 1.
        Applied it gives volume 0.9999999995348043, roll-off 3.799999954085797 and threshold
        0.4559999831756577. */
    static Attributes defaultAttributes();

    /** The default block applied, five inputs, no outputs, level 0, no channels. */
    explicit VLOpOutput(VLRenderEngineAttributes* owner);
    /** Object id and per-input settings from an "op  " chunk, then the block by the chunk's
        version record (1.4.0 when it has none): from 1.0.1 on the "attr" payload is applied;
        from 0.9.3 up to 1.0.0 it is the old 24-byte record (upgradeAttributes); before 0.9.3,
        or when the payload is shorter than the layout it is read in, the default block
        stays. */
    VLOpOutput(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);
    /** The block and the working values (level, steps, release count, volume, roll-off,
        threshold); no channels, unbound records of its own. */
    VLOpOutput(const VLOpOutput& other);
    /** Frees the channels. */
    ~VLOpOutput() override;

    /** The records' values := 0, release count := 0; the level stays. */
    void reset() override;
    /** Level 0, release count 0, records unbound, steps recomputed, channels freed; when
        switching on, new channels (compressors prepared) and the records bound. */
    void setActive(bool active) override;
    /** Stores the vector and, while active, binds the records again. */
    void setControlValues(VLVector<VLControlValue*>* values) override;

    /** The input names above; an empty pointer for an index of 4G + 1 or more, a negative one
        or another direction. */
    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t index) const override;
    /** Inputs only, 0 <= n < 16 and n different from the input count: n is raised to the
        next 4k + 1 and taken when still below 16 (then G = k). True when the count changed. */
    bool setPortCount(std::int32_t direction, std::int32_t count) override;
    /** True for inputs while G < 4. */
    bool canAddPorts(std::int32_t direction) override;

    /** Copies the record in (all zeros without one) and folds it: G into 0..3 (a changed G
        sets the input count 4G + 1), the times into their range, the fixed-point fields
        decoded, folded and re-encoded into the working volume, roll-off and threshold; sets
        the flag byte when the evol flag is set; while active prepares the compressors again.
        The level steps follow only at the next activation. */
    void applyAttributes(const void* record) override;

    /** Mixes, shapes, limits and adds into the part's blocks (see the class comment).
        outputCount and outputs are the part's channel count and blocks. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;
    /** As process into blocks that hold nothing yet, whatever their contents: the same bits
        as clearing them and calling process, without the clearing pass. False, and nothing
        done, while inactive (process would add nothing, so the caller clears them). */
    bool processReplacing(std::int32_t inputCount, const double* const* inputs,
                          std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                          VLOpExecDesc* descriptor);
    /** A block's mix as process decides it before mixing a frame: the level's move, the
        volume, the panned groups that add something, whether one compressor pass serves
        every channel. For the Output's own use between beginMix and finishMix. */
    struct MixPlan
    {
        struct GroupMix
        {
            const double* signal;
            const double* pan;
            const double* secondPan;
            double p0, p1, g0, g1;
        };
        bool replacing;
        std::int32_t frames;
        double old, next, gainVolume;
        std::int32_t channels;
        const double* mono;
        /** At most three groups: an Output has at most 16 inputs. */
        GroupMix mixes[3];
        std::int32_t mixCount;
        bool shared;
        double* buffers[kMaxChannels] = {};
        double* first;
        /** The compressor of a shared pass. */
        VLCompressor* limiter;
        /** The mono mix's gain ramp over the block. */
        double rampFrom, rampTo;
    };

    /** Whether blocks handed over as these inputs give the mono input alone to mix: a mono
        input, every other input unconnected (null, or a block of zeros). No side effects. */
    bool mixesOnlyMono(std::int32_t inputCount, const double* const* inputs) const;
    /** process (replacing false) or processReplacing (true) of an active Output, in three
        steps, with the bits of one process call: beginMix decides the block's mix (the
        records step, unserved blocks are cleared when replacing); mixWhole mixes and limits
        the block; finishMix ends it (the level moves on, the taps are served). A caller that
        moves the frames itself (VLMonoTail, for a plan with no group in its mix and one
        shared limiter pass) takes the plan's mono input, buffer, gain ramp and limiter in
        place of mixWhole. Audio thread. */
    MixPlan beginMix(bool replacing, std::int32_t inputCount, const double* const* inputs,
                     std::int32_t outputCount, double* const* outputs, std::int32_t frames);
    void mixWhole(MixPlan& plan, double* const* outputs);
    void finishMix(const MixPlan& plan, std::int32_t inputCount, const double* const* inputs,
                   std::int32_t outputCount, double* const* outputs, VLOpExecDesc* descriptor);

    /** Calls resetLevel. */
    void noteOn(std::int32_t key, double velocity) override;
    /** Level := 1.0. */
    void resetLevel() override;
    /** Counts the release and sets the released flag. */
    void releaseNote() override;
    /** True once the note was released and the level has fallen to 0. */
    bool isFinished() override;

    /** From the block: the times as stored, the fixed-point fields decoded. */
    double getRealValue(std::int32_t parameter) override;
    /** 24 for a value outside the half-open range (not the base's 17), 17 outside the table;
        the fixed-point fields are encoded from the value. */
    std::int32_t setRealValue(std::int32_t parameter, double value) override;

    /** Builds the block from an old 24-byte record (int32 G at 0, double time at 16; all
        zeros when null) and applies it: both times := the old time, volume and reserved
        0x7FFFFFFF, roll-off 0x79999980, threshold 0x59999980, flag 1. */
    virtual void upgradeAttributes(const void* oldRecord);
    /** The same for the other old layout: double time at 8, int32 G at 16. */
    virtual void upgradeAttributesAlt(const void* oldRecord);

    /** The working values. Any thread. */
    double getPreCompressionVolume() const;
    double getCompressorRollOff() const;
    double getCompressorThreshold() const;
    /** Set a working value, limited to the parameter's closed range (NaN gives the minimum).
        The block and the compressors keep their settings until the next applyAttributes or
        activation; a new volume is used from the next block on. Any thread. */
    void setPreCompressionVolume(double value);
    void setCompressorRollOff(double value);
    void setCompressorThreshold(double value);

    /** The current level, 0 to 1. */
    double getLevel() const { return level; }
    double getRiseStep() const { return riseStep; }
    double getReleaseStep() const { return releaseStep; }
    std::int32_t getReleaseCount() const { return releaseCount; }
    /** Channels made by the last activation (0 while inactive). */
    std::int32_t getPreparedChannelCount() const { return preparedChannels; }
    /** The compressor of a prepared channel, or null. */
    const VLCompressor* getCompressor(std::int32_t channel) const;

private:
    using GroupMix = MixPlan::GroupMix;
    // The three steps of a block's mix, inlined into process and processReplacing.
    [[gnu::always_inline]] inline MixPlan planMix(bool replacing, std::int32_t inputCount,
                                                  const double* const* inputs,
                                                  std::int32_t outputCount, double* const* outputs,
                                                  std::int32_t n);
    [[gnu::always_inline]] inline void mixPlanned(MixPlan& plan, double* const* outputs);
    [[gnu::always_inline]] inline void endMix(const MixPlan& plan, std::int32_t inputCount,
                                              const double* const* inputs, std::int32_t outputCount,
                                              double* const* outputs, VLOpExecDesc* descriptor);
    void freeChannels();
    void prepareCompressors();
    void bindRecords();

    double riseStep = 0.0;
    double releaseStep = 0.0;
    double level = 0.0;
    std::int32_t releaseCount = 0;
    std::unique_ptr<VLCompressor> compressors[kMaxChannels];
    std::atomic<double> rollOff{1.0};
    std::atomic<double> threshold{0.5};
    std::atomic<double> volume{0.0};
    std::unique_ptr<double[]> channelBuffers[kMaxChannels];
    std::int32_t preparedChannels = 0;
    // Every compressor prepared alike and fed the same blocks since: they are all in the
    // same state, so one pass can stand for all of them.
    bool compressorsInStep = false;
    VLOpControlRecord positionRecords[kRecordCount];
    VLOpControlRecord gainRecords[kRecordCount];
};

} // namespace velmora
