#pragma once

#include "widgets/VLDataAnimator.h"

#include <vector>

namespace velmora
{

/** What the spectrum and the 3-D spectrogram share: N/2 samples from the first rising zero
    crossing, their N/2-point spectrum scaled into a curve (the largest bin at baseline +
    scale), an x position per bin on a linear or logarithmic axis, and the curve's path.

    N and the axis mode are fixed at construction; the work buffer (N doubles) and the x table
    (N/2) are allocated there, so a frame allocates only its path.

    Threads: message thread, except write (VLDataAnimator). */
class VLSpectrumCurveDisplay : public VLDataAnimator
{
public:
    /** Axis mode value that selects the logarithmic axis; any other value is linear. */
    static constexpr int kLogarithmicAxis = 2;

    /** The base reset, then the first N/2 work values are 0. */
    void reset(bool allocate) override;
    void mouseDown(const juce::MouseEvent&) override {}

    /** The curve of the first `points` values: lines through the bins' positions, then down to
        the baseline at the end x and back to (0, baseline), closed. */
    juce::Path makeCurvePath(int points) const;

    int getSize() const { return size; }
    int getAxisMode() const { return axisMode; }
    double getBaseline() const { return baseline; }
    double getScale() const { return scale; }
    double getStep() const { return step; }
    bool isReady() const { return ready; }
    /** Work value i: after a frame, the curve's y for bin i (i < N/2). */
    double getValue(int i) const { return work[static_cast<std::size_t>(i)]; }
    /** x position of bin i on the logarithmic axis. */
    double getAxisPosition(int i) const { return axis[static_cast<std::size_t>(i)]; }
    /** x where bin i is drawn on this display's axis. */
    double xOfBin(int i) const;

protected:
    VLSpectrumCurveDisplay(int intervalMilliseconds, int n, int mode);

    /** Lays out the axis for the given width and sets baseline and scale. */
    void layoutCurve(double width, double newBaseline, double newScale);
    /** Computes one frame into the work buffer: with N/2 samples after the trigger their
        scaled spectrum (left raw when the transform's first value is not a number), otherwise
        all N work values the baseline. */
    void computeFrame(const double* data, int bytes);

    bool ready = true;

private:
    std::vector<double> work;
    std::vector<double> axis;
    double baseline = 0.0;
    double scale = 1.0;
    double step = 0.0;
    const int size;
    const int axisMode;
};

} // namespace velmora
