/*
 * These tests drive the librarian's cut tool from a picture file on disk to the bank file it
 * rewrites. Each one builds a bank, opens the librarian, queues a picture in the prompts' file
 * answers and runs the tool, in that order, because the tool takes its picture from the queued
 * answer. Results are then read back through a freshly opened bank file, raw file bytes or a count
 * of write steps, so they reflect what reached the disk.
 */
#include "tests/librarian/LibrarianTestSupport.h"

#include "tests/banks/BankTestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace
{

class SlotImageTool : public LibrarianTest
{
protected:
    /** A picture of 64 bands, band i of colour (4i, 255 - 4i, 7), each `band` rows high,
        followed by `extra` white rows, written as a PNG. */
    juce::File writeBands(int width, int band, int extra)
    {
        // The image is created without clearing its pixels, so the white fill below is what gives
        // the extra rows a defined colour.
        juce::Image image(juce::Image::RGB, width, band * 64 + extra, false);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        for (int i = 0; i < 64; ++i)
        {
            g.setColour(bandColour(i));
            // A band of 0 draws nothing, which leaves a plain white picture of `extra` rows.
            g.fillRect(0, i * band, width, band);
        }
        const juce::File file = temp.child("bands.png");
        // The stream closes when the function returns, so the file is complete before the caller
        // hands it to the tool.
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
        return file;
    }

    static juce::Colour bandColour(int i)
    {
        // The largest index, 63, gives 252 and 3, so both channels stay within a byte.
        // Neighbouring bands differ by 4 in red and in green, which lets a test tell them apart.
        return juce::Colour(static_cast<juce::uint8>(4 * i), static_cast<juce::uint8>(255 - 4 * i),
                            static_cast<juce::uint8>(7));
    }
};

TEST_F(SlotImageTool, CutsThePictureIntoSixtyFourStripsAndSavesTheStateOnce)
{
    for (const int extra : {0, 63})
    {
        SCOPED_TRACE(extra);
        // Each pass starts without a librarian or banks, so that index 0 below means the bank just
        // added.
        librarian.reset();
        while (manager->getBankCount() > 0)
            manager->removeBank(0);
        addBank(extra == 0 ? "A" : "B", record("Bank"), {{0, "Zero"}, {9, "Nine", "", false}});
        const juce::File bankFile = manager->getBankFilePath(0);
        open();
        const VLUuid before = manager->getBankUuid(0);
        // The old backup is deleted before the run, so a backup found afterwards was made during
        // it.
        const juce::File backup = manager->getStateFilePath().getSiblingFile(
            manager->getStateFilePath().getFileName() + "_bak");
        backup.deleteFile();

        prompts.fileAnswers = {writeBands(300, 100, extra)};
        librarian->cutImageIntoSlotImages();

        // Every slot of the bank file now holds its strip at 142 x 89; patches are untouched.
        VLBankFile reopened;
        ASSERT_EQ(reopened.openPackedFile(bankFile, true), 1);
        EXPECT_TRUE(reopened.hasExpectedCompartments());
        for (int slot = 0; slot < 64; ++slot)
        {
            const juce::Image strip =
                imageFromChunk(reopened.readPatchMetadata(slot)->getImageChunk());
            ASSERT_EQ(strip.getWidth(), 142) << slot;
            ASSERT_EQ(strip.getHeight(), 89) << slot;
            // The point (71, 44) is the middle of a 142 x 89 strip, away from the edges where
            // scaling may blend two bands. The tolerance of 2 is below the step of 4 between
            // bands: slot 10 expects red 40, and band 11 with its 44 would fail.
            const juce::Colour centre = strip.getPixelAt(71, 44);
            EXPECT_NEAR(centre.getRed(), bandColour(slot).getRed(), 2) << slot;
            EXPECT_NEAR(centre.getGreen(), bandColour(slot).getGreen(), 2) << slot;
        }
        EXPECT_STREQ(reopened.readPatchMetadata(0)->getName().cStr(), "Zero");
        // The data sizes separate a slot with a patch from one without: 10 bytes in slot 0, a
        // single byte in slot 9.
        EXPECT_EQ(reopened.readPatchData(0).getSize(), 10u);
        EXPECT_EQ(reopened.readPatchData(9).getSize(), 1u);

        // Every slot counts as holding a patch and as selected until the slots are reread.
        EXPECT_TRUE(manager->slotHasPatch(9));
        EXPECT_EQ(selectedSlots().size(), 64u);
        // The bank keeps its identity, so saved projects still find it.
        EXPECT_TRUE(backup.existsAsFile());
        EXPECT_TRUE(manager->getBankUuid(0).equals(before));
        // A second manager loads the saved state, so this identity comes from the file and not
        // from the first manager's memory.
        VLBankFileManager restored(prompts);
        restored.setStateFilePath(manager->getStateFilePath());
        ASSERT_TRUE(restored.loadLibrarianState());
        EXPECT_TRUE(restored.getBankUuid(0).equals(before));
    }
}

TEST_F(SlotImageTool, WritesTheStateOnceNotPerSlot)
{
    addBank("A", record("Bank"));
    open();
    const juce::File picture = writeBands(64, 2, 0);
    // A first run gives every slot its picture, so that later stores write the same sizes.
    prompts.fileAnswers = {picture};
    librarian->cutImageIntoSlotImages();

    // Each counter lives in its own scope and its total is copied out before the scope ends, so
    // the three measurements don't overlap.
    int toolSteps = 0;
    {
        WriteFaults counter;
        prompts.fileAnswers = {picture};
        librarian->cutImageIntoSlotImages();
        toolSteps = counter.steps;
    }
    // The same 64 stores without the state, and one save of the state.
    int slotSteps = 0;
    {
        WriteFaults counter;
        // Storing each slot's own metadata back repeats the tool's writes with unchanged content,
        // which gives the baseline for the comparison.
        for (int slot = 0; slot < 64; ++slot)
            ASSERT_EQ(
                manager->storePatchMetadata(slot, manager->getSelectedSlotMetadata(slot), false),
                1);
        slotSteps = counter.steps;
    }
    int saveSteps = 0;
    {
        WriteFaults counter;
        ASSERT_TRUE(manager->saveLibrarianState());
        saveSteps = counter.steps;
    }
    // Without this check a save that counted no steps would let the sum below match however often
    // the tool saved.
    ASSERT_GT(saveSteps, 0);
    // Saving after each slot would instead cost slotSteps + 64 * saveSteps.
    EXPECT_EQ(toolSteps, slotSteps + saveSteps);
}

TEST_F(SlotImageTool, ShortOrUndecodablePicturesRemoveThePictures)
{
    // Slot 0 starts with a red picture, so the tool has something to remove.
    addBank("A", record("Bank"), {{0, "Zero", "", true, juce::Colours::red}});
    const juce::File bankFile = manager->getBankFilePath(0);
    open();
    const juce::File notAPicture = temp.child("words.png");
    ASSERT_TRUE(notAPicture.replaceWithText("not a picture"));
    // The first picture has 0 * 64 + 40 = 40 rows, fewer than the 64 strips needed, so no strip
    // gets a whole row. The second is a text file with a PNG name.
    for (const juce::File& file : {writeBands(300, 0, 40), notAPicture})
    {
        prompts.fileAnswers = {file};
        librarian->cutImageIntoSlotImages();
        VLBankFile reopened;
        ASSERT_EQ(reopened.openPackedFile(bankFile, true), 1);
        EXPECT_TRUE(reopened.readPatchMetadata(0)->getImageChunk().isNull());
        EXPECT_STREQ(reopened.readPatchMetadata(0)->getName().cStr(), "Zero");
    }
}

TEST_F(SlotImageTool, WithoutASingleSelectedBankNothingIsWritten)
{
    addBanks("AB");
    open();
    // The shift-click extends the selection from bank 0 to bank 1, so two banks are selected when
    // the tool runs.
    clickBank(1, with(leftButton, juce::ModifierKeys::shiftModifier));
    ASSERT_EQ(selectedBanks(), "01");
    const auto before = fileBytes(manager->getBankFilePath(0));
    // A usable picture is queued, so a missing answer can't be the reason that the bank stays
    // unchanged.
    prompts.fileAnswers = {writeBands(10, 2, 0)};
    librarian->cutImageIntoSlotImages();
    EXPECT_EQ(fileBytes(manager->getBankFilePath(0)), before);
}

} // namespace
