#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{

/** Where the main window's parts go, as values: the size the editor shows it at, the display
    area, the five panels for a size and the places of the parameter knobs. The window lays its
    widgets out from these, and the background is drawn from the same panels.

    Plain functions of their arguments: any thread. */
class QuorvaneWindowLayout
{
public:
    /** The window's size as the editor shows it. */
    static constexpr int defaultWidth = 750;
    static constexpr int defaultHeight = 200;
    /** The display area (independent of the window's size). */
    static constexpr int displayX = 15;
    static constexpr int displayY = 73;
    static constexpr int displayWidth = 194;
    static constexpr int displayHeight = 122;

    /** The panels of a window size: A the MIDI panel, B the preset panel, C the logo panel,
        D the volume panel, E the parameter panel. */
    struct Panels
    {
        juce::Rectangle<float> midi;      // A
        juce::Rectangle<float> preset;    // B
        juce::Rectangle<float> logo;      // C
        juce::Rectangle<float> volume;    // D
        juce::Rectangle<float> parameter; // E
    };

    /** The display area, where the signal displays and the metadata picture show. */
    static juce::Rectangle<int> displayArea() noexcept
    {
        return {displayX, displayY, displayWidth, displayHeight};
    }
    /** The panels of a window of that size. */
    static Panels panelsFor(float width, float height) noexcept;
    /** A place in whole pixels, each value cut to its integer part. */
    static juce::Rectangle<int> cut(float x, float y, float w, float h) noexcept
    {
        return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                static_cast<int>(h)};
    }
    /** Where parameter slider k of n used ones goes in the parameter panel (empty for n = 0
        or k outside 0..n-1). */
    static juce::Rectangle<int> parameterSliderBounds(juce::Rectangle<float> panel, int n, int k);
};

} // namespace velmora
