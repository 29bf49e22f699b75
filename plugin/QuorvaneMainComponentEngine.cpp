#include "plugin/QuorvaneMainComponent.h"

namespace velmora
{

void QuorvaneMainComponent::buildEngine(const VLAudioConfig& configuration)
{
    const juce::ScopedLock lock(uiLock);
    releaseEngine();
    audioConfig = configuration;
}

void QuorvaneMainComponent::releaseEngine() {}

void QuorvaneMainComponent::processMidiDataBuffer(const std::uint8_t*, int) noexcept {}

void QuorvaneMainComponent::pushInput(const float* const*, int, int) noexcept {}

void QuorvaneMainComponent::renderOutput(float* const* channels, int numChannels,
                                         int numFrames) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::clear(channels[channel], numFrames);
}

int QuorvaneMainComponent::getHostMapEntry(int hostSlot) const noexcept
{
    return hostSlot >= 0 && hostSlot < numHostSlots ? hostMap[static_cast<size_t>(hostSlot)].load()
                                                    : -1;
}

int QuorvaneMainComponent::getSlotMapEntry(int parameterIndex) const noexcept
{
    return parameterIndex >= 0 && parameterIndex < numHostSlots
               ? slotMap[static_cast<size_t>(parameterIndex)].load()
               : -1;
}

void QuorvaneMainComponent::setPatchParameter(int, double) noexcept {}

double QuorvaneMainComponent::getPatchParameter(int) const noexcept
{
    return 0.0;
}

juce::String QuorvaneMainComponent::getParameterName(int) const
{
    return {};
}

juce::String QuorvaneMainComponent::getParameterText(int) const
{
    return {};
}

void QuorvaneMainComponent::patchChangedCallback(void*, std::int64_t, std::int64_t, std::int64_t) {}

void QuorvaneMainComponent::controlValueChangedCallback(void*, int, const double*, int) {}

double QuorvaneMainComponent::signalLevelCallback(void*, std::int64_t, std::int32_t, std::int32_t)
{
    return 0.0;
}

double QuorvaneMainComponent::midiActivityLevelCallback(void* context, std::int64_t, std::int32_t,
                                                        std::int32_t)
{
    if (context == nullptr)
        return 0.0;
    const int bytes = static_cast<QuorvaneMainComponent*>(context)->midiByteCount.exchange(0);
    return std::min(bytes / 50.0, 1.2);
}

void QuorvaneMainComponent::handleControlValuesChanged() {}

void QuorvaneMainComponent::sliderValueChanged(juce::Slider*) {}

void QuorvaneMainComponent::sliderDragStarted(juce::Slider*) {}

void QuorvaneMainComponent::sliderDragEnded(juce::Slider*) {}

std::int32_t QuorvaneMainComponent::LearnAdapter::mapMidiContinousControllerFromData(
    std::uint16_t, const std::uint8_t*, std::int32_t, std::int32_t*, std::int32_t*, std::int32_t*,
    std::int32_t*)
{
    return 6;
}

std::int32_t QuorvaneMainComponent::LearnAdapter::midiMapAddCCToControlValue(std::uint16_t,
                                                                             std::int32_t,
                                                                             std::int32_t)
{
    return 9;
}

std::int32_t QuorvaneMainComponent::LearnAdapter::mapMidiKeyRangeFromData(std::int64_t,
                                                                          const std::uint8_t*,
                                                                          std::int32_t)
{
    return 2;
}

std::int32_t QuorvaneMainComponent::LearnAdapter::unmapControlValue(std::uint16_t)
{
    return 12;
}

std::int32_t QuorvaneMainComponent::LearnAdapter::unmapPartKeys(std::int64_t)
{
    return 12;
}

std::int32_t QuorvaneMainComponent::LearnAdapter::noteOnAll(std::int32_t, double)
{
    return 1;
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
