#include "plugin/QuorvaneMainComponent.h"

#include <algorithm>
#include <cstring>

namespace velmora
{

namespace
{
constexpr std::size_t outputVolumeOffset = 24;
constexpr std::size_t slotIndexOffset = 48;

bool isHostSlot(int slot) noexcept
{
    return slot >= 0 && slot < QuorvaneMainComponent::numHostSlots;
}

bool isPatchParameter(int index) noexcept
{
    return index >= 0 && index < QuorvaneMainComponent::numPatchParameters;
}
} // namespace

QuorvaneMainComponent::QuorvaneMainComponent()
{
    setName("Renderer");
    for (auto& entry : hostMap)
        entry.store(-1);
    for (auto& entry : slotMap)
        entry.store(-1);
    for (auto& value : patchParameterValues)
        value.store(0.0);

    const std::int32_t noSlot = -1;
    const double fullVolume = 1.0;
    std::memcpy(stateRecord.data() + slotIndexOffset, &noSlot, sizeof(noSlot));
    std::memcpy(stateRecord.data() + outputVolumeOffset, &fullVolume, sizeof(fullVolume));
}

QuorvaneMainComponent::~QuorvaneMainComponent()
{
    releaseEngine();
}

void QuorvaneMainComponent::setHostBeginGestureCallback(HostGestureCallback function, void* context)
{
    beginGestureCallback = {function, context};
}

void QuorvaneMainComponent::setHostEndGestureCallback(HostGestureCallback function, void* context)
{
    endGestureCallback = {function, context};
}

void QuorvaneMainComponent::setHostSetParameterCallback(HostSetParameterCallback function,
                                                        void* context)
{
    setParameterCallback = {function, context};
}

void QuorvaneMainComponent::setHostUpdateDisplayCallback(HostUpdateDisplayCallback function,
                                                         void* context)
{
    updateDisplayCallback = {function, context};
}

void QuorvaneMainComponent::buildEngine(const VLAudioConfig& configuration)
{
    releaseEngine();
    audioConfig = configuration;
    engineBuilt.store(true, std::memory_order_release);
}

void QuorvaneMainComponent::releaseEngine()
{
    if (!engineBuilt.exchange(false))
        return;
    // A new engine's part starts without a patch: nothing is driven until one loads again.
    const juce::ScopedLock lock(accessorLock);
    patchLoaded = false;
}

void QuorvaneMainComponent::performMappingFromMidiData(const std::uint8_t*, int) noexcept {}

void QuorvaneMainComponent::processMidiDataBuffer(const std::uint8_t*, int) noexcept {}

void QuorvaneMainComponent::pushInput(const float* const*, int, int) noexcept {}

void QuorvaneMainComponent::renderOutput(float* const* channels, int numChannels,
                                         int numFrames) noexcept
{
    if (numFrames <= 0)
        return;
    for (int channel = 0; channel < numChannels; ++channel)
        std::fill(channels[channel], channels[channel] + numFrames, 0.0f);
}

int QuorvaneMainComponent::getHostMapEntry(int hostSlot) const noexcept
{
    return isHostSlot(hostSlot) ? hostMap[static_cast<std::size_t>(hostSlot)].load() : -1;
}

int QuorvaneMainComponent::getSlotMapEntry(int parameterIndex) const noexcept
{
    return isHostSlot(parameterIndex) ? slotMap[static_cast<std::size_t>(parameterIndex)].load()
                                      : -1;
}

void QuorvaneMainComponent::setPatchParameter(int index, double value) noexcept
{
    if (hasEngine() && isPatchParameter(index))
        patchParameterValues[static_cast<std::size_t>(index)].store(value);
}

double QuorvaneMainComponent::getPatchParameter(int index) const noexcept
{
    if (!hasEngine() || !isPatchParameter(index))
        return 0.0;
    return patchParameterValues[static_cast<std::size_t>(index)].load();
}

juce::String QuorvaneMainComponent::getParameterName(int hostSlot) const
{
    const int index = getHostMapEntry(hostSlot);
    const juce::ScopedLock lock(accessorLock);
    if (index < 0 || !patchLoaded)
        return {};
    const juce::String& name = parameterNames[index];
    return name.isEmpty() ? juce::String("-----") : name;
}

juce::String QuorvaneMainComponent::getParameterText(int hostSlot) const
{
    const int index = getHostMapEntry(hostSlot);
    const juce::ScopedLock lock(accessorLock);
    if (index < 0 || !patchLoaded)
        return {};
    const juce::String& description = parameterDescriptions[index];
    return description.isEmpty() ? juce::String("-----") : description;
}

void QuorvaneMainComponent::refreshHostMaps(const std::array<bool, numHostSlots>& used,
                                            const juce::StringArray& names,
                                            const juce::StringArray& descriptions)
{
    {
        const juce::ScopedLock lock(accessorLock);
        parameterNames = names;
        parameterDescriptions = descriptions;
        patchLoaded = true;
    }
    int usedCount = 0;
    for (int index = 0; index < numHostSlots; ++index)
    {
        const auto i = static_cast<std::size_t>(index);
        if (used[i])
        {
            hostMap[static_cast<std::size_t>(usedCount)].store(index);
            slotMap[i].store(usedCount);
            ++usedCount;
        }
        else
        {
            slotMap[i].store(-1);
        }
    }
    for (int slot = usedCount; slot < numHostSlots; ++slot)
        hostMap[static_cast<std::size_t>(slot)].store(-1);
    notifyHostUpdateDisplay();
}

juce::MemoryBlock QuorvaneMainComponent::getState() const
{
    if (!hasEngine())
        return {};
    const juce::ScopedLock lock(accessorLock);
    return juce::MemoryBlock(stateRecord.data(), stateRecord.size());
}

void QuorvaneMainComponent::setState(const juce::MemoryBlock& block)
{
    if (!hasEngine())
        return;
    const juce::ScopedLock lock(accessorLock);
    const std::size_t count = std::min(block.getSize(), stateRecordSize);
    stateRecord.fill(0);
    if (count > 0)
        std::memcpy(stateRecord.data(), block.getData(), count);
}

double QuorvaneMainComponent::midiActivityLevelCallback(void* context)
{
    if (context == nullptr)
        return 0.0;
    auto* self = static_cast<QuorvaneMainComponent*>(context);
    const int bytes = self->midiByteCount.exchange(0);
    return std::min(bytes / 50.0, 1.2);
}

void QuorvaneMainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void QuorvaneMainComponent::notifyHostBeginGesture(int hostSlot) const
{
    if (beginGestureCallback.function != nullptr)
        beginGestureCallback.function(beginGestureCallback.context, hostSlot);
}

void QuorvaneMainComponent::notifyHostEndGesture(int hostSlot) const
{
    if (endGestureCallback.function != nullptr)
        endGestureCallback.function(endGestureCallback.context, hostSlot);
}

void QuorvaneMainComponent::notifyHostSetParameter(int hostSlot, float value) const
{
    if (setParameterCallback.function != nullptr)
        setParameterCallback.function(setParameterCallback.context, hostSlot, value);
}

void QuorvaneMainComponent::notifyHostUpdateDisplay() const
{
    if (updateDisplayCallback.function != nullptr)
        updateDisplayCallback.function(updateDisplayCallback.context);
}

} // namespace velmora
