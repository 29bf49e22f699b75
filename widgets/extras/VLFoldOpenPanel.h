#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

/** A titled panel that folds open and shut with a triangle button at its top left. Folding
    keeps one edge in place (the anchor) and sets the panel's size across that edge to the
    open or the closed size; the content shows only while open.

    Message thread only. The content is owned. */
class VLFoldOpenPanel : public juce::Component
{
public:
    enum Anchor
    {
        anchorBottom = 1,
        anchorTop = 2,
        anchorRight = 3,
        anchorLeft = 4
    };

    VLFoldOpenPanel(const juce::String& title, std::unique_ptr<juce::Component> content, int anchor,
                    int openSize, int closedSize, bool open = true);
    ~VLFoldOpenPanel() override;

    bool isOpen() const { return open; }
    /** Flips the open flag and folds, as a click on the triangle does. */
    void toggle();
    /** Applies the triangle's shape, the panel's bounds and the content's visibility for the
        current open flag. */
    void fold();

    juce::ShapeButton& getTriangle() { return triangle; }
    juce::Component* getContent() const { return content.get(); }

    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    juce::String title;
    std::unique_ptr<juce::Component> content;
    int anchor;
    bool open;
    juce::ShapeButton triangle;
    int openSize;
    int closedSize;
    juce::Rectangle<int> lastBounds;
};

} // namespace velmora
