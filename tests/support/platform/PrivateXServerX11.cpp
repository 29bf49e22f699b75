// An X server of a test's own: Xvfb and openbox, started and stopped by process id.

#include "tests/support/PrivateXServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

// Runs a virtual X server and, on request, a window manager as child processes, and holds one Xlib
// connection to that server. A caller starts the server first, which yields the display name and
// the connection, and then may ask for window management, which uses both. A step that fails
// leaves its reason in a shared text and returns false. What was started stays up until the owning
// object is destroyed, which closes the connection and then ends the children.
extern char** environ;

namespace velmora::test
{

namespace
{

using Clock = std::chrono::steady_clock;

/** Starts the program with DISPLAY set to `displayName` (left out when null), its output
    dropped and `keepFd` as its descriptor 3; 0 when it could not be started. */
pid_t spawn(const std::vector<std::string>& arguments, int keepFd, const char* displayName)
{
    // These pointers refer to the strings' own storage, so the argument and environment lists must
    // outlive the spawn call and not change once their pointers are taken.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    // An inherited DISPLAY is dropped, so the child can't reach the developer's own screen by it
    // and the entry added below is the one it finds.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            environment.emplace_back(*e);
    if (displayName != nullptr)
        environment.push_back(std::string("DISPLAY=") + displayName);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Duplicating onto 3 also gives the child a copy without close-on-exec, under the number
    // passed to -displayfd.
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : 0;
}

// Ends a child and reaps it, returning once it is gone. Zero or less is skipped, because kill
// would take 0 as the caller's own process group and -1 as every process it may signal.
void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

// Holds what a running server consists of; a pid of 0 means no such child. The destructor
// therefore copes with a start that stopped halfway.
struct PrivateXServer::Processes
{
    std::string name;
    std::string problem;
    pid_t server = 0;
    pid_t windowManager = 0;
    Display* display = nullptr;

    ~Processes()
    {
        // The connection closes while the server still runs: Xlib's default handler for a lost
        // connection exits the whole test program. The window manager, itself a client, goes
        // before its server.
        if (display != nullptr)
            XCloseDisplay(display);
        stop(windowManager);
        stop(server);
    }

    bool startServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            problem = "no pipe";
            return false;
        }
        // The server picks a free display number and says which on descriptor 3.
        server =
            spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
                  fds[1], nullptr);
        // With the parent's write end closed, an Xvfb that dies early shows up as end of file
        // instead of a wait until the deadline.
        close(fds[1]);
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (server > 0 && Clock::now() < deadline)
        {
            // Waiting at most 100 ms at a time lets the loop look at the deadline even when
            // nothing arrives.
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            // The number ends at a newline: the bytes "99\n" give "99", and so the name ":99".
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty())
        {
            problem = server > 0 ? "Xvfb named no display" : "Xvfb could not be started";
            return false;
        }
        name = ":" + number;
        return true;
    }

    /** Openbox names itself before it has finished starting, and drops the requests to map a
        window that reach it until then: a probe window is mapped, again and again, until it
        shows. */
    bool waitUntilManaging()
    {
        // The probe is not override-redirect, so the server hands its map request to the window
        // manager instead of mapping it directly.
        const Window probe =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        bool managed = false;
        while (!managed && Clock::now() < deadline)
        {
            XMapWindow(display, probe);
            XSync(display, False);
            // Each request gets 250 ms, looked at about every 10 ms, before it is repeated; 30
            // seconds leave room for some 120 requests.
            const auto retry = Clock::now() + std::chrono::milliseconds(250);
            XWindowAttributes attributes{};
            while (!managed && Clock::now() < retry)
            {
                // Asking for the attributes is a round trip, so the answer is the server's present
                // state. IsViewable also needs the ancestors mapped, including a frame the window
                // manager may have put around the probe.
                managed = XGetWindowAttributes(display, probe, &attributes) != 0 &&
                          attributes.map_state == IsViewable;
                if (!managed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // The probe goes whether or not it showed, and the sync makes the server handle that
        // before a test looks at the windows.
        XDestroyWindow(display, probe);
        XSync(display, False);
        if (!managed)
            problem = "openbox never mapped a window";
        return managed;
    }

    // Needs the name and the open connection that start() leaves. Success takes two stages: the
    // property on the root window appears, then the probe window shows.
    bool startWindowManager()
    {
        windowManager = spawn({"openbox", "--sm-disable"}, -1, name.c_str());
        if (windowManager <= 0)
        {
            problem = "openbox could not be started (scripts/install-deps.sh installs it)";
            return false;
        }
        // Ready once it names itself on the root window; polled, with a deadline.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline)
        {
            int status = 0;
            if (waitpid(windowManager, &status, WNOHANG) == windowManager)
            {
                // The child has just been reaped, so its pid is forgotten; otherwise the
                // destructor could signal a later process given the same number.
                windowManager = 0;
                problem = "openbox ended at once (scripts/install-deps.sh installs it)";
                return false;
            }
            // True asks for the atom only if it exists, so None means that no client has used the
            // name yet.
            const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
            if (check != None)
            {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, left = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   XA_WINDOW, &type, &format, &items, &left, &data);
                if (data != nullptr)
                    XFree(data);
                // A property that is absent or not of type WINDOW gives zero items, and the
                // polling goes on.
                if (items == 1)
                    return waitUntilManaging();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        problem = "openbox did not start managing the display";
        return false;
    }
};

PrivateXServer::PrivateXServer() : processes(std::make_unique<Processes>()) {}

// Defined here because unique_ptr can delete Processes only where that type is complete.
PrivateXServer::~PrivateXServer() = default;

// On failure the reason is in whyNot(), and a server already running is kept until destruction.
bool PrivateXServer::start()
{
    if (!processes->startServer())
        return false;
    processes->display = XOpenDisplay(processes->name.c_str());
    if (processes->display == nullptr)
    {
        processes->problem = "cannot connect to " + processes->name;
        return false;
    }
    return true;
}

bool PrivateXServer::manageWindows()
{
    return processes->startWindowManager();
}

// Creates the names on the server without a window manager, so that a lookup for existing atoms
// finds them. The name that startWindowManager() polls is not among them. Needs an open
// connection.
void PrivateXServer::makeWindowManagerAtoms()
{
    for (const char* atomName :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
          "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom(processes->display, atomName, False);
    XSync(processes->display, False);
}

const std::string& PrivateXServer::name() const
{
    return processes->name;
}

// Null until start() succeeds. The connection stays owned by this object, so callers must not
// close it.
Display* PrivateXServer::display() const
{
    return processes->display;
}

std::string PrivateXServer::whyNot() const
{
    return processes->problem;
}

} // namespace velmora::test
