#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLBankFileManager.h"
#include "engine/VLControlManager.h"
#include "engine/VLParameterManager.h"
#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLRendererManager.h"
#include "plugin/model/QuorvanePatchBytes.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLSlider.h"

#include <cmath>

namespace velmora
{

namespace
{
constexpr std::int32_t resultDone = 1;
// One step of a control value's fixed-point word.
constexpr double controlValueStep = 1.0 / 2147483647.0;

bool isHostSlot(int slot) noexcept
{
    return slot >= 0 && slot < QuorvaneMainComponent::numHostSlots;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Host parameters

int QuorvaneMainComponent::getHostMapEntry(int hostSlot) const noexcept
{
    return isHostSlot(hostSlot) ? hostMap[static_cast<size_t>(hostSlot)].load() : -1;
}

int QuorvaneMainComponent::getSlotMapEntry(int parameterIndex) const noexcept
{
    return isHostSlot(parameterIndex) ? slotMap[static_cast<size_t>(parameterIndex)].load() : -1;
}

void QuorvaneMainComponent::setPatchParameter(int index, double value) noexcept
{
    VLRenderEngine* e = engineHost.engine();
    // A host writes back what it read, in single precision: that leaves the value as it is.
    if (e == nullptr || static_cast<float>(getPatchParameter(index)) == static_cast<float>(value))
        return;
    e->getParameterManager()->setParameter(index, value);
}

double QuorvaneMainComponent::getPatchParameter(int index) const noexcept
{
    VLRenderEngine* e = engineHost.engine();
    if (e == nullptr)
        return 0.0;
    double written = 0.0;
    const bool hostWrote = e->getParameterManager()->getParameter(index, written) == resultDone;
    // The control value itself: a restore, a slider or a controller moves it without passing
    // through the host's slot. While it still holds the host's last write, that is read back
    // exactly as written (the control value keeps 31 bits).
    if (isHostSlot(index))
        if (const std::uint16_t id = engineHost.parameterControlId(index); id != 0)
        {
            const double value = e->getControlManager()->getStoredControlValue(id);
            return hostWrote && std::abs(written - value) <= controlValueStep ? written : value;
        }
    return hostWrote ? written : 0.0;
}

juce::String QuorvaneMainComponent::getParameterName(int hostSlot) const
{
    return engineHost.openPatch().parameterName(getHostMapEntry(hostSlot));
}

juce::String QuorvaneMainComponent::getParameterText(int hostSlot) const
{
    return engineHost.openPatch().parameterDescription(getHostMapEntry(hostSlot));
}

// ---------------------------------------------------------------------------------------------
// The host map

int QuorvaneMainComponent::installHostMap(const std::array<bool, numParameterSliders>& used)
{
    // Host slot 0 drives the first parameter the patch uses, slot 1 the second, and so on.
    int slot = 0;
    for (int i = 0; i < numParameterSliders; ++i)
    {
        const auto k = static_cast<size_t>(i);
        slotMap[k].store(used[k] ? slot : -1);
        if (used[k])
            hostMap[static_cast<size_t>(slot++)].store(i);
    }
    const int count = slot;
    for (; slot < numHostSlots; ++slot)
        hostMap[static_cast<size_t>(slot)].store(-1);
    return count;
}

void QuorvaneMainComponent::refreshBankDirectory()
{
    const juce::ScopedLock lock(engineHost.lock());
    bankDirectory.clear();
    // In the order in which the bank-file manager finds a bank by identity.
    for (int i = 0; i < bankManager->getBankCount(); ++i)
        bankDirectory.emplace_back(bankManager->getBankUuid(i).bytes(),
                                   bankManager->getBankFilePath(i));
    for (int i = 0; i < bankManager->getBankCount(); ++i)
        if (!bankManager->getBankListedUuid(i).equals(bankManager->getBankUuid(i)))
            bankDirectory.emplace_back(bankManager->getBankListedUuid(i).bytes(),
                                       bankManager->getBankFilePath(i));
    bankDirectory.insert(bankDirectory.end(), unscannedBanks.begin(), unscannedBanks.end());
}

// ---------------------------------------------------------------------------------------------
// Sliders

int QuorvaneMainComponent::parameterIndexOf(const juce::Slider* slider) const
{
    for (int k = numParameterSliders - 1; k >= 0; --k)
        if (parameterSliders[static_cast<size_t>(k)].get() == slider)
            return k;
    return -1;
}

void QuorvaneMainComponent::sliderValueChanged(juce::Slider* slider)
{
    int hostSlot = -1;
    bool tellHost = false;
    const double value = slider->getValue();
    {
        const juce::ScopedLock lock(engineHost.lock());
        if (engineHost.engine() == nullptr)
            return;
        if (slider == outputVolumeSlider.get())
        {
            engineHost.engine()->setControlValue(engineHost.partVolumeId(), value);
        }
        else if (slider == preCompressionSlider.get())
        {
            keptPreCompression = value;
            engineHost.engine()->setPartPreCompressionVolume(engineHost.partId(), value);
        }
        else if (slider == rollOffSlider.get())
        {
            keptRollOff = value;
            engineHost.engine()->setPartCompressorRollOff(engineHost.partId(), value);
        }
        else if (slider == thresholdSlider.get())
        {
            keptThreshold = value;
            engineHost.engine()->setPartCompressorThreshold(engineHost.partId(), value);
        }
        else if (const int k = parameterIndexOf(slider); k >= 0)
        {
            const std::uint16_t id = engineHost.parameterControlId(k);
            engineHost.engine()->setControlValue(id, value);
            hostSlot = getSlotMapEntry(k);
            tellHost = true;
        }
    }
    // The host may call straight back (names, values): never under the UI lock.
    if (tellHost)
        notifyHostSetParameter(hostSlot, static_cast<float>(value));
    postCommandMessage(commandRepaint);
}

void QuorvaneMainComponent::sliderDragStarted(juce::Slider* slider)
{
    if (const int k = parameterIndexOf(slider); k >= 0)
        notifyHostBeginGesture(getSlotMapEntry(k));
}

void QuorvaneMainComponent::sliderDragEnded(juce::Slider* slider)
{
    if (const int k = parameterIndexOf(slider); k >= 0)
        notifyHostEndGesture(getSlotMapEntry(k));
}

// ---------------------------------------------------------------------------------------------
// Host callbacks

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
