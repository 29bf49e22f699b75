#pragma once

#include "foundation/VLSmartPtr.h"
#include "plugin/model/QuorvaneEngineControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace velmora
{

class QuorvaneMainComponent;
class VLDataAnimator;
class VLRiffPacker;

/** The window's display area: the signal display the view mode chooses (a child of the
    window, behind the others), the engine's data tap that feeds it, the View menu, and the
    fitting of a patch's metadata picture into the area (which the background draws while no
    display is shown).

    Threads: the message thread for everything but the data tap, which the audio thread calls
    while a display is shown: it writes into the display and marks that sound arrived, with no
    lock and no allocation. The tap comes off (through the engine controls, which take the
    instance lock) before the display it writes into goes. */
class QuorvaneDisplayArea : private QuorvaneDataTap
{
public:
    explicit QuorvaneDisplayArea(QuorvaneMainComponent& window);
    ~QuorvaneDisplayArea() override;

    /** The VIEW button: the menu, answered asynchronously with the window's setViewMode. */
    void showMenu();
    /** Shows the display of a view mode (none for the metadata image) and repaints. */
    void showViewMode(int mode);
    /** Replaces the display: old tap removed, display reset and deleted, then the new one
        made, tapped and laid out. Takes the instance lock (through the engine controls). */
    void setDisplayView(int kind);
    /** The display at its place (after a resize). */
    void layout();
    /** Sound reached the display while it rested: it wakes. */
    void wakeIfSoundArrived();
    /** Whether sound reached the display since it last woke. Any thread, lock-free. */
    bool hasSoundArrived() const noexcept { return soundArrived.load(); }
    /** Drops the display (the engine, and with it the tap, are gone). */
    void clear();

    /** The shown display, or null. */
    VLDataAnimator* getDisplay() const { return currentDisplay.get(); }
    /** A loaded patch's picture (a chunk of its slot's metadata) becomes the one the
        background draws while no display is shown, fitted to the area. */
    void showPicture(const VLSmartPtr<VLRiffPacker>& picture);
    /** The picture of the loaded patch, fitted to the display area (null before any). */
    const juce::Image& getMetadataImage() const { return metadataImage; }

    /** The metadata image for a decoded picture in the display area: unscaled when it fits
        and its shape differs, else rescaled to fit. Any thread. */
    static juce::Image fitMetadataImage(const juce::Image& image);

private:
    /** The shown display goes and the one of the kind comes (none for the metadata image):
        whether one stands. Instance lock held, the tap off. */
    bool swapDisplay(int kind);
    /** The part's data tap while a display is shown. Audio thread. */
    void samplesArrived(const double* samples, int byteCount) noexcept override;

    QuorvaneMainComponent& window;
    std::unique_ptr<VLDataAnimator> currentDisplay;
    juce::Image metadataImage;
    /** Sound reached the display while it rested: the data tap sets it, the window watch
        wakes the drain for it, and the drain wakes the display. */
    std::atomic<bool> soundArrived{false};
};

} // namespace velmora
