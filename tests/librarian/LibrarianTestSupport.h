#pragma once

// A librarian over banks made on disk for each test, with scripted prompts, a recording
// launcher, and clicks and keys delivered to the tables' row components as the desktop would.

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFile.h"
#include "banks/VLBankFileManager.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLDropListTable.h"
#include "librarian/VLMetadataComponent.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/support/TempFolder.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::test
{

/** One slot of a test bank. */
struct TestSlot
{
    int slot;
    std::string name;
    std::string author = {};
    bool hasPatch = true;
    /** A picture of this colour (transparent: none). */
    juce::Colour picture = juce::Colours::transparentBlack;
    bool locked = false;
};

/** A solid picture as an image chunk. */
inline VLSmartPtr<VLRiffPacker> pictureChunk(juce::Colour colour, int width = 40, int height = 25)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return imageToChunk(image);
}

inline VLSmartPtr<VLMetaData> record(const std::string& name, const std::string& author = {},
                                     juce::Colour picture = juce::Colours::transparentBlack)
{
    VLSmartPtr<VLMetaData> metadata(new VLMetaData());
    metadata->setName(name.c_str());
    metadata->setAuthor(author.c_str());
    if (!picture.isTransparent())
        metadata->setImageChunk(pictureChunk(picture));
    return metadata;
}

class LibrarianTest : public ::testing::Test
{
protected:
    GuiSession gui;
    DefaultLookAndFeel lookAndFeel;
    TempFolder temp;
    ScriptedPromptService prompts;
    VLAppPersistentProps props{"Quorvane", "Velmora_Quorvane_1", prompts, temp.child("config")};
    VLSmartPtr<VLBankFileManager> manager{new VLBankFileManager(prompts)};
    /** Argument vectors the launcher was asked to start. */
    std::vector<std::vector<std::string>> launched;
    std::unique_ptr<VLBankMgrComponent> librarian;

    void SetUp() override
    {
        manager->setStateFilePath(temp.child("Quorvane_Banks.vl_bankmgr"));
        ASSERT_TRUE(manager->loadLibrarianState());
    }

    void TearDown() override { librarian.reset(); }

    /** Writes a bank file with the given bank record and slots and returns its path. */
    juce::File writeBank(const std::string& fileName, const VLSmartPtr<VLMetaData>& bankRecord,
                         const std::vector<TestSlot>& slots = {})
    {
        const juce::File file = temp.child(fileName + ".vl_skbank");
        VLBankFile bank;
        EXPECT_EQ(bank.createEmptyBank(file), 1);
        EXPECT_TRUE(bank.writeBankMetadata(bankRecord));
        for (const TestSlot& slot : slots)
        {
            VLSmartPtr<VLMetaData> metadata = record(slot.name, slot.author, slot.picture);
            if (slot.locked)
                metadata->setLockedWithoutPassword(true);
            EXPECT_TRUE(bank.writePatchMetadata(slot.slot, metadata));
            if (slot.hasPatch)
            {
                EXPECT_EQ(bank.writeCompartment(kCompartmentPatchData, slot.slot, 1,
                                                juce::MemoryBlock("PATCHBYTES", 10), false),
                          1);
            }
        }
        return file;
    }

    /** Writes and lists a bank. */
    void addBank(const std::string& fileName, const VLSmartPtr<VLMetaData>& bankRecord,
                 const std::vector<TestSlot>& slots = {})
    {
        ASSERT_TRUE(
            manager->addBank(manager->getBankCount(), writeBank(fileName, bankRecord, slots)));
    }

    /** Banks named by letters, without slots. */
    void addBanks(const std::string& letters)
    {
        for (char letter : letters)
            addBank(std::string(1, letter), record(std::string("Bank ") + letter));
    }

    void open(int width = 500, int height = 600)
    {
        librarian =
            std::make_unique<VLBankMgrComponent>(props, manager, prompts,
                                                 VLSafeLauncher(
                                                     [this](const std::vector<std::string>& argv)
                                                     {
                                                         launched.push_back(argv);
                                                         return true;
                                                     }));
        librarian->setSize(width, height);
        GuiSession::pump();
    }

    /** Indices of the selected banks, as digits. */
    std::string selectedBanks() const
    {
        std::string text;
        for (int i = 0; i < manager->getBankCount(); ++i)
            if (manager->isBankSelected(i))
                text += std::to_string(i);
        return text;
    }

    std::vector<int> selectedSlots() const
    {
        std::vector<int> slots;
        for (int i = 0; i < VLBankFileManager::kSlotCount; ++i)
            if (manager->isPatchSelected(i))
                slots.push_back(i);
        return slots;
    }

    /** The bank and slot the selection file names; (-1, -1) without one. */
    std::pair<int, int> selectionFile() const
    {
        std::int32_t bank = -1;
        std::int32_t slot = -1;
        manager->readSelectionFile(bank, slot);
        return {bank, slot};
    }

    /** Clicks a row of a table at its left edge (the image column is x 0..80). */
    static void clickRow(juce::TableListBox& table, int row, juce::ModifierKeys mods,
                         int clicks = 1, int x = 100)
    {
        table.scrollToEnsureRowIsOnscreen(row);
        juce::Component* rowComponent = table.getComponentForRowNumber(row);
        ASSERT_NE(rowComponent, nullptr) << "row " << row << " is not on screen";
        const juce::Point<float> at(static_cast<float>(x), 5.0f);
        const juce::MouseEvent e = mouseEventOn(*rowComponent, at, mods, clicks);
        if (clicks == 2)
        {
            rowComponent->mouseDoubleClick(e);
            return;
        }
        rowComponent->mouseDown(e);
        rowComponent->mouseUp(e);
    }

    void clickBank(int row, juce::ModifierKeys mods = leftButton)
    {
        clickRow(librarian->getBankTable(), row, mods);
    }

    void clickSlot(int row, juce::ModifierKeys mods = leftButton, int clicks = 1)
    {
        clickRow(librarian->getSlotTable(), row, mods, clicks);
    }

    static juce::ModifierKeys with(juce::ModifierKeys mods, int extra)
    {
        return juce::ModifierKeys(mods.getRawFlags() | extra);
    }

    void typeKeys(const juce::String& text)
    {
        for (const juce::juce_wchar c : text)
            librarian->keyPressed(juce::KeyPress(static_cast<int>(c), 0, c));
    }

    void search(const juce::String& text)
    {
        VLSearchBar& bar = librarian->getSearchBar();
        bar.getTextField().setText(text, false);
        bar.setSearchActive(true);
        bar.notifyListeners();
    }

    /** Clicks the button as the mouse would (the click arrives as a posted message) and
        waits until the click has been handled. */
    void click(VLBankMgrComponent::ButtonId id)
    {
        struct Clicked : juce::Button::Listener
        {
            bool seen = false;
            void buttonClicked(juce::Button*) override { seen = true; }
        } clicked;
        juce::Button& button = librarian->getButton(id);
        button.addListener(&clicked);
        button.triggerClick();
        EXPECT_TRUE(GuiSession::pumpUntil([&] { return clicked.seen; }));
        button.removeListener(&clicked);
    }

    /** The slot numbers the slot table's rows stand for. */
    std::vector<int> slotRows() const
    {
        std::vector<int> rows;
        for (int row = 0; row < librarian->getSlotRowCount(); ++row)
            rows.push_back(librarian->slotOfRow(row));
        return rows;
    }

    std::vector<int> bankRows() const
    {
        std::vector<int> rows;
        for (int row = 0; row < librarian->getBankRowCount(); ++row)
            rows.push_back(librarian->bankOfRow(row));
        return rows;
    }

    /** A cell painted into an image of the cell's size. */
    juce::Image paintCell(bool bankTable, int row, int columnId, int width = 120, int height = 50)
    {
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        if (bankTable)
            librarian->paintBankCell(g, row, columnId, width, height);
        else
            librarian->paintSlotCell(g, row, columnId, width, height);
        return image;
    }
};

/** Pixels of a colour (within a tolerance per channel) in an area of an image. */
inline int countPixels(const juce::Image& image, juce::Colour colour,
                       juce::Rectangle<int> area = {}, int tolerance = 8)
{
    if (area.isEmpty())
        area = image.getBounds();
    int count = 0;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour c = data.getPixelColour(x, y);
            if (std::abs(c.getRed() - colour.getRed()) <= tolerance &&
                std::abs(c.getGreen() - colour.getGreen()) <= tolerance &&
                std::abs(c.getBlue() - colour.getBlue()) <= tolerance && c.getAlpha() > 200)
                ++count;
        }
    return count;
}

} // namespace velmora::test
