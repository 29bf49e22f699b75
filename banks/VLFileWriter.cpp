/*
 * Writes files through a platform handle and puts finished ones in place by rename. Both write
 * calls end in writeAt, which checks the handle and the fault hook before touching the disk; sync
 * and replaceFile ask the same hook, which all writers share. writeFileAtomically runs the full
 * order on a writer of its own: create, write, sync, close, rename.
 */
#include "banks/VLFileWriter.h"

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
    // An empty hook allows the step; a set one is called exactly once here, so a counting hook
    // sees one call per step.
    return !faultHook() || faultHook()();
}

bool VLFileWriter::createExclusive(const juce::File& target)
{
    close();
    file = VLPlatform::createNewFile(target.getFullPathName().toStdString());
    position = 0;
    return file != VLPlatform::noFile;
}

bool VLFileWriter::write(const void* bytes, std::size_t length)
{
    // The position moves only after a successful write, so a failed one leaves it where it was.
    if (!writeAt(position, bytes, length))
        return false;
    position += static_cast<std::int64_t>(length);
    return true;
}

bool VLFileWriter::writeAt(std::int64_t offset, const void* bytes, std::size_t length)
{
    // The hook is asked last: a call refused for a closed file or a negative offset does not count
    // as a step.
    if (file == VLPlatform::noFile || offset < 0 || !stepAllowed())
        return false;
    return VLPlatform::writeAt(file, offset, bytes, length);
}

bool VLFileWriter::sync()
{
    return file != VLPlatform::noFile && stepAllowed() && VLPlatform::flushToDisk(file);
}

bool VLFileWriter::close()
{
    if (file == VLPlatform::noFile)
        return true;
    const bool closed = VLPlatform::closeFile(file);
    // Cleared even when closing failed, so the handle is never closed twice; a further close()
    // returns true.
    file = VLPlatform::noFile;
    return closed;
}

bool VLFileWriter::replaceFile(const juce::File& replacement, const juce::File& target)
{
    if (!stepAllowed())
        return false;
    return VLPlatform::replaceFile(replacement.getFullPathName().toStdString(),
                                   target.getFullPathName().toStdString());
}

bool VLFileWriter::writeFileAtomically(const juce::File& target, const void* bytes,
                                       std::size_t length, VLFileLock::Identity* written)
{
    const juce::File folder = target.getParentDirectory();
    VLFileWriter writer;
    juce::File temporary;
    // Creation fails on a name already taken, so another random one is tried. A folder that cannot
    // be written uses up all 16 attempts and ends in false.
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
    // A failed write skips the sync, but the close below runs either way, so the handle is
    // released before the rename or the delete.
    const bool complete = writer.write(bytes, length) && writer.sync();
    const bool closed = writer.close();
    // A rename keeps the file's identity.
    const VLFileLock::Identity identity =
        written != nullptr ? VLFileLock::identityOf(temporary) : VLFileLock::Identity();
    if (complete && closed && replaceFile(temporary, target))
    {
        // Set only after the rename succeeded; on failure the caller's value stays as it was.
        if (written != nullptr)
            *written = identity;
        return true;
    }
    temporary.deleteFile();
    return false;
}

} // namespace velmora
