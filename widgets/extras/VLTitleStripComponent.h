#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

/** A rounded strip with a one-colour title picture at its left and one child at its right.
    The picture is the title drawable rendered in the outline colour made to contrast with the
    panel colour (0.7 apart in luminance; 0.3 after a colour change), 0.96 of the width (0.66
    when narrow) and the height less 12.

    Message thread only. The child and the drawable are owned. */
class VLTitleStripComponent : public juce::Component
{
public:
    VLTitleStripComponent(std::unique_ptr<juce::Drawable> title,
                          std::unique_ptr<juce::Component> child, int childWidth,
                          bool narrow = false);
    ~VLTitleStripComponent() override;

    const juce::Image& getTitleImage() const { return titleImage; }
    juce::Component* getChild() const { return child.get(); }

    void resized() override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Component> child;
    int childWidth;
    std::unique_ptr<juce::Drawable> titleDrawable;
    juce::Image titleImage;
    bool narrow;
};

} // namespace velmora
