#include "foundation/VLLog.h"

#include <atomic>

namespace velmora
{

namespace
{

std::atomic<bool> logEnabled{false};
std::atomic<std::FILE*> logStream{nullptr};

constexpr int messageBufferSize = 2048;

} // namespace

void logMessage(const char* category, const char* location, const char* format, ...)
{
    if (!logEnabled.load(std::memory_order_acquire))
        return;
    std::va_list arguments;
    va_start(arguments, format);
    logMessageV(category, location, format, arguments);
    va_end(arguments);
}

void logMessageV(const char* category, const char* location, const char* format,
                 std::va_list arguments)
{
    if (!logEnabled.load(std::memory_order_acquire))
        return;
    std::FILE* stream = logStream.load(std::memory_order_acquire);
    if (stream == nullptr)
        return;

    if (location != nullptr && location[0] != '\0')
        std::fprintf(stream, "[%s] %s ", category != nullptr ? category : "", location);

    if (format != nullptr && format[0] != '\0')
    {
        char message[messageBufferSize];
        std::vsnprintf(message, sizeof message, format, arguments);
        std::fprintf(stream, "%s\n", message);
    }
    else
    {
        std::fputc('\n', stream);
    }
    std::fflush(stream);
}

std::FILE* openLogFile(const char* path)
{
    if (path == nullptr)
        return useLogStream(logStream.load(std::memory_order_acquire));
    return useLogStream(std::fopen(path, "w"));
}

std::FILE* useLogStream(std::FILE* stream)
{
    // Without a file the log is off: standard output belongs to the host that loaded us, and
    // a file that could not be opened must not send the log on into one the user asked to
    // leave.
    logStream.store(stream, std::memory_order_release);
    logEnabled.store(stream != nullptr, std::memory_order_release);
    return stream;
}

bool isLogEnabled()
{
    return logEnabled.load(std::memory_order_acquire);
}

} // namespace velmora
