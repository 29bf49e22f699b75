#pragma once

#include "engine/VLDataTapRing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <limits>

namespace velmora
{

/** The base of every signal display: carries the samples of the running part from the audio
    thread to the message thread without locks, and hands them to the display's processData.

    The part's data tap calls write (through dataTap) with every rendered block of its first
    output channel; the timer, running every interval while the animator is animating and
    shows on screen, takes
    what has arrived, up to the ring's end, and passes it to processData in place. The ring and
    its guard are VLDataTapRing: write never waits, never allocates and drops what does not fit.

    How an owner shows a display: construct it; reset(true); make it visible and add it as a
    child; setAnimating(true); register dataTap with this display as its context on the part.
    To take it away: remove the tap; reset(false); remove the child; delete it. The removal of
    the tap must return only once no dispatch still calls it.

    A display at rest: once its ticks have taken nothing but silence (or nothing) for as long
    as its picture takes to become silence's (ticksToShowSilence), every further tick would
    draw the same picture again, so the timer stops. Meanwhile write drops silent blocks and
    keeps a block with sound, and says so: its owner then wakes the display (wake) on the
    message thread.

    The component takes no clicks itself (its children may) and paints nothing.

    Threads: write and dataTap on the audio thread (any one thread); everything else on the
    message thread. */
class VLDataAnimator : public juce::Component, public juce::Timer
{
public:
    /** Stores the interval; not animating; a ring of interval x 705600 / 1000 bytes without
        storage. */
    explicit VLDataAnimator(int intervalMilliseconds);
    /** Stops animating (waiting for writers) and releases the ring's storage. */
    ~VLDataAnimator() override;

    /** A data-tap function (the part's and the operators' form): writes the block into the
        animator given as context. Audio thread; lock-free, allocation-free. */
    static void dataTap(void* context, std::int64_t sourceId, const void* reserved1,
                        const void* reserved2, const double* samples, std::int32_t byteCount);

    /** Any thread, in practice the audio thread: while animating, copies what fits of the block
        into the ring (up to its end and its free space) and drops the rest. While the display
        rests, a silent block is dropped and a block with sound is kept: true then (the owner
        wakes the display). Lock-free, allocation-free. */
    bool write(const void* data, int bytes);

    /** Stops animating (waiting until no writer is inside), then gives the ring storage for its
        whole length (true) or releases it (false); positions and fill count become zero.
        Displays override it, call this and then reset their own arrays. */
    virtual void reset(bool allocate);
    /** The display's hook: data points at bytes / 8 whole doubles in the order written
        (trailing bytes of a partial double are ignored); bytes may be 0. Message thread. The
        doubles may include values that are not numbers (see VLDataTapRing). */
    virtual void processData(const double* data, int bytes) = 0;
    /** On: accept writes, and run the timer while the display shows on screen. Off: stop the
        timer, refuse writes and wait, sleeping 9 ms between looks, until no writer is inside. */
    virtual void setAnimating(bool on);
    /** Whether the timer runs: only while animating and showing, and not at rest. Message
        thread. */
    bool isTicking() const { return isTimerRunning(); }
    /** Whether the display rests on silence. Any thread. */
    bool isResting() const { return resting.load(); }
    /** Ends a rest: the timer runs again while animating and showing. Message thread. */
    void wake();
    /** How many ticks of silence in a row this display needs until its picture is silence's
        and stays so (a tick that is not ready for a frame may count: the figure has room for
        it). None of its own: it never rests. */
    virtual int ticksToShowSilence() const { return std::numeric_limits<int>::max(); }
    /** For a display that draws the latest frame alone: silence's picture after one frame;
        the rest leaves room for ticks that waited for a paint. */
    static constexpr int kTicksToShowOneFrame = 10;
    /** Ticks until an image whose alpha is multiplied by the factor at every tick has faded
        from opaque to nothing (255 x factor^n below 1). */
    static int ticksToFade(double alphaFactor);

    bool isAnimating() const { return ring.isAccepting(); }
    int getIntervalMilliseconds() const { return interval; }
    const VLDataTapRing& getRing() const { return ring; }

    /** Takes the filled bytes up to the ring's end, hands them to processData and consumes
        them; rests after ticksToShowSilence ticks in a row without sound. Message thread. */
    void timerCallback() override;

    void mouseDown(const juce::MouseEvent&) override {}
    void paint(juce::Graphics&) override {}
    void resized() override {}
    /** Start or stop the timer as the display comes on screen or leaves it (its window closes,
        it is hidden). */
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void updateTimer();
    static void consume(void* context, const double* samples, std::int32_t byteCount);

    /** Whether a block holds a sample other than 0 (one that is not a number counts). */
    static bool hasSound(const void* data, int bytes);

    const int interval;
    VLDataTapRing ring;
    std::atomic<bool> resting{false};
    /** Ticks in a row that took no sound, and whether the current tick took some (message
        thread). */
    int quietTicks = 0;
    bool tickHadSound = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLDataAnimator)
};

} // namespace velmora
