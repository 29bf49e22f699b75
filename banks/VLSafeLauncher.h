#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{

/** Opens web links and files with the desktop's default program, safely.

    JUCE's own launchers hand the text to /bin/sh on Linux, so a "$(...)" or a ";" in a URL or
    a file name would run as a command. This launcher never uses a shell: it checks what it is
    given and asks the desktop's opener (VLPlatform::desktopOpenCommand: xdg-open on POSIX,
    the shell's "open" verb on Windows) to open the text as one argument.

    Accepted: http and https URLs with a host and no white space or control characters;
    existing folders, and existing files that the desktop would open as documents rather than
    run as programs (POSIX: no execute permission; Windows: not of a type the shell runs).
    Everything else is refused without starting anything.

    The opener is started detached (the call returns once the opener itself is running) and no
    zombie is left behind. It gets nothing of the host's process: neither it nor what it starts
    writes into the host's standard streams or holds the host's files, sockets and devices. A caller that gives a failure handler has the opener watched on a
    thread of the launcher until it ends, for at most watchMilliseconds: an opener that ends
    with a failure status (xdg-open finding no program for the type, which can take it several
    seconds on a busy desktop) is told to the handler, once, on that thread; one that ends well
    or is still running at the bound (a browser that stays open) is a success. The call itself
    never waits for the opener.

    Message thread, or any thread. Copies share the watching; the last one to go stops it
    without waiting for any opener (each runs on). */
class VLSafeLauncher
{
public:
    /** Starts argv[0] with the given arguments; true when the program is running. */
    using Spawner = std::function<bool(const std::vector<std::string>& argv)>;

    /** Whether the desktop's opener (xdg-open) is there to be started. */
    using OpenerCheck = std::function<bool()>;

    /** Told that a watched opener failed; on the launcher's watching thread. */
    using FailureHandler = std::function<void()>;

    /** How long an opener is watched for a failure at most, by default: long enough for any
        opener that gives up, short enough that one still running is a browser. */
    static constexpr int defaultWatchMilliseconds = 60000;

    /** A launcher that starts programs with spawnDetached, or with the given spawner (tests
        record the argument vector instead of starting anything; nothing is watched then);
        `openerCheck` replaces the look-up of xdg-open in PATH. */
    explicit VLSafeLauncher(Spawner spawner = {}, OpenerCheck openerCheck = {},
                            int watchMilliseconds = defaultWatchMilliseconds);

    /** True when the desktop's opener can be found, so that a failed launch can be told
        apart from a desktop that has nothing to open things with. */
    bool hasDesktopOpener() const;

    /** True for an http or https URL with a host and no white space or control character. */
    static bool isSafeUrl(const juce::String& url);
    /** True for an existing folder, or an existing file that is not a program (above). */
    static bool isSafeFile(const juce::File& file);

    /** Opens the URL in the default browser; false when refused or when nothing could be
        started. With a handler the opener is watched (above). */
    bool openUrl(const juce::String& url, FailureHandler onFailure = {}) const;
    /** Opens the file or folder (its full path) with its default program; false when
        refused or when nothing could be started. With a handler the opener is watched. */
    bool openFile(const juce::File& file, FailureHandler onFailure = {}) const;

    /** How many openers are being watched now (any thread). */
    int getWatchedCount() const;

    /** Starts a program with an argument vector, without a shell (VLPlatform::startDetached:
        on Windows only the desktop's opener). Returns once it is running (true) or has
        failed to start (false). It is never waited for; no child is left to reap. */
    static bool spawnDetached(const std::vector<std::string>& argv);

private:
    class Watcher;

    bool start(const std::vector<std::string>& argv, FailureHandler onFailure) const;

    Spawner spawner;
    OpenerCheck openerCheck;
    int watchMilliseconds;
    std::shared_ptr<Watcher> watcher;
};

} // namespace velmora
