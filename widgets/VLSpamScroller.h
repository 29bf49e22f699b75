#pragma once

#include "widgets/VLInterfaceLibGlobals.h"
#include "banks/VLPromptService.h"
#include "banks/VLSafeLauncher.h"
#include "widgets/formats/VLSlideFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora
{

/** A slide show: pictures shown one after another with a one-second cross-fade, each linked
    to a web page that a left click opens.

    Typing the word "vellumkeys" switches a hidden author mode on and off: the timer stops,
    the current slide is painted directly, the arrow keys step through the slides and a right
    click opens the author menu (remove and add slides, edit a slide's link and time, load and
    save slide files, see widgets/formats/VLSlideFile.h). Typing "tapvex" switches the
    diagnostic log on, into "vl_log.txt" in the current folder. A word counts only as the
    whole typed text; the text is cleared after a full stop and when it grows past 10
    characters.

    Links open only through the safe launcher: they come from slide files, and JUCE's own
    launcher would hand them to a shell. Every file chooser and the author menu go through the
    prompt service. Both services are borrowed and must outlive the component.

    Display times of 0 or less count as kDefaultSlideTimeMs.

    Message thread only; the timer runs there too. No window of the system creates it. */
class VLSpamScroller : public juce::Component, public juce::Label::Listener, private juce::Timer
{
public:
    /** The link of a new slide and of a click without a current slide: none (a click then opens
        nothing); slides carry their own links. */
    static constexpr const char* builtInWebAddress = "";
    /** The word that toggles author mode, and the one that switches the log on. */
    static constexpr const char* authorModeWord = "vellumkeys";
    static constexpr const char* logWord = "tapvex";

    /** Numbers of the author menu's items. */
    enum AuthorMenuItem
    {
        removeSlideItem = 1,
        addSlideItem,
        setLinkItem,
        setTimeItem,
        loadShowItem,
        saveShowItem
    };

    /** Starts showing (no slides yet), with the timer at kDefaultSlideTimeMs. */
    VLSpamScroller(VLPromptService& prompts, const VLSafeLauncher& launcher);
    ~VLSpamScroller() override;

    /** Replaces the slides; the current index stays. */
    void setSlides(const VLSlideList& newSlides);
    const VLSlideList& getSlides() const { return slides; }
    int getCurrentIndex() const { return currentIndex; }
    bool isAuthorMode() const { return authorMode; }
    /** The characters typed since the text was last cleared. */
    const juce::String& getTypedText() const { return typedText; }
    /** The picture painted when there are no slides. */
    void setPlaceholderImage(const juce::Image& image);

    /** The two stacked image views and which of them shows the current slide (0 or 1). */
    juce::ImageComponent& getImageView(int index) { return imageViews[index & 1]; }
    int getShowingView() const { return showingView; }
    juce::Label& getLinkEditor() { return linkEditor; }
    juce::Label& getTimeEditor() { return timeEditor; }
    /** The interval of the slide timer in ms, 0 while it is stopped. */
    int getSlideTimerInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    /** Moves on to the next slide (the first after the last) with the cross-fade and restarts
        the timer with that slide's time; what the timer does when it expires. */
    void advance();
    /** The author menu's items, numbered from 1 in this order (see AuthorMenuItem). */
    std::vector<VLPromptMenuItem> buildAuthorMenu() const;
    /** Runs one author-menu item by its number; disabled or unknown numbers do nothing. */
    void performAuthorMenuItem(int number);

    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void labelTextChanged(juce::Label* label) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;
    void hideEditors();
    void setAuthorMode(bool on);
    bool hasCurrentSlide() const;
    _slide_item* currentSlide();
    void showEditor(juce::Label& editor, const juce::String& text);
    void addSlide();
    void loadShow();
    void saveShow();
    /** The answers of the choosers above. */
    void addSlideFrom(const juce::File& file);
    void loadShowFrom(const juce::File& file);

    VLPromptService& prompts;
    const VLSafeLauncher& launcher;
    VLSlideList slides;
    int currentIndex = 0;
    bool authorMode = false;
    juce::String typedText;
    juce::ImageComponent imageViews[2];
    int showingView = 0;
    juce::Label linkEditor;
    juce::Label timeEditor;
    juce::Image placeholder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLSpamScroller)
};

} // namespace velmora
