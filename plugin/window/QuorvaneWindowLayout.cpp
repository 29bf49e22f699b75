/*
 * Works out by plain arithmetic the window's panel rectangles and the square that each parameter
 * knob takes in the parameter panel, in one row for up to four knobs and in two rows above that.
 */
#include "plugin/window/QuorvaneWindowLayout.h"

#include <algorithm>

namespace velmora
{

QuorvaneWindowLayout::Panels QuorvaneWindowLayout::panelsFor(float width, float height) noexcept
{
    Panels panels;
    panels.midi = {225.0f, 1.0f, 100.0f, 27.0f};
    panels.preset = {width - 300.0f, 1.0f, 298.0f, 27.0f};
    panels.logo = {3.0f, 1.0f, 38.0f, 60.0f};
    panels.volume = {225.0f, 32.0f, 75.0f, height - 35.0f};
    panels.parameter = {305.0f, 32.0f, width - 308.0f, height - 82.0f};
    return panels;
}

juce::Rectangle<int> QuorvaneWindowLayout::parameterSliderBounds(juce::Rectangle<float> panel,
                                                                 int n, int k)
{
    if (n <= 0 || k < 0 || k >= n)
        return {};
    const double x = panel.getX();
    const double y = panel.getY();
    const double w = panel.getWidth();
    const double h = panel.getHeight();
    if (n <= 4)
    {
        // A cell is g wide and the square is centred in it: a 442 by 118 panel with n = 4 gives g
        // = 110, s = 70, side = 63 and a left margin of 20.
        const int g = static_cast<int>(w / n);
        const int s = std::min(g, static_cast<int>(h * 0.6));
        const int side = static_cast<int>(s * 0.9);
        return {((g - s) >> 1) + static_cast<int>(x) + k * g, static_cast<int>(y + 40.0), side,
                side};
    }
    const int odd = n % 2;
    // An odd count puts its extra knob in the upper row: n = 5 splits into 3 and 2.
    const int first = n / 2 + odd;
    const int g = static_cast<int>(w / first);
    const int s = std::min(g, static_cast<int>(h * 0.4));
    const int c = (g - s) >> 1;
    const int side = static_cast<int>(s * 0.9);
    const double e = odd == 0 ? 10.0 : 0.0;
    if (k < first)
        return {static_cast<int>(e + x) + c + k * g, static_cast<int>(y + 20.0), side, side};
    const int j = k - first;
    // For an odd count the lower row starts half a cell further right, between the upper knobs: g
    // = 147 shifts it by 73.
    return {static_cast<int>(odd * (g >> 1) + c + x + e) + j * g,
            static_cast<int>(y + 20.0) + static_cast<int>(h * 0.4) + 5, side, side};
}

} // namespace velmora
