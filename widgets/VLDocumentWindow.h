#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** A desktop window with the three title-bar buttons, the title drawn at the left and the
    product's title-bar icon. It tells its owner (not owned; may be null or go away first)
    when its active state changes and when it closes. A window that hides on close only
    hides; otherwise closing tells each child and the owner, and a window without an owner
    deletes itself. A window that hides when inactive hides when it stops being the active
    window, never before it first was (a window manager activates a new window a moment
    after it shows), and not while a box of this process holds the input (it stays while
    the box comes and goes).

    Message thread only. */
class VLDocumentWindow : public juce::DocumentWindow
{
public:
    VLDocumentWindow(const juce::String& title, juce::Component* owner);

    void setHideOnClose(bool shouldHide) { hideOnClose = shouldHide; }
    void setHideWhenInactive(bool shouldHide) { hideWhenInactive = shouldHide; }

    void lookAndFeelChanged() override;
    void activeWindowStatusChanged() override;
    void closeButtonPressed() override;

private:
    /** True while an alert or dialog box of this process is up or taking the activation. */
    static bool boxOfOursIsUp();

    juce::Component::SafePointer<juce::Component> owner;
    bool hideOnClose = false;
    bool hideWhenInactive = false;
    /** Whether the window was the active one when last told of a change. */
    bool wasActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLDocumentWindow)
};

} // namespace velmora
