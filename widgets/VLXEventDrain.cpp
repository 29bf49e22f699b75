// JUCE's X11 window system and its X library entry points are declared only for those who ask.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "widgets/VLXEventDrain.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
// The run loop's callbacks by descriptor: the same declarations JUCE's own plug-in wrappers
// use to hand a host's descriptor events to JUCE.
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace velmora
{

#if JUCE_LINUX || JUCE_BSD

namespace
{

/** The timer of the process's JUCE (one, whatever the number of plug-in instances); JUCE
    deletes it when its last session ends. */
class XEventDrain : public juce::Timer, public juce::DeletedAtShutdown
{
public:
    XEventDrain() = default;
    ~XEventDrain() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void timerCallback() override
    {
        if (!anyWindowShows())
        {
            stopTimer();
            return;
        }
        drain();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(XEventDrain)

private:
    /** A window hidden but kept on the desktop (the librarian's) counts as gone. */
    static bool anyWindowShows()
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i);
                peer != nullptr && peer->getComponent().isVisible())
                return true;
        return false;
    }

    static void drain()
    {
        juce::XWindowSystem* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        if (display == nullptr)
            return;
        juce::X11Symbols* x11 = juce::X11Symbols::getInstance();
        int queued = 0;
        int connection = -1;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            // Only what Xlib holds already: nothing is read or sent.
            queued = x11->xEventsQueued(display, QueuedAlready);
            connection = x11->xConnectionNumber(display);
        }
        // JUCE's callback for the connection reads and dispatches every event there is, as it
        // does when the socket turns readable.
        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
    }

    JUCE_DECLARE_NON_COPYABLE(XEventDrain)
};

JUCE_IMPLEMENT_SINGLETON(XEventDrain)

} // namespace

void VLXEventDrain::watchWhileWindowsShow()
{
    XEventDrain* drain = XEventDrain::getInstance();
    if (drain != nullptr && !drain->isTimerRunning())
        drain->startTimer(intervalMilliseconds);
}

bool VLXEventDrain::isWatching()
{
    XEventDrain* drain = XEventDrain::getInstanceWithoutCreating();
    return drain != nullptr && drain->isTimerRunning();
}

#else

void VLXEventDrain::watchWhileWindowsShow() {}

bool VLXEventDrain::isWatching()
{
    return false;
}

#endif

} // namespace velmora
