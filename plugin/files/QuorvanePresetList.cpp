/*
 * Keeps an ordered list of preset files that lie directly in one settings folder, and moves preset
 * records between such files and memory. The list travels as XML text: loadFromSettingsText
 * rebuilds it, taking only entries that pass isPresetPath and exist, and toSettingsText writes it
 * back. fileForName and isPresetPath apply the same name and length rules, so a path made from a
 * name can also be read back later. readPreset and writePreset work on the file they are given and
 * do not consult the list.
 */
#include "plugin/files/QuorvanePresetList.h"

#include "banks/VLFileWriter.h"
#include "foundation/VLPlatform.h"
#include "foundation/VLXmlElement.h"
#include "foundation/VLXmlTag.h"

#include <cstring>

namespace velmora
{

namespace
{
constexpr int maxFileNameBytes = 255;

int utf8Bytes(const juce::String& text)
{
    return static_cast<int>(text.getNumBytesAsUTF8());
}

// A path is stored as an XML attribute, so one longer than an attribute value may be could not be
// kept in the settings text.
bool fitsTheList(const juce::File& file)
{
    return utf8Bytes(file.getFullPathName()) <= VLXmlElement::kMaxAttributeValueLength;
}
} // namespace

QuorvanePresetList::QuorvanePresetList(const juce::File& folder) : settingsFolder(folder) {}

bool QuorvanePresetList::isSafeName(const juce::String& name)
{
    // Two dots in a row are refused anywhere, so "a..b" fails here while "a.b" goes on to the
    // later tests.
    if (name.isEmpty() || name.contains(".."))
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return VLPlatform::isPlainFileName(name.toStdString());
}

juce::File QuorvanePresetList::fileForName(const juce::String& name) const
{
    if (!isSafeName(name) || settingsFolder == juce::File() || !settingsFolder.isDirectory())
        return {};
    const juce::String fileName = name + fileSuffix;
    // The limit counts UTF-8 bytes with the suffix included, not characters: 130 letters of two
    // bytes each make 260 bytes and are refused.
    if (utf8Bytes(fileName) > maxFileNameBytes)
        return {};
    const juce::File file = settingsFolder.getChildFile(fileName);
    return fitsTheList(file) ? file : juce::File();
}

// Looks at the place, the name and whether the file is a link, not at whether it exists; callers
// that need the file test that themselves. The parent must equal the folder, so files in
// subfolders do not count.
bool QuorvanePresetList::isPresetPath(const juce::File& file) const
{
    if (settingsFolder == juce::File() || file == juce::File() ||
        file.getParentDirectory() != settingsFolder)
        return false;
    const juce::String fileName = file.getFileName();
    if (!fileName.endsWith(fileSuffix) || utf8Bytes(fileName) > maxFileNameBytes ||
        !fitsTheList(file))
        return false;
    // strlen counts bytes and dropLastCharacters counts characters, so the suffix must stay plain
    // ASCII for the two to agree.
    const juce::String name = fileName.dropLastCharacters(static_cast<int>(strlen(fileSuffix)));
    return isSafeName(name) && !file.isSymbolicLink();
}

void QuorvanePresetList::loadFromSettingsText(const juce::String& text)
{
    // Cleared first, so empty text or text without saved_presets leaves an empty list, not the
    // former one.
    files.clear();
    if (text.isEmpty())
        return;
    VLXmlElement document(text.toRawUTF8());
    VLSmartPtr<VLXmlElement> saved = document.findChildNamed("saved_presets");
    if (!saved)
        return;
    for (const VLSmartPtr<VLXmlElement>& entry : saved->childrenNamed("preset_file"))
    {
        VLSmartPtr<VLString> path = entry->getAttribute("path");
        if (!path || path->length() <= 0 || path->cStr() == nullptr)
            continue;
        // The bytes are whatever the settings file holds: only well-formed text that is an
        // absolute path becomes a file.
        const char* bytes = path->cStr();
        const int length = path->length();
        // A zero byte inside the value would cut the path short: with length 10 and a zero at
        // index 4, strnlen gives 4 and the entry is skipped.
        if (static_cast<int>(strnlen(bytes, static_cast<std::size_t>(length))) != length ||
            !juce::CharPointer_UTF8::isValidString(bytes, length))
            continue;
        const juce::String pathText = juce::String::fromUTF8(bytes, length);
        if (!juce::File::isAbsolutePath(pathText))
            continue;
        const juce::File file(pathText);
        if (isPresetPath(file) && file.existsAsFile())
            files.push_back(file);
    }
}

juce::String QuorvanePresetList::toSettingsText() const
{
    // The nesting is xml_wrapper, saved_presets, then one preset_file per path, the names
    // loadFromSettingsText looks for. Each element is filled before it is added to its parent.
    VLXmlElement saved{VLXmlTag("saved_presets")};
    for (const juce::File& file : files)
    {
        const juce::String path = file.getFullPathName();
        if (path.isEmpty())
            continue;
        VLXmlElement entry{VLXmlTag("preset_file")};
        entry.setPathAttribute(path.toRawUTF8());
        saved.addChild(entry);
    }
    VLXmlElement root{VLXmlTag("xml_wrapper")};
    root.addChild(saved);
    VLSmartPtr<VLString> text = root.toDocumentText();
    if (!text || text->cStr() == nullptr)
        return {};
    return juce::String::fromUTF8(text->cStr(), text->length());
}

void QuorvanePresetList::dropMissing()
{
    // Runs from the end because removeAt shifts later entries down: removing 1 of 0 to 2 moves 2
    // into a place already visited. The reference to the file is no longer valid after the
    // removal.
    for (int index = size() - 1; index >= 0; --index)
    {
        const juce::File& file = files[static_cast<std::size_t>(index)];
        if (file.getFullPathName().isEmpty() || !isPresetPath(file) || !file.existsAsFile())
            removeAt(index);
    }
}

// Takes the entry off the list only; the file on disk stays. An index out of range is ignored.
void QuorvanePresetList::removeAt(int index)
{
    if (index >= 0 && index < size())
        files.erase(files.begin() + index);
}

juce::File QuorvanePresetList::getFile(int index) const
{
    return index >= 0 && index < size() ? files[static_cast<std::size_t>(index)] : juce::File();
}

juce::String QuorvanePresetList::getDisplayName(int index) const
{
    return getFile(index).getFileNameWithoutExtension();
}

QuorvanePresetList::ReadResult QuorvanePresetList::readPreset(const juce::File& file,
                                                              QuorvaneStateRecord& record)
{
    if (!file.existsAsFile())
        return ReadResult::missing;
    // No link is followed, and anything but a plain file (a pipe would block the message
    // thread) is refused before a byte is read.
    const VLPlatform::FileHandle handle =
        VLPlatform::openPlainFileForReading(file.getFullPathName().toStdString());
    if (handle == VLPlatform::noFile)
        return ReadResult::unreadable;
    QuorvaneStateRecord::Bytes bytes{};
    std::size_t total = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the buffer is full
    // or the file ends. Bytes beyond the record's size are not read.
    while (total < bytes.size())
    {
        const std::int64_t got = VLPlatform::read(handle, bytes.data() + total, bytes.size() - total);
        if (got < 0)
        {
            VLPlatform::closeFile(handle);
            return ReadResult::unreadable;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    VLPlatform::closeFile(handle);
    if (total == 0)
        return ReadResult::empty;
    // The record is touched only here, so on any other result it keeps its former contents. A file
    // shorter than the buffer also counts as loaded, and total tells copyFrom how much there is.
    record.copyFrom(bytes.data(), total);
    return ReadResult::loaded;
}

bool QuorvanePresetList::writePreset(const juce::File& file, const QuorvaneStateRecord& record)
{
    return VLFileWriter::writeFileAtomically(file, record.getData(), QuorvaneStateRecord::size);
}

} // namespace velmora
