#include "widgets/VLPLLWaveformDisplay.h"

#include "widgets/VLDisplayMath.h"
#include "widgets/VLLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{

VLPLLWaveformDisplay::VLPLLWaveformDisplay() : VLDataAnimator(100) {}

void VLPLLWaveformDisplay::reset(bool allocate)
{
    VLDataAnimator::reset(allocate);
    points.fill(centre);
    shownRepeat = 0;
    passedOver = false;
}

void VLPLLWaveformDisplay::resized()
{
    centre = static_cast<double>(getHeight() / 2);
    step = getWidth() / static_cast<double>(kPointCount);
}

void VLPLLWaveformDisplay::processData(const double* data, int bytes)
{
    if (!ready)
        return;
    const int n = bytes / 8;
    int filled = 0;
    if (n >= 1)
    {
        const int start = findRisingZeroCrossing(data, n);
        const int available = start < 0 ? 0 : n - start;
        const int repeat = repeatLength(data, start, n);
        // A span cut short at the ring's end cannot show what the last frame showed; the
        // next tick brings a whole one (but a frame is never passed over twice running).
        if (start >= 0 && available < 2 * shownRepeat && !passedOver)
        {
            passedOver = true;
            return;
        }
        passedOver = false;
        // A low note repeats less often than 146 samples last: consecutive samples would show
        // the first few percent of one cycle, a nearly flat line. The points spread to show
        // about two repeats, as far as the span reaches.
        stride = std::max(1, std::min(2 * repeat / kPointCount, available / kPointCount));
        shownRepeat = std::min(repeat, available / 2);
        filled = std::min((available + stride - 1) / stride, kPointCount);
        for (int i = 0; i < filled; ++i)
        {
            const double s = data[start + i * stride];
            points[static_cast<std::size_t>(i)] =
                std::isfinite(s) ? centre - kWaveformHeightFactor * centre * clampDisplaySample(s)
                                 : std::numeric_limits<double>::quiet_NaN();
        }
    }
    if (filled == 0)
        shownRepeat = 0;
    std::fill(points.begin() + filled, points.end(), centre);
    ready = false;
    repaint();
}

juce::Path VLPLLWaveformDisplay::makeRibbonPath() const
{
    juce::Path path;
    const double first = std::isnan(points[0]) ? centre : points[0];
    path.startNewSubPath(0.0f, static_cast<float>(first));
    double x = 0.0;
    for (int i = 1; i < kPointCount; ++i)
    {
        x += step;
        if (!std::isnan(points[static_cast<std::size_t>(i)]))
            path.lineTo(static_cast<float>(x),
                        static_cast<float>(points[static_cast<std::size_t>(i)]));
    }
    for (int j = kPointCount - 1; j >= 0; --j)
    {
        if (!std::isnan(points[static_cast<std::size_t>(j)]))
            path.lineTo(static_cast<float>(x),
                        static_cast<float>(points[static_cast<std::size_t>(j)] - 1.0));
        x -= step;
    }
    path.closeSubPath();
    return path;
}

void VLPLLWaveformDisplay::paint(juce::Graphics& g)
{
    g.setColour(findColour(VLLookAndFeel::outlineColourId));
    g.fillPath(makeRibbonPath());
    ready = true;
}

} // namespace velmora
