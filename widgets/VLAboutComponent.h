#pragma once

#include "widgets/VLTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{

/** The about panel: a background picture, the product picture (embedded image 2) with a drop
    shadow at the right, a tinted logo at the top left and the body text, which starts to
    scroll upwards by itself seven seconds after showModal and then moves one pixel every
    50 ms. It never stops on its own; the viewport keeps the end of the text in view. A click
    on the panel outside the text's viewport closes it with 1.

    Layout for a w x h panel: the product picture is trunc(w x split ratio) wide and 0.4 of
    that high, at (w - width - 5, 0); the text's viewport is (30, trunc(0.4 h), w - 30,
    trunc(0.56 h)).

    Message thread only; the timer runs there too. The title and version texts are kept but
    not shown. */
class VLAboutComponent : public juce::Component
{
public:
    VLAboutComponent(const juce::Image& background, double splitRatio, const juce::String& title,
                     const juce::String& body, const juce::String& version);
    ~VLAboutComponent() override;

    /** Renders the drawable fitted into (w - 120) x trunc(0.33 h) of the current size, every
        pixel in 0xffffd200 with the drawing's alpha, as the logo. Nothing for a size that
        leaves no room. */
    void setLogoDrawable(const juce::Drawable& drawable);
    /** Starts the wait before the text scrolls (7000 ms); showModal does it first. */
    void startScrolling();
    /** startScrolling, then takes the modal state without a loop of its own and returns;
        `closed` gets the modal result once a click ends it (never when the panel is deleted
        first). */
    void showModal(std::function<void(int result)> closed);
    /** The timer's callback: the first tick switches to scrolling at one step per 50 ms, every
        later tick moves the text up one pixel. */
    static void scrollStep(void* about);

    juce::Viewport& getViewport() { return viewport; }
    juce::TextEditor& getTextView() { return textView; }
    juce::Rectangle<int> getProductBounds() const { return productBounds; }
    const juce::Image& getLogo() const { return logo; }
    bool isScrolling() const { return scrollPhase == 1; }
    int getScrollTimerInterval() const
    {
        return timer.isTimerRunning() ? timer.getTimerInterval() : 0;
    }

    void mouseDown(const juce::MouseEvent& event) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    int scrollPhase = 0;
    juce::Image backgroundImage;
    juce::String titleText, bodyText, versionText;
    juce::Image logo;
    VLTimer timer;
    juce::TextEditor textView;
    juce::Viewport viewport;
    int scrollPosition = 0;
    juce::Rectangle<int> productBounds;
    double splitRatio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLAboutComponent)
};

} // namespace velmora
