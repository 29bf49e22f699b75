#pragma once

#include "foundation/VLLocker.h"
#include "foundation/VLMap.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"

#include <atomic>
#include <cstdint>

namespace velmora
{

class VLOperator;
class VLVirtualOperatorFactory;

/** Frames of the engine's internal block: every block an operator sees holds this many
    doubles. */
constexpr std::int32_t kInternalBlockFrames = 256;

/** The configuration that every part of a render engine shares, and its operator registry.

    Holds the sample rate and the host-to-engine rate ratio, the channel counts, the number of
    patch parameters and layer slots, a block of 256 zeros that every unrouted operator input
    reads, a block of 256 doubles that takes output nobody hears, the engine lock, and the
    factories and prototypes of the operator kinds by type id.

    The zero block is allocated once and lives as long as the attributes, so pointers to it
    that voices have bound stay valid across every reconfiguration; nobody writes it.

    Threads: the registry is filled while the engine is built, before any other thread knows
    it, and only read afterwards (createOperator runs on the event thread while a patch
    loads). The configuration values change only through configure, under the engine lock;
    code that runs under the lock or on the audio thread reads them without it. */
class VLRenderEngineAttributes
{
public:
    /** 44100 Hz, ratio 1.0, two channels each way, 16 patch parameters, 4 layer slots, an
        empty registry, a new engine lock. */
    VLRenderEngineAttributes();
    VLRenderEngineAttributes(const VLRenderEngineAttributes&) = delete;
    VLRenderEngineAttributes& operator=(const VLRenderEngineAttributes&) = delete;
    /** Deletes every factory, then every prototype, then the lock. */
    virtual ~VLRenderEngineAttributes();

    /** "VLRenderEngineAttributes". */
    virtual const char* getClassName() const;

    /** Takes ownership of the factory, stores it under the type id and stores a default
        operator made by it (an empty chunk) as the kind's prototype. Registering an id again
        replaces (and deletes) the earlier factory and prototype. A null factory is ignored. */
    virtual void registerOperatorClass(std::int32_t typeId, VLVirtualOperatorFactory* factory);

    /** A new operator (owned by the caller) from an "op  " chunk, or null. The kind is chosen
        by the first "clas" child: the low 16 bits of its payload's first little-endian bytes,
        added to 0xB70000; a missing "clas", a payload shorter than 2 bytes, an id without a
        factory or a failure while creating gives null. Never throws. */
    virtual VLOperator* createOperator(VLSmartPtr<VLRiffPacker> chunk);

    /** The default operator registered under the type id, or null. The registry owns it. */
    virtual VLOperator* getOperatorPrototype(std::int32_t typeId);

    /** Number of registered kinds. */
    std::int32_t getOperatorClassCount() const { return factories.size(); }

    /** Sets the configuration (the engine does this while it configures its audio, under the
        engine lock). The zero block stays where it is and stays zero. A rate that is not a
        positive number is ignored, as are negative channel counts. */
    void configure(double sampleRate, double rateRatio, std::int32_t outputChannels,
                   std::int32_t inputChannels);

    /** The engine rate in Hz (44100.0 until configured). */
    double getSampleRate() const { return sampleRate; }
    /** Host rate / engine rate: the step of the input resamplers. */
    double getRateRatio() const { return rateRatio; }
    std::int32_t getOutputChannelCount() const { return outputChannels; }
    std::int32_t getInputChannelCount() const { return inputChannels; }
    /** Parameter control values per part (16). */
    std::int32_t getPatchParameterCount() const { return patchParameters; }
    /** Layer networks per voice (4; the last is the spare used for loading). */
    std::int32_t getLayerSlotCount() const { return layerSlots; }

    /** kInternalBlockFrames zeros, at the same address for the life of the attributes. Never
        written: the voice binds it to every unrouted operator input, which operators read as
        const blocks. */
    double* getZeroBlock() const { return zeroBlock; }
    /** kInternalBlockFrames doubles of scratch that take output nobody hears; contents are
        undefined. Audio thread. */
    double* getDiscardBlock() { return discardBlock; }

    /** The engine lock (recursive). */
    VLLocker& getEngineLock() { return *engineLock; }

    /** Input channels whose readers are counted (the engine has at most this many). */
    static constexpr std::int32_t kCountedInputChannels = 8;
    /** Counts the operators that read engine input channel `channel` (+1 when one starts,
        -1 when it stops), so that the engine converts and resamples only the channels that
        are read. Other channels are ignored. Any thread, lock-free. */
    void changeInputReaders(std::int32_t channel, std::int32_t delta)
    {
        if (channel >= 0 && channel < kCountedInputChannels)
            inputReaders[channel].fetch_add(delta, std::memory_order_acq_rel);
    }
    /** Whether an operator reads engine input channel `channel` (false outside 0..7). Any
        thread, lock-free. */
    bool isInputChannelRead(std::int32_t channel) const
    {
        return channel >= 0 && channel < kCountedInputChannels &&
               inputReaders[channel].load(std::memory_order_acquire) > 0;
    }

private:
    VLMap<std::int32_t, VLVirtualOperatorFactory*> factories;
    VLMap<std::int32_t, VLOperator*> prototypes;
    double sampleRate = 44100.0;
    double rateRatio = 1.0;
    std::int32_t outputChannels = 2;
    std::int32_t inputChannels = 2;
    std::int32_t patchParameters = 16;
    std::int32_t layerSlots = 4;
    double* zeroBlock = nullptr;
    double* discardBlock = nullptr;
    VLLocker* engineLock = nullptr;
    std::atomic<std::int32_t> inputReaders[kCountedInputChannels] = {};
};

} // namespace velmora
