#pragma once

#include "plugin/files/QuorvanePresetList.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace velmora
{

class QuorvaneEngineHost;
class QuorvaneStateKeeper;
class VLAppPersistentProps;
class VLPromptService;

/** The presets: the list of preset files kept in the settings, loading one (a restore of its
    record), saving the record as one, adding and deleting their files. The window's preset box
    shows the list and says which entry the user chose; the entry it shows is the window's,
    passed in by index.

    Every change of the list drops the entries whose files are gone, tells the state keeper the
    list's size for host queries (no entry selected), then tells the owner (listChanged), which
    shows the list again. Failures are said in the "Preset Not Saved", "Invalid Name", "Already
    Loaded", "Missing Preset" and "Invalid Preset" boxes.

    Threads and locks: message thread only. A preset's load takes the instance lock for the
    restore and the selection it stands for; nothing else here takes a lock. */
class QuorvanePresets
{
public:
    /** What came of a preset's load. */
    enum class LoadResult
    {
        loaded,
        /** Its file is gone: the entry left the list. */
        missing,
        invalid
    };

    QuorvanePresets(QuorvaneEngineHost& host, QuorvaneStateKeeper& state,
                    VLAppPersistentProps& settings, VLPromptService& prompts,
                    std::function<void()> listChanged);

    /** Reads the list again from the settings. */
    void reload();

    int size() const noexcept { return list.size(); }
    bool isEmpty() const noexcept { return list.isEmpty(); }
    /** Entry i's file, or juce::File() outside the list. */
    juce::File fileAt(int index) const { return list.getFile(index); }
    /** Entry i as the preset box shows it. */
    juce::String displayName(int index) const { return list.getDisplayName(index); }
    /** True for a path that may name a preset file of the settings folder. */
    bool isPresetPath(const juce::File& file) const { return list.isPresetPath(file); }

    /** The user chose entry `index` in the box (-1: none): host queries see the choice; a
        preset is loaded as a restore of its record, and the patch and the preset it names are
        the user's choice. Empty for none. */
    std::optional<LoadResult> choose(int index);
    /** Writes the current record as entry `index`'s file (nothing outside the list). */
    void save(int index);
    /** Save As: checks the name, writes the record as a new preset file and lists it. The new
        entry's index, or -1 when nothing was added. */
    int addNamed(const juce::String& name);
    /** Deletes a preset file of the settings folder (nothing when it is gone or is not one);
        the list follows. */
    void deleteFile(const juce::File& file);

private:
    LoadResult load(int index);
    /** Writes the current record as the preset file; the "Preset Not Saved" box on failure. */
    bool write(const juce::File& file);
    /** Entries whose files are gone leave; the state keeper and the owner hear of the list. */
    void changed();
    juce::File settingsFolder() const;

    QuorvaneEngineHost& host;
    QuorvaneStateKeeper& state;
    VLAppPersistentProps& settings;
    VLPromptService& prompts;
    std::function<void()> listChanged;
    QuorvanePresetList list;
};

} // namespace velmora
