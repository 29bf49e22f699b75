// The search field and the lists show the same thing: the lists are filtered by the text the
// field shows while it is searched for (Return or the search button), and list everything
// while the field searches for nothing, an empty field on which Return was pressed included.
// Keys reach the field as the desktop delivers them.

#include "tests/librarian/LibrarianTestSupport.h"
#include "widgets/VLSearchBar.h"

#include <string>
#include <vector>

namespace velmora::test
{
namespace
{

class LibrarianSearchField : public LibrarianTest
{
protected:
    juce::TextEditor& field() { return librarian->getSearchBar().getTextField(); }

    void press(const juce::KeyPress& key)
    {
        field().keyPressed(key);
        // The field tells its listeners with a message of its own.
        GuiSession::pump();
    }

    void type(const std::string& text)
    {
        for (char c : text)
            press(juce::KeyPress(c, 0, static_cast<juce::juce_wchar>(c)));
    }

    /** What the lists show: the banks listed, the slots of the selected bank listed, and
        whether the bank actions are offered. */
    std::string lists() const
    {
        std::string text = "banks " + std::to_string(librarian->getBankTable().getNumRows()) +
                           ", slots " + std::to_string(librarian->getSlotTable().getNumRows());
        const bool actions = librarian->getButton(VLBankMgrComponent::unloadButton).isEnabled();
        return text + (actions ? ", bank actions" : ", no bank actions");
    }
};

TEST_F(LibrarianSearchField, TheListsShowWhatTheFieldSearchesFor)
{
    addBank("A", record("Alpha"), {{5, "Lead", "zed"}, {17, "Bass", "Zed"}, {20, "Pad", "amy"}});
    addBank("B", record("Zed's bank"));
    addBank("C", record("Gamma"));
    open();
    const std::string everything = lists();
    ASSERT_EQ(everything, "banks 3, slots 64, bank actions");
    field().grabKeyboardFocus();

    type("zed");
    EXPECT_EQ(lists(), everything) << "typing alone searches for nothing";
    press(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(field().getText(), "zed");
    EXPECT_EQ(lists(), "banks 2, slots 2, no bank actions");

    // The field emptied: nothing is searched for, also after Return.
    for (int i = 0; i < 3; ++i)
        press(juce::KeyPress(juce::KeyPress::backspaceKey));
    EXPECT_EQ(lists(), everything);
    press(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(field().getText(), "");
    EXPECT_FALSE(librarian->getSearchBar().getSearchButton().getToggleState());
    EXPECT_EQ(lists(), everything) << "the field searches for nothing";

    // Text typed into it then is searched for at the next Return.
    type("amy");
    press(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(lists(), "banks 1, slots 1, no bank actions");
}

} // namespace
} // namespace velmora::test
