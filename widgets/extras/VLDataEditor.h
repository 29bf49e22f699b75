#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora
{

class VLDataEditor;

/** Told when a data editor's data was changed with the mouse. */
class VLDataEditorListener
{
public:
    virtual ~VLDataEditorListener();
    /** The editor's data changed; read it with VLDataEditor::getData. Message thread. */
    virtual void dataEditorChanged(VLDataEditor* editor) = 0;
    /** Not called by any editor; for listeners that want more than changes. */
    virtual void dataEditorSelectionChanged(VLDataEditor* editor);
    virtual void dataEditorClosing(VLDataEditor* editor);
};

/** Base of the editors that show and edit a block of numbers (breakpoints, slider values).
    A change made with the mouse triggers one asynchronous update, which calls
    dataEditorChanged on every listener, last to first. resized posts commandRepaint to the
    editor itself, which calls refreshDisplay.

    Message thread only. Listeners are not owned and must remove themselves before they go. */
class VLDataEditor : public juce::Component, public juce::AsyncUpdater
{
public:
    ~VLDataEditor() override;

    void addListener(VLDataEditorListener* listener);
    void removeListener(VLDataEditorListener* listener);

    /** Replaces the data with a block as getData produces it; the base ignores it. */
    virtual void setData(const void* data, int bytes);
    /** The data as one block whose size goes to `bytes`; the base has none (null, 0). The
        block stays valid until the next change. */
    virtual const void* getData(int* bytes);
    /** Resets transient editing state; nothing in every editor here. */
    virtual void resetEditing();
    /** Shows the current data; the base repaints. */
    virtual void refreshDisplay();

    void resized() override;
    void handleCommandMessage(int commandId) override;
    void handleAsyncUpdate() override;

private:
    std::vector<VLDataEditorListener*> listeners;
};

} // namespace velmora
