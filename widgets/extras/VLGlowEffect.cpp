#include "widgets/extras/VLGlowEffect.h"

#include <cmath>

namespace velmora
{

void VLGlowEffect::applyEffect(juce::Image& sourceImage, juce::Graphics& destContext,
                               float scaleFactor, float)
{
    const int size = juce::roundToInt(scaleFactor * radius * 2.0f);
    // A Gaussian needs a positive radius and a kernel of at least one cell.
    if (!(radius > 0.0f) || !std::isfinite(radius) || size < 1 || !sourceImage.isValid())
        return;
    juce::Image glow(sourceImage.getFormat(), sourceImage.getWidth(), sourceImage.getHeight(),
                     true);
    juce::ImageConvolutionKernel kernel(size);
    kernel.createGaussianBlur(radius);
    kernel.rescaleAllValues(radius);
    kernel.applyToImage(glow, sourceImage, sourceImage.getBounds());
    destContext.drawImageAt(glow, 0, 0);
}

} // namespace velmora
