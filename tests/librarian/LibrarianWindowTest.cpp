#include "tests/librarian/LibrarianTestSupport.h"

#include "librarian/VLBankMgrWindow.h"
#include "widgets/VLDocumentWindow.h"

#include <cstdlib>

using namespace velmora;
using namespace velmora::test;

namespace
{

class LibrarianWindow : public LibrarianTest
{
};

TEST_F(LibrarianWindow, ShowsTwoBanksWithTheirPictures)
{
    addBank("Reds", record("Red bank", "Ann", juce::Colour(0xffe02020u)),
            {{0, "Crimson lead", "Ann", true, juce::Colour(0xffc00000u)},
             {1, "Empty slot", "", false},
             {2, "Locked pad", "Ann", true, juce::Colour(0xff2040ffu), true}});
    addBank("Greens", record("Green bank", "Bo", juce::Colour(0xff20e020u)));

    VLBankMgrWindow window(props, manager, prompts, nullptr);
    EXPECT_EQ(window.getWindow(), nullptr);
    window.show();
    ASSERT_NE(window.getWindow(), nullptr);
    EXPECT_TRUE(window.getWindow()->isOnDesktop());
    EXPECT_EQ(window.getWindow()->getName(), "Bank Librarian");
    EXPECT_EQ(window.getLibrarian().getBounds().getWidth(), 500);
    EXPECT_EQ(window.getLibrarian().getBounds().getHeight(), 600);
    GuiSession::pump(50);

    VLBankMgrComponent& librarian = window.getLibrarian();
    const juce::Image shot = librarian.createComponentSnapshot(librarian.getLocalBounds());
    if (const char* path = std::getenv("QV_LIBRARIAN_SCREENSHOT"))
    {
        juce::File file(path);
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(shot, out);
    }

    // Bank pictures in the bank table's image column, row by row; the selected first row
    // is painted in the selection colour.
    const juce::Rectangle<int> table = librarian.getBankTable().getBounds();
    const int firstRow = table.getY() + 2 + 24;
    const juce::Rectangle<int> redRow(table.getX() + 2, firstRow, 80, 50);
    const juce::Rectangle<int> greenRow = redRow.translated(0, 50);
    EXPECT_GT(countPixels(shot, juce::Colour(0xffe02020u), redRow), 300);
    EXPECT_EQ(countPixels(shot, juce::Colour(0xff20e020u), redRow), 0);
    EXPECT_GT(countPixels(shot, juce::Colour(0xff20e020u), greenRow), 300);
    const juce::Colour selection = librarian.findColour(VLLookAndFeel::selectionColourId);
    EXPECT_GT(countPixels(shot, selection, redRow.withX(table.getX() + 90).withWidth(60), 2), 200);

    // Slot pictures of the selected bank; the empty slot says "none" in place of one.
    const juce::Rectangle<int> slots = librarian.getSlotTable().getBounds();
    const juce::Rectangle<int> slot0(slots.getX() + 2, slots.getY() + 2 + 24, 80, 50);
    EXPECT_GT(countPixels(shot, juce::Colour(0xffc00000u), slot0), 300);
    EXPECT_GT(countPixels(shot, juce::Colour(0xff2040ffu), slot0.translated(0, 100)), 300);
    EXPECT_EQ(countPixels(shot, juce::Colour(0xffc00000u), slot0.translated(0, 50)), 0);

    // The panel's title strips darken the top left.
    EXPECT_LT(shot.getPixelAt(110, 30).getBrightness(),
              shot.getPixelAt(490, 30).getBrightness() + 0.01f);

    window.hide();
    EXPECT_FALSE(window.isShowing());
    window.show();
    EXPECT_TRUE(window.isShowing());
    window.getWindow()->closeButtonPressed();
    EXPECT_FALSE(window.isShowing());
    EXPECT_NE(window.getWindow(), nullptr);
}

TEST(LibrarianWithoutDisplay, IsCreatedWithoutTouchingTheDesktop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process without a display, as a host scanning plug-ins may run.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            juce::ScopedJuceInitialiser_GUI gui;
            TempFolder temp;
            VLHeadlessPromptService prompts;
            VLAppPersistentProps props("Quorvane", "Velmora_Quorvane_1", prompts,
                                       temp.child("config"));
            VLSmartPtr<VLBankFileManager> manager(new VLBankFileManager(prompts));
            manager->setStateFilePath(temp.child("Quorvane_Banks.vl_bankmgr"));
            manager->loadLibrarianState();
            manager->addBank(0, temp.child("One.vl_skbank"));
            {
                VLBankMgrWindow window(props, manager, prompts, nullptr);
                window.getLibrarian().rebuildFilter();
                window.getLibrarian().refreshPanels();
                velmora::test::GuiSession::pump(50);
                if (window.getWindow() != nullptr ||
                    juce::Desktop::getInstance().getNumComponents() != 0 ||
                    window.getLibrarian().getBankRowCount() != 1)
                    std::_Exit(2);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace
{

// A bank whose metadata has no name is listed under its file's name.
TEST_F(LibrarianWindow, ABankWithoutANameShowsItsFileName)
{
    addBank("Named", record("Red bank"));
    addBank("Unnamed", record(""));
    VLBankMgrWindow window(props, manager, prompts, nullptr);
    EXPECT_EQ(window.getLibrarian().getBankTitle(0), "Red bank");
    EXPECT_EQ(window.getLibrarian().getBankTitle(1),
              manager->getBankFilePath(1).getFileName());
    EXPECT_TRUE(window.getLibrarian().getBankTitle(1).startsWith("Unnamed"));
}

TEST(LibrarianPlacement, BesideTheOwnerOnItsScreen)
{
    const juce::Rectangle<int> screen(0, 0, 1600, 1200);
    const juce::Point<int> size(500, 630);
    const struct
    {
        juce::Rectangle<int> owner;
        juce::Rectangle<int> expected;
    } cases[] = {
        // Room on the right: to the right, tops level.
        {{100, 100, 750, 200}, {858, 100, 500, 630}},
        // No room on the right: to the left.
        {{1000, 100, 550, 200}, {492, 100, 500, 630}},
        // Low on the screen: moved up to stay on it.
        {{100, 1000, 750, 200}, {858, 570, 500, 630}},
        // Room on neither side: kept on the screen, over the owner.
        {{200, 100, 1300, 200}, {0, 100, 500, 630}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLBankMgrWindow::placeBeside(c.owner, screen, size), c.expected)
            << c.owner.toString();
}

/** Prompts during which the librarian's window loses the focus to the prompt, as a file
    chooser or dialog of the desktop takes it, and so hides. */
struct FocusTakingPrompts : ScriptedPromptService
{
    std::function<void()> whilePrompting;

    void chooseFile(VLFileChooserMode mode, const juce::String& title, const juce::File& start,
                    const juce::String& patterns, FileAnswer answer) override
    {
        if (whilePrompting)
            whilePrompting();
        ScriptedPromptService::chooseFile(mode, title, start, patterns, std::move(answer));
    }
    void choosePopupItem(const std::vector<VLPromptMenuItem>& items, ChoiceAnswer answer) override
    {
        if (whilePrompting)
            whilePrompting();
        ScriptedPromptService::choosePopupItem(items, std::move(answer));
    }
    using ScriptedPromptService::choosePopupItem;
};

TEST_F(LibrarianWindow, ComesBackAfterItsOwnPromptsAndOpensBesideItsOwner)
{
    juce::Component owner;
    owner.setBounds(100, 100, 750, 200);
    owner.addToDesktop(0);
    owner.setVisible(true);
    FocusTakingPrompts focusTaking;
    VLBankMgrWindow window(props, manager, focusTaking, &owner);
    window.show();
    ASSERT_TRUE(window.isShowing());
    const juce::Rectangle<int> placed = window.getWindow()->getBounds();
    EXPECT_EQ(placed.getX(), owner.getScreenBounds().getRight() + 8) << placed.toString();
    EXPECT_EQ(placed.getY(), owner.getScreenY());

    // Adding a bank asks (a menu, then a file chooser); the window hides while it asks.
    focusTaking.whilePrompting = [&] { window.hide(); };
    VLBankMgrComponent& librarian = window.getLibrarian();
    librarian.buttonClicked(&librarian.getButton(VLBankMgrComponent::addButton));
    ASSERT_FALSE(focusTaking.prompts.empty());
    EXPECT_TRUE(window.isShowing());

    // A window the user had closed stays closed after a prompt of the librarian.
    focusTaking.whilePrompting = nullptr;
    window.hide();
    librarian.buttonClicked(&librarian.getButton(VLBankMgrComponent::addButton));
    EXPECT_FALSE(window.isShowing());
    owner.removeFromDesktop();
}

} // namespace
