#include "plugin/QuorvaneMainComponent.h"

namespace velmora
{

void QuorvaneMainComponent::bankPatchLoadCallback(void* context)
{
    if (context != nullptr)
        static_cast<QuorvaneMainComponent*>(context)->loadSelectedPatch();
}

bool QuorvaneMainComponent::isInterestedInDragSource(const SourceDetails& details)
{
    return details.description.toString() == "VLBankItemSelectComponent_patchData";
}

void QuorvaneMainComponent::itemDropped(const SourceDetails&) {}

void QuorvaneMainComponent::loadSelectedPatch() {}

void QuorvaneMainComponent::loadBankPatch(int, int) {}

bool QuorvaneMainComponent::loadPatchData(const juce::MemoryBlock&)
{
    return false;
}

void QuorvaneMainComponent::refreshAfterPatchChange() {}

juce::Image QuorvaneMainComponent::fitMetadataImage(const juce::Image& image)
{
    return image;
}

} // namespace velmora
