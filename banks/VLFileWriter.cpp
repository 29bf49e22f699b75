#include "banks/VLFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velmora
{
namespace
{

VLFileWriter::FaultHook& faultHook()
{
    static VLFileWriter::FaultHook hook;
    return hook;
}

} // namespace

VLFileWriter::~VLFileWriter()
{
    close();
}

void VLFileWriter::setFaultHook(FaultHook hook)
{
    faultHook() = std::move(hook);
}

bool VLFileWriter::stepAllowed()
{
    return !faultHook() || faultHook()();
}

bool VLFileWriter::createExclusive(const juce::File& file)
{
    close();
    descriptor =
        ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    position = 0;
    return descriptor >= 0;
}

bool VLFileWriter::write(const void* bytes, std::size_t length)
{
    if (!writeAt(position, bytes, length))
        return false;
    position += static_cast<std::int64_t>(length);
    return true;
}

bool VLFileWriter::writeAt(std::int64_t offset, const void* bytes, std::size_t length)
{
    if (descriptor < 0 || offset < 0 || !stepAllowed())
        return false;
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0)
    {
        const ssize_t written = ::pwrite(descriptor, next, length, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        offset += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool VLFileWriter::sync()
{
    return descriptor >= 0 && stepAllowed() && ::fsync(descriptor) == 0;
}

bool VLFileWriter::close()
{
    if (descriptor < 0)
        return true;
    const int result = ::close(descriptor);
    descriptor = -1;
    return result == 0;
}

bool VLFileWriter::replaceFile(const juce::File& replacement, const juce::File& target)
{
    if (!stepAllowed())
        return false;
    return std::rename(replacement.getFullPathName().toRawUTF8(),
                       target.getFullPathName().toRawUTF8()) == 0;
}

bool VLFileWriter::writeFileAtomically(const juce::File& target, const void* bytes,
                                       std::size_t length)
{
    const juce::File folder = target.getParentDirectory();
    VLFileWriter writer;
    juce::File temporary;
    for (int attempt = 0; attempt < 16 && temporary == juce::File(); ++attempt)
    {
        const juce::File candidate = folder.getChildFile(
            target.getFileName() + ".tmp" +
            juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        if (writer.createExclusive(candidate))
            temporary = candidate;
    }
    if (temporary == juce::File())
        return false;
    const bool written = writer.write(bytes, length) && writer.sync();
    const bool closed = writer.close();
    if (written && closed && replaceFile(temporary, target))
        return true;
    temporary.deleteFile();
    return false;
}

} // namespace velmora
