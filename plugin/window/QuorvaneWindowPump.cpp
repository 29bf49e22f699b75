#include "plugin/window/QuorvaneWindowPump.h"

#include "plugin/QuorvaneMainComponent.h"

#include <algorithm>

namespace velmora
{

namespace
{
constexpr double meterLow = static_cast<double>(0.9f);
constexpr double midiMeterHigh = static_cast<double>(0.95f);
constexpr double meterRangeWidth = static_cast<double>(1.4f);
} // namespace

void QuorvaneWindowPump::PointerWatch::heard()
{
    if (owner != nullptr)
        owner->pump().pointerMoved();
}

QuorvaneWindowPump::QuorvaneWindowPump(QuorvaneMainComponent& windowIn,
                                       std::function<void()> drainMarkedWorkIn)
    : window(windowIn), drainMarkedWork(std::move(drainMarkedWorkIn)), pointerWatch(&windowIn)
{
    const VLFRange levelRange(0.0, meterRangeWidth);
    for (size_t channel = 0; channel < 2; ++channel)
    {
        inputMeters[channel] = std::make_unique<VLSignalMeterComponent>(
            10, meterLow, 1.0, 0.0, levelRange, VLSignalMeterComponent::kBarMode);
        outputMeters[channel] = std::make_unique<VLSignalMeterComponent>(
            100, meterLow, 1.0, 0.0, levelRange, VLSignalMeterComponent::kBarMode);
        window.addAndMakeVisible(*inputMeters[channel]);
        window.addAndMakeVisible(*outputMeters[channel]);
    }
    midiMeter = std::make_unique<VLSignalMeterComponent>(
        250, meterLow, midiMeterHigh, 0.5, VLFRange(0.0, 1.0), VLSignalMeterComponent::kLightMode);
    window.addAndMakeVisible(*midiMeter);
    // The window watch polls what the meters show (signalLevelCallback, with the output meters
    // naming the part by outputMeterSource, and midiActivityLevelCallback) once a frame, for
    // all of them together, and hands over only what moves: a timer of each meter's own, and a
    // posted repaint per poll, cost a host a round of messages with every tick.
    for (int i = 0; i < static_cast<int>(meterValues.size()); ++i)
        polledMeter(i).setDriven(true);
}

QuorvaneWindowPump::~QuorvaneWindowPump()
{
    stop();
}

void QuorvaneWindowPump::stop()
{
    stopTimer();
    if (windowWatch != nullptr)
    {
        windowWatch->signalThreadShouldExit();
        windowWatch->notify();
        windowWatch->stopThread(-1);
    }
    drainWake.cancelPendingUpdate();
}

void QuorvaneWindowPump::timerCallback()
{
    tick();
}

void QuorvaneWindowPump::tick()
{
    ++drainCount;
    drainMarkedWork();
    if (window.isReady())
    {
        showMeterValues();
        window.display().wakeIfSoundArrived();
    }
    restTooltips();
    updateDrainTimer();
}

void QuorvaneWindowPump::workFound()
{
    drainFoundWorkAt = juce::Time::getMillisecondCounter();
    updateDrainTimer();
}

void QuorvaneWindowPump::windowShowingChanged()
{
    updateDrainTimer();
    // A tooltip window polls the mouse from its making: it lives only while the window shows.
    if (!window.isShowing())
        tooltipWindow.reset();
    else
        pointerMoved();
}

void QuorvaneWindowPump::updateDrainTimer()
{
    watchWindow(window.isShowing());
    if (window.isShowing())
    {
        const std::uint32_t now = juce::Time::getMillisecondCounter();
        // The window comes up busy, until nothing was drained for a while.
        if (!isTimerRunning() && !drainAtRest)
            drainFoundWorkAt = now;
        // What the audio thread marks reaches the window only through this timer or the window
        // watch. Each tick is what an editor left alone costs a host's message thread: at rest
        // the timer looks five times less often while a tooltip may still come, and then stops.
        // Host blocks arriving keep nothing busy here: the watch polls the meters.
        const bool quiet = now - drainFoundWorkAt > drainRestMilliseconds;
        if (quiet && tooltipWindow == nullptr)
        {
            restDrain();
            return;
        }
        drainAtRest = false;
        watchArmed.store(false);
        const int interval = quiet ? restingDrainIntervalMilliseconds : drainIntervalMilliseconds;
        if (!isTimerRunning() || getTimerInterval() != interval)
            startTimer(interval);
    }
    else
    {
        stopTimer();
        drainAtRest = false;
        watchArmed.store(false);
    }
}

void QuorvaneWindowPump::restDrain()
{
    stopTimer();
    drainAtRest = true;
    watchArmed.store(true);
}

void QuorvaneWindowPump::watchWindow(bool on)
{
    if (watching.load() == on)
        return;
    watching.store(on);
    if (!on)
        return;
    if (windowWatch == nullptr)
    {
        windowWatch = std::make_unique<WindowWatch>(*this, window);
        windowWatch->startThread();
    }
    windowWatch->notify();
}

VLSignalMeterComponent& QuorvaneWindowPump::polledMeter(int index) const
{
    if (index == midiLightIndex)
        return *midiMeter;
    const auto channel = static_cast<size_t>(index % 2);
    return index < 2 ? *inputMeters[channel] : *outputMeters[channel];
}

void QuorvaneWindowPump::showMeterValues()
{
    const std::uint32_t fresh = freshMeterValues.exchange(0);
    for (int i = 0; i < static_cast<int>(meterValues.size()); ++i)
        if ((fresh & (1u << i)) != 0)
            polledMeter(i).showPolledValue(meterValues[static_cast<size_t>(i)].load());
}

void QuorvaneWindowPump::WindowWatch::run()
{
    std::uint32_t blocksSeen = window.getInstance().blocks().hostBlockCount();
    int pace = meterPollMilliseconds;
    while (!threadShouldExit())
    {
        if (!pump.watching.load())
        {
            // What the meters show is for the window to say again when it comes back.
            handedKnown = false;
            recentLevels = {};
            recentAt = {};
            wait(-1);
            continue;
        }
        juce::Thread::sleep(pace);
        if (!pump.watching.load())
            continue;
        const std::uint32_t blocks = window.getInstance().blocks().hostBlockCount();
        const bool blocksArrived = blocks != blocksSeen;
        blocksSeen = blocks;
        // Levels move only with host blocks, and a meter that still shows one (or has one to
        // show) falls once they stop; otherwise the meters are left alone.
        const bool levelsShown =
            handOverWaits || std::any_of(handedValues.begin(), handedValues.end(),
                                         [](double v) { return v != 0.0; });
        bool wake = (blocksArrived || levelsShown || !handedKnown) && pollMeters();
        if (handOverWaits)
        {
            // The waiting bar is handed over when its pace allows, not at the next poll after
            // (a due already past: the poll found the instance lock busy).
            const auto due =
                static_cast<std::int32_t>(handOverDue - juce::Time::getMillisecondCounter());
            pace = due > 0 ? std::min(due, meterPollMilliseconds) : meterPollMilliseconds;
        }
        else if (levelsShown)
            pace = meterPollMilliseconds;
        else
            pace = blocksArrived ? quietPollMilliseconds : restingDrainIntervalMilliseconds;
        wake = window.display().hasSoundArrived() || wake;
        bool armed = true;
        if (window.getInstance().controls().parametersMoved() &&
            pump.watchArmed.compare_exchange_strong(armed, false))
            wake = true;
        if (wake)
            pump.drainWake.triggerAsyncUpdate();
    }
}

bool QuorvaneWindowPump::WindowWatch::pollMeters()
{
    constexpr int count = polledMeterCount;
    std::array<double, count> levels{};
    std::array<bool, count> polled{};
    {
        // Never waits: an engine build, or a handler on the message thread, costs a frame.
        const juce::ScopedTryLock lock(window.getInstance().engine().lock());
        if (!lock.isLocked())
            return false;
        for (std::int32_t channel = 0; channel < 2; ++channel)
        {
            levels[static_cast<size_t>(channel)] =
                QuorvaneMainComponent::signalLevelCallback(&window, 0, channel, 0);
            // The part reports the peak gathered up to its previous reading: read again at
            // once, it gives the peak since the last poll.
            QuorvaneMainComponent::signalLevelCallback(
                &window, QuorvaneMainComponent::outputMeterSource, channel, 0);
            levels[static_cast<size_t>(2 + channel)] = QuorvaneMainComponent::signalLevelCallback(
                &window, QuorvaneMainComponent::outputMeterSource, channel, 0);
            polled[static_cast<size_t>(channel)] = true;
            polled[static_cast<size_t>(2 + channel)] = true;
        }
    }
    const std::uint32_t now = juce::Time::getMillisecondCounter();
    if (!handedKnown || now - lightPolledAt >= midiLightMilliseconds)
    {
        levels[midiLightIndex] = QuorvaneMainComponent::midiActivityLevelCallback(&window);
        polled[midiLightIndex] = true;
        lightPolledAt = now;
    }
    // A bar shows the largest level of its window: a level held for a moment stays, a steady
    // tone's peaks (one a period) all fall within it, and a fall shows once the window has
    // passed.
    recentIndex = (recentIndex + 1) % recentPolls;
    recentAt[static_cast<size_t>(recentIndex)] = now;
    for (size_t bar = 0; bar < recentLevels.size(); ++bar)
    {
        auto& recent = recentLevels[bar];
        recent[static_cast<size_t>(recentIndex)] = levels[bar];
        // Each poll read the peak since the one before: those made within the window cover
        // it, back to the poll before the oldest of them.
        for (size_t k = 0; k < recent.size(); ++k)
            if (now - recentAt[k] < meterWindowMilliseconds)
                levels[bar] = std::max(levels[bar], recent[k]);
    }
    // The meters whose picture moved go over together, in one turn of the message thread and
    // one paint, once one of them may: each turn and paint costs as much as the few bars it
    // redraws.
    std::array<VLSignalMeterComponent::Picture, count> pictures{};
    std::uint32_t moved = 0;
    bool anyMayGo = false;
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (!polled[k])
            continue;
        pictures[k] = pump.polledMeter(i).pictureFor(levels[k]);
        if (handedKnown && pictures[k] == handed[k])
            continue;
        moved |= 1u << i;
        anyMayGo = anyMayGo || !handedKnown || i == midiLightIndex ||
                   now - handedAt[k] >= meterRedrawMilliseconds;
    }
    std::uint32_t fresh = 0;
    handOverWaits = false;
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if ((moved & (1u << i)) == 0)
            continue;
        if (!anyMayGo)
        {
            const std::uint32_t due = handedAt[k] + meterRedrawMilliseconds;
            if (!handOverWaits || static_cast<std::int32_t>(due - handOverDue) < 0)
                handOverDue = due;
            handOverWaits = true;
            continue;
        }
        pump.meterValues[k].store(levels[k]);
        fresh |= 1u << i;
        handed[k] = pictures[k];
        handedValues[k] = levels[k];
        handedAt[k] = now;
    }
    pump.freshMeterValues.fetch_or(fresh);
    handedKnown = true;
    return fresh != 0;
}

void QuorvaneWindowPump::pointerMoved()
{
    pointerMovedAt = juce::Time::getMillisecondCounter();
    if (tooltipWindow == nullptr && window.isShowing())
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow>();
        // The drain's tick lets the tooltip window rest again.
        updateDrainTimer();
    }
}

void QuorvaneWindowPump::restTooltips()
{
    // A tip comes only after the pointer moved onto what has one, which wakes the window
    // again; a tip still up stays.
    if (tooltipWindow != nullptr && !tooltipWindow->isVisible() &&
        juce::Time::getMillisecondCounter() - pointerMovedAt > tooltipRestMilliseconds)
        tooltipWindow.reset();
}

} // namespace velmora
