#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace velmora
{

/** The few operating-system services whose calls differ between POSIX systems and Windows:
    files written safely, files read without following links, a locale-free number parse,
    the per-user config root, unique folders and the desktop's opener. Callers never test
    the platform; one implementation of this class is linked (foundation/platform/).

    Paths are UTF-8 in and out; the Windows side converts them to wide strings at its calls
    and takes either separator. A file handle is an opaque number, noFile when absent. Every
    function may be called from any thread; none keeps state besides the handles it returns. */
class VLPlatform
{
public:
    using FileHandle = std::intptr_t;
    static constexpr FileHandle noFile = -1;

    /** Creates a new, empty file and opens it for writing; noFile when anything already
        exists at the path or it cannot be made. Not inherited by started programs. */
    static FileHandle createNewFile(const std::string& path);
    /** Opens an existing plain file for reading without following a link at the path and
        without blocking; noFile for a link, a folder, a pipe or a device, or on failure. */
    static FileHandle openPlainFileForReading(const std::string& path);
    /** Writes all bytes at the offset (the file's position is not used); false on failure. */
    static bool writeAt(FileHandle file, std::int64_t offset, const void* bytes,
                        std::size_t length);
    /** Reads up to `length` bytes at the current position: the count, 0 at the end, -1 on
        failure. */
    static std::int64_t read(FileHandle file, void* bytes, std::size_t length);
    /** Forces what was written to the disk (fsync, FlushFileBuffers). */
    static bool flushToDisk(FileHandle file);
    /** Closes the handle; false when closing reported an error. */
    static bool closeFile(FileHandle file);
    /** Puts `replacement` in `target`'s place by one atomic rename that replaces an existing
        target (on Windows through the disk before it returns, and tried again for up to 2 s
        while another handle holds the target open); false, both untouched, on failure. */
    static bool replaceFile(const std::string& replacement, const std::string& target);

    /** Opens a text log for writing from its start (an existing one is emptied); null when
        the path is a link or anything but a plain file, so a link planted under the log's
        name cannot redirect it. The caller closes the stream with fclose. */
    static std::FILE* openLogFile(const std::string& path);

    /** True when the file system takes the text as one file name of its own (the caller has
        already refused separators, ".." and control characters). POSIX: always. Windows: no
        ':' (which would name a stream of another file), none of < > " | ? *, and not a
        device name such as CON, NUL or COM1, which Windows opens whatever the extension. */
    static bool isPlainFileName(const std::string& name);

    /** Makes a new folder named `pathPrefix` followed by characters that no other folder
        holds, and returns its path; empty on failure. The parent must exist. */
    static std::string makeUniqueFolder(const std::string& pathPrefix);

    /** The folder under which per-user settings folders live: on Windows the roaming
        application-data folder (%APPDATA%); elsewhere $XDG_CONFIG_HOME when it holds an
        absolute path, else "$HOME/.config". Empty when none is known. */
    static std::string getConfigRoot();

    /** The calendar time in seconds since 1970 as local time, thread-safely; false when it
        cannot be converted. */
    static bool localTime(std::int64_t seconds, std::tm& result);

    /** The longest floating-point prefix of the text after leading white space, as strtod
        reads it in the "C" locale whatever the process locale; 0.0 when there is none. */
    static double parseDoubleClassic(const char* text);

    /** True for an existing folder, or an existing plain file that the desktop would open as
        a document rather than run as a program (POSIX: no execute permission; Windows: not
        of a type the shell runs, such as .exe, .bat or .lnk). */
    static bool isFolderOrDocument(const std::string& path);

    /** What asks the desktop to open a URL or a file with its default program: the argument
        vector given to startDetached (xdg-open and the text on POSIX, the shell's "open"
        verb and the text on Windows). */
    static std::vector<std::string> desktopOpenCommand(const std::string& target);
    /** True when the desktop has a program that opens addresses and documents (POSIX: xdg-open
        on the PATH; Windows: always, the shell opens them). */
    static bool hasDesktopOpener();

    /** Starts argv without a shell and without waiting for it; true once it is running.
        The program gets nothing of the caller's process: no console output or standard stream
        of the caller (POSIX: its standard streams are /dev/null) and none of its open files,
        sockets or devices, so neither it nor what it starts in turn writes where the host
        writes or keeps the host's files open.
        POSIX: argv[0] is looked up in PATH when it holds no "/", the program runs in its own
        session and no child is left to reap. Windows: only the desktop's opener
        (desktopOpenCommand) is started, through ShellExecuteW; any other vector is refused,
        so no program named by a caller is ever run. */
    static bool startDetached(const std::vector<std::string>& argv);

    /** A program started by startWatched, until its outcome is known or it is released. */
    struct WatchedProgram
    {
        /** POSIX: the process that watches the program; Windows: the program's process
            handle (0 when the shell handed the target to a program already running). */
        std::intptr_t process = -1;
        /** POSIX: the pipe on which the watcher reports; unused on Windows. */
        std::intptr_t report = -1;
        /** Windows: the tick count after which a program still running counts as a success. */
        std::uint64_t deadline = 0;
    };

    /** What became of a watched program. */
    enum class WatchOutcome
    {
        /** Not known yet. */
        pending,
        /** It ended with status 0, or was still running when its window closed. */
        succeeded,
        /** It ended with another status (or could not be run) inside its window. */
        failed
    };

    /** Starts argv as startDetached does (with nothing of the caller's process), and watches
        it for `windowMilliseconds`: an opener that ends at once with a failure (no program for
        the type, nothing to open with) is then told apart from one that ends well or keeps
        running, as a browser does. False, with nothing started, when it cannot be started at
        all. The program is never waited for beyond its window and no child is left to reap
        once the outcome is taken or the handle released. */
    static bool startWatched(const std::vector<std::string>& argv, int windowMilliseconds,
                             WatchedProgram& program);
    /** Waits up to `waitMilliseconds` for the outcome; once it is not pending the handle is
        released. Any thread, one at a time per handle. */
    static WatchOutcome pollWatched(WatchedProgram& program, int waitMilliseconds);
    /** Gives the handle up without waiting; the program itself runs on. */
    static void releaseWatched(WatchedProgram& program);
};

} // namespace velmora
