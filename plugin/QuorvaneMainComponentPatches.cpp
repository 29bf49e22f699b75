#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLPromptService.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"

namespace velmora
{

namespace
{
constexpr const char* slotDragDescription = "VLBankItemSelectComponent_patchData";
} // namespace

void QuorvaneMainComponent::bankPatchLoadCallback(void* context)
{
    if (context != nullptr)
        static_cast<QuorvaneMainComponent*>(context)->instance.playSelectedSlot();
}

bool QuorvaneMainComponent::isInterestedInDragSource(const SourceDetails& details)
{
    return details.description.toString() == slotDragDescription;
}

void QuorvaneMainComponent::itemDropped(const SourceDetails& details)
{
    if (!isInterestedInDragSource(details))
        return;
    // The selection file is shared by every instance in the process: a slot dragged from
    // another instance's librarian would be looked up in this instance's banks. Only our own
    // librarian's selection is ours to load.
    juce::Component* source = details.sourceComponent.get();
    const bool fromOwnLibrarian = source != nullptr && librarianWindow != nullptr &&
                                  (source == &librarianWindow->getLibrarian() ||
                                   librarianWindow->getLibrarian().isParentOf(source));
    if (fromOwnLibrarian)
        instance.playSelectedSlot();
    else
        instance.prompts().showAlert(VLPromptIcon::warning, "Patch load failed",
                                     "This patch belongs to another window's bank librarian.  "
                                     "Load it from this window's librarian.");
}

} // namespace velmora
