#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

class QuorvaneMainComponent;

/** The window's help: the Help menu (the user guide, the maker's web page, About), the About
    panel over the whole window, and the hidden word typed into the window that starts the
    diagnostic log. Boxes and pages go through the window's prompt service.

    Message thread. */
class QuorvaneHelpMenu
{
public:
    explicit QuorvaneHelpMenu(QuorvaneMainComponent& window);
    ~QuorvaneHelpMenu();

    /** The HELP button: the menu, answered asynchronously. */
    void showMenu();
    /** The About panel over the whole window; a click on it takes it away. Nothing while it
        is up already. */
    void showAboutPanel();
    void closeAboutPanel();
    /** The About panel while it is up, else null. */
    juce::Component* getAboutPanel() const { return aboutPanel.get(); }
    /** A key typed into the window: the hidden word opens the diagnostic log. */
    void keyTyped(const juce::KeyPress& key);
    /** Opens the hidden word's log file in the working folder without following a link. */
    static void openDiagnosticLog();

private:
    QuorvaneMainComponent& window;
    std::unique_ptr<juce::Component> aboutPanel;
    juce::String typedText;
};

} // namespace velmora
