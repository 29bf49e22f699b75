#pragma once

#include "banks/VLPromptService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace velmora
{

/** The user's settings, kept in one JUCE properties file, and the settings folder that also
    holds the librarian's state and selection files and the preset files.

    Every get and set opens the file afresh, does its one thing and closes it, so no settings
    object stays open between calls and several plug-in instances see each other's writes at
    their next read. A set writes the file before it returns.

    The file is "<settings folder>/<application name>.props" in JUCE's compressed key-and-value
    format; the settings folder is "<config root>/<folder name>" (VLSettingsLocation: on Linux
    ${XDG_CONFIG_HOME:-~/.config}). Values are text: an int as its decimal text, a bool as 0 or
    1, a string unchanged.

    Failures: a missing file or key gives the default of the getter; a file that cannot be
    written is logged and told to the unwritable handler; a settings folder that cannot be
    made is told to the handler too, or without one raises an alert through the prompt
    service.

    Message thread only; no lock of its own (JUCE's PropertiesFile locks its key list). */
class VLAppPersistentProps
{
public:
    /** Fills the options; touches no file. The config root defaults to
        VLSettingsLocation::getConfigRoot() (tests pass a temporary folder). The prompt service
        must outlive the object. */
    VLAppPersistentProps(const juce::String& folderName, const juce::String& applicationName,
                         VLPromptService& prompts, const juce::File& configRoot = juce::File());
    virtual ~VLAppPersistentProps();

    /** The settings folder, created when missing; `existedBefore` (optional) tells whether it
        was already there. A plain file standing where the folder belongs is deleted first, but
        only when its name is the folder name (never the home folder or any other path). When
        no folder can be had: the "Application Permissions Failure" alert and an empty
        juce::File(). */
    juce::File getSettingsDirectory(bool* existedBefore = nullptr);

    /** Removes what writes killed half-way left in the settings folder: temporaries of the
        system's own naming that were last written more than `minimumAgeSeconds` ago (a live
        writer, perhaps of another instance, is never that slow). Our temporaries are
        "<file>.tmp<hex digits>" (every file written whole through a rename) and JUCE's
        "<stem>_temp<hex digits>[_][digits]<extension>" of the properties file. A file of any
        other name, a folder or a link is never touched. The number of files removed; 0 when
        the folder is missing. Message thread. */
    int removeStaleTemporaries(int minimumAgeSeconds = 10);

    /** Called whenever the settings cannot be saved: the folder cannot be made, or a write
        of the properties file failed (a read-only folder, a full disk). Its owner says so once,
        without a box; with a handler the "Application Permissions Failure" alert is not raised.
        Message thread. */
    void setUnwritableHandler(std::function<void()> handler);

    /** The properties file this object reads and writes. */
    juce::File getPropertiesFile() const { return file; }

    /** Opens the properties file and saves it at once. */
    void save();

    /** The stored text; empty when the file or the key is missing. */
    juce::String getString(const juce::String& key) const;
    /** Stores the text; true (a failed write is logged only). */
    bool setString(const juce::String& key, const juce::String& value);
    /** The stored value as a bool; false when the file or the key is missing. */
    bool getBool(const juce::String& key) const;
    bool setBool(const juce::String& key, bool value);
    /** The stored value as an int; -1 when the file or the key is missing. */
    int getInt(const juce::String& key) const;
    bool setInt(const juce::String& key, int value);

private:
    bool store(const juce::String& key, const juce::var& value);

    juce::PropertiesFile::Options options;
    /** Logs the failed write and tells the handler. */
    void writeFailed(const char* where) const;

    juce::File file;
    VLPromptService& prompts;
    std::function<void()> unwritableHandler;
};

} // namespace velmora
