#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** The image helpers of the widgets: button images tinted in two colours, an image strip bent
    onto a ring, a drawable rendered in one colour, a display's trail image readied after a
    resize, and the one way tinted pictures are handed to a button. Each image function
    returns a new image and leaves its input untouched; a null or empty input gives the null
    image.

    The image functions are pure functions of their arguments; any thread (JUCE software images
    only). Readying a trail image and handing pictures to a button are message-thread work. */

/** A copy of source in which every pixel (r, g, b, a) takes a target colour: second for a
    grey pixel (r = g = b), first for a pixel whose green and blue agree but whose red differs,
    otherwise the pixel's own colour. The new pixel is the target's red, green and blue each
    times r / 255 (truncated), with the source pixel's alpha. Button artwork is drawn to this
    convention: grey parts take the second colour, red-only parts the first, shaded by the red
    channel. */
juce::Image makeTintedImage(const juce::Image& source, juce::Colour first, juce::Colour second);

/** Bends an image strip onto a ring of outer radius R = strip height + innerRadius: a new
    ARGB image of 2R x 2R (R truncated). Each source pixel is sampled 6 x 6 times; the sample
    at (u, v) lands at angle startAngle + (u - width / 2) / R, at distance R - v from the
    centre, and each result pixel is the sum of its samples divided by 36 (clamped). Row 0
    lies on the outer radius, the last row on the inner one, the centre column at startAngle
    (radians, clockwise from 12 o'clock). Samples that fall outside the result are dropped. */
juce::Image wrapImageOnArc(const juce::Image& strip, double startAngle, double innerRadius);

/** A new ARGB image of width x height holding the drawable scaled to fit with its proportions
    kept, at the left and centred vertically, drawn at opacity tint.alpha / 255; then every
    pixel takes the tint's colour with its own alpha. */
juce::Image createTintedDrawableImage(const juce::Drawable& drawable, int width, int height,
                                      juce::Colour tint);

/** Readies the image a display draws its trail into, after a resize: a new transparent ARGB
    image of width x height when there is none yet (still none while either is 0 or less), or
    else the existing image cleared, its size kept. Message thread only. */
void readyTrailImage(juce::Image& image, int width, int height);

/** Gives an image button its pictures the way every tinted button of the interface shows
    them: normal when up and under the mouse, pressed when held down, under a faint red overlay
    (red at alpha 76, opacity 0.1). The button takes the picture's size now, the picture keeps
    its proportions; with rescaleWithButton the picture follows later changes of the button's
    size. Message thread only (it changes the button). */
void setTintedButtonImages(juce::ImageButton& button, const juce::Image& normal,
                           const juce::Image& pressed, bool rescaleWithButton = false);

} // namespace velmora
