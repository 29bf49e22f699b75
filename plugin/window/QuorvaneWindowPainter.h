#pragma once

#include "plugin/window/QuorvanePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

class QuorvaneMainComponent;

/** The main window's looks: the tinted button images, the preset box's colours, the logo and
    the background image, and what the window paints under and over its children. It draws what
    the window shows (the window's widgets, panels and texts) and changes none of it.

    The background is drawn once into an image after a resize, a re-colour or an engine build
    (setUpColours); paint only copies it. The curved parameter labels are read from the open
    patch, which takes the accessor lock for each.

    Made by the window once its widgets exist; message thread throughout. */
class QuorvaneWindowPainter
{
public:
    /** Loads the logo; draws nothing yet. */
    explicit QuorvaneWindowPainter(QuorvaneMainComponent& window);

    /** Button images, the preset box's colours, the logo image and the background image, from
        the window's look and feel; repaints the window. */
    void setUpColours();
    /** What the background is drawn from at the window's size, colours, patch and knobs. The
        open patch takes the accessor lock for each label. */
    QuorvaneBackgroundInput backgroundInput() const;
    /** The background image (drawn first when missing). */
    void paint(juce::Graphics& g);
    /** The keyboard notice and the patch name, unless the About panel covers the window. */
    void paintOverChildren(juce::Graphics& g);
    /** The logo as drawn, untinted (the About panel shows it); null when it did not load. */
    const juce::Drawable* getLogo() const { return logoDrawable.get(); }

private:
    void rebuildBackgroundImage();

    QuorvaneMainComponent& window;
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::Image logoImage;
    juce::Image backgroundImage;
};

} // namespace velmora
