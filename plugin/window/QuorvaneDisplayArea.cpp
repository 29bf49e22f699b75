/*
 * Turns a view mode into a running signal display, feeds it engine samples, and fits a patch's
 * picture for the times when no display is shown. A menu choice goes to the window's setViewMode;
 * showViewMode maps a mode to a display kind, and setDisplayView has swapDisplay exchange the
 * component through the engine controls. Samples then reach the display through samplesArrived,
 * which shares only the soundArrived flag with wakeIfSoundArrived.
 */
#include "plugin/window/QuorvaneDisplayArea.h"

#include "banks/VLBankFile.h"
#include "banks/VLPromptService.h"
#include "plugin/QuorvaneMainComponent.h"
#include "plugin/window/QuorvaneWindowLayout.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLDataAnimator.h"
#include "widgets/VLPLLWaveformDisplay.h"
#include "widgets/VLSpectrogram3d.h"
#include "widgets/VLSpectrogramDisplay.h"
#include "widgets/VLSpectrumDisplay.h"
#include "widgets/VLStrangeAttractor.h"
#include "widgets/VLWaveformDisplay.h"

#include <algorithm>
#include <iterator>

namespace velmora
{

namespace
{
// View menu items and the view modes they choose.
constexpr int viewModeOfItem[] = {0, 1, 2, 3, 4, 5, 7};

// Display kinds of setDisplayView.
constexpr int kindNone = 1;
constexpr int kindWaveform = 2;
constexpr int kindPhaseLocked = 3;
constexpr int kindSpectrum = 4;
constexpr int kindSpectrogram = 5;
constexpr int kindSpectrogram3d = 6;
constexpr int kindAttractor = 8;
} // namespace

QuorvaneDisplayArea::QuorvaneDisplayArea(QuorvaneMainComponent& windowIn) : window(windowIn) {}

QuorvaneDisplayArea::~QuorvaneDisplayArea() = default;

void QuorvaneDisplayArea::showMenu()
{
    juce::Component::SafePointer<QuorvaneMainComponent> self(&window);
    window.getInstance().prompts().choosePopupItem(
        juce::StringArray{"Metadata Image", "Scroll Waveform", "Phase Lock Waveform", "Spectrum",
                          "Spectrogram", "3d Spectrogram", "Strange Attractor"},
        [self](int item)
        {
            // The answer comes asynchronously, so the window may be gone by then. The range check
            // drops any answer that is not an item; item 6, the last, gives mode 7.
            if (self != nullptr && item >= 0 && item < static_cast<int>(std::size(viewModeOfItem)))
                self->setViewMode(viewModeOfItem[item]);
        });
}

void QuorvaneDisplayArea::showViewMode(int mode)
{
    // Modes 1 to 5 sit one below their kinds, so mode 3 gives kind 4, the spectrum. Mode 0 and any
    // unlisted mode, 6 included, fall back to the metadata image.
    int kind = kindNone;
    if (mode >= 1 && mode <= 5)
        kind = mode + 1;
    else if (mode == 7)
        kind = kindAttractor;
    setDisplayView(kind);
    window.postCommandMessage(commandRepaint);
}

void QuorvaneDisplayArea::setDisplayView(int kind)
{
    const bool stands = window.getInstance().controls().replaceDataTap(
        *this, currentDisplay != nullptr, [this, kind] { return swapDisplay(kind); });
    // A new display has no bounds until this layout pass; with the metadata image there is nothing
    // to place.
    if (stands)
        window.resized();
}

bool QuorvaneDisplayArea::swapDisplay(int kind)
{
    // The old display leaves the window before it is deleted, and currentDisplay is null from here
    // on, which is what the default case below relies on.
    if (currentDisplay != nullptr)
    {
        currentDisplay->reset(false);
        window.removeChildComponent(currentDisplay.get());
        currentDisplay.reset();
    }

    std::unique_ptr<VLDataAnimator> display;
    switch (kind)
    {
    case kindWaveform:
        display = std::make_unique<VLWaveformDisplay>();
        break;
    case kindPhaseLocked:
        display = std::make_unique<VLPLLWaveformDisplay>();
        break;
    case kindSpectrum:
        display = std::make_unique<VLSpectrumDisplay>();
        break;
    case kindSpectrogram:
        display = std::make_unique<VLSpectrogramDisplay>(QuorvaneWindowLayout::displayArea());
        break;
    case kindSpectrogram3d:
        display = std::make_unique<VLSpectrogram3d>();
        break;
    case kindAttractor:
        display = std::make_unique<VLStrangeAttractor>();
        break;
    default:
        return false; // the metadata image shows in the display area
    }
    display->reset(true);
    window.addAndMakeVisible(*display);
    // addAndMakeVisible puts the child in front, so it has to be sent behind the window's other
    // controls afterwards.
    display->toBack();
    display->setAnimating(true);
    currentDisplay = std::move(display);
    return true;
}

void QuorvaneDisplayArea::showPicture(const VLSmartPtr<VLRiffPacker>& picture)
{
    metadataImage = fitMetadataImage(imageFromChunk(picture));
}

void QuorvaneDisplayArea::layout()
{
    if (currentDisplay != nullptr)
        currentDisplay->setBounds(QuorvaneWindowLayout::displayArea());
}

void QuorvaneDisplayArea::wakeIfSoundArrived()
{
    // The exchange comes first, so the flag is cleared even without a display, and sound arriving
    // during wake() sets it again for the next call.
    if (soundArrived.exchange(false) && currentDisplay != nullptr)
        currentDisplay->wake();
}

void QuorvaneDisplayArea::clear()
{
    currentDisplay.reset();
}

void QuorvaneDisplayArea::samplesArrived(const double* samples, int byteCount) noexcept
{
    // The tap is on only while a display is shown, and comes off before it goes.
    if (VLDataAnimator* display = currentDisplay.get())
        if (display->write(samples, byteCount))
            soundArrived.store(true); // a display at rest has something to show
}

juce::Image QuorvaneDisplayArea::fitMetadataImage(const juce::Image& image)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    if (!image.isValid() || w <= 0 || h <= 0)
        return {};
    // Single precision, as the picture sizes have always been worked out.
    const float areaW = QuorvaneWindowLayout::displayWidth;
    const float areaH = QuorvaneWindowLayout::displayHeight;
    // Shapes are compared as width to height in whole tenths: 400x300 and 390x300 both give 13 and
    // count as the same. A small picture of the area's shape is therefore enlarged to fill it.
    const bool sameShape = static_cast<int>(areaW * 10.0f / areaH) ==
                           static_cast<int>(static_cast<float>(w) * 10.0f / static_cast<float>(h));
    if (w <= QuorvaneWindowLayout::displayWidth && h <= QuorvaneWindowLayout::displayHeight &&
        !sameShape)
        return image;
    // The smaller ratio keeps the whole picture inside: with ratios of 0.5 and 0.75, an 800x300
    // picture becomes 400x150.
    const float s = std::min(areaW / static_cast<float>(w), areaH / static_cast<float>(h));
    return image.rescaled(static_cast<int>(static_cast<float>(w) * s),
                          static_cast<int>(static_cast<float>(h) * s),
                          juce::Graphics::mediumResamplingQuality);
}

} // namespace velmora
