#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

/** Finds bank files in a folder tree, for the scan that lists the banks found below the
    plug-in on a first run.

    Every file is named by its real path (links and "." / ".." resolved), so a bank reached
    through several links is found once, under the name of the file itself. Only regular files
    count: a named pipe or a device of a bank's name is never opened, since reading one can
    wait forever. Links are followed to files and into folders, but never into a folder whose
    real path was already searched, so loops of links end. Folders that cannot be read are
    skipped.

    Reads the disk: never call it while holding a lock that another thread (a host call) may
    need. Any thread. */
class VLBankFileFinder
{
public:
    /** The regular files below `folder` (and in it) whose names match `wildcard` ("*.ext"
        form, compared as the file system compares names), by real path, each once: a folder's
        files in name order, then its subfolders in name order, depth first. Empty when the
        folder does not exist. */
    static juce::Array<juce::File> findFiles(const juce::File& folder,
                                             const juce::String& wildcard);

    /** The file's real path; the path unchanged when it cannot be resolved. */
    static juce::File realFile(const juce::File& file);
};

} // namespace velmora
