#include "widgets/VLStrangeAttractor.h"

#include "dsp/VLPcmAnalyzer.h"
#include "widgets/VLDisplayMath.h"
#include "widgets/VLImageFunctions.h"

#include <cmath>
#include <cstdint>

namespace velmora
{

namespace
{
// The drift constants are single precision, as are the pixel products.
const double kRedDrift = static_cast<double>(0.0001f);
const double kBlueDrift = static_cast<double>(0.001f);

double pixelDrift(int pixel)
{
    return static_cast<double>(static_cast<float>(pixel) * 0.00001f);
}

// The drifting bytes start near zero and, for a low note (few zero crossings), climb by a few
// steps a second: drawn as they are, the figure stays black on the black behind it for
// minutes. The drift picks the hue; the brightness is lifted to at least this.
constexpr float kMinimumBrightness = 0.75f;
/** What each tick leaves of the picture's alpha. */
constexpr float fadeFactor = 0.999f;

juce::Colour segmentColour(double c1, double c2, double c3, double f)
{
    const juce::Colour drift(lowByteOfTruncated(c1 * f), lowByteOfTruncated(c2 * f),
                             lowByteOfTruncated(c3));
    return drift.getBrightness() < kMinimumBrightness ? drift.withBrightness(kMinimumBrightness)
                                                      : drift;
}

int sampleToPixel(double sample, int half)
{
    return clampToInt((clampDisplaySample(sample) + 1.0) * half, -INT32_MAX, INT32_MAX);
}
} // namespace

VLStrangeAttractor::VLStrangeAttractor() : VLDataAnimator(12) {}

void VLStrangeAttractor::resized()
{
    readyTrailImage(image, getWidth(), getHeight());
}

void VLStrangeAttractor::processData(const double* data, int bytes)
{
    if (!image.isValid())
        return;
    image.multiplyAllAlphas(fadeFactor);
    const int n = bytes / 8;
    if (n > 0)
    {
        const int halfWidth = image.getWidth() / 2;
        const int halfHeight = image.getHeight() / 2;
        const int crossings = VLPcmAnalyzer::zeroCrossings(data, n);
        const double f = static_cast<double>(crossings) / n * 5.0;
        const double a = f * kRedDrift;
        const double b = f * kBlueDrift;
        juce::Graphics g(image);
        bool havePrevious = false;
        int previousX = 0;
        int previousY = 0;
        for (int i = 0; i < n; ++i)
        {
            const double s = data[i];
            const double mirror = data[n - 1 - i];
            if (!std::isfinite(s) || !std::isfinite(mirror))
            {
                havePrevious = false;
                continue;
            }
            const int x = sampleToPixel(s, halfWidth);
            const int y = sampleToPixel(mirror, halfHeight);
            const juce::Colour colour = segmentColour(c1, c2, c3, f);
            c1 += pixelDrift(x) + a;
            c2 += pixelDrift(y) - a + clampDisplaySample(s) * 0.01;
            c3 += b;
            if (havePrevious)
            {
                g.setColour(colour);
                g.drawLine(juce::Line<float>(static_cast<float>(previousX),
                                             static_cast<float>(previousY), static_cast<float>(x),
                                             static_cast<float>(y)),
                           0.25f);
            }
            previousX = x;
            previousY = y;
            havePrevious = true;
        }
    }
    repaint();
}

int VLStrangeAttractor::ticksToShowSilence() const
{
    return ticksToFade(fadeFactor) + kTicksToShowOneFrame;
}

void VLStrangeAttractor::paint(juce::Graphics& g)
{
    if (image.isValid())
        g.drawImageAt(image, 0, 0);
}

} // namespace velmora
