/*
 * Turns a block of samples into a closed curve in component coordinates. layoutCurve has to run
 * first, since computeFrame bakes its baseline and scale into the work buffer and makeCurvePath
 * takes its x positions from the same layout. Subclasses decide when each step runs and handle the
 * ready flag themselves.
 */
#include "widgets/VLSpectrumCurveDisplay.h"

#include "widgets/VLDisplayMath.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

VLSpectrumCurveDisplay::VLSpectrumCurveDisplay(int intervalMilliseconds, int n, int mode)
    : VLDataAnimator(intervalMilliseconds), work(static_cast<std::size_t>(n), 0.0),
      axis(static_cast<std::size_t>(n / 2), 0.0), size(n), axisMode(mode)
{
}

void VLSpectrumCurveDisplay::reset(bool allocate)
{
    VLDataAnimator::reset(allocate);
    std::fill(work.begin(), work.begin() + size / 2, 0.0);
}

void VLSpectrumCurveDisplay::layoutCurve(double width, double newBaseline, double newScale)
{
    baseline = newBaseline;
    scale = newScale;
    if (axisMode == kLogarithmicAxis)
        fillLogAxis(axis.data(), size / 2, width);
    else
        step = width / (size / 4);
}

double VLSpectrumCurveDisplay::xOfBin(int i) const
{
    if (axisMode == kLogarithmicAxis)
        return axis[static_cast<std::size_t>(i)];
    return (i + 1) * step;
}

void VLSpectrumCurveDisplay::computeFrame(const double* data, int bytes)
{
    const int m = size / 2;
    const int n = bytes / 8;
    // An empty block counts as having no trigger and ends in the flat curve below.
    const int start = n > 0 ? findRisingZeroCrossing(data, n) : -1;
    if (start >= 0 && n - start >= m)
    {
        const double largest = computeSpectrum(work.data(), data + start, m);
        if (!std::isnan(work[0]))
            scaleCurve(work.data(), m, largest, scale, baseline);
    }
    else
    {
        // The buffer holds y positions, so a flat curve needs the baseline; zeros would lie along
        // the top edge.
        std::fill(work.begin(), work.end(), baseline);
    }
}

// The logarithmic branch needs points between 1 and N/2, because it reads the end x from the
// table.
juce::Path VLSpectrumCurveDisplay::makeCurvePath(int points) const
{
    juce::Path path;
    float endX = 0.0f;
    if (axisMode == kLogarithmicAxis)
    {
        if (std::isnan(work[0]))
            path.startNewSubPath(0.0f, 0.0f);
        else
            path.startNewSubPath(static_cast<float>(axis[0]), static_cast<float>(work[0]));
        for (int i = 1; i < points; ++i)
            if (!std::isnan(work[static_cast<std::size_t>(i)]))
                path.lineTo(static_cast<float>(axis[static_cast<std::size_t>(i)]),
                            static_cast<float>(work[static_cast<std::size_t>(i)]));
        endX = static_cast<float>(axis[static_cast<std::size_t>(points - 1)]);
    }
    else
    {
        path.startNewSubPath(0.0f, static_cast<float>(work[0]));
        for (int i = 0; i < points; ++i)
            path.lineTo(static_cast<float>((i + 1) * step),
                        static_cast<float>(work[static_cast<std::size_t>(i)]));
        endX = static_cast<float>(points * step);
    }
    path.lineTo(endX, static_cast<float>(baseline));
    path.lineTo(0.0f, static_cast<float>(baseline));
    path.closeSubPath();
    return path;
}

} // namespace velmora
