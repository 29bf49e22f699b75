#include "widgets/extras/VLLoadFileButton.h"

namespace velmora
{

VLLoadFileButton::VLLoadFileButton(VLPromptService& promptService, const juce::String& text,
                                   const juce::String& filePattern)
    : juce::TextButton(text), prompts(promptService), buttonText(text), pattern(filePattern)
{
}

void VLLoadFileButton::setNameText(const juce::String& text)
{
    setName(text);
    nameText = text;
}

void VLLoadFileButton::setFiles(const juce::StringArray& files)
{
    fileList = files;
    if (!fileList.isEmpty())
    {
        loaded = true;
        setToggleState(true, juce::sendNotification);
    }
}

juce::String VLLoadFileButton::getFile(int index) const
{
    return fileList[index];
}

void VLLoadFileButton::clicked()
{
    if (loaded)
    {
        setToggleState(false, juce::sendNotification);
        loaded = false;
        return;
    }
    const juce::File chosen =
        prompts.chooseFile(VLFileChooserMode::openFile, "Choose a file", juce::File(), pattern);
    if (chosen != juce::File())
        fileList = juce::StringArray(chosen.getFullPathName());
}

} // namespace velmora
