#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** A file-name field with two texts of its own. Its browse button is hidden: every file
    chooser of the system goes through the prompt service, and JUCE's field would open its
    own. The name is typed or set with setCurrentFile.

    Message thread only. */
class VLFilenameComponent : public juce::FilenameComponent
{
public:
    VLFilenameComponent(const juce::String& name, const juce::String& firstText,
                        const juce::String& secondText);
    ~VLFilenameComponent() override;

    const juce::String& getFirstText() const { return firstText; }
    const juce::String& getSecondText() const { return secondText; }

    void resized() override;
    void lookAndFeelChanged() override;

private:
    void hideBrowseButton();

    juce::String firstText;
    juce::String secondText;
};

} // namespace velmora
