/*
 * Turns the current colours, layout and patch into the window's pictures. setUpColours tints and
 * sizes the button images, colours the preset box, redraws the logo and then builds one background
 * image from what getBackgroundInput gathers. paint only copies that cached image, so a change to
 * anything drawn in it shows once rebuildBackgroundImage has run again. paintOverChildren instead
 * hands over the keyboard notice and the patch name afresh on each pass, above the child
 * components.
 */
#include "plugin/QuorvaneMainComponent.h"

#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLPolyPatch_proxy.h"
#include "plugin/QuorvanePainting.h"
#include "widgets/VLDataAnimator.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLImageFunctions.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSignalMeterComponent.h"
#include "widgets/VLSlider.h"

namespace velmora
{

namespace
{
enum class Tint
{
    normal, // c2 and c1
    red,    // opaque red and c1
    none,   // as drawn
    bypass  // pressed image in c2 and the hover tint
};

// The images are numbers for VLInterfaceLibGlobals::getImage. Where both numbers are equal, only
// the tint can tell the pressed state apart: bypassButton uses 53 twice and differs by its hover
// tint, while muteOutputButton changes from 29 to 33.
struct ButtonImages
{
    QuorvaneMainComponent::ButtonId button;
    int normalImage;
    int pressedImage;
    Tint tint;
    bool smallSize;
};

constexpr ButtonImages buttonImageTable[] = {
    {QuorvaneMainComponent::showLibrarianButton, 17, 17, Tint::normal, false},
    {QuorvaneMainComponent::mapMidiButton, 48, 48, Tint::normal, true},
    {QuorvaneMainComponent::savePresetButton, 20, 20, Tint::normal, true},
    {QuorvaneMainComponent::savePresetAsButton, 21, 21, Tint::normal, true},
    {QuorvaneMainComponent::resetButton, 24, 24, Tint::red, true},
    {QuorvaneMainComponent::viewButton, 26, 26, Tint::none, true},
    {QuorvaneMainComponent::clearMapButton, 44, 44, Tint::normal, false},
    {QuorvaneMainComponent::muteOutputButton, 29, 33, Tint::normal, true},
    {QuorvaneMainComponent::bypassButton, 53, 53, Tint::bypass, true},
    {QuorvaneMainComponent::muteInputButton, 27, 31, Tint::normal, true},
    {QuorvaneMainComponent::helpButton, 22, 22, Tint::normal, false},
};

constexpr int smallButtonSide = 22;
constexpr int logoWidth = 175;
constexpr int logoHeight = 68;

// Both sides are forced to 22, so an image that is not square is stretched. An invalid image has
// no pixels to rescale and comes back as it is.
juce::Image sized(const juce::Image& image, bool small)
{
    if (!small || !image.isValid())
        return image;
    return image.rescaled(smallButtonSide, smallButtonSide);
}
} // namespace

void QuorvaneMainComponent::lookAndFeelChanged()
{
    setUpColours();
}

// Buttons, preset box and logo that do not exist yet are skipped, so this has to run after they
// are made for them to get their colours.
void QuorvaneMainComponent::setUpColours()
{
    const juce::Colour c1 = lookAndFeel.findColour(VLLookAndFeel::buttonTintColourId);
    const juce::Colour hover = lookAndFeel.findColour(VLLookAndFeel::buttonTintOverColourId);
    // contrasting lays black over a light c1, or white over a dark one, at 80 percent, so c2
    // stands out from c1 whichever tint is set.
    const juce::Colour c2 = c1.contrasting(0.8f);

    VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
    for (const ButtonImages& entry : buttonImageTable)
    {
        if (buttons[entry.button] == nullptr)
            continue;
        juce::Image normal = globals.getImage(entry.normalImage);
        juce::Image pressed = globals.getImage(entry.pressedImage);
        switch (entry.tint)
        {
        case Tint::normal:
            normal = makeTintedImage(normal, c2, c1);
            pressed = makeTintedImage(pressed, c2, c1);
            break;
        case Tint::red:
            normal = makeTintedImage(normal, juce::Colours::red, c1);
            pressed = makeTintedImage(pressed, juce::Colours::red, c1);
            break;
        case Tint::bypass:
            normal = makeTintedImage(normal, c2, c1);
            pressed = makeTintedImage(pressed, c2, hover);
            break;
        case Tint::none:
            break;
        }
        normal = sized(normal, entry.smallSize);
        pressed = sized(pressed, entry.smallSize);
        setTintedButtonImages(*buttons[entry.button], normal, pressed, true);
    }

    if (presetBox != nullptr)
    {
        presetBox->setColour(juce::ComboBox::backgroundColourId,
                             lookAndFeel.findColour(VLLookAndFeel::backgroundColourId));
        presetBox->setColour(juce::ComboBox::textColourId,
                             lookAndFeel.findColour(VLLookAndFeel::textColourId));
        presetBox->setColour(juce::ComboBox::buttonColourId, c1);
        presetBox->setColour(juce::ComboBox::arrowColourId, c1.contrasting(0.4f));
    }

    // The logo is redrawn before the background is rebuilt, because getBackgroundInput hands
    // logoImage on; repaint comes last so that paint finds the new picture.
    if (logoDrawable != nullptr)
        logoImage = createTintedDrawableImage(*logoDrawable, logoWidth, logoHeight, c1);

    rebuildBackgroundImage();
    repaint();
}

QuorvaneBackgroundInput QuorvaneMainComponent::getBackgroundInput() const
{
    QuorvaneBackgroundInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.midiPanel = panels.midi;
    in.presetPanel = panels.preset;
    in.logoPanel = panels.logo;
    in.volumePanel = panels.volume;
    in.parameterPanel = panels.parameter;
    in.displayArea = QuorvaneWindowLayout::displayArea();
    in.panelColour = lookAndFeel.findColour(VLLookAndFeel::panelColourId);
    in.outlineColour = lookAndFeel.findColour(VLLookAndFeel::outlineColourId);
    in.logo = logoImage;
    in.metadataImage = metadataImage;
    if (currentDisplay != nullptr)
        in.signalDisplayBounds = currentDisplay->getBounds();
    // One test stands for all four sliders, so they have to exist together.
    if (thresholdSlider != nullptr)
    {
        in.thresholdSlider = thresholdSlider->getBounds();
        in.rollOffSlider = rollOffSlider->getBounds();
        in.preCompressionSlider = preCompressionSlider->getBounds();
        in.outputVolumeSlider = outputVolumeSlider->getBounds();
    }
    if (inputMeters[0] != nullptr && outputMeters[0] != nullptr)
    {
        in.firstInputMeter = inputMeters[0]->getBounds();
        in.firstOutputMeter = outputMeters[0]->getBounds();
    }

    {
        // Held over the whole loop, so that no other holder of accessorLock can exchange
        // patchAccessor or its proxy between the null tests and the name call.
        const juce::ScopedLock lock(accessorLock);
        for (int k = 0; k < numParameterSliders; ++k)
        {
            const VLSlider* slider = parameterSliders[static_cast<std::size_t>(k)].get();
            // A knob that is hidden, or at most 5 pixels wide or high, gets no label: 5 by 40 is
            // skipped, 6 by 40 is kept.
            if (slider == nullptr || !slider->isVisible() || slider->getWidth() <= 5 ||
                slider->getHeight() <= 5)
                continue;
            juce::String name;
            if (patchAccessor != nullptr && patchAccessor->proxy != nullptr)
            {
                const VLSmartPtr<VLString> text = patchAccessor->proxy->getParameterName(k);
                if (text && text->cStr() != nullptr)
                    name = juce::String::fromUTF8(text->cStr(), text->length());
            }
            // A knob whose name cannot be read is still listed, with an empty text.
            in.parameterLabels.push_back({slider->getBounds(), name});
        }
    }
    return in;
}

void QuorvaneMainComponent::rebuildBackgroundImage()
{
    // An image needs at least one pixel each way. Without a size the old picture stays, and paint
    // asks again while there is none.
    if (getWidth() < 1 || getHeight() < 1)
        return;
    backgroundImage = paintMainBackground(getBackgroundInput());
}

void QuorvaneMainComponent::paint(juce::Graphics& g)
{
    if (!backgroundImage.isValid())
        rebuildBackgroundImage();
    if (!g.getClipBounds().isEmpty() && backgroundImage.isValid())
        g.drawImageAt(backgroundImage, 0, 0);
}

const char* QuorvaneMainComponent::getKeyboardNotice() const
{
    return keyboardNoticeFor(keyboardEnabled, patchLoaded);
}

void QuorvaneMainComponent::paintOverChildren(juce::Graphics& g)
{
    // The base class draws first, so that the overlay lies on top of its marks; while aboutShowing
    // is set, only the base class's part is drawn.
    VLMidiMappingComponent::paintOverChildren(g);
    if (aboutShowing)
        return;
    const juce::Rectangle<int> keyboardBounds =
        keyboard != nullptr ? keyboard->getBounds() : juce::Rectangle<int>();
    paintMainOverlay(g, keyboardBounds, getKeyboardNotice(), QuorvaneWindowLayout::displayArea(),
                     patchName);
}

} // namespace velmora
