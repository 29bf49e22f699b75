#pragma once

#include <cstdarg>
#include <cstdio>

namespace velmora
{

/** The process-wide diagnostic log.

    The log is off until openLogFile switches it on with a file; from then on every
    logMessage call writes one line to that file and flushes it. It never writes to standard
    output or standard error: in a plug-in those streams are the host's.

    Line format: "[category] location " (only when a location is given and not empty), then
    the formatted message cut to 2047 characters (only when a format is given and not empty)
    and a line feed.

    Text that comes from outside (file contents, names typed by the user, host strings) must
    only ever reach the log as an argument of a "%s" conversion, never as the format.

    Threads: any thread may log. No lock of its own: the C library locks the stream for each
    write, so the prefix and the message of one line may interleave with another thread's
    line. Logging formats text and does file I/O, so the audio thread only logs on faults. */

/** Writes one line when the log is on; does nothing (and formats nothing) while it is off. */
void logMessage(const char* category, const char* location, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/** As logMessage, with the arguments already collected. */
void logMessageV(const char* category, const char* location, const char* format,
                 std::va_list arguments) __attribute__((format(printf, 3, 0)));

/** Switches the log on and returns the stream it now writes to.

    With a path the file is opened for writing as text (created, or emptied when it exists)
    and becomes the stream; when it cannot be opened, the log is off from now on (null is
    returned), whatever it wrote to before. Without a path (null) the current stream is kept,
    and the log stays off when there is none. A stream replaced by a later call is left open,
    since another thread may still be writing to it.

    Meant for the user-interface thread; safe against concurrent logMessage calls. */
std::FILE* openLogFile(const char* path);

/** Switches the log on writing to an already open stream (the caller opened it, for
    instance without following a link); null, for a file the caller could not open, switches
    it off. Returns the stream now written to. Same threads as openLogFile. */
std::FILE* useLogStream(std::FILE* stream);

/** True while the log has a stream to write to. Any thread. */
bool isLogEnabled();

} // namespace velmora
