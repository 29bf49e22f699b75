#pragma once

#include "plugin/QuorvaneMainComponent.h"

namespace velmora
{

/** What the model tells the window, shown in the window's parts: the window's one listener of
    its QuorvaneInstance, made once the widgets stand and registered then, unregistered first
    in the window's destructor. The model has done its own part of each change before it
    calls; a window that is not ready (going) shows nothing more.

    Message thread, but for engineReleased (the releasing thread, the instance lock held: it
    only stops learning into the engine). engineHooked and restoreArrived come with the
    instance lock held; the others with no lock. */
class QuorvaneMainComponent::ModelFollower : public QuorvaneInstanceListener
{
public:
    explicit ModelFollower(QuorvaneMainComponent& owner) : window(owner) {}

    /** The colours, the bounds and the librarian's help buttons follow a new engine. */
    void engineRebuilt() override;
    /** The learn controls re-registered, the overlay on the new learn engine, the engine's
        values shown. */
    void engineHooked() override;
    void engineReleased() override;
    /** The view mode's display, the kept compressor, the keyboard and the knobs' facts. */
    void patchChanged(const QuorvanePatchShown& facts) override;
    void patchPictureChanged(const VLSmartPtr<VLRiffPacker>& picture) override;
    /** The kept compressor and the volume; the "Missing patch" box while an editor shows the
        window. */
    void restoreArrived(const QuorvaneRestoreOutcome& outcome) override;
    void presetsChanged() override;
    void presetSelected(int index) override;
    /** The librarian's tables (when its window exists). */
    void libraryChanged() override;
    /** The settings notice shows the text. */
    void settingsCannotBeSaved(const juce::String& text) override;

private:
    QuorvaneMainComponent& window;
};

} // namespace velmora
