#pragma once

#include "banks/VLPromptService.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** A button that chooses one file. A click while no file is loaded opens the chooser
    ("Choose a file", the button's file pattern) through the prompt service and keeps the
    chosen file's full path; a click while loaded unloads (toggle off). setFiles with a
    non-empty list loads them (toggle on, with notification).

    Message thread only. The prompt service is borrowed and must outlive the button. */
class VLLoadFileButton : public juce::TextButton
{
public:
    VLLoadFileButton(VLPromptService& prompts, const juce::String& buttonText,
                     const juce::String& filePattern);

    /** Takes the text as the component's name and keeps it. */
    void setNameText(const juce::String& text);
    const juce::String& getNameText() const { return nameText; }
    /** Replaces the file list; a non-empty list marks the button loaded. */
    void setFiles(const juce::StringArray& files);
    const juce::StringArray& getFiles() const { return fileList; }
    /** File i of the list; empty when out of range. */
    juce::String getFile(int index) const;
    bool isLoaded() const { return loaded; }

    void clicked() override;

private:
    void setToggleStateNotifying(bool on);

    VLPromptService& prompts;
    juce::String nameText;
    juce::String buttonText;
    juce::String pattern;
    juce::StringArray fileList;
    bool loaded = false;
    bool changingToggle = false;
};

} // namespace velmora
