// A factory patch shows the time its bank was made, the same at every look: a time the panel
// made up when it read the patch would change between two looks at it.

#include "tests/librarian/LibrarianTestSupport.h"
#include "tools/QuorvaneFactoryPatches.h"

#ifdef QV_FACTORY_BANK_FILE

namespace velmora::test
{
namespace
{

class FactoryPatchTime : public LibrarianTest
{
};

TEST_F(FactoryPatchTime, EveryLookShowsTheStoredTime)
{
    const juce::File factory(juce::String::fromUTF8(QV_FACTORY_BANK_FILE));
    ASSERT_TRUE(factory.existsAsFile()) << factory.getFullPathName();
    ASSERT_TRUE(manager->addBank(0, factory));
    open();
    const juce::String made(QuorvaneFactoryBank::madeAt);
    clickBank(0);
    EXPECT_EQ(librarian->getBankPanel().getSourceLabel().getText(), made);
    // The slots of the selected bank that hold a patch come first.
    int patches = 0;
    while (patches < VLBankFileManager::kSlotCount && manager->slotHasPatch(patches))
        ++patches;
    ASSERT_GT(patches, 0);
    for (int look = 0; look < 2; ++look)
        for (int slot = 0; slot < patches; ++slot)
        {
            clickSlot(slot);
            VLMetadataComponent& panel = librarian->getPatchPanel();
            ASSERT_FALSE(panel.getMetadata().isNull()) << slot;
            EXPECT_EQ(panel.getSourceLabel().getText(), made)
                << "look " << look << ", slot " << slot;
        }
}

} // namespace
} // namespace velmora::test

#endif // QV_FACTORY_BANK_FILE
