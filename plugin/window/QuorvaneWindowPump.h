#pragma once

#include "widgets/VLSignalMeterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmora
{

class QuorvaneMainComponent;

/** What the window costs a host while it shows: the drain timer that brings what other threads
    marked to the message thread, and its rest; the window watch, a thread of ours that polls
    the level meters' sources and wakes the drain through an async updater of its own; the five
    level meters (children of the window); and the tooltip window with the pointer watch that
    lets it rest while the pointer is still.

    Threads: the message thread for everything but the window watch, which touches atomics,
    the meters' pictureFor, the wake-up updater and, by trying the instance lock (never
    waiting for it), the engine's meters. The watch is stopped (stop()) before the meters go. */
class QuorvaneWindowPump : private juce::Timer
{
public:
    /** How often the message thread looks at what other threads marked, while the window
        shows and work was found of late; at rest (nothing drained for drainRestMilliseconds),
        less often while a tooltip may still come, and not at all otherwise: then the window
        watch looks at that interval from a thread of its own and wakes the drain. */
    static constexpr int drainIntervalMilliseconds = 20;
    static constexpr int restingDrainIntervalMilliseconds = 100;
    static constexpr std::uint32_t drainRestMilliseconds = 1000;
    /** How often the window watch polls the level meters' sources: while a bar shows a level,
        and while host blocks arrive with the bars at rest (a sound that starts shows within
        that); with neither, every restingDrainIntervalMilliseconds. */
    static constexpr int meterPollMilliseconds = 25;
    static constexpr int quietPollMilliseconds = 66;
    /** A level meter shows the largest level the polls of this last while read (each the
        peak since the poll before): time for a whole period of the lowest tones, so that a
        steady sound holds its bar still and only a change of its level moves it. */
    static constexpr std::uint32_t meterWindowMilliseconds = 50;
    /** A bar is redrawn at most this often, with every other bar that moved. Under Wine each
        redraw costs the host and its server some thirty wake-ups, and a bar that keeps moving
        (a swelling drone) would be redrawn at every poll; one that was still shows a new level
        at the next poll, one that moved of late when its pace allows, so a change of level
        shows within 100 ms. */
    static constexpr std::uint32_t meterRedrawMilliseconds = 90;
    /** How often it polls the MIDI light's source. */
    static constexpr std::uint32_t midiLightMilliseconds = 250;
    /** The meters the window watch polls, by index: the two input bars, the two output bars
        (the bars first), the MIDI light. */
    static constexpr int barMeterCount = 4;
    static constexpr int midiLightIndex = barMeterCount;
    static constexpr int polledMeterCount = barMeterCount + 1;
    /** How long the pointer stays still, with no tip up, before the tooltip window rests. */
    static constexpr std::uint32_t tooltipRestMilliseconds = 2000;

    /** Hears the pointer over a window of ours, as a mouse listener of the window and all it
        holds: the tooltip window, which polls the mouse eighteen times a second, rests while
        the pointer is still and no tip is up, and wakes when the pointer moves. */
    class PointerWatch : public juce::MouseListener
    {
    public:
        explicit PointerWatch(QuorvaneMainComponent* owner) : owner(owner) {}
        void mouseEnter(const juce::MouseEvent&) override { heard(); }
        void mouseExit(const juce::MouseEvent&) override { heard(); }
        void mouseMove(const juce::MouseEvent&) override { heard(); }
        void mouseDown(const juce::MouseEvent&) override { heard(); }
        void mouseDrag(const juce::MouseEvent&) override { heard(); }
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override
        {
            heard();
        }

    private:
        void heard();
        juce::Component::SafePointer<QuorvaneMainComponent> owner;
    };

    /** Makes the meters as children of the window. `drainMarkedWork` is the window's share of
        each drain (what the audio thread marked); the pump calls it first. Message thread. */
    QuorvaneWindowPump(QuorvaneMainComponent& window, std::function<void()> drainMarkedWork);
    ~QuorvaneWindowPump() override;

    // ---- Message thread ----

    /** The window came or went: the drain and the watch follow, and the tooltip window lives
        only while it shows. */
    void windowShowingChanged();
    /** Work was found: the drain looks at the busy rate (its timer follows at once). */
    void workFound();
    /** One look of the drain: the work marked, the meters' values, the display's wake, the
        tooltips, the timer. */
    void tick();
    /** The pointer moved over a window of ours: the tooltip window wakes. */
    void pointerMoved();
    /** Stops the timer, the window watch (waiting for its thread) and a pending wake-up.
        Before the meters or anything the watch reaches goes. */
    void stop();
    /** The listener that every window of ours showing tips adds for the pointer. */
    PointerWatch& getPointerWatch() { return pointerWatch; }

    VLSignalMeterComponent& getInputMeter(int channel) const
    {
        return *inputMeters[static_cast<size_t>(channel)];
    }
    VLSignalMeterComponent& getOutputMeter(int channel) const
    {
        return *outputMeters[static_cast<size_t>(channel)];
    }
    VLSignalMeterComponent& getMidiMeter() const { return *midiMeter; }

    // ---- For tests (message thread) ----

    /** Whether the drain timer runs. */
    bool isDrainTimerRunning() const { return isTimerRunning(); }
    int getDrainInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }
    /** Whether the drain rests with its timer stopped while the window watch looks. */
    bool isDrainWatching() const { return watchArmed.load(); }
    /** Whether the window watch watches (the window shows). */
    bool isWindowWatched() const { return watching.load(); }
    /** How many drains have run, by timer or on the watch's word. */
    int getDrainCount() const { return drainCount; }
    /** Whether the tooltip window (which polls the mouse) exists: only while the window
        shows, and not while the pointer rests with no tip up. */
    bool hasTooltipWindow() const { return tooltipWindow != nullptr; }

private:
    /** The drain's tick. */
    void timerCallback() override;
    /** The drain timer runs while the window shows; at the resting interval while nothing was
        drained of late but a tooltip may still come; without either, the drain rests
        (restDrain). The window watch watches while the window shows. */
    void updateDrainTimer();
    /** Stops the drain's timer and has the watch look instead. */
    void restDrain();
    /** Starts or stops the window watch's looks. */
    void watchWindow(bool on);
    VLSignalMeterComponent& polledMeter(int index) const;
    /** Shows the values the watch handed over. */
    void showMeterValues();
    /** Lets the tooltip window rest once the pointer has been still with no tip up. */
    void restTooltips();

    /** Wakes the drain from its rest, on the window watch's word. */
    struct DrainWake : juce::AsyncUpdater
    {
        explicit DrainWake(QuorvaneWindowPump& o) : owner(o) {}
        void handleAsyncUpdate() override { owner.tick(); }
        QuorvaneWindowPump& owner;
    };

    /** While the window shows: at the pace meterPollMilliseconds names, polls the level
        meters' sources and hands over the values whose picture moved (a bar's level is the
        largest its polls of the last meterWindowMilliseconds read, handed over at most every
        meterRedrawMilliseconds); wakes the drain for them, for work the audio thread marked
        while the drain rests, and for sound that reached a display at rest. A plain sleep
        wakes only this thread, where under Wine each tick of a timer is a round of messages
        and waits through the server, and each message to the host's thread another. While the
        window does not show it waits without a limit. It touches atomics, the meters'
        pictureFor, the drain's async updater and, by trying the instance lock, the engine's
        meters. */
    class WindowWatch : public juce::Thread
    {
    public:
        WindowWatch(QuorvaneWindowPump& pump, QuorvaneMainComponent& window)
            : juce::Thread("Quorvane window watch"), pump(pump), window(window)
        {
        }
        void run() override;

    private:
        /** Polls the meters' sources and hands over the values whose picture moved; true when
            it handed over any. */
        bool pollMeters();
        QuorvaneWindowPump& pump;
        QuorvaneMainComponent& window;
        /** The pictures of the values handed over last, the values and when, and whether they
            stand for what the meters show (not after the window was away). */
        std::array<VLSignalMeterComponent::Picture, polledMeterCount> handed{};
        std::array<double, polledMeterCount> handedValues{};
        std::array<std::uint32_t, polledMeterCount> handedAt{};
        bool handedKnown = false;
        /** A bar moved within meterRedrawMilliseconds of its last hand-over: it waits, the
            first of them until handOverDue (the millisecond counter's). */
        bool handOverWaits = false;
        std::uint32_t handOverDue = 0;
        /** The bars' last polls and when each was made, the newest at recentIndex: more
            than a window holds, as a poll at a hand-over's due time comes early. */
        static constexpr int recentPolls = 6;
        std::array<std::array<double, recentPolls>, barMeterCount> recentLevels{};
        std::array<std::uint32_t, recentPolls> recentAt{};
        int recentIndex = 0;
        std::uint32_t lightPolledAt = 0;
    };

    QuorvaneMainComponent& window;
    std::function<void()> drainMarkedWork;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    /** When a window of ours last heard the pointer. */
    std::uint32_t pointerMovedAt = 0;
    PointerWatch pointerWatch;
    std::array<std::unique_ptr<VLSignalMeterComponent>, 2> inputMeters;
    std::array<std::unique_ptr<VLSignalMeterComponent>, 2> outputMeters;
    std::unique_ptr<VLSignalMeterComponent> midiMeter;
    /** When the drain last found work. */
    std::uint32_t drainFoundWorkAt = 0;
    int drainCount = 0;
    DrainWake drainWake{*this};
    /** Made the first time the window shows; stopped by stop(). */
    std::unique_ptr<WindowWatch> windowWatch;
    /** The window shows: the watch watches (message thread sets it). */
    std::atomic<bool> watching{false};
    /** The drain rests and the watch looks for marked work (set by the message thread,
        cleared by either). */
    std::atomic<bool> watchArmed{false};
    /** The drain went to rest with its timer stopped. */
    bool drainAtRest = false;
    /** The meters' values the watch handed over, in polledMeter's order, and which are new
        since the drain last showed them (bit per meter). */
    std::array<std::atomic<double>, polledMeterCount> meterValues{};
    std::atomic<std::uint32_t> freshMeterValues{0};
};

} // namespace velmora
