/*
 * Checks the panel that shows and edits the record of a bank or patch, first on its own and then
 * inside the librarian. An edit travels from a label or the description editor into the shared
 * record, then through the panel's change callback, and in the librarian on into the bank file,
 * which the later tests reopen to see what was written. The tests of the panel alone call
 * makePanel first and count callbacks in a shared counter. The others add banks, open the
 * librarian, show its info panels and select a slot before they edit, and leave the fixture's own
 * panel null.
 */
#include "tests/librarian/LibrarianTestSupport.h"

#include "tests/banks/BankTestSupport.h"

#include "widgets/VLCommandIds.h"

using namespace velmora;
using namespace velmora::test;

namespace
{

class MetadataPanel : public LibrarianTest
{
protected:
    // Null until makePanel runs; tests that go through the librarian use the librarian's two
    // panels instead.
    std::unique_ptr<VLMetadataComponent> panel;
    // Goes up by one for each change callback of the panel made by makePanel, so a test can tell
    // one edit from none or from two.
    int changes = 0;

    // The callback is a plain function with a context pointer, so the lambda captures nothing and
    // reaches the counter through the pointer. It is set before the size, so a callback raised by
    // the layout would be counted too.
    void makePanel(int width, int height)
    {
        panel = std::make_unique<VLMetadataComponent>(props);
        panel->setChangeCallback([](void* context) { ++*static_cast<int*>(context); }, &changes);
        panel->setSize(width, height);
    }

    // The panel goes first, while the settings it was built on and the rest of the fixture still
    // exist; the base class then drops the librarian.
    void TearDown() override
    {
        panel.reset();
        LibrarianTest::TearDown();
    }
};

// Sizes of a picture and of the panel it is shown in, with the bounds the picture must get.
struct PictureCase
{
    int imageW, imageH, panelW, panelH;
    juce::Rectangle<int> expected;
};

class MetadataPicture : public MetadataPanel, public ::testing::WithParamInterface<PictureCase>
{
};

// One factor scales both sides, so that the picture fits into half the panel's width and half its
// height, and a picture that already fits is not enlarged. The bounds are read straight after
// setMetadata, so the layout has to happen within that call and not in a later message.
TEST_P(MetadataPicture, KeepsItsProportionsWithinHalfThePanel)
{
    const PictureCase& c = GetParam();
    makePanel(c.panelW, c.panelH);
    VLSmartPtr<VLMetaData> metadata = record("Pic");
    metadata->setImageChunk(pictureChunk(juce::Colours::red, c.imageW, c.imageH));
    panel->setMetadata(metadata);
    EXPECT_TRUE(panel->hasOwnImage());
    EXPECT_EQ(panel->getImageComponent().getBounds(), c.expected);
}

// In a 200 by 300 panel the limit is 100 by 150. The 400 by 100 picture is scaled by 0.25 to 100
// by 25; the 100 by 400 one by 0.375 to 37.5 by 150, with the width cut to 37; the 40 by 30 one
// keeps its size. In the last case the limit is 150 by 50, the factor 50/4000, and the width falls
// to 0 without upsetting the layout.
INSTANTIATE_TEST_SUITE_P(Cases, MetadataPicture,
                         ::testing::Values(PictureCase{400, 100, 200, 300, {0, 0, 100, 25}},
                                           PictureCase{100, 400, 200, 300, {0, 0, 37, 150}},
                                           PictureCase{40, 30, 200, 300, {0, 0, 40, 30}},
                                           PictureCase{1, 4000, 300, 100, {0, 0, 0, 50}}));

TEST_F(MetadataPanel, RowsFollowTheFontSizeAndTheLock)
{
    makePanel(300, 400);
    VLSmartPtr<VLMetaData> metadata = record("Name", "Author");
    metadata->setDescription("Some words");
    panel->setMetadata(metadata);
    // c = 18: a bold name 21 high beside the picture, an author row 18 high, a source row 9,
    // each ending at the panel's right edge.
    const int x0 = panel->getImageComponent().getRight() + 2;
    EXPECT_EQ(panel->getNameLabel().getBounds(), juce::Rectangle<int>(x0, 0, 300 - x0, 21));
    // The name's font is one unit larger than c and its row three pixels higher than c, hence 19
    // and 21.
    EXPECT_FLOAT_EQ(panel->getNameLabel().getFont().getHeight(), 19.0f);
    EXPECT_TRUE(panel->getNameLabel().getFont().isBold());
    EXPECT_EQ(panel->getAuthorLabel().getBounds(), juce::Rectangle<int>(x0, 21, 300 - x0, 18));
    EXPECT_TRUE(panel->getAuthorLabel().getFont().isItalic());
    EXPECT_EQ(panel->getSourceLabel().getHeight(), 9);
    // The description is 35 pixels narrower than the 300 pixel panel.
    EXPECT_EQ(panel->getDescriptionEditor().getWidth(), 265);
    EXPECT_TRUE(panel->getNameLabel().isEditableOnSingleClick());
    EXPECT_FALSE(panel->getDescriptionEditor().isReadOnly());

    // Locked without its own picture and without author: no picture, no author row.
    VLSmartPtr<VLMetaData> locked = record("Locked");
    locked->setLockedWithoutPassword(true);
    // The same panel is used again, so whatever the first record left visible or editable has to
    // be undone here.
    panel->setMetadata(locked);
    panel->applyLockState();
    EXPECT_FALSE(panel->getImageComponent().isVisible());
    EXPECT_FALSE(panel->getAuthorLabel().isVisible());
    // With no picture the name starts at the left edge instead of at x0, and with no author the
    // source row moves up to 21, directly below the name row.
    EXPECT_EQ(panel->getNameLabel().getX(), 0);
    EXPECT_EQ(panel->getSourceLabel().getY(), 21);
    EXPECT_FALSE(panel->getNameLabel().isEditableOnSingleClick());
    EXPECT_TRUE(panel->getDescriptionEditor().isReadOnly());

    // Without a record only the placeholder is shown.
    panel->setMetadata({});
    for (juce::Component* child : {static_cast<juce::Component*>(&panel->getImageComponent()),
                                   static_cast<juce::Component*>(&panel->getNameLabel()),
                                   static_cast<juce::Component*>(&panel->getDescriptionEditor())})
        EXPECT_FALSE(child->isVisible());
}

TEST_F(MetadataPanel, AMissingPictureCountsAsHidden)
{
    makePanel(300, 400);
    // The stand-in picture of a record without one: the layout must never divide by its size.
    VLInterfaceLibGlobals::getInstance().clearImageCache();
    VLSmartPtr<VLMetaData> metadata = record("No picture");
    // A picture chunk whose pixels are missing decodes to nothing.
    VLSmartPtr<VLRiffPacker> broken(new VLRiffPacker(makeChunkId("img ")));
    // The record does hold a chunk, so hasOwnImage has to go by whether a picture could be decoded
    // and not by whether a chunk is there.
    metadata->setImageChunk(broken);
    panel->setMetadata(metadata);
    EXPECT_FALSE(panel->hasOwnImage());
    // A null image is 0 by 0. Setting it past the panel and calling resized by hand puts exactly
    // that size into the proportion arithmetic.
    panel->getImageComponent().setImage(juce::Image());
    panel->resized();
    EXPECT_FALSE(panel->getImageComponent().isVisible());
    EXPECT_EQ(panel->getNameLabel().getX(), 0);
    // A bad division would show as a description placed above the panel.
    EXPECT_GE(panel->getDescriptionEditor().getY(), 0);
}

TEST_F(MetadataPanel, LabelEditsStampTheTimeRememberTheAuthorAndCallBack)
{
    makePanel(300, 400);
    VLSmartPtr<VLMetaData> metadata = record("Old", "Someone");
    panel->setMetadata(metadata);
    // A synchronous notification runs the panel's listener before setText returns, so the record
    // can be checked without pumping messages.
    panel->getNameLabel().setText("New name", juce::sendNotificationSync);
    EXPECT_STREQ(metadata->getName().cStr(), "New name");
    EXPECT_EQ(changes, 1);
    // The stamp's text depends on the clock, so only its length is compared.
    EXPECT_EQ(metadata->getCreationTime().length(), 25);

    panel->getAuthorLabel().setText("Ada", juce::sendNotificationSync);
    EXPECT_STREQ(metadata->getAuthor().cStr(), "Ada");
    // The author is kept in the application's settings as well as in the record, which is how the
    // next panel gets it.
    EXPECT_EQ(props.getString("vl_meta_default_author"), "Ada");
    EXPECT_EQ(changes, 2);

    // A new panel starts with that author; without a record edits change nothing.
    VLMetadataComponent second(props);
    // Before any setMetadata call a new panel already holds a record of its own, with the
    // remembered author and a placeholder name.
    EXPECT_EQ(second.getAuthorLabel().getText(), "Ada");
    EXPECT_STREQ(second.getMetadata()->getAuthor().cStr(), "Ada");
    EXPECT_STREQ(second.getMetadata()->getName().cStr(), "(unnamed)");
    panel->setMetadata({});
    panel->getNameLabel().setText("Lost", juce::sendNotificationSync);
    // Still 2: the label accepted the text, but with no record to put it in there was no change to
    // report.
    EXPECT_EQ(changes, 2);
}

// The lock stops the user from typing, but the write on leaving does not ask about it: text set by
// code while the record is locked is stored as well.
TEST_F(MetadataPanel, LeavingTheDescriptionWritesItEvenWhenLocked)
{
    makePanel(300, 400);
    test::RecordingParent recorder;
    // The owner records the commands the panel sends up, which are counted at the end.
    panel->setOwner(&recorder);
    VLSmartPtr<VLMetaData> metadata = record("Locked", "A");
    metadata->setDescription("Kept");
    metadata->setLockedWithoutPassword(true);
    panel->setMetadata(metadata);
    panel->applyLockState();
    // Messages left from the set-up are delivered here, so they can't mix with those of the click
    // below.
    GuiSession::pump();

    juce::TextEditor& description = panel->getDescriptionEditor();
    bool clicks = true, childClicks = true;
    description.getInterceptsMouseClicks(clicks, childClicks);
    // Until it is clicked the description lets the mouse through to the panel, which is why the
    // next click is delivered to the panel, at the description's centre.
    EXPECT_FALSE(clicks);
    panel->mouseDown(
        mouseEventOn(*panel, description.getBounds().getCentre().toFloat(), leftButton));
    description.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_TRUE(clicks);

    // Set without a notification, so the record can only learn of the new text when the focus is
    // lost.
    description.setText("Changed by code", false);
    // Calls the focus handler directly, so no window is needed. The editor tells its listeners
    // through a posted message, so the record is up to date only after the pump.
    static_cast<juce::Component&>(description).focusLost(juce::Component::focusChangedDirectly);
    GuiSession::pump();
    EXPECT_STREQ(metadata->getDescription().cStr(), "Changed by code");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(metadata->getCreationTime().length(), 25);
    // Leaving the description puts it back into the state it had before the click.
    description.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    // Counted over the whole test: showing, locking, clicking and leaving together ask for exactly
    // one fit.
    EXPECT_EQ(
        std::count(recorder.commands.begin(), recorder.commands.end(), commandFitPanelToViewport),
        1);
}

TEST_F(MetadataPanel, PaintsHintsForAnUnlockedEmptyRecordAndThePlaceholderWithoutOne)
{
    makePanel(300, 200);
    panel->setMetadata(record(""));
    panel->setPanelColours(juce::Colours::black, juce::Colours::white);
    const juce::Image withHints = panel->createComponentSnapshot(panel->getLocalBounds(), true);
    VLSmartPtr<VLMetaData> locked = record("");
    locked->setLockedWithoutPassword(true);
    panel->setMetadata(locked);
    const juce::Image lockedEmpty = panel->createComponentSnapshot(panel->getLocalBounds(), true);
    // The hints are grey text in the name row; a locked record shows nothing there.
    const juce::Rectangle<int> nameRow = panel->getNameLabel().isVisible()
                                             ? panel->getNameLabel().getBounds()
                                             : juce::Rectangle<int>(0, 0, 300, 21);
    // Counts pixels that are neither dark nor coloured: brightness above 0.15 leaves out the black
    // background, saturation below 0.1 leaves out tinted pixels. White text counts as well as
    // grey.
    const auto grey = [](const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const juce::Colour c = image.getPixelAt(x, y);
                if (c.getBrightness() > 0.15f && c.getSaturation() < 0.1f)
                    ++n;
            }
        return n;
    };
    // The margins keep the edges of the row out of the count, since a single bright border pixel
    // would fail the check for 0 on the locked record. The same area is used for both pictures.
    const juce::Rectangle<int> hintArea =
        nameRow.withTrimmedLeft(5).withTrimmedTop(2).withTrimmedRight(5);
    EXPECT_GT(grey(withHints, hintArea), 5);
    EXPECT_EQ(grey(lockedEmpty, hintArea), 0);
    panel->setMetadata({});
    panel->setPlaceholderText("Select something");
    const juce::Image empty = panel->createComponentSnapshot(panel->getLocalBounds(), true);
    // The middle of the 300 by 200 panel, where the placeholder text is looked for.
    EXPECT_GT(grey(empty, {75, 20, 150, 100}), 5);
}

TEST_F(MetadataPanel, EditsThroughTheLibrarianReachTheBankFileAndNothingElseChanges)
{
    // Slot 3 gets a picture and slot 4 none, and slot 5 stays unwritten, so the checks below cover
    // an edited slot, an untouched one and an empty one.
    addBank("A", record("Bank A", "Owner", juce::Colours::orange),
            {{3, "Lead", "Ann", true, juce::Colours::green}, {4, "Pad", "Bo"}});
    addBanks("B");
    open();
    const juce::File file = manager->getBankFilePath(0);
    // Both panels are shown before the slot is chosen, as the edits below go into the records they
    // then hold.
    click(VLBankMgrComponent::bankInfoButton);
    click(VLBankMgrComponent::patchInfoButton);
    clickSlot(3);

    VLMetadataComponent& bankPanel = librarian->getBankPanel();
    VLMetadataComponent& patchPanel = librarian->getPatchPanel();
    ASSERT_NE(bankPanel.getMetadata(), nullptr);
    bankPanel.getNameLabel().setText("Renamed bank", juce::sendNotificationSync);
    // The text is set silently and Escape ends the edit without moving the focus. The author edit
    // that follows goes into the same record, so the checks on slot 3 also show that neither edit
    // undoes the other.
    patchPanel.getDescriptionEditor().setText("Warm and wide", false);
    patchPanel.getDescriptionEditor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    patchPanel.getAuthorLabel().setText("Cy", juce::sendNotificationSync);
    GuiSession::pump();

    // Read the bank again from its file.
    VLBankFile reopened;
    ASSERT_EQ(reopened.openPackedFile(file, true), 1);
    EXPECT_TRUE(reopened.hasExpectedCompartments());
    EXPECT_STREQ(reopened.readBankMetadata()->getName().cStr(), "Renamed bank");
    EXPECT_STREQ(reopened.readBankMetadata()->getAuthor().cStr(), "Owner");
    EXPECT_TRUE(imageFromChunk(reopened.readBankMetadata()->getImageChunk()).isValid());
    const VLSmartPtr<VLMetaData> slot3 = reopened.readPatchMetadata(3);
    EXPECT_STREQ(slot3->getName().cStr(), "Lead");
    EXPECT_STREQ(slot3->getAuthor().cStr(), "Cy");
    EXPECT_STREQ(slot3->getDescription().cStr(), "Warm and wide");
    // A pixel inside the 40 by 25 solid picture is enough to show that rewriting the record kept
    // its image.
    EXPECT_EQ(imageFromChunk(slot3->getImageChunk()).getPixelAt(2, 2), juce::Colours::green);
    EXPECT_STREQ(reopened.readPatchMetadata(4)->getName().cStr(), "Pad");
    // 10 is the length of PATCHBYTES, the patch data written for slots 3 and 4. Slot 5 never got
    // any, and an empty slot's data reads as 1 byte.
    EXPECT_EQ(reopened.readPatchData(3).getSize(), 10u);
    EXPECT_EQ(reopened.readPatchData(4).getSize(), 10u);
    EXPECT_EQ(reopened.readPatchData(5).getSize(), 1u);

    // A fresh manager restores the list from the saved state.
    VLBankFileManager restored(prompts);
    // The test never saves the list itself, so the state file must already hold both banks by now.
    // Comparing the identifier shows that bank 0 is the same bank and not just another entry.
    restored.setStateFilePath(manager->getStateFilePath());
    ASSERT_TRUE(restored.loadLibrarianState());
    EXPECT_EQ(restored.getBankCount(), 2);
    EXPECT_TRUE(restored.getBankUuid(0).equals(manager->getBankUuid(0)));
}

TEST_F(MetadataPanel, BankLockReachesThePatchPanel)
{
    addBank("A", record("Bank A"), {{0, "Lead"}});
    open();
    click(VLBankMgrComponent::patchInfoButton);
    clickSlot(0);
    ASSERT_TRUE(librarian->getPatchPanel().getNameLabel().isEditableOnSingleClick());
    // Changing the record directly notifies nobody, so the librarian is told through the callback
    // its bank panel would use, with itself as the context.
    manager->getBankMetadata(0)->setLockedWithoutPassword(true);
    VLBankMgrComponent::bankMetadataChanged(librarian.get());
    EXPECT_FALSE(librarian->getPatchPanel().getNameLabel().isEditableOnSingleClick());
    const juce::Image cell = paintCell(false, 0, 3, 120, 50);
    // The lock icon sits in front of the name.
    EXPECT_GT(countPixels(cell, juce::Colours::transparentBlack, {2, 2, 9, 11}, 255), 0);
}

} // namespace

namespace
{

// The edit is made in memory first, so the failure shows up only when the record is written: the
// file must keep its old bytes and the user must get a message.
TEST_F(MetadataPanel, AFailedBankWriteIsToldAndTheFileKeptWhole)
{
    addBank("A", record("Bank A"));
    open();
    const juce::File file = manager->getBankFilePath(0);
    const auto before = fileBytes(file);
    click(VLBankMgrComponent::bankInfoButton);
    {
        // The faults last only for this block, so the set-up before it and the file comparison
        // after it run outside them.
        WriteFaults faults(1);
        librarian->getBankPanel().getNameLabel().setText("Renamed", juce::sendNotificationSync);
    }
    EXPECT_EQ(fileBytes(file), before);
    // rfind with a start of 0 tests for a prefix, so the rest of the message may vary.
    ASSERT_FALSE(prompts.alertTexts().empty());
    EXPECT_EQ(prompts.alertTexts().back().rfind("File I/O Exception: ", 0), 0u);
}

} // namespace

namespace
{

// One way of leaving an edit: which panel and field it is typed into, what is clicked next, and
// whether the focus moves before or after that click.
struct EditCase
{
    const char* what;
    bool patch;    // typed into the patch panel (slot 3 of bank A), else the bank panel
    bool intoName; // typed into the name label, else into the description
    enum Then
    {
        otherBank, // bank B is clicked
        otherSlot, // slot 4 of bank A is clicked
        hidePanel  // the panel's info button is clicked, which hides the panel
    } then;
    const char* typed;    // empty: the field gets the focus and nothing is typed
    bool focusMovesFirst; // the click takes the focus before it selects, as on the desktop
};

// Googletest prints the case through this when a check fails, giving its description instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const EditCase& c)
{
    return out << c.what;
}

class MetadataEditTarget : public MetadataPanel, public ::testing::WithParamInterface<EditCase>
{
protected:
    /** Counts the focus losses of the description as its listeners hear them (the editor
        tells them through a posted message, after the click has been handled). */
    struct FocusLosses : juce::TextEditor::Listener
    {
        int seen = 0;
        void textEditorFocusLost(juce::TextEditor&) override { ++seen; }
    };

    // Keys go through the window's peer to whichever component has the focus, unlike typeKeys,
    // which calls the librarian directly. The focus is therefore asked for again until the editor
    // really has it. With empty text this does no more than give the editor the focus.
    void typeInto(juce::TextEditor& editor, const juce::String& text)
    {
        // A window manager hands a new window the focus a moment after it shows.
        ASSERT_TRUE(GuiSession::pumpUntil(
            [&]
            {
                editor.grabKeyboardFocus();
                return editor.hasKeyboardFocus(false);
            }));
        for (const juce::juce_wchar c : text)
            ASSERT_TRUE(
                librarian->getPeer()->handleKeyPress(juce::KeyPress(static_cast<int>(c), {}, c)));
    }

    // Opens the file anew on each call, so the bytes are those on disk and not a record held in
    // memory. The function returns a value, so it can't use an ASSERT, which needs a void
    // function.
    static std::vector<std::uint8_t> compartment(const juce::File& file, std::int32_t type, int n)
    {
        VLBankFile bank;
        EXPECT_EQ(bank.openPackedFile(file, true), 1);
        const juce::MemoryBlock bytes = bank.readCompartment(bank.findCompartment(type, n));
        const auto* data = static_cast<const std::uint8_t*>(bytes.getData());
        return std::vector<std::uint8_t>(data, data + bytes.getSize());
    }
};

// What the user typed into a metadata panel lands on the bank or patch it was typed for when
// another bank or slot is then clicked or the panel hidden, and the item clicked, never edited,
// is not written.
TEST_P(MetadataEditTarget, AnEditLandsOnTheItemItWasTypedFor)
{
    const EditCase& c = GetParam();
    VLSmartPtr<VLMetaData> bankB = record("Bank B", "Bo");
    bankB->setDescription("Low end");
    addBank("A", record("Bank A", "Ann"), {{3, "Lead", "Ann"}, {4, "Pad", "Bo"}});
    addBank("B", bankB, {{3, "Bass", "Cy"}});
    {
        // Slot 4 has words of its own, which the panel shows after the click.
        VLBankFile bank;
        ASSERT_EQ(bank.openPackedFile(manager->getBankFilePath(0), true), 1);
        VLSmartPtr<VLMetaData> pad = bank.readPatchMetadata(4);
        pad->setDescription("Soft");
        // Written before the librarian opens and before the bytes are noted below, so this write
        // is part of the starting state and does not count as a change.
        ASSERT_TRUE(bank.writePatchMetadata(4, pad));
    }
    open(500, 600);
    // Keyboard focus and key presses need a window with a peer, which the librarian has only once
    // it is on the desktop.
    librarian->addToDesktop(0);
    librarian->setVisible(true);
    click(VLBankMgrComponent::bankInfoButton);
    click(VLBankMgrComponent::patchInfoButton);
    clickSlot(3);

    const juce::File fileA = manager->getBankFilePath(0);
    const juce::File fileB = manager->getBankFilePath(1);
    // Taken after the slot is selected, so that later differences come from the edit and the click
    // that follows it.
    const std::vector<std::uint8_t> bytesA = fileBytes(fileA);
    const std::vector<std::uint8_t> bytesB = fileBytes(fileB);
    const std::vector<std::uint8_t> bankMetaA = compartment(fileA, kCompartmentBankMeta, 0);
    const std::vector<std::uint8_t> slot3 = compartment(fileA, kCompartmentPatchMeta, 3);
    const std::vector<std::uint8_t> slot4 = compartment(fileA, kCompartmentPatchMeta, 4);

    VLMetadataComponent& panel = c.patch ? librarian->getPatchPanel() : librarian->getBankPanel();
    ASSERT_NE(panel.getMetadata(), nullptr);
    juce::TextEditor& description = panel.getDescriptionEditor();
    FocusLosses losses;
    description.addListener(&losses);
    if (c.intoName)
    {
        // The label has a text editor only while it is being edited. It opens with the old name
        // selected, so the typed text replaces it instead of being added to it.
        panel.getNameLabel().showEditor();
        ASSERT_NE(panel.getNameLabel().getCurrentTextEditor(), nullptr);
        typeInto(*panel.getNameLabel().getCurrentTextEditor(), c.typed);
    }
    else
    {
        // The first click makes the description take clicks, the second puts the caret in.
        panel.mouseDown(
            mouseEventOn(panel, description.getBounds().getCentre().toFloat(), leftButton));
        typeInto(description, c.typed);
    }

    // The table that receives the focus: the slot table when another slot is clicked, otherwise
    // the bank table, also when the click only hides the panel.
    juce::TableListBox& table = c.then == EditCase::otherSlot
                                    ? static_cast<juce::TableListBox&>(librarian->getSlotTable())
                                    : librarian->getBankTable();
    // Without this step the click selects the new item while the editor still has the focus, so
    // the panel may be given another record before the focus loss is heard.
    if (c.focusMovesFirst)
    {
        // The desktop gives the clicked table the focus before the click reaches its row (the
        // window has the focus: nothing is pumped unless another window took it meanwhile).
        ASSERT_TRUE(GuiSession::pumpUntil(
            [&]
            {
                table.grabKeyboardFocus();
                return table.hasKeyboardFocus(true);
            }));
    }
    if (c.then == EditCase::otherSlot)
        clickSlot(4);
    else if (c.then == EditCase::otherBank)
        clickBank(1);
    else
        click(c.patch ? VLBankMgrComponent::patchInfoButton : VLBankMgrComponent::bankInfoButton);
    // The user goes on elsewhere; the focus loss is heard after the click.
    ASSERT_TRUE(GuiSession::pumpUntil(
        [&]
        {
            // Asked for again on each pass in case the focus is still in the edited field. A name
            // is done when its label's editor has closed; the listener is attached to the
            // description only, so its count serves just the other cases.
            if (!table.hasKeyboardFocus(true))
                table.grabKeyboardFocus();
            return c.intoName ? !panel.getNameLabel().isBeingEdited() : losses.seen > 0;
        }));
    // The listener is a local object, so it is detached here, before the early return below can
    // end its life.
    description.removeListener(&losses);

    // Holds in every case: bank B is at most clicked, never edited, so not one byte of its file
    // may differ.
    EXPECT_EQ(fileBytes(fileB), bytesB) << "bank B was written";
    if (c.then == EditCase::otherSlot)
    {
        EXPECT_EQ(compartment(fileA, kCompartmentPatchMeta, 4), slot4) << "slot 4 was written";
        EXPECT_EQ(selectedSlots(), std::vector<int>({4}));
        // The panel must show the words of slot 4, not the text typed for slot 3.
        EXPECT_EQ(description.getText(), "Soft");
    }
    else if (c.then == EditCase::otherBank && !c.patch)
    {
        EXPECT_EQ(description.getText(), "Low end");
    }

    VLBankFile reopened;
    ASSERT_EQ(reopened.openPackedFile(fileA, true), 1);
    const VLSmartPtr<VLMetaData> edited =
        c.patch ? reopened.readPatchMetadata(3) : reopened.readBankMetadata();
    // Gaining and losing the focus is not an edit. The whole file is compared, so even a rewrite
    // that only renewed the time stamp would fail.
    if (juce::String(c.typed).isEmpty())
    {
        EXPECT_EQ(fileBytes(fileA), bytesA) << "bank A was written without an edit";
        return;
    }
    // The edited item had no description, and a new name replaces the old one, so the text read
    // back must equal the typed text exactly.
    EXPECT_EQ(std::string(c.intoName ? edited->getName().cStr() : edited->getDescription().cStr()),
              c.typed);
    // Only the edited record changed in bank A's file.
    if (c.patch)
        EXPECT_EQ(compartment(fileA, kCompartmentBankMeta, 0), bankMetaA);
    else
        EXPECT_EQ(compartment(fileA, kCompartmentPatchMeta, 3), slot3);
    // Slot 4 stays the same whichever panel was edited.
    EXPECT_EQ(compartment(fileA, kCompartmentPatchMeta, 4), slot4);
}

// Most edits are tried against a change of bank or slot, and both orders of focus and click appear
// for the descriptions. The two cases with empty text are the ones that expect no write at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetadataEditTarget,
    ::testing::Values(EditCase{"bank description, then bank B", false, false, EditCase::otherBank,
                               "Warm words", true},
                      EditCase{"bank description, bank B chosen while typing", false, false,
                               EditCase::otherBank, "Warm words", false},
                      EditCase{"patch description, then slot 4", true, false, EditCase::otherSlot,
                               "Warm words", true},
                      EditCase{"patch description, slot 4 chosen while typing", true, false,
                               EditCase::otherSlot, "Warm words", false},
                      EditCase{"patch description, then bank B", true, false, EditCase::otherBank,
                               "Warm words", true},
                      EditCase{"patch description, then its panel hidden", true, false,
                               EditCase::hidePanel, "Warm words", false},
                      EditCase{"bank name, bank B chosen while typing", false, true,
                               EditCase::otherBank, "Renamed", false},
                      EditCase{"patch name, slot 4 chosen while typing", true, true,
                               EditCase::otherSlot, "Renamed", false},
                      EditCase{"bank description left as it was, then bank B", false, false,
                               EditCase::otherBank, "", true},
                      EditCase{"patch description left as it was, then slot 4", true, false,
                               EditCase::otherSlot, "", true}),
    [](const ::testing::TestParamInfo<EditCase>& info)
    {
        // Test names may hold only letters, digits and underscores and must differ from each
        // other. The comma is dropped and spaces are replaced, so "bank description, then bank B"
        // becomes bank_description_then_bank_B.
        juce::String name(info.param.what);
        return name
            .retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
            .replaceCharacter(' ', '_')
            .toStdString();
    });

} // namespace
