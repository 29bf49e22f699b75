#include "plugin/model/QuorvaneHostParameters.h"

#include "engine/VLControlManager.h"
#include "engine/VLParameterManager.h"
#include "plugin/model/QuorvaneEngineHost.h"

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
    return slot >= 0 && slot < QuorvaneHostParameters::numHostSlots;
}

} // namespace

QuorvaneHostParameters::QuorvaneHostParameters(QuorvaneEngineHost& h) : host(h)
{
    for (auto& entry : hostMap)
        entry.store(-1);
    for (auto& entry : slotMap)
        entry.store(-1);
}

int QuorvaneHostParameters::hostMapEntry(int hostSlot) const noexcept
{
    return isHostSlot(hostSlot) ? hostMap[static_cast<size_t>(hostSlot)].load() : -1;
}

int QuorvaneHostParameters::slotMapEntry(int parameterIndex) const noexcept
{
    return isHostSlot(parameterIndex) ? slotMap[static_cast<size_t>(parameterIndex)].load() : -1;
}

void QuorvaneHostParameters::setPatchParameter(int index, double value) noexcept
{
    VLRenderEngine* e = host.engine();
    // A host writes back what it read, in single precision: that leaves the value as it is.
    if (e == nullptr || static_cast<float>(getPatchParameter(index)) == static_cast<float>(value))
        return;
    e->getParameterManager()->setParameter(index, value);
}

double QuorvaneHostParameters::getPatchParameter(int index) const noexcept
{
    VLRenderEngine* e = host.engine();
    if (e == nullptr)
        return 0.0;
    double written = 0.0;
    const bool hostWrote = e->getParameterManager()->getParameter(index, written) == resultDone;
    // The control value itself: a restore, a slider or a controller moves it without passing
    // through the host's slot. While it still holds the host's last write, that is read back
    // exactly as written (the control value keeps 31 bits).
    if (isHostSlot(index))
        if (const std::uint16_t id = host.parameterControlId(index); id != 0)
        {
            const double value = e->getControlManager()->getStoredControlValue(id);
            return hostWrote && std::abs(written - value) <= controlValueStep ? written : value;
        }
    return hostWrote ? written : 0.0;
}

juce::String QuorvaneHostParameters::parameterName(int hostSlot) const
{
    return host.openPatch().parameterName(hostMapEntry(hostSlot));
}

juce::String QuorvaneHostParameters::parameterText(int hostSlot) const
{
    return host.openPatch().parameterDescription(hostMapEntry(hostSlot));
}

int QuorvaneHostParameters::install(const std::array<bool, numHostSlots>& used)
{
    // Host slot 0 drives the first parameter the patch uses, slot 1 the second, and so on.
    int slot = 0;
    for (int i = 0; i < numHostSlots; ++i)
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

void QuorvaneHostParameters::setBeginGestureCallback(GestureCallback function, void* context)
{
    beginGestureCallback = {function, context};
}

void QuorvaneHostParameters::setEndGestureCallback(GestureCallback function, void* context)
{
    endGestureCallback = {function, context};
}

void QuorvaneHostParameters::setSetParameterCallback(SetParameterCallback function, void* context)
{
    setParameterCallback = {function, context};
}

void QuorvaneHostParameters::setUpdateDisplayCallback(UpdateDisplayCallback function, void* context)
{
    updateDisplayCallback = {function, context};
}

void QuorvaneHostParameters::notifyBeginGesture(int hostSlot) const
{
    if (beginGestureCallback.function != nullptr)
        beginGestureCallback.function(beginGestureCallback.context, hostSlot);
}

void QuorvaneHostParameters::notifyEndGesture(int hostSlot) const
{
    if (endGestureCallback.function != nullptr)
        endGestureCallback.function(endGestureCallback.context, hostSlot);
}

void QuorvaneHostParameters::notifySetParameter(int hostSlot, float value) const
{
    if (setParameterCallback.function != nullptr)
        setParameterCallback.function(setParameterCallback.context, hostSlot, value);
}

void QuorvaneHostParameters::notifyUpdateDisplay() const
{
    if (updateDisplayCallback.function != nullptr)
        updateDisplayCallback.function(updateDisplayCallback.context);
}

bool QuorvaneHostParameters::setFromWindow(int parameterIndex, double value)
{
    int hostSlot = -1;
    {
        const juce::ScopedLock lock(host.lock());
        VLRenderEngine* e = host.engine();
        if (e == nullptr)
            return false;
        e->setControlValue(host.parameterControlId(parameterIndex), value);
        hostSlot = slotMapEntry(parameterIndex);
    }
    // The host may call straight back (names, values): never under the instance lock.
    notifySetParameter(hostSlot, static_cast<float>(value));
    return true;
}

void QuorvaneHostParameters::beginGestureFromWindow(int parameterIndex) const
{
    notifyBeginGesture(slotMapEntry(parameterIndex));
}

void QuorvaneHostParameters::endGestureFromWindow(int parameterIndex) const
{
    notifyEndGesture(slotMapEntry(parameterIndex));
}

} // namespace velmora
