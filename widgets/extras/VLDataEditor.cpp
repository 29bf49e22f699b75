/*
 * Carries changes from an editor to its listeners and repaint requests to the screen, both through
 * the message queue. A derived editor triggers the asynchronous update after an edit, and however
 * many triggers come before it runs, the listeners are called once. Repaints travel as a command
 * message that the editor posts to itself.
 */
#include "widgets/extras/VLDataEditor.h"

#include "widgets/VLCommandIds.h"

#include <algorithm>

namespace velmora
{

VLDataEditorListener::~VLDataEditorListener() = default;
void VLDataEditorListener::dataEditorSelectionChanged(VLDataEditor*) {}
void VLDataEditorListener::dataEditorClosing(VLDataEditor*) {}

VLDataEditor::~VLDataEditor()
{
    // An update still pending must not reach an editor that is already gone.
    cancelPendingUpdate();
}

void VLDataEditor::addListener(VLDataEditorListener* listener)
{
    // Null and repeated listeners are ignored, so each one is told once per update.
    if (listener != nullptr &&
        std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void VLDataEditor::removeListener(VLDataEditorListener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void VLDataEditor::setData(const void*, int) {}

const void* VLDataEditor::getData(int* bytes)
{
    if (bytes != nullptr)
        *bytes = 0;
    return nullptr;
}

void VLDataEditor::resetEditing() {}

void VLDataEditor::refreshDisplay()
{
    repaint();
}

void VLDataEditor::resized()
{
    postCommandMessage(commandRepaint);
}

void VLDataEditor::handleCommandMessage(int commandId)
{
    if (commandId == commandRepaint)
        refreshDisplay();
}

void VLDataEditor::handleAsyncUpdate()
{
    // A listener may remove itself while being told: walk a copy, skipping removed ones.
    const std::vector<VLDataEditorListener*> told = listeners;
    // A listener added during the walk is not in the copy and waits for the next update. The live
    // list is read again before each call, so a listener must not delete the editor from here.
    for (auto it = told.rbegin(); it != told.rend(); ++it)
        if (std::find(listeners.begin(), listeners.end(), *it) != listeners.end())
            (*it)->dataEditorChanged(this);
}

} // namespace velmora
