/*
 * A toggle button that either asks for a file or drops its loaded state, depending on whether
 * files were set. Setting a list with files in it turns the toggle on, and the next click turns it
 * off again instead of opening the chooser. Toggle changes made here come back as clicks, so a
 * flag marks them.
 */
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
        setToggleStateNotifying(true);
    }
}

juce::String VLLoadFileButton::getFile(int index) const
{
    // An index outside the list gives an empty string, as juce::StringArray does.
    return fileList[index];
}

void VLLoadFileButton::setToggleStateNotifying(bool on)
{
    // JUCE 7 tells listeners of a toggle change through a click, which would run clicked()
    // again and undo the change; listeners still hear of it.
    const juce::ScopedValueSetter<bool> guard(changingToggle, true);
    setToggleState(on, juce::sendNotification);
}

void VLLoadFileButton::clicked()
{
    if (changingToggle)
        return;
    if (loaded)
    {
        // The file list is kept, so getFile still answers after this.
        setToggleStateNotifying(false);
        loaded = false;
        return;
    }
    juce::Component::SafePointer<VLLoadFileButton> self(this);
    prompts.chooseFile(VLFileChooserMode::openFile, "Choose a file", juce::File(), pattern,
                       [self](const juce::File& chosen)
                       {
                           // The pointer turns null if the button is deleted before the answer
                           // arrives, and the choice is then dropped. An empty File leaves the
                           // list as it was.
                           if (self != nullptr && chosen != juce::File())
                               self->fileList = juce::StringArray(chosen.getFullPathName());
                       });
}

} // namespace velmora
