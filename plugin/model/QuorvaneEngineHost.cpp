#include "plugin/model/QuorvaneEngineHost.h"

#include "engine/VLMidiManager.h"
#include "engine/VLParameterManager.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLLocker.h"
#include "plugin/model/QuorvaneMessageThreadWork.h"
#include "widgets/VLMidiLearnEngine.h"

namespace velmora
{

namespace
{
constexpr std::int32_t resultDone = 1;
} // namespace

/** The MIDI-learn overlay's engine: forwards to the engine service of the same name. */
class QuorvaneEngineHost::LearnAdapter : public VLMidiLearnEngine
{
public:
    VLRenderEngine* engine = nullptr;
    std::int32_t mapMidiContinousControllerFromData(std::uint16_t id, const std::uint8_t* bytes,
                                                    std::int32_t length, std::int32_t* marker,
                                                    std::int32_t* channel, std::int32_t* controller,
                                                    std::int32_t* bytesUsed) override
    {
        return engine->mapMidiContinousControllerFromData(id, bytes, length, marker, channel,
                                                          controller, bytesUsed);
    }
    std::int32_t midiMapAddCCToControlValue(std::uint16_t id, std::int32_t channel,
                                            std::int32_t controller) override
    {
        return engine->midiMapAddCCToControlValue(id, channel, controller);
    }
    std::int32_t mapMidiKeyRangeFromData(std::int64_t part, const std::uint8_t* bytes,
                                         std::int32_t length) override
    {
        return engine->mapMidiKeyRangeFromData(part, bytes, length);
    }
    std::int32_t unmapControlValue(std::uint16_t id) override
    {
        return engine->unmapControlValue(id);
    }
    std::int32_t unmapPartKeys(std::int64_t part) override { return engine->unmapPartKeys(part); }
    std::int32_t noteOnAll(std::int32_t note, double velocity) override
    {
        return engine->noteOnAll(note, velocity);
    }
};

QuorvaneEngineHost::QuorvaneEngineHost(QuorvaneMessageThreadWork& w)
    : work(w), learnAdapter(std::make_unique<LearnAdapter>())
{
    for (auto& id : controlIds)
        id.store(0);
}

QuorvaneEngineHost::~QuorvaneEngineHost()
{
    release();
}

bool QuorvaneEngineHost::build(const VLAudioConfig& configuration)
{
    const juce::ScopedLock lock(instanceLock);
    audioConfig = configuration;

    auto newEngine = std::make_unique<VLRenderEngine>();
    // A configuration the engine refuses leaves the instance without an engine: silence
    // rather than audio at a rate the host did not ask for.
    if (newEngine->configureAudio(configuration) != resultDone)
        return false;
    // The part is made before the engine starts its event thread: that thread walks the
    // handler tree without the lock a new part registers under.
    std::int64_t newPart = 0;
    newEngine->createPart(&newPart);
    newEngine->setPassInputWhileIdle(passInputWithoutPatch);
    newEngine->setActive(true);
    VLRendererManager& renderers = *newEngine->getRendererManager();
    volumeId = renderers.getPartVolumeValueId(newPart);
    newEngine->setControlValue(volumeId, 1.0);

    std::int32_t count = 0;
    newEngine->getPartParameterCount(newPart, &count);
    for (int i = 0; i < numParameters; ++i)
    {
        std::uint16_t id = 0;
        if (i < count)
        {
            VLScopedLock engineLock(newEngine->getAttributes().getEngineLock());
            id = renderers.getPartParameterValueId(newPart, i);
        }
        if (id != 0)
            newEngine->addControlListener(id, &controlValueChangedCallback, this);
        controlIds[static_cast<size_t>(i)].store(id);
    }

    newEngine->setControlValue(static_cast<std::uint16_t>(newEngine->getEngineControlValueId()),
                               1.0);
    newEngine->mapPartDefaults(newPart);
    newEngine->setMeteringEnabled(true);
    newEngine->setPartMetering(newPart, true);
    newEngine->addPatchChangeListener(newPart, &patchChangedCallback, this);

    part = newPart;
    learnAdapter->engine = newEngine.get();
    engineForAudio.store(newEngine.get());
    owned = std::move(newEngine);
    return true;
}

void QuorvaneEngineHost::release()
{
    const juce::ScopedLock lock(instanceLock);
    if (owned == nullptr)
        return;
    owned->addPatchChangeListener(part, nullptr, nullptr);
    owned->setMeteringEnabled(false);
    owned->setPartMetering(part, false);
    for (auto& slot : controlIds)
    {
        const std::uint16_t id = slot.exchange(0);
        if (id != 0)
            owned->removeControlListener(id, &controlValueChangedCallback, this);
    }
    moved.store(0);
    // No patch-changed call is running or can start once the event thread has stopped.
    owned->setRunning(false);
    patch.close(*owned);
    learnAdapter->engine = nullptr;
    engineForAudio.store(nullptr);
    owned.reset();
    part = 0;
    volumeId = 0;
}

std::unique_ptr<QuorvaneEngineHost::KeptTables> QuorvaneEngineHost::keepTables() const
{
    auto kept = std::make_unique<KeptTables>();
    kept->midiMap = owned->getMidiManager()->saveMidiMap();
    kept->parameterMap = owned->getParameterManager()->saveParameterMap();
    for (const auto& id : controlIds)
        kept->ids.push_back(id.load());
    kept->ids.push_back(volumeId);
    kept->muteOutput = owned->isOutputMuted();
    kept->muteInput = owned->isInputMuted();
    return kept;
}

void QuorvaneEngineHost::giveTables(const KeptTables& kept)
{
    std::vector<std::uint16_t> ids;
    for (const auto& id : controlIds)
        ids.push_back(id.load());
    ids.push_back(volumeId);
    // The tables name control values by id: a new engine numbers them as the old one did, and
    // only then do the learnt mappings carry over whole.
    if (ids == kept.ids)
    {
        owned->getMidiManager()->loadMidiMap(kept.midiMap);
        owned->getParameterManager()->loadParameterMap(kept.parameterMap);
    }
    owned->setMuteOutput(kept.muteOutput);
    owned->setMuteInput(kept.muteInput);
}

void QuorvaneEngineHost::loadIntoNewPart(const juce::MemoryBlock& bytes)
{
    // No block runs yet and the part has no voice: the patch switches in at once, so the
    // first block after the resume plays it.
    if (owned == nullptr || bytes.getSize() == 0)
        return;
    VLSmartPtr<VLObject> data(
        new VLDataBlock(bytes.getData(), static_cast<std::int32_t>(bytes.getSize())));
    owned->getRendererManager()->loadPartLayer(part, 0, data);
}

void QuorvaneEngineHost::startPartVoice()
{
    // Started here rather than on the first block, the voice runs before any load can reach
    // the part: a restore's patch that the event thread brings in ahead of the first block
    // then finds it running, as every later load does, and never sees the start.
    // The start hands the voice key 0 at full velocity. A patch kept from the old engine is
    // in the voice already and would take that for a held key (a keyed patch would sound
    // with no key down): the key is let go at once, so the patch waits for keys as before.
    VLRendererManager& renderers = *owned->getRendererManager();
    VLScopedLock engineLock(owned->getAttributes().getEngineLock());
    renderers.triggerPart(part);
    renderers.noteOff(part, 0, 0.0);
}

std::uint16_t QuorvaneEngineHost::parameterControlId(int k) const noexcept
{
    return k >= 0 && k < numParameters ? controlIds[static_cast<size_t>(k)].load() : 0;
}

VLMidiLearnEngine* QuorvaneEngineHost::learnEngine() const noexcept
{
    return engineForAudio.load() != nullptr ? learnAdapter.get() : nullptr;
}

void QuorvaneEngineHost::patchChangedCallback(void* context, std::int64_t, std::int64_t proxyId,
                                              std::int32_t)
{
    if (context == nullptr)
        return;
    auto* self = static_cast<QuorvaneEngineHost*>(context);
    VLRenderEngine* e = self->engineForAudio.load();
    if (e == nullptr)
        return;
    self->patch.swap(*e, proxyId);
    self->work.markPatchChanged();
}

void QuorvaneEngineHost::controlValueChangedCallback(void* context, int id, const double*, int)
{
    // Often the audio thread under the engine lock: a bit per parameter, no lock, no message.
    if (context == nullptr || id <= 0)
        return;
    auto* self = static_cast<QuorvaneEngineHost*>(context);
    std::uint32_t bits = 0;
    for (int k = 0; k < numParameters; ++k)
        if (self->controlIds[static_cast<size_t>(k)].load(std::memory_order_relaxed) == id)
            bits |= 1u << k;
    if (bits != 0)
        self->moved.fetch_or(bits);
}

} // namespace velmora
