#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora
{

/** The drawing of the main window, as functions of what they draw, so the window only
    gathers its geometry, colours and texts and keeps the result.

    The background (gradient, panels, outlines, shadings, captions, slider captions, the
    display area with the metadata image, the logo and the curved parameter labels) is drawn
    once into an image after a resize, a re-colour or an engine build; the overlay (the
    keyboard notice and the patch name) is drawn over the children at every repaint.

    Message thread (JUCE software images and fonts). */

/** One parameter knob that gets a curved label: its bounds and the parameter's name (empty
    text is shown as "-----"). */
struct QuorvaneParameterLabel
{
    juce::Rectangle<int> sliderBounds;
    juce::String name;
};

/** Everything the background is drawn from. Panels are the layout rectangles of the window:
    A the MIDI panel, B the preset panel, C the logo panel, D the volume panel, E the
    parameter panel. */
struct QuorvaneBackgroundInput
{
    int width = 0;
    int height = 0;
    juce::Rectangle<float> midiPanel;      // A
    juce::Rectangle<float> presetPanel;    // B
    juce::Rectangle<float> logoPanel;      // C
    juce::Rectangle<float> volumePanel;    // D
    juce::Rectangle<float> parameterPanel; // E
    juce::Rectangle<int> displayArea;
    /** The look and feel's panel colour (P) and outline colour (O). */
    juce::Colour panelColour;
    juce::Colour outlineColour;
    juce::Image logo;
    /** Drawn centred in the display area when valid. */
    juce::Image metadataImage;
    /** The shown signal display's bounds, empty when none. */
    juce::Rectangle<int> signalDisplayBounds;
    juce::Rectangle<int> thresholdSlider;
    juce::Rectangle<int> rollOffSlider;
    juce::Rectangle<int> preCompressionSlider;
    juce::Rectangle<int> outputVolumeSlider;
    /** The first meter of the input pair and of the output pair. */
    juce::Rectangle<int> firstInputMeter;
    juce::Rectangle<int> firstOutputMeter;
    /** The visible parameter knobs larger than 5 by 5, in parameter order. */
    std::vector<QuorvaneParameterLabel> parameterLabels;
};

/** The caption colour of the panels (a light violet). */
constexpr juce::uint32 quorvaneCaptionArgb = 0xFF9696FF;
/** The far colour of the background's radial gradient. */
constexpr juce::uint32 quorvaneBackgroundFarArgb = 0xFF505A50;

/** How far a caption may be narrowed to fit its area before it is shortened. */
inline constexpr float captionNarrowestScale = 0.7f;

/** A line of text the background draws on one line in an area of its own, narrowed (down to
    captionNarrowestScale) where the machine's font is too wide for the area. */
struct QuorvaneCaption
{
    const char* text;
    juce::Rectangle<float> area;
    float fontHeight;
    juce::Justification justification;
    juce::Colour colour;
};

/** The captions of the panels and of the volume sliders, as the background draws them: in the
    default font, which is the machine's. */
std::vector<QuorvaneCaption> mainCaptions(const QuorvaneBackgroundInput& input);

/** Label height for n labelled knobs: 25 below 5, 17 up to 7, 14 from 8. */
int parameterLabelSize(int labelCount) noexcept;
/** Label turn: minus a quarter of pi (as a float) for an even count of at least 6, else 0. */
double parameterLabelAngle(int labelCount) noexcept;
/** Width of the patch-name box over a display area of that width: width - 29, 0 below 30. */
int patchNameBoxWidth(int displayWidth) noexcept;

/** The background image of the input's size; the null image when either side is below 1. */
juce::Image paintMainBackground(const QuorvaneBackgroundInput& input);

/** The notices on a keyboard that plays nothing: before any patch is loaded, and while the
    loaded one takes no keys. The height of their font. */
inline constexpr const char* noPatchNotice = "No patch loaded.";
inline constexpr const char* keyboardNotice = "Loaded patch not keyboard enabled.";
inline constexpr float noticeFontHeight = 16.0f;
/** The notice the keyboard shows; null while it plays. */
const char* keyboardNoticeFor(bool keyboardEnabled, bool patchLoaded) noexcept;
/** The opaque box a notice is written on, at the bottom left of the keyboard: the notice's
    line in the machine's font, whole, with a margin. */
juce::Rectangle<int> keyboardNoticeBounds(juce::Rectangle<int> keyboardBounds,
                                          const char* notice = keyboardNotice);

/** What is drawn over the children: the notice (none when null) on a keyboard that plays
    nothing, and the patch name over the display area. */
void paintMainOverlay(juce::Graphics& g, juce::Rectangle<int> keyboardBounds, const char* notice,
                      juce::Rectangle<int> displayArea, const juce::String& patchName);

} // namespace velmora
