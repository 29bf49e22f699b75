/*
 * Loads, saves, adds and deletes preset files while keeping the list, its settings text and the
 * state keeper in step. Choosing an entry reads a record from its file and restores it through the
 * state keeper; saving writes the keeper's current record the other way. Work that alters the list
 * ends in changed(), which may drop entries, so an index from before it may no longer fit.
 */
#include "plugin/model/QuorvanePresets.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLPromptService.h"
#include "plugin/model/QuorvaneEngineHost.h"
#include "plugin/model/QuorvaneStateKeeper.h"

namespace velmora
{

QuorvanePresets::QuorvanePresets(QuorvaneEngineHost& h, QuorvaneStateKeeper& s,
                                 VLAppPersistentProps& settingsStore,
                                 VLPromptService& promptService,
                                 std::function<void()> listChangedIn)
    : host(h), state(s), settings(settingsStore), prompts(promptService),
      listChanged(std::move(listChangedIn))
{
}

juce::File QuorvanePresets::settingsFolder() const
{
    return settings.getPropertiesFile().getParentDirectory();
}

void QuorvanePresets::reload()
{
    list.setSettingsFolder(settingsFolder());
    list.loadFromSettingsText(settings.getString(QuorvanePresetList::settingsKey));
    changed();
}

void QuorvanePresets::changed()
{
    // Missing files go first, so the count given to the state keeper is the true one. The
    // selection is cleared because entries may have moved, and the owner is called last, when all
    // of this is settled.
    list.dropMissing();
    state.setPresetCount(list.size());
    state.setPresetSelection(-1);
    if (listChanged)
        listChanged();
}

std::optional<QuorvanePresets::LoadResult> QuorvanePresets::choose(int index)
{
    // Set even for -1, so host queries see that nothing is chosen. If the file turns out missing,
    // changed() clears it again; after an invalid file it stays.
    state.setPresetSelection(index);
    if (index < 0)
        return std::nullopt;
    return load(index);
}

QuorvanePresets::LoadResult QuorvanePresets::load(int index)
{
    QuorvaneStateRecord record;
    switch (QuorvanePresetList::readPreset(list.getFile(index), record))
    {
    case QuorvanePresetList::ReadResult::loaded:
    {
        // One lock spans all four calls, so a host thread cannot see the restored record with the
        // wrong preset index. The calls lock again inside, which a JUCE critical section allows on
        // the same thread.
        const juce::ScopedLock lock(host.lock());
        state.restore(record.getData(), QuorvaneStateRecord::size, false);
        // Must follow restore, which overwrites the whole record with the file's, its preset index
        // included, and may set the selection from that.
        state.setPresetIndex(index);
        state.setPresetSelection(index);
        // From here a host handing back its older copy of the state does not undo this choice.
        state.noteChoiceInWindow();
        return LoadResult::loaded;
    }
    case QuorvanePresetList::ReadResult::missing:
        list.removeAt(index);
        changed();
        prompts.showAlert(VLPromptIcon::warning, "Missing Preset",
                          "The file for this preset seems to be missing!  Cannot load.");
        return LoadResult::missing;
    case QuorvanePresetList::ReadResult::empty:
    case QuorvanePresetList::ReadResult::unreadable:
        break;
    }
    prompts.showAlert(VLPromptIcon::warning, "Invalid Preset",
                      "The file for this preset cannot be read.  Cannot load.");
    return LoadResult::invalid;
}

bool QuorvanePresets::write(const juce::File& file)
{
    // The path is tested first, so the record is gathered and written only for a path that may
    // name a preset.
    if (!list.isPresetPath(file) || !QuorvanePresetList::writePreset(file, state.currentRecord()))
    {
        prompts.showAlert(VLPromptIcon::warning, "Preset Not Saved",
                          "The preset file could not be written.");
        return false;
    }
    return true;
}

void QuorvanePresets::save(int index)
{
    if (index >= 0)
        write(list.getFile(index));
}

int QuorvanePresets::addNamed(const juce::String& name)
{
    if (name.isEmpty() || !QuorvanePresetList::isSafeName(name))
    {
        prompts.showAlert(VLPromptIcon::warning, "Invalid Name", "No valid preset name given.");
        return -1;
    }
    const juce::File folder = settingsFolder();
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return -1;
    list.setSettingsFolder(folder);
    const juce::File file = list.fileForName(name);
    if (file == juce::File())
    {
        prompts.showAlert(VLPromptIcon::warning, "Invalid Name", "No valid preset name given.");
        return -1;
    }
    // An existing file is never overwritten here; save() does that for a listed entry.
    if (file.exists())
    {
        prompts.showAlert(
            VLPromptIcon::warning, "Already Loaded",
            "There is already a preset with that name.  Please select a new name and try again.");
        return -1;
    }
    if (!write(file))
        return -1;
    // The list and the settings change only once the file is written, so a failed write leaves
    // both as they were.
    list.append(file);
    settings.setString(QuorvanePresetList::settingsKey, list.toSettingsText());
    changed();
    // Counted after changed(), which may have dropped others: three entries with one file gone
    // become four, then three, and the new one is at 2.
    return list.size() - 1;
}

void QuorvanePresets::deleteFile(const juce::File& file)
{
    // Only a preset file of the settings folder is ever deleted.
    if (list.isPresetPath(file) && file.existsAsFile())
        file.deleteFile();
    // The entry is not removed by hand: with its file gone, dropMissing takes it out.
    changed();
}

} // namespace velmora
