#pragma once

namespace velmora
{

/** Hands JUCE the X events that wait in its display connection's queue while the connection
    itself has nothing new to read.

    JUCE's Linux loop reads X events only when the connection's socket turns readable. Any
    request of JUCE's that waits for the server's answer (XSync when a window is destroyed,
    a property read, ...) reads whatever the server sent meanwhile into Xlib's queue, and
    those events then wait for the next input to arrive: the Expose events of the windows
    beneath a box that just closed, so that the box's picture stays on them until the pointer
    moves. In a plug-in nothing else comes to wake the loop; the host only calls it (through
    effEditIdle) while the editor is open.

    So, while any window of the process's JUCE is on the screen, a timer looks at the queue
    every intervalMilliseconds and, when events wait there, runs JUCE's X callback, which reads
    and dispatches them. The look costs no system call. The timer stops by itself once no
    window of JUCE's is on the screen (a window hidden but kept on the desktop counts as
    gone), so an instance without windows wakes nothing.

    Message thread only. Elsewhere than on X11 nothing is done. */
class VLXEventDrain
{
public:
    /** How often the queue is looked at while windows are on the screen. */
    static constexpr int intervalMilliseconds = 100;

    /** Starts watching, when not already, until no window of JUCE's is on the screen. Call it
        whenever a window of ours goes on the screen (the editor, a box). */
    static void watchWhileWindowsShow();

    /** Whether the timer runs (tests). */
    static bool isWatching();
};

} // namespace velmora
