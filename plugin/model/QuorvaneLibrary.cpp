#include "plugin/model/QuorvaneLibrary.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFile.h"
#include "banks/VLBankFileFinder.h"
#include "banks/VLBankFileManager.h"
#include "foundation/VLException.h"
#include "plugin/model/QuorvaneEngineHost.h"

#include <algorithm>

namespace velmora
{

namespace
{
constexpr const char* librarianStateFileName = "Quorvane_Banks.vl_bankmgr";
constexpr const char* bankFilePattern = "*.vl_skbank";
/** Set in the settings once the bank files below the plug-in were listed. */
constexpr const char* bankScanDoneKey = "first_run_bank_scan_done";
} // namespace

QuorvaneLibrary::QuorvaneLibrary(VLAppPersistentProps& s, VLPromptService& prompts,
                                 QuorvaneEngineHost& h, juce::File bankScanFolder,
                                 std::function<void()> settingsCannotBeSaved,
                                 std::function<void()> changed)
    : settings(s), host(h), scanFolder(std::move(bankScanFolder)), listChanged(std::move(changed))
{
    scanDoneAtStart = settings.getBool(bankScanDoneKey);
    manager = VLSmartPtr<VLBankFileManager>(new VLBankFileManager(prompts));
    manager->setSaveFailureHandler(std::move(settingsCannotBeSaved));
    const juce::File folder = settings.getSettingsDirectory();
    if (folder != juce::File())
    {
        manager->setStateFilePath(folder.getChildFile(librarianStateFileName));
        manager->loadLibrarianState();
    }
    if (!scanDoneAtStart)
        findUnscannedBanks();
}

QuorvaneLibrary::~QuorvaneLibrary()
{
    // The manager is shared and may outlive us; the settings go with our owner.
    manager->setSaveFailureHandler(nullptr);
}

VLSmartPtr<VLBankFileManager> QuorvaneLibrary::sharedBankManager() const
{
    return manager;
}

juce::File QuorvaneLibrary::shippedFilesFolder() const
{
    if (scanFolder != juce::File())
        return scanFolder;
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

void QuorvaneLibrary::scanOnce()
{
    // Hosts prepare again at every rate or block-size change, and a host's plug-in scanner may
    // make the settings folder without ever preparing: the scan belongs to the settings
    // folder, whoever made it, and runs until one has finished there.
    if (banksScanned)
        return;
    banksScanned = true;
    if (settings.getBool(bankScanDoneKey))
    {
        // Another instance scanned after this one read the librarian state: its list, with
        // the identities that its projects save, is the one to show.
        if (!scanDoneAtStart)
        {
            manager->loadLibrarianState();
            unscannedBanks.clear();
            refreshDirectory();
            listChanged();
        }
        return;
    }
    // Nobody asked for this scan: it asks nothing and shows nothing. A bank that cannot be
    // listed (a damaged one included) is left out and logged; the user may add it later and
    // is asked about a repair then.
    const juce::File folder = shippedFilesFolder();
    bool added = false;
    for (const juce::File& file : VLBankFileFinder::findFiles(folder, bankFilePattern))
        if (!manager->isBankLoaded(file))
            added = manager->addBank(manager->getBankCount(), file, false, VLBankAddMode::quiet) ||
                    added;
    if (added)
        manager->saveLibrarianState();
    settings.setBool(bankScanDoneKey, true);
    unscannedBanks.clear();
    refreshDirectory();
    if (added)
        listChanged();
}

void QuorvaneLibrary::findUnscannedBanks()
{
    // Each file as the scan lists it: under the identity it carries, the first of several
    // copies answering for all.
    unscannedBanks.clear();
    for (const juce::File& file :
         VLBankFileFinder::findFiles(shippedFilesFolder(), bankFilePattern))
    {
        VLBankFile bank;
        VLUuid identity;
        try
        {
            if (bank.openPackedFile(file, true) != kResultSuccess ||
                !bank.hasExpectedCompartments() || !bank.readBankIdentity(identity))
                continue;
        }
        catch (const VLException&)
        {
            continue;
        }
        const auto seen = [&](const auto& entry) { return entry.first == identity.bytes(); };
        if (std::none_of(unscannedBanks.begin(), unscannedBanks.end(), seen))
            unscannedBanks.emplace_back(identity.bytes(), file);
    }
}

void QuorvaneLibrary::readStateAgain()
{
    const bool listRead = manager->readLibrarianStateAgain();
    if (manager->openMissingBanksThatAreBack() || listRead)
    {
        refreshDirectory();
        listChanged();
    }
}

int QuorvaneLibrary::openBankIfBack(int bankIndex)
{
    if (bankIndex < 0 || !manager->isBankMissing(bankIndex))
        return bankIndex;
    if (!manager->openIfBack(bankIndex))
        return -1;
    refreshDirectory();
    listChanged();
    return bankIndex;
}

void QuorvaneLibrary::refreshDirectory()
{
    const juce::ScopedLock lock(host.lock());
    directory.clear();
    // In the order in which the bank-file manager finds a bank by identity.
    for (int i = 0; i < manager->getBankCount(); ++i)
        directory.emplace_back(manager->getBankUuid(i).bytes(), manager->getBankFilePath(i));
    for (int i = 0; i < manager->getBankCount(); ++i)
        if (!manager->getBankListedUuid(i).equals(manager->getBankUuid(i)))
            directory.emplace_back(manager->getBankListedUuid(i).bytes(),
                                   manager->getBankFilePath(i));
    directory.insert(directory.end(), unscannedBanks.begin(), unscannedBanks.end());
}

bool QuorvaneLibrary::singleSelection(int& bank, int& slot) const
{
    std::int32_t selectedBank = -1;
    std::int32_t selectedSlot = -1;
    if (manager->getSelectedBank(&selectedBank) != 1 ||
        manager->getSelectedPatch(&selectedSlot) != 1)
        return false;
    bank = selectedBank;
    slot = selectedSlot;
    return bank >= 0 && slot >= 0;
}

void QuorvaneLibrary::deleteSelectionFile()
{
    manager->deleteSelectionFile();
}

void QuorvaneLibrary::restartIn(const juce::File& folder)
{
    manager->setStateFilePath(folder.getChildFile(librarianStateFileName));
    manager->loadLibrarianState();
    scanDoneAtStart = false;
    if (banksScanned)
    {
        banksScanned = false;
        scanOnce();
    }
    listChanged();
}

juce::File QuorvaneLibrary::findInDirectory(const QuorvaneStateRecord::Uuid& identity) const
{
    for (const auto& [listed, file] : directory)
        if (listed == identity)
            return file;
    return {};
}

} // namespace velmora
