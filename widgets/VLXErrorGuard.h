#pragma once

#include <juce_events/juce_events.h>

namespace velmora
{

/** Keeps the plug-in's own X errors from ending the host (X11 systems; elsewhere it does
    nothing).

    An X client has one error handler for the whole process, and JUCE installs its own only in
    an application: inside a host, an error on the plug-in's connection (a request about a
    window that the window manager or the host has just destroyed) went to the host's handler,
    and a GTK host's handler ends the process. While an object of this class exists, its
    handler is installed. Errors on the plug-in's connection (JUCE's display) are written to
    the diagnostic log and go no further; errors on any other connection go on to the handler
    that was installed before (the host's, another plug-in's, or the X library's own, which
    ends the process: the host's choice).

    The host and other plug-ins may install handlers of their own at any time. Ours is
    installed again when an object is made, when an editor opens (reclaim) and, from then on,
    every second while the plug-in has a window: the handlers it displaced are kept, and an error on another
    connection goes to the one displaced last. A handler that passes the error back to ours
    (it chained to ours) sends it on to the one displaced before, and so on, so an error never
    goes round in a loop, also between two plug-ins with this class each.

    When the last object goes, the handler ours displaced last is put back if ours is still
    the one installed, once what the plug-in's connection had sent has been answered. Kept
    until shutdown (keepUntilShutdown), the last object goes when JUCE's interface shuts down:
    after the plug-in's windows and JUCE's message thread, before JUCE closes its display.
    Once another handler was installed over ours, it may pass errors to ours long after: the
    plug-in's library then stays loaded for the rest of the process, so such a call never
    lands in code that is gone, and ours passes every error on.

    One per process: hold it through juce::SharedResourcePointer from every processor.
    Construction and reclaim on the message thread or under its lock, destruction there or at
    JUCE's shutdown; the handler runs on whichever thread reads the error, takes a short lock
    of its own and calls the other handlers outside it. */
class VLXErrorGuard : private juce::Timer
{
public:
    VLXErrorGuard();
    ~VLXErrorGuard() override;

    /** Installs the handler again over any installed since, and again every second while the
        plug-in has windows. Call it when an editor opens. */
    void reclaim();

    /** Keeps an object until JUCE's interface shuts down (in a plug-in, as the last instance
        goes): the windows of an instance may outlive it, and their X errors are still ours.
        Call it with an object held, never from its constructor. */
    static void keepUntilShutdown();

    /** How often the handler is installed again while the plug-in has a window. */
    static constexpr int kReclaimIntervalMilliseconds = 1000;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE(VLXErrorGuard)
};

} // namespace velmora
