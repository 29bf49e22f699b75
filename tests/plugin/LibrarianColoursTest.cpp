// The librarian is a window of its own, outside the plug-in's window: it draws in the colours of
// the instance that owns it, whatever other instances of the library come and go. A host that
// makes an instance for each dialog (and drops it with the dialog) left the other instances'
// librarians in JUCE's stock colours, where the search field draws its text black on black:
// the user typed, saw nothing, and the lists were filtered all the same.

#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "widgets/VLSearchBar.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{

/** How many pixels of the field's snapshot stand out from its background: its text shows. */
int pixelsThatStandOut(juce::TextEditor& field)
{
    const juce::Image shot = field.createComponentSnapshot(field.getLocalBounds(), true, 1.0f);
    const juce::Colour background = field.findColour(juce::TextEditor::backgroundColourId);
    int count = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (std::abs(shot.getPixelAt(x, y).getPerceivedBrightness() -
                         background.getPerceivedBrightness()) > 0.5f)
                ++count;
    return count;
}

TEST(LibrarianColours, TheSearchFieldShowsTypedTextAfterAnotherInstanceWent)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& first = *rig.main;
    {
        QuorvaneMainComponent::Options options;
        options.prompts = &rig.prompts;
        options.bankScanFolder = rig.banks.get();
        QuorvaneMainComponent second(options);
    }
    first.showLibrarian();
    ASSERT_NE(first.getLibrarianWindow(), nullptr);
    juce::TextEditor& field =
        first.getLibrarianWindow()->getLibrarian().getSearchBar().getTextField();
    const int empty = pixelsThatStandOut(field);
    field.insertTextAtCaret("Pad Bass Keys");
    EXPECT_GT(pixelsThatStandOut(field), empty + 40) << "the typed text does not show";
}

} // namespace
} // namespace velmora::test
