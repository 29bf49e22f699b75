#pragma once

// A fresh temporary folder per test, removed with everything in it afterwards, and the JUCE
// message manager that the bank and settings code expect. Header-only: only the test programs
// of the JUCE side include it.

#include "foundation/VLPlatform.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velmora::test
{

class TempFolder
{
public:
    TempFolder() : folder(makeUniqueFolder()) { EXPECT_TRUE(folder.isDirectory()); }
    ~TempFolder()
    {
        // Read-only files left by a test must not stop the clean-up.
        // Links are not followed: a test may leave a loop of them behind.
        for (const juce::File& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true,
                                                         "*", juce::File::FollowSymlinks::no))
            f.setReadOnly(false);
        folder.deleteRecursively();
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const juce::File& get() const { return folder; }
    juce::File child(const juce::String& name) const { return folder.getChildFile(name); }

private:
    // The folder is made under a name no other process holds, so test programs that ctest
    // runs side by side never share (or delete) each other's folders.
    static juce::File makeUniqueFolder()
    {
        const std::string path = VLPlatform::makeUniqueFolder(
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile("quorvane_test_")
                .getFullPathName()
                .toStdString());
        return path.empty() ? juce::File() : juce::File(juce::String::fromUTF8(path.c_str()));
    }

    juce::File folder;
};

/** The whole content of a file as bytes (empty when it cannot be read). */
inline std::vector<std::uint8_t> fileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return {};
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    return std::vector<std::uint8_t>(data, data + block.getSize());
}

/** Writes the bytes as the whole content of the file. */
inline void writeBytes(const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    file.deleteFile();
    if (bytes.empty())
        ASSERT_TRUE(file.create().wasOk());
    else
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

/** A test base with a temporary folder and a running JUCE message manager. */
class JuceFolderTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    TempFolder temp;
};

} // namespace velmora::test
