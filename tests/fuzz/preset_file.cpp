// Arbitrary bytes as a preset file (first byte even) or as the "presets_list" setting (first
// byte odd; "$DIR" stands for the settings folder). A preset file gives a record of its first
// 320 bytes or is refused when empty; a list keeps only existing preset files of the settings
// folder and writes itself back as text that reads to the same list.

#include "plugin/files/QuorvanePresetList.h"
#include "tests/support/FuzzFile.h"

#include <algorithm>
#include <cstdint>
#include <string>

using namespace velmora;
using velmora::test::require;

namespace
{
const juce::File& settingsFolder()
{
    static const juce::File folder = []
    {
        const juce::File made = velmora::test::fuzzScratchFolder().getChildFile("settings");
        require(made.createDirectory().wasOk());
        // Presets for the list's entries to name.
        for (const char* name : {"A", "Warm Pad", "x"})
            require(QuorvanePresetList::writePreset(
                made.getChildFile(juce::String(name) + QuorvanePresetList::fileSuffix),
                QuorvaneStateRecord()));
        return made;
    }();
    return folder;
}

void readPresetFile(const std::uint8_t* data, std::size_t size)
{
    const juce::File file = velmora::test::fuzzFile("input.quor_preset", data, size);
    QuorvaneStateRecord record;
    record.setViewMode(77);
    const QuorvanePresetList::ReadResult result = QuorvanePresetList::readPreset(file, record);
    if (size == 0)
    {
        require(result == QuorvanePresetList::ReadResult::empty && record.getViewMode() == 77);
        return;
    }
    require(result == QuorvanePresetList::ReadResult::loaded);
    const std::size_t kept = std::min(size, QuorvaneStateRecord::size);
    for (std::size_t i = 0; i < QuorvaneStateRecord::size; ++i)
        require(record.bytes()[i] == (i < kept ? data[i] : 0));
}

void readPresetList(const std::uint8_t* data, std::size_t size)
{
    // A settings value is always well-formed text: bytes that are not become '?'.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    if (!juce::CharPointer_UTF8::isValidString(bytes.data(), static_cast<int>(bytes.size())))
        for (char& c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
    const juce::String text = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()))
                                  .replace("$DIR", settingsFolder().getFullPathName());
    QuorvanePresetList list(settingsFolder());
    list.loadFromSettingsText(text);
    for (int i = 0; i < list.size(); ++i)
        require(list.isPresetPath(list.getFile(i)) && list.getFile(i).existsAsFile());

    QuorvanePresetList again(settingsFolder());
    again.loadFromSettingsText(list.toSettingsText());
    require(again.size() == list.size());
    for (int i = 0; i < list.size(); ++i)
        require(again.getFile(i) == list.getFile(i));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if ((data[0] & 1) == 0)
        readPresetFile(data + 1, size - 1);
    else
        readPresetList(data + 1, size - 1);
    return 0;
}
