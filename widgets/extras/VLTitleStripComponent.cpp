/*
 * Draws a rounded strip with a tinted title picture and lays out one child at its right. resized
 * renders the drawable into titleImage for the current size; paint just copies that image, and
 * lookAndFeelChanged recolours it in place. A null titleImage means that there is no title to
 * draw, and both of them test for it.
 */
#include "widgets/extras/VLTitleStripComponent.h"

#include "widgets/VLImageFunctions.h"
#include "widgets/VLLookAndFeel.h"

namespace velmora
{

VLTitleStripComponent::VLTitleStripComponent(std::unique_ptr<juce::Drawable> title,
                                             std::unique_ptr<juce::Component> stripChild,
                                             int stripChildWidth, bool narrowTitle)
    : child(std::move(stripChild)), childWidth(stripChildWidth), titleDrawable(std::move(title)),
      narrow(narrowTitle)
{
    if (child != nullptr)
        addAndMakeVisible(*child);
}

VLTitleStripComponent::~VLTitleStripComponent() = default;

void VLTitleStripComponent::resized()
{
    // Keeps 4 pixels free at the right, top and bottom.
    if (child != nullptr)
        child->setBounds(getWidth() - childWidth - 4, 4, childWidth, getHeight() - 8);
    // A strip 210 wide gives 201, or 138 when narrow, as the cast cuts the fraction.
    const int width = static_cast<int>(getWidth() * (narrow ? 0.66 : 0.96));
    const int height = getHeight() - 12;
    if (titleDrawable == nullptr || width <= 0 || height <= 0)
    {
        titleImage = {};
        return;
    }
    const juce::Colour tint = findColour(VLLookAndFeel::panelColourId)
                                  .contrasting(findColour(VLLookAndFeel::outlineColourId), 0.7f);
    titleImage = createTintedDrawableImage(*titleDrawable, width, height, tint);
}

void VLTitleStripComponent::lookAndFeelChanged()
{
    if (!titleImage.isValid())
        return;
    const juce::Colour colour = findColour(VLLookAndFeel::panelColourId)
                                    .contrasting(findColour(VLLookAndFeel::outlineColourId), 0.3f);
    const juce::Image::BitmapData pixels(titleImage, juce::Image::BitmapData::readWrite);
    // Each pixel keeps its alpha, which holds the drawable's shape and smooth edges; only the
    // colour changes.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            pixels.setPixelColour(x, y, colour.withAlpha(pixels.getPixelColour(x, y).getAlpha()));
    repaint();
}

void VLTitleStripComponent::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(findColour(VLLookAndFeel::panelColourId));
    g.fillRoundedRectangle(bounds, 10.0f);
    g.setColour(findColour(VLLookAndFeel::outlineColourId));
    g.drawRoundedRectangle(bounds, 10.0f, 2.0f);
    if (titleImage.isValid())
        g.drawImageAt(titleImage, 6, 6);
}

} // namespace velmora
