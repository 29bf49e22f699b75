/*
 * Gathers work from other threads as atomic marks and hands it to the handler on the message
 * thread. A mark is stored before its wake-up is requested, so the turn that follows finds it.
 * Each run takes marks by exchange, so repeated ones merge into one call. The timer drains the
 * same engine marks as the engine updater.
 */
#include "plugin/model/QuorvaneMessageThreadWork.h"

namespace velmora
{

QuorvaneMessageThreadWork::QuorvaneMessageThreadWork(Handler& h) : handler(h) {}

QuorvaneMessageThreadWork::~QuorvaneMessageThreadWork()
{
    cancel();
}

void QuorvaneMessageThreadWork::markEngineRebuilt()
{
    engineWork.fetch_or(engineRebuilt);
    engineUpdater.triggerAsyncUpdate();
}

void QuorvaneMessageThreadWork::markPatchChanged()
{
    engineWork.fetch_or(patchChanged);
    engineUpdater.triggerAsyncUpdate();
}

void QuorvaneMessageThreadWork::presetReload()
{
    presetReloadQueued.store(true);
    stateUpdater.triggerAsyncUpdate();
}

void QuorvaneMessageThreadWork::restoreFollowUp()
{
    const juce::MessageManager* messages = juce::MessageManager::getInstanceWithoutCreating();
    // With no message manager yet, the restore is marked like one from a host thread.
    if (messages != nullptr && messages->isThisTheMessageThread())
    {
        handler.runStateWork(false, true);
        return;
    }
    restoreQueued.store(true);
    stateUpdater.triggerAsyncUpdate();
}

void QuorvaneMessageThreadWork::lookAgainSoon()
{
    engineWork.fetch_or(patchChanged);
    // A running timer is left alone, since restarting it would push the pending look back.
    if (!isTimerRunning())
        startTimer(lookAgainMilliseconds);
}

void QuorvaneMessageThreadWork::cancel()
{
    stopTimer();
    engineUpdater.cancelPendingUpdate();
    stateUpdater.cancelPendingUpdate();
}

void QuorvaneMessageThreadWork::timerCallback()
{
    // Runs again only when the look finds the switch still finishing.
    stopTimer();
    runEngineWork();
}

void QuorvaneMessageThreadWork::runEngineWork()
{
    // Takes both bits at once: 1 and 2 read as 3, giving one call with both flags true.
    const std::uint32_t work = engineWork.exchange(0);
    if (work != 0)
        handler.runEngineWork((work & engineRebuilt) != 0, (work & patchChanged) != 0);
}

void QuorvaneMessageThreadWork::runStateWork()
{
    if (presetReloadQueued.exchange(false))
        handler.runStateWork(true, false);
    if (restoreQueued.exchange(false))
        handler.runStateWork(false, true);
}

} // namespace velmora
