/*
 * Folds a titled panel by recomputing its bounds from the open flag and the anchored edge. A click
 * on the triangle flips the flag and folds. Bounds set from outside lead back to the same fold
 * through resized, so the owner chooses the place and the other dimension, while the size across
 * the anchor stays the open or closed one.
 */
#include "widgets/extras/VLFoldOpenPanel.h"

#include "widgets/VLLookAndFeel.h"

#include <algorithm>

namespace velmora
{

VLFoldOpenPanel::VLFoldOpenPanel(const juce::String& panelTitle,
                                 std::unique_ptr<juce::Component> panelContent, int anchorEdge,
                                 int openPixels, int closedPixels, bool startOpen)
    : title(panelTitle), content(std::move(panelContent)), anchor(anchorEdge), open(startOpen),
      triangle("fold", juce::Colours::white, juce::Colours::lightgrey, juce::Colours::grey),
      openSize(openPixels), closedSize(closedPixels)
{
    triangle.onClick = [this] { toggle(); };
    addAndMakeVisible(triangle);
    // Added hidden, as fold decides whether it shows. A panel without content is allowed.
    if (content != nullptr)
        addChildComponent(*content);
    fold();
}

VLFoldOpenPanel::~VLFoldOpenPanel() = default;

void VLFoldOpenPanel::toggle()
{
    open = !open;
    fold();
}

void VLFoldOpenPanel::fold()
{
    juce::Path shape;
    if (open)
        shape.addTriangle(0.0f, 0.0f, 14.0f, 0.0f, 7.0f, 7.0f);
    else
        shape.addTriangle(0.0f, 0.0f, 7.0f, 7.0f, 0.0f, 14.0f);
    // Proportions are kept because the button's square bounds hold both a wide triangle (14 x 7,
    // open) and a tall one (7 x 14, closed).
    triangle.setShape(shape, false, true, false);

    const int size = open ? openSize : closedSize;
    juce::Rectangle<int> b = getBounds();
    switch (anchor)
    {
    case anchorBottom:
        // Moves the top so that the bottom stays: at y 100 and height 200, closing to 20 gives y
        // 280 and height 20, and the bottom is still 300.
        b.setY(b.getY() + b.getHeight() - size);
        b.setHeight(std::max(size, 0));
        break;
    case anchorTop:
        b.setHeight(std::max(size, 0));
        break;
    case anchorRight:
        b.setX(b.getX() + b.getWidth() - size);
        b.setWidth(std::max(size, 0));
        break;
    case anchorLeft:
        b.setWidth(std::max(size, 0));
        break;
    default:
        break;
    }
    // Stored before setBounds, which calls resized at once when the size changes; resized would
    // otherwise take these bounds for an outside change and fold again.
    lastBounds = b;
    setBounds(b);
    if (content != nullptr)
        content->setVisible(open);
}

void VLFoldOpenPanel::resized()
{
    triangle.setBounds(2, 2, 15, 15);
    if (getBounds() != lastBounds)
        fold();
    // Leaves 30 pixels for the title row and a margin of 5 elsewhere; a closed panel lower than 35
    // would give a negative height without the max.
    if (content != nullptr)
        content->setBounds(5, 30, std::max(0, getWidth() - 10), std::max(0, getHeight() - 35));
}

void VLFoldOpenPanel::paint(juce::Graphics& g)
{
    const juce::Colour panel = findColour(VLLookAndFeel::panelColourId);
    g.setColour(panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 5.0f);
    g.setColour(panel.contrasting(0.8f));
    g.setFont(juce::Font(14.0f, juce::Font::bold));
    g.drawFittedText(title, 30, 2, std::max(getWidth() - 32, 1), 15,
                     juce::Justification::centredLeft, 3);
}

} // namespace velmora
