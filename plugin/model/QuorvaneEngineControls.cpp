/*
 * Passes the window's requests to the engine and reads back what the window shows. Parameter moves
 * wait as bits in the host: parametersMoved only looks at them, takeMovedParameterValues clears
 * them and reads the parameters they name, and takeShownValues clears them because it reads every
 * parameter anyway. Engine calls are made under the instance lock, so the engine cannot be
 * replaced by another thread meanwhile.
 */
#include "plugin/model/QuorvaneEngineControls.h"

#include "engine/VLControlManager.h"
#include "plugin/model/QuorvaneEngineHost.h"

namespace velmora
{

namespace
{
constexpr std::int32_t resultDone = 1;

// The engine's tap function for every tap: the context is the tap.
void tapSamples(void* context, std::int64_t, const void*, const void*, const double* samples,
                std::int32_t byteCount)
{
    // replaceDataTap passes the context as a QuorvaneDataTap pointer, so this cast gets the same
    // pointer back, whatever class derives from it.
    if (context != nullptr)
        static_cast<QuorvaneDataTap*>(context)->samplesArrived(samples, byteCount);
}
} // namespace

QuorvaneEngineControls::QuorvaneEngineControls(QuorvaneEngineHost& h) : host(h) {}

bool QuorvaneEngineControls::parametersMoved() const noexcept
{
    return host.movedParameters() != 0;
}

QuorvaneEngineControls::MovedValues QuorvaneEngineControls::takeMovedParameterValues()
{
    MovedValues taken;
    // The bits are taken before the values are read: a move that comes in between sets its bit
    // again and is read on the next take. The other order could lose it.
    const std::uint32_t changed = host.takeMovedParameters();
    const juce::ScopedLock lock(host.lock());
    VLRenderEngine* engine = host.engine();
    if (engine == nullptr || changed == 0)
        return taken;
    const VLControlManager& controls = *engine->getControlManager();
    // A mask of 5 has bits 0 and 2 set, so only values[0] and values[2] are read; the others stay
    // 0.0.
    for (int k = 0; k < QuorvaneEngineHost::numParameters; ++k)
    {
        if ((changed & (1u << k)) == 0)
            continue;
        // The bits were taken before the lock, so a build in between may have left parameter k
        // without a control value.
        const std::uint16_t id = host.parameterControlId(k);
        if (id == 0)
            continue;
        taken.values[static_cast<size_t>(k)] =
            controls.isControlValueInUse(id) ? controls.getControlValue(id) : 0.0;
        taken.moved |= 1u << k;
    }
    return taken;
}

double QuorvaneEngineControls::signalLevel(std::int64_t source, int channel) const
{
    // A meter never stalls its thread behind an engine build.
    const juce::ScopedTryLock lock(host.lock());
    // The engine is looked at only once the lock is held; a meter that finds it busy shows 0.0 for
    // that reading.
    if (!lock.isLocked() || host.engine() == nullptr)
        return 0.0;
    VLRenderEngine* engine = host.engine();
    // The part's id is looked up under the lock, since each build makes a new part.
    const std::int64_t from = source == partSource ? host.partId() : source;
    double level = 0.0;
    if (engine->getSignalLevel(from, channel, &level) != resultDone)
        return 0.0;
    return level;
}

QuorvaneEngineControls::ShownValues QuorvaneEngineControls::takeShownValues()
{
    ShownValues shown;
    const juce::ScopedLock lock(host.lock());
    // Cleared before the reads below, so a move during them is still reported by the next take.
    host.takeMovedParameters();
    VLRenderEngine* engine = host.engine();
    if (engine == nullptr)
        return shown;
    shown.engine = true;
    const VLControlManager& controls = *engine->getControlManager();
    const std::uint16_t partVolumeId = host.partVolumeId();
    if (controls.isControlValueInUse(partVolumeId))
        shown.outputVolume = controls.getStoredControlValue(partVolumeId);
    for (int k = 0; k < QuorvaneEngineHost::numParameters; ++k)
    {
        if (const std::uint16_t id = host.parameterControlId(k); id != 0)
        {
            // Read whether or not the value is in use, where takeMovedParameterValues gives 0.0
            // for one that is not.
            shown.values[static_cast<size_t>(k)] = controls.getStoredControlValue(id);
            shown.parameters |= 1u << k;
        }
    }
    shown.outputMuted = engine->isOutputMuted();
    return shown;
}

bool QuorvaneEngineControls::setOutputVolume(double value)
{
    const juce::ScopedLock lock(host.lock());
    VLRenderEngine* engine = host.engine();
    if (engine == nullptr)
        return false;
    engine->setControlValue(host.partVolumeId(), value);
    return true;
}

void QuorvaneEngineControls::setMuteOutput(bool mute)
{
    const juce::ScopedLock lock(host.lock());
    if (VLRenderEngine* engine = host.engine())
        engine->setMuteOutput(mute);
}

void QuorvaneEngineControls::postReset()
{
    const juce::ScopedLock lock(host.lock());
    if (VLRenderEngine* engine = host.engine())
        engine->postResetAllParts();
}

// Without an engine the note is dropped, not held for a later one.
void QuorvaneEngineControls::noteOn(int note, double velocity)
{
    const juce::ScopedLock lock(host.lock());
    if (VLRenderEngine* engine = host.engine())
        engine->noteOnAll(note, velocity);
}

void QuorvaneEngineControls::noteOff(int note)
{
    const juce::ScopedLock lock(host.lock());
    if (VLRenderEngine* engine = host.engine())
        engine->noteOffAll(note);
}

bool QuorvaneEngineControls::replaceDataTap(QuorvaneDataTap& tap, bool tapWasOn,
                                            const std::function<bool()>& swapDisplay)
{
    const juce::ScopedLock lock(host.lock());
    VLRenderEngine* engine = host.engine();
    // The tap comes off before swapDisplay can delete the display it feeds. The lock is held until
    // the end, so no other thread can build a new engine between removal and adding.
    if (tapWasOn && engine != nullptr)
        engine->removeDataTap(host.partId(), &tapSamples, &tap);
    const bool stands = swapDisplay();
    // When swapDisplay gives false the tap stays off, so the caller should hand this call's result
    // in as tapWasOn the next time, as long as the same engine runs.
    if (stands && engine != nullptr)
        engine->addDataTap(host.partId(), &tapSamples, &tap);
    return stands;
}

} // namespace velmora
