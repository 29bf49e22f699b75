// JUCE's X window system and the X library's types, which JUCE keeps to itself unless asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "widgets/VLXErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

#include "foundation/VLLog.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <mutex>
#include <type_traits>

namespace velmora
{

namespace
{

using Handler = int (*)(Display*, XErrorEvent*);
using SetHandler = Handler (*)(Handler);
using Sync = int (*)(Display*, int);

/** What our handler answers when no handler took the error: another library's copy of this
    class that passed the error to ours then goes on to the handler it displaced before.
    The X library ignores what a handler answers. */
constexpr int kNotTaken = 0x5176e4e7;

constexpr std::size_t kMostHandlers = 16;

/** What the handler reads. Made before any code runs and never destroyed (every member is
    trivially destructible): the handler may be called while the process ends. */
struct GuardState
{
    std::mutex lock;
    /** The X library's XSetErrorHandler, looked up once; null without the X library. */
    SetHandler setHandler = nullptr;
    /** The X library's XSync, looked up with it. */
    Sync sync = nullptr;
    /** The handlers ours displaced, the one displaced last at the end. */
    std::array<Handler, kMostHandlers> displaced{};
    std::size_t count = 0;
    /** The plug-in's connection (JUCE's display), null while no object exists. */
    std::atomic<Display*> display{nullptr};
    bool installed = false;
    /** Another handler was installed over ours while ours was installed. */
    bool displacedByAnother = false;
    bool libraryKept = false;
};

GuardState theGuardState;
static_assert(std::is_trivially_destructible_v<GuardState>);

GuardState& guardState()
{
    return theGuardState;
}

/** On this thread, 1 + the place in the displaced list of the handler ours is calling, 0
    while ours calls none: a call of ours from inside that one goes on below it. */
thread_local std::size_t forwardingAt = 0;

const char* errorName(int code)
{
    static const char* const names[] = {
        "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",          "BadCursor",
        "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",         "BadColor",
        "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    return code >= 1 && code <= 17 ? names[code - 1] : "an extension's error";
}

/** Whether the function lies in a library still loaded: a handler displaced long ago may
    belong to a plug-in the host has unloaded since. */
bool isLoaded(Handler handler)
{
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(handler), &info) != 0;
}

int handleXError(Display* display, XErrorEvent* event)
{
    GuardState& state = guardState();
    if (display != nullptr && display == state.display.load())
    {
        logMessage("WARNING", "velmora::VLXErrorGuard",
                   "X error %s (%d) on request %d.%d, resource 0x%lx, serial %lu: the "
                   "plug-in's own, not passed to the host",
                   errorName(event->error_code), static_cast<int>(event->error_code),
                   static_cast<int>(event->request_code), static_cast<int>(event->minor_code),
                   static_cast<unsigned long>(event->resourceid), event->serial);
        return 0;
    }

    std::array<Handler, kMostHandlers> handlers{};
    std::size_t count = 0;
    {
        const std::lock_guard<std::mutex> hold(state.lock);
        handlers = state.displaced;
        count = state.count;
    }
    // Called again from inside a handler ours passed the error to: on below that one.
    const std::size_t outer = forwardingAt;
    std::size_t below = outer == 0 ? count : std::min(outer - 1, count);
    int answer = kNotTaken;
    while (below > 0 && answer == kNotTaken)
    {
        --below;
        const Handler next = handlers[below];
        if (next == nullptr || next == &handleXError || !isLoaded(next))
            continue;
        forwardingAt = below + 1;
        answer = next(display, event);
        forwardingAt = outer;
    }
    return answer;
}

/** Puts the handler at the end of the displaced list (the one displaced last). */
void rememberDisplaced(GuardState& state, Handler handler)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < state.count; ++i)
        if (state.displaced[i] != handler)
            state.displaced[kept++] = state.displaced[i];
    // Full (16 handlers, none handed back): the oldest after the first gives way.
    if (kept == kMostHandlers)
    {
        for (std::size_t i = 1; i + 1 < kMostHandlers; ++i)
            state.displaced[i] = state.displaced[i + 1];
        --kept;
    }
    state.displaced[kept++] = handler;
    for (std::size_t i = kept; i < kMostHandlers; ++i)
        state.displaced[i] = nullptr;
    state.count = kept;
}

void forgetDisplaced(GuardState& state, Handler handler)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < state.count; ++i)
        if (state.displaced[i] != handler)
            state.displaced[kept++] = state.displaced[i];
    for (std::size_t i = kept; i < kMostHandlers; ++i)
        state.displaced[i] = nullptr;
    state.count = kept;
}

/** Keeps the library that holds our handler loaded for the rest of the process. */
void keepLibraryLoaded(GuardState& state)
{
    if (state.libraryKept)
        return;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&handleXError), &info) != 0 && info.dli_fname != nullptr)
        state.libraryKept =
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

void install()
{
    GuardState& state = guardState();
    const std::lock_guard<std::mutex> hold(state.lock);
    if (state.setHandler == nullptr)
    {
        // The X library JUCE loaded; held for the process, as our handler may be in use.
        if (void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        {
            state.setHandler = reinterpret_cast<SetHandler>(dlsym(library, "XSetErrorHandler"));
            state.sync = reinterpret_cast<Sync>(dlsym(library, "XSync"));
        }
        if (state.setHandler == nullptr)
            return;
    }
    juce::XWindowSystem* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    // Without a connection (a host scanning on a machine without a display) there is nothing
    // of ours to take.
    if (display == nullptr)
        return;
    state.display = display;
    const Handler previous = state.setHandler(&handleXError);
    if (previous != &handleXError)
    {
        if (state.installed)
            state.displacedByAnother = true;
        rememberDisplaced(state, previous);
    }
    state.installed = true;
}

void uninstall()
{
    GuardState& state = guardState();
    // What our connection has sent and not yet heard back about fails, if it does, while ours
    // still takes it: closing the connection later would hand it to the restored handler. Only
    // while JUCE's display is the one ours takes (it may have closed it first).
    if (Display* display = state.display.load(); display != nullptr && state.sync != nullptr)
    {
        juce::XWindowSystem* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        if (windowSystem != nullptr && windowSystem->getDisplay() == display)
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            state.sync(display, 0);
        }
    }
    const std::lock_guard<std::mutex> hold(state.lock);
    state.display = nullptr;
    if (!state.installed)
        return;
    state.installed = false;
    const Handler restored = state.count > 0 ? state.displaced[state.count - 1] : nullptr;
    const Handler current = state.setHandler(restored);
    if (current == &handleXError)
    {
        // The restored handler gets every error first from now on: ours, should it be called
        // still, must not pass them back to it.
        forgetDisplaced(state, restored);
        if (state.displacedByAnother)
            keepLibraryLoaded(state);
        return;
    }
    // Another handler is installed over ours and stays; it may pass errors on to ours.
    state.setHandler(current);
    keepLibraryLoaded(state);
}

/** Holds the guard until JUCE's interface shuts down: an instance's windows (a box still up
    when the host closed the instance) and JUCE's message thread outlive the last instance, and
    their X requests may still fail. JUCE deletes it after its message thread has stopped and
    before it closes its display (made earlier, deleted later). */
class GuardKeeper : private juce::DeletedAtShutdown
{
public:
    GuardKeeper() = default;
    ~GuardKeeper() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON(GuardKeeper, false)

private:
    juce::SharedResourcePointer<VLXErrorGuard> guard;
};

JUCE_IMPLEMENT_SINGLETON(GuardKeeper)

} // namespace

VLXErrorGuard::VLXErrorGuard()
{
    install();
}

void VLXErrorGuard::keepUntilShutdown()
{
    GuardKeeper::getInstance();
}

VLXErrorGuard::~VLXErrorGuard()
{
    stopTimer();
    uninstall();
}

void VLXErrorGuard::reclaim()
{
    install();
    // Only while windows are up: an instance without one wakes nothing.
    if (!isTimerRunning())
        startTimer(kReclaimIntervalMilliseconds);
}

void VLXErrorGuard::timerCallback()
{
    if (juce::ComponentPeer::getNumPeers() == 0)
    {
        stopTimer();
        return;
    }
    install();
}

} // namespace velmora

#else

namespace velmora
{

VLXErrorGuard::VLXErrorGuard() {}

VLXErrorGuard::~VLXErrorGuard() {}

void VLXErrorGuard::keepUntilShutdown() {}

void VLXErrorGuard::reclaim() {}

void VLXErrorGuard::timerCallback() {}

} // namespace velmora

#endif
