#pragma once

// For the fuzz targets of file readers: a scratch folder for the life of the process, into
// which each input is written as the file under test. Header-only, JUCE side only.

#include "tests/support/FuzzInput.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace velmora::test
{

/** A folder of this process, removed at exit. */
inline const juce::File& fuzzScratchFolder()
{
    struct Scratch
    {
        Scratch()
            : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getNonexistentChildFile("quorvane_fuzz", "", false))
        {
            require(folder.createDirectory().wasOk());
        }
        ~Scratch() { folder.deleteRecursively(); }
        juce::File folder;
    };
    static const Scratch scratch;
    return scratch.folder;
}

/** The file of that name in the scratch folder, holding exactly the bytes (none: empty). */
inline juce::File fuzzFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const juce::File file = fuzzScratchFolder().getChildFile(name);
    juce::FileOutputStream out(file);
    require(out.openedOk());
    out.setPosition(0);
    out.truncate();
    require(size == 0 || out.write(data, size));
    out.flush();
    return file;
}

} // namespace velmora::test
