#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{

/** An image effect that draws a glow in place of the image: the image blurred with a
    Gaussian kernel of the radius (kernel size round(scale x radius x 2)), every kernel value
    multiplied by the radius. The source image itself is not drawn and the alpha is not used.
    A radius or kernel that leaves no blur draws nothing. Nothing registers it.

    Message thread (it runs inside a component's paint). */
class VLGlowEffect : public juce::ImageEffectFilter
{
public:
    explicit VLGlowEffect(float radius = 2.0f) : radius(radius) {}

    void setRadius(float newRadius) { radius = newRadius; }
    float getRadius() const { return radius; }

    void applyEffect(juce::Image& sourceImage, juce::Graphics& destContext, float scaleFactor,
                     float alpha) override;

private:
    float radius;
};

} // namespace velmora
