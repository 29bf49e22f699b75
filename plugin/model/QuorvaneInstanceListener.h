#pragma once

#include "foundation/VLSmartPtr.h"

#include <juce_core/juce_core.h>

#include <array>

namespace velmora
{

class VLRiffPacker;
struct QuorvaneRestoreOutcome;

/** What the refresh after a patch change found: what a window shows of the patch that plays. */
struct QuorvanePatchShown
{
    static constexpr int numParameters = 16;

    /** The view mode of the record. */
    int viewMode = 0;
    /** A patch is open in an engine, and it takes keys. */
    bool patchLoaded = false;
    bool keyboardEnabled = false;
    /** Which of parameters 0..15 the patch uses, how many host slots drive one, and the
        patch's description of each used one. */
    std::array<bool, numParameters> usedParameters{};
    int usedParameterCount = 0;
    std::array<juce::String, numParameters> descriptions;
};

/** What an instance tells the one view over it (the window) about what changed in the model.
    The instance has done its own part of each change before it calls: a view that is absent,
    or not yet ready, loses nothing of the model.

    Message thread, unless said; called with no lock held, unless said. */
class QuorvaneInstanceListener
{
public:
    virtual ~QuorvaneInstanceListener() = default;

    /** An engine was built and the model has followed it (the directory, the first-run scan,
        the settings saved). */
    virtual void engineRebuilt() = 0;
    /** The engine the view's controls are hooked to changed (an engine was built, or none
        stands): the view re-registers its learn controls and hands the overlay the learn
        engine, then shows the engine's values. The instance lock is held. */
    virtual void engineHooked() = 0;
    /** The engine is about to go (the thread that releases it; the instance lock is held):
        the overlay stops learning into it. Nothing else may be touched. */
    virtual void engineReleased() = 0;
    /** The refresh after a patch change ran: the host map follows the facts. */
    virtual void patchChanged(const QuorvanePatchShown& facts) = 0;
    /** A loaded patch's picture, from its slot's metadata (never null). */
    virtual void patchPictureChanged(const VLSmartPtr<VLRiffPacker>& picture) = 0;
    /** A restore's window side: the model has taken its outcome (the preset selection, the
        patch) and the compressor it keeps. The instance lock is held. */
    virtual void restoreArrived(const QuorvaneRestoreOutcome& outcome) = 0;
    /** The preset list changed: nothing is selected in it. */
    virtual void presetsChanged() = 0;
    /** The preset entry the instance now stands for (-1 none); host queries see it already. */
    virtual void presetSelected(int index) = 0;
    /** The list of banks changed. */
    virtual void libraryChanged() = 0;
    /** The settings cannot be saved: said once, with where. */
    virtual void settingsCannotBeSaved(const juce::String& text) = 0;
};

} // namespace velmora
