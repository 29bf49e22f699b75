#pragma once

#include "plugin/files/QuorvaneStateRecord.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{

/** The user's presets: files named "<preset name>.quor_preset" in the settings folder, each
    holding one state record, and the ordered list of their paths that the setting
    "presets_list" keeps as XML text:

        <saved_presets>
            <preset_file path="/full/path/Name.quor_preset">
            </preset_file>
        </saved_presets>

    The list and the names are outside input (a settings file can be edited, a name is typed),
    and CLEAR MAP deletes the file that an entry names, so every path this class hands out or
    accepts is a preset file of the settings folder: its parent is the folder itself, its name
    ends in ".quor_preset", its name before that is a safe preset name (below), and it is not
    a symbolic link. Entries that are not are dropped when the list is read, as entries whose
    file is missing are.

    A safe preset name is not empty and holds no path separator ('/' or '\\'), no "..", no
    control character (below 0x20, or 0x7F) and no malformed text, is a plain file name to
    the system (VLPlatform::isPlainFileName: on Windows no stream or device name), and its
    file name fits a file system name (255 bytes) and its full path an attribute of the list
    (4095 bytes).

    Preset files are written whole into a temporary file beside the target that then replaces
    it, so a preset is never left half written. Reading takes the first 320 bytes (a longer
    file is cut, a shorter one zero-padded as a state restore does); an empty file is refused.

    Message thread only; not synchronised. */
class QuorvanePresetList
{
public:
    static constexpr const char* fileSuffix = ".quor_preset";
    static constexpr const char* settingsKey = "presets_list";

    enum class ReadResult
    {
        loaded,
        missing,
        empty,
        unreadable
    };

    /** A list for the given settings folder (may be juce::File() when there is none: then no
        path is a preset file and the list stays empty). */
    explicit QuorvanePresetList(const juce::File& settingsFolder = {});

    void setSettingsFolder(const juce::File& folder) { settingsFolder = folder; }
    const juce::File& getSettingsFolder() const noexcept { return settingsFolder; }

    /** True for a name that may become a preset file name (see the class comment; the path
        limit is checked by fileForName). */
    static bool isSafeName(const juce::String& name);
    /** The preset file for a name, or juce::File() when the name is not safe, the settings
        folder is not an existing folder, or the path would be too long for the list. */
    juce::File fileForName(const juce::String& name) const;
    /** True for a path that may name a preset file of the settings folder (existing or not);
        false for anything else, symbolic links included. */
    bool isPresetPath(const juce::File& file) const;

    /** Replaces the list by the entries of a "presets_list" text: in order, every non-empty
        path that is a preset path of this folder and whose file exists. Malformed text gives
        an empty list. */
    void loadFromSettingsText(const juce::String& text);
    /** The "presets_list" text of the list (empty paths are not written). */
    juce::String toSettingsText() const;

    /** Drops every entry whose file no longer exists (or is no longer a preset path). */
    void dropMissing();
    void append(const juce::File& file) { files.push_back(file); }
    void removeAt(int index);
    void clear() { files.clear(); }

    int size() const noexcept { return static_cast<int>(files.size()); }
    bool isEmpty() const noexcept { return files.empty(); }
    /** Entry i, or juce::File() outside the list. */
    juce::File getFile(int index) const;
    /** The file name of entry i without its ending, as the preset box shows it. */
    juce::String getDisplayName(int index) const;

    /** Reads a preset file into the record (see the class comment). The record is changed
        only on `loaded`. */
    static ReadResult readPreset(const juce::File& file, QuorvaneStateRecord& record);
    /** Writes the record as the whole content of the file (temporary file, then rename);
        false when anything failed, in which case the old file, if any, is unchanged. */
    static bool writePreset(const juce::File& file, const QuorvaneStateRecord& record);

private:
    juce::File settingsFolder;
    std::vector<juce::File> files;
};

} // namespace velmora
