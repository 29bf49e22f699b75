#pragma once

#include "foundation/VLSmartPtr.h"
#include "plugin/files/QuorvaneStateRecord.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

namespace velmora
{

class QuorvaneEngineHost;
class VLAppPersistentProps;
class VLBankFileManager;
class VLPromptService;

/** The bank side of the instance: the bank-file manager (shared with the librarian window),
    its state file in the settings folder, the first-run scan of the bank files that ship
    beside the plug-in, and the directory of banks by identity that restores on host threads
    look patches up in.

    Threads and locks: the bank-file manager, the scan and the disk belong to the message
    thread, which reads the disk with no lock held (host calls must never wait for it). The
    directory is written on the message thread and read by restores on host threads, both
    under the instance lock. Where the list of banks changed, the owner hears listChanged (the
    librarian's tables follow). */
class QuorvaneLibrary
{
public:
    using Directory = std::vector<std::pair<QuorvaneStateRecord::Uuid, juce::File>>;

    /** Reads the librarian state from the settings folder and, until a first-run scan has
        run there, the identities of the bank files the scan will list. Message thread. */
    QuorvaneLibrary(VLAppPersistentProps& settings, VLPromptService& prompts,
                    QuorvaneEngineHost& host, juce::File bankScanFolder,
                    std::function<void()> settingsCannotBeSaved, std::function<void()> listChanged);
    ~QuorvaneLibrary();

    // ---- Message thread ----

    VLBankFileManager& bankManager() const { return *manager; }
    /** The same manager, for the librarian window that shares it. */
    VLSmartPtr<VLBankFileManager> sharedBankManager() const;
    /** The folder below which the bank scan looks: the plug-in's own (or the test's). */
    juce::File shippedFilesFolder() const;
    /** The first-run scan: runs once per settings folder, whoever made it, and is then
        remembered in the settings. It lists each bank file below the scan folder once, by its
        real path, that is not yet listed, and saves the librarian state once at its end. An
        instance whose list was read before another instance's scan reads the librarian state
        again instead. Reads the disk: no lock held. */
    void scanOnce();
    /** Another instance may have saved the list since this one read it, and the file of a
        bank listed as missing may be back: the list is read again. */
    void readStateAgain();
    /** The bank, opened again when its file was missing and is back (the directory and the
        librarian then follow); -1 for a bank whose file is still missing, and for -1. */
    int openBankIfBack(int bankIndex);
    /** The listed banks' identities and files, for restores on host threads: the identities
        records name the banks by, then those they are listed under, then the banks the
        first-run scan has yet to list. Takes the instance lock. */
    void refreshDirectory();
    /** The own librarian's single selected bank and slot; false without one. */
    bool singleSelection(int& bank, int& slot) const;
    void deleteSelectionFile();
    /** The start-up reset's Yes: the librarian's state read again from the fresh settings
        folder, and the first-run scan again when it had run. */
    void restartIn(const juce::File& folder);

    // ---- Any thread, instance lock held ----

    /** The bank file the directory lists first under the identity; none when it lists none. */
    juce::File findInDirectory(const QuorvaneStateRecord::Uuid& identity) const;

private:
    /** Reads the identities of the bank files the first-run scan will list (unscannedBanks).
        Reads the disk: no lock held. */
    void findUnscannedBanks();

    VLAppPersistentProps& settings;
    QuorvaneEngineHost& host;
    const juce::File scanFolder;
    std::function<void()> listChanged;
    VLSmartPtr<VLBankFileManager> manager;
    /** Set once this instance has scanned for bank files, or found the scan done. */
    bool banksScanned = false;
    /** The settings said the scan was done before this instance read the librarian state. */
    bool scanDoneAtStart = false;
    Directory directory;
    /** Until the first-run scan has listed them: the bank files below the plug-in with the
        identities they carry, so that a host that restores and renders before this instance's
        message loop ever turns (a headless render under new settings) finds its factory patch. */
    Directory unscannedBanks;
};

} // namespace velmora
