/*
 * Turns the look and feel's colours into the window's pictures and keeps the costly ones as
 * images. setUpColours tints the button images and the logo, then has the background drawn from a
 * snapshot that backgroundInput collects from the window's widgets, panels and open patch. paint
 * copies that image and draws it anew only when there is none, so a change of size, colours or
 * patch has to go through setUpColours to show. What lies over the children is not kept:
 * paintOverChildren reads it again at each paint.
 */
#include "plugin/window/QuorvaneWindowPainter.h"

#include "plugin/QuorvaneMainComponent.h"
#include "widgets/VLDataAnimator.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLImageFunctions.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSignalMeterComponent.h"
#include "widgets/VLSlider.h"

#include <QuorvaneImages.h>

namespace velmora
{

namespace
{
// Picks the colours setUpColours gives a button's two images, where c1 is the look and feel's
// button tint and c2 a colour contrasting with it.
enum class Tint
{
    normal, // c2 and c1
    red,    // opaque red and c1
    none,   // as drawn
    bypass  // pressed image in c2 and the hover tint
};

struct ButtonImages
{
    QuorvaneMainComponent::ButtonId button;
    int normalImage;
    int pressedImage;
    Tint tint;
    bool smallSize;
};

// Each row names its button, so the order of rows is free. Only the two mute buttons have a
// separate pressed picture; the bypass button reuses image 53 and differs when pressed by its tint
// alone.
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

juce::Image sized(const juce::Image& image, bool small)
{
    // An invalid image is passed on as it is; a valid small one becomes 22 by 22 whatever its
    // proportions were.
    if (!small || !image.isValid())
        return image;
    return image.rescaled(smallButtonSide, smallButtonSide);
}
} // namespace

// The logo is parsed once here and kept as a drawable, so that each re-colour can tint it afresh
// from the source. When parsing fails the pointer is null and setUpColours leaves logoImage empty.
QuorvaneWindowPainter::QuorvaneWindowPainter(QuorvaneMainComponent& windowIn)
    : window(windowIn),
      logoDrawable(juce::Drawable::createFromImageData(QuorvaneImages::Quorvane_Logo_svg,
                                                       QuorvaneImages::Quorvane_Logo_svgSize))
{
}

void QuorvaneWindowPainter::setUpColours()
{
    const VLLookAndFeel& lookAndFeel = window.getLookAndFeelObject();
    const juce::Colour c1 = lookAndFeel.findColour(VLLookAndFeel::buttonTintColourId);
    const juce::Colour hover = lookAndFeel.findColour(VLLookAndFeel::buttonTintOverColourId);
    // Derived from c1 instead of being looked up, so the pair stays distinguishable whatever tint
    // the look and feel has.
    const juce::Colour c2 = c1.contrasting(0.8f);

    VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
    for (const ButtonImages& entry : buttonImageTable)
    {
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
        // Scaling comes after tinting, so the tint works on the picture at its full size.
        normal = sized(normal, entry.smallSize);
        pressed = sized(pressed, entry.smallSize);
        setTintedButtonImages(window.getButton(entry.button), normal, pressed, true);
    }

    window.presetControls().setColours(lookAndFeel.findColour(VLLookAndFeel::backgroundColourId),
                                       lookAndFeel.findColour(VLLookAndFeel::textColourId), c1);

    if (logoDrawable != nullptr)
        logoImage = createTintedDrawableImage(*logoDrawable, logoWidth, logoHeight, c1);

    // Has to follow the logo step, because backgroundInput hands logoImage to the drawing; done
    // earlier, the background would show the logo in its former tint.
    rebuildBackgroundImage();
    window.repaint();
}

// Reads the widgets' bounds as they are at the call, so the window has to be laid out before the
// background is rebuilt.
QuorvaneBackgroundInput QuorvaneWindowPainter::backgroundInput() const
{
    const VLLookAndFeel& lookAndFeel = window.getLookAndFeelObject();
    const QuorvaneWindowLayout::Panels& panels = window.getPanels();
    QuorvaneBackgroundInput in;
    in.width = window.getWidth();
    in.height = window.getHeight();
    in.midiPanel = panels.midi;
    in.presetPanel = panels.preset;
    in.logoPanel = panels.logo;
    in.volumePanel = panels.volume;
    in.parameterPanel = panels.parameter;
    in.displayArea = QuorvaneWindowLayout::displayArea();
    in.panelColour = lookAndFeel.findColour(VLLookAndFeel::panelColourId);
    in.outlineColour = lookAndFeel.findColour(VLLookAndFeel::outlineColourId);
    in.logo = logoImage;
    in.metadataImage = window.display().getMetadataImage();
    // There may be no signal display; the bounds then keep the value they have in a new input.
    if (const VLDataAnimator* display = window.display().getDisplay())
        in.signalDisplayBounds = display->getBounds();
    in.thresholdSlider = window.knobs().getThresholdSlider().getBounds();
    in.rollOffSlider = window.knobs().getRollOffSlider().getBounds();
    in.preCompressionSlider = window.knobs().getPreCompressionSlider().getBounds();
    in.outputVolumeSlider = window.knobs().getOutputVolumeSlider().getBounds();
    in.firstInputMeter = window.pump().getInputMeter(0).getBounds();
    in.firstOutputMeter = window.pump().getOutputMeter(0).getBounds();

    const QuorvaneOpenPatch& openPatch = window.getInstance().engine().openPatch();
    for (int k = 0; k < QuorvaneMainComponent::numParameterSliders; ++k)
    {
        const VLSlider& slider = window.knobs().getParameterSlider(k);
        // A hidden slider, or one at most 5 pixels wide or high, gets no label, and skipping it
        // here also saves the lock that labelName takes. Each label carries its own bounds, so
        // gaps in k do no harm.
        if (!slider.isVisible() || slider.getWidth() <= 5 || slider.getHeight() <= 5)
            continue;
        in.parameterLabels.push_back({slider.getBounds(), openPatch.labelName(k)});
    }
    return in;
}

void QuorvaneWindowPainter::rebuildBackgroundImage()
{
    // Without an area there is nothing to draw; the previous image stays, and while there is none
    // paint tries again each time.
    if (window.getWidth() < 1 || window.getHeight() < 1)
        return;
    backgroundImage = paintMainBackground(backgroundInput());
}

void QuorvaneWindowPainter::paint(juce::Graphics& g)
{
    if (!backgroundImage.isValid())
        rebuildBackgroundImage();
    if (!g.getClipBounds().isEmpty() && backgroundImage.isValid())
        g.drawImageAt(backgroundImage, 0, 0);
}

void QuorvaneWindowPainter::paintOverChildren(juce::Graphics& g)
{
    // This runs after the children are painted, so the notice and the patch name would otherwise
    // land on top of the About panel.
    if (window.helpMenu().getAboutPanel() != nullptr)
        return;
    paintMainOverlay(g, window.keyboard().getKeyboard().getBounds(), window.keyboard().getNotice(),
                     QuorvaneWindowLayout::displayArea(), window.getInstance().patchName());
}

} // namespace velmora
