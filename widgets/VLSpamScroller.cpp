/*
 * Runs a slideshow by cross-fading two stacked image views, and doubles as the editor for the
 * show. Normally the timer calls advance(), which swaps the views and sets the next interval from
 * the slide's own time. Typing authorModeWord toggles author mode: the timer stops, the views are
 * hidden, paint() draws the current slide itself, and a popup menu leads to editing, loading and
 * saving. These paths share currentIndex, which can lie outside the list, so currentSlide() may
 * return null. Prompt callbacks hold a SafePointer and do nothing once the scroller is deleted.
 */
#include "widgets/VLSpamScroller.h"

#include "foundation/VLLog.h"

#include <algorithm>
#include <cstdint>

namespace velmora
{

namespace
{

constexpr int kFadeMs = 1000;
// A word that keyPressed() looks for must fit in this length, because a longer buffer is cleared
// before the comparison.
constexpr int kMaxTypedLength = 10;
constexpr int kFirstSlideAfterLoadMs = 1000;

// Reads a number the way atoi does (leading blanks, an optional sign, the leading digits, 0
// when there are none) but saturates at the int32 limits where atoi's result is undefined.
std::int32_t leadingInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    std::int64_t value = 0;
    // The cap at 2^32 keeps the next multiplication by ten well inside 64 bits, yet lies beyond
    // the int32 range, so the final limit still saturates: "99999999999" gives 2147483647, and
    // "-5s" gives -5.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<std::int64_t>(value * 10 + (*p - '0'), std::int64_t{1} << 32);
    value = negative ? -value : value;
    return static_cast<std::int32_t>(juce::jlimit<std::int64_t>(INT32_MIN, INT32_MAX, value));
}

} // namespace

VLSpamScroller::VLSpamScroller(VLPromptService& promptService, const VLSafeLauncher& safeLauncher)
    : prompts(promptService), launcher(safeLauncher)
{
    // Without focus keyPressed() would not receive the typed words or the arrow keys.
    setWantsKeyboardFocus(true);
    for (juce::ImageComponent& view : imageViews)
    {
        // Clicks go to the scroller, which follows the link.
        view.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(view);
    }
    for (juce::Label* editor : {&linkEditor, &timeEditor})
    {
        editor->setEditable(true);
        editor->addListener(this);
        addChildComponent(editor);
    }
    // The timer runs even before there are slides; advance() then only resets the index and
    // repaints.
    startTimer(kDefaultSlideTimeMs);
}

VLSpamScroller::~VLSpamScroller()
{
    stopTimer();
    // The animator belongs to the desktop and outlives the views, so running fades are ended here;
    // false leaves out the jump to the final position.
    for (juce::ImageComponent& view : imageViews)
        juce::Desktop::getInstance().getAnimator().cancelAnimation(&view, false);
}

void VLSpamScroller::setSlides(const VLSlideList& newSlides)
{
    // currentIndex is kept. If it now lies past the end, advance() wraps: index 7 with three new
    // slides gives next = 0.
    slides = newSlides;
    repaint();
}

void VLSpamScroller::setPlaceholderImage(const juce::Image& image)
{
    placeholder = image;
    repaint();
}

bool VLSpamScroller::hasCurrentSlide() const
{
    return currentIndex >= 0 && currentIndex < slides.size();
}

_slide_item* VLSpamScroller::currentSlide()
{
    return hasCurrentSlide() ? slides.itemPointer(currentIndex) : nullptr;
}

void VLSpamScroller::timerCallback()
{
    advance();
}

void VLSpamScroller::advance()
{
    const int next = currentIndex + 1 < slides.size() ? currentIndex + 1 : 0;
    if (!slides.isEmpty())
    {
        const _slide_item& slide = *slides.itemPointer(next);
        auto& animator = juce::Desktop::getInstance().getAnimator();
        animator.fadeOut(&imageViews[showingView], kFadeMs);
        // Flips between 0 and 1 after the old view has begun to fade out, so the new image goes
        // into the other view and not the one just shown.
        showingView = 1 - showingView;
        imageViews[showingView].setImage(slide.image);
        animator.fadeIn(&imageViews[showingView], kFadeMs);
        // Restarting the timer replaces the interval, so each slide stays for its own time, and
        // the fade runs within that time.
        startTimer(effectiveSlideTime(slide.displayTime));
    }
    currentIndex = next;
    repaint();
}

void VLSpamScroller::hideEditors()
{
    linkEditor.setVisible(false);
    timeEditor.setVisible(false);
}

void VLSpamScroller::setAuthorMode(bool on)
{
    authorMode = on;
    if (authorMode)
    {
        stopTimer();
    }
    else
    {
        // The slide left current in author mode is not shown again first: after the default time
        // advance() moves on to the one after it.
        startTimer(kDefaultSlideTimeMs);
        hideEditors();
    }
    // The views are children and would cover the slide that paint() draws in author mode.
    for (juce::ImageComponent& view : imageViews)
        view.setVisible(!authorMode);
    repaint();
}

bool VLSpamScroller::keyPressed(const juce::KeyPress& key)
{
    hideEditors();

    if (const juce::juce_wchar character = key.getTextCharacter(); character != 0)
        typedText += juce::String::charToString(character);
    // The whole buffer is compared with the words, so a mistyped start blocks a match until the
    // buffer is emptied. A full stop does that at once; otherwise the eleventh character does, and
    // is dropped with the rest.
    if (typedText.length() > kMaxTypedLength || key.getKeyCode() == '.')
        typedText.clear();

    if (typedText == authorModeWord)
    {
        setAuthorMode(!authorMode);
        typedText.clear();
    }
    if (typedText == logWord)
        openLogFile("vl_log.txt");

    if (authorMode && !slides.isEmpty())
    {
        const int count = slides.size();
        // Both directions wrap: with four slides, left from 0 goes to 3 and right from 3 goes to
        // 0. An index outside the list also lands on the last or first slide.
        if (key.getKeyCode() == juce::KeyPress::leftKey)
            currentIndex = hasCurrentSlide() && currentIndex > 0 ? currentIndex - 1 : count - 1;
        else if (key.getKeyCode() == juce::KeyPress::rightKey)
            currentIndex = hasCurrentSlide() && currentIndex < count - 1 ? currentIndex + 1 : 0;
        repaint();
    }
    // Every key counts as handled, so none is passed on to the parent.
    return true;
}

void VLSpamScroller::mouseDown(const juce::MouseEvent& event)
{
    if (authorMode)
    {
        if (event.mods.isPopupMenu())
        {
            juce::Component::SafePointer<VLSpamScroller> self(this);
            prompts.choosePopupItem(buildAuthorMenu(),
                                    [self](int item)
                                    {
                                        // The menu answers with a position from 0, while the items
                                        // are numbered from 1. A negative answer becomes a number
                                        // below 1, which performAuthorMenuItem() rejects.
                                        if (self != nullptr)
                                            self->performAuthorMenuItem(item + 1);
                                    });
        }
        return;
    }
    if (event.mods.isLeftButtonDown() && !event.mods.isShiftDown())
    {
        const _slide_item* slide = currentSlide();
        // With no current slide a plain left click opens the built-in address.
        launcher.openUrl(slide != nullptr ? slide->link : juce::String(builtInWebAddress));
    }
}

std::vector<VLPromptMenuItem> VLSpamScroller::buildAuthorMenu() const
{
    const bool haveSlides = !slides.isEmpty();
    // An entry's position plus one is the number performAuthorMenuItem() checks and switches on,
    // so the order here and the item constants must change together.
    return {{"remove slide", haveSlides}, {"add slide", true},
            {"set URL link", haveSlides}, {"set exposure time", haveSlides},
            {"load slideshow", true},     {"save slideshow", true}};
}

void VLSpamScroller::performAuthorMenuItem(int number)
{
    // Built afresh because the slides may have changed while the menu was open; an entry that is
    // now disabled does nothing.
    const std::vector<VLPromptMenuItem> items = buildAuthorMenu();
    if (number < 1 || number > static_cast<int>(items.size()) ||
        !items[static_cast<std::size_t>(number - 1)].enabled)
        return;

    switch (number)
    {
    case removeSlideItem:
        slides.removeAt(currentIndex);
        currentIndex = 0;
        repaint();
        break;
    case addSlideItem:
        addSlide();
        break;
    case setLinkItem:
        if (const _slide_item* slide = currentSlide())
            showEditor(linkEditor, slide->link);
        break;
    case setTimeItem:
        if (const _slide_item* slide = currentSlide())
            showEditor(timeEditor, juce::String(slide->displayTime));
        break;
    case loadShowItem:
        loadShow();
        break;
    case saveShowItem:
        saveShow();
        break;
    default:
        break;
    }
}

void VLSpamScroller::showEditor(juce::Label& editor, const juce::String& text)
{
    // Filling the editor must not notify, or labelTextChanged() would write the text straight back
    // to the slide.
    editor.setText(text, juce::dontSendNotification);
    editor.setVisible(true);
}

void VLSpamScroller::addSlide()
{
    juce::Component::SafePointer<VLSpamScroller> self(this);
    prompts.chooseFile(VLFileChooserMode::openFile, "Choose slide image to load", juce::File(),
                       "*.png;*.jpg;*.jpeg;*.gif",
                       [self](const juce::File& file)
                       {
                           // An empty File is taken as no choice.
                           if (self != nullptr && file != juce::File())
                               self->addSlideFrom(file);
                       });
}

void VLSpamScroller::addSlideFrom(const juce::File& file)
{
    juce::Image image = loadPictureFile(file);
    if (image.isValid() && image.getWidth() != getWidth() && image.getHeight() != getHeight() &&
        getWidth() > 0 && getHeight() > 0)
        image = image.rescaled(getWidth(), getHeight(), juce::Graphics::highResamplingQuality);
    // Past the end (the slides were replaced by a shorter show) the slide goes last.
    const int at = juce::jlimit(0, slides.size(), currentIndex);
    // With a valid index the new slide takes the current place and becomes the current one:
    // inserted at 2, it moves the old slide 2 to 3.
    slides.insertAt(at, {image, kDefaultSlideTimeMs, builtInWebAddress});
    repaint();
}

void VLSpamScroller::loadShow()
{
    juce::Component::SafePointer<VLSpamScroller> self(this);
    prompts.chooseFile(VLFileChooserMode::openFile, "Choose a slideshow file to load",
                       juce::File::getCurrentWorkingDirectory(), "*.vl_slides",
                       [self](const juce::File& file)
                       {
                           if (self != nullptr && file != juce::File())
                               self->loadShowFrom(file);
                       });
}

void VLSpamScroller::loadShowFrom(const juce::File& file)
{
    // Loading goes into a local list, so a failed load leaves the running show and its timer as
    // they were.
    VLSlideList loaded;
    if (!loadSlideFile(file, loaded))
        return;
    stopTimer();
    slides = loaded;
    // In author mode the timer stays off until setAuthorMode(false). The index is not reset, so
    // the first advance() continues from the old position or wraps to 0.
    if (!authorMode)
        startTimer(kFirstSlideAfterLoadMs);
    repaint();
}

void VLSpamScroller::saveShow()
{
    juce::Component::SafePointer<VLSpamScroller> self(this);
    prompts.chooseFile(VLFileChooserMode::saveFile, "Choose destination slidshow file",
                       juce::File(), "*.vl_slides",
                       [self](const juce::File& file)
                       {
                           if (self == nullptr || file == juce::File())
                               return;
                           if (!saveSlideFile(file, self->slides))
                               self->prompts.showAlert(VLPromptIcon::warning, "Save Failed",
                                                       "The slide show could not be written to " +
                                                           file.getFullPathName());
                       });
}

void VLSpamScroller::labelTextChanged(juce::Label* label)
{
    // The edit goes to the slide that is current when the text is committed, and is dropped if
    // there is none. A link is parsed as a URL and written back with its query parameters; a time
    // without leading digits becomes 0.
    _slide_item* slide = currentSlide();
    if (slide == nullptr)
        return;
    if (label == &linkEditor)
        slide->link = juce::URL(linkEditor.getText()).toString(true);
    else if (label == &timeEditor)
        slide->displayTime = leadingInteger(timeEditor.getText());
}

void VLSpamScroller::resized()
{
    linkEditor.setBounds(20, 20, 450, 25);
    timeEditor.setBounds(20, 55, 150, 25);
    for (juce::ImageComponent& view : imageViews)
        view.setBounds(getLocalBounds());
}

void VLSpamScroller::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    // Outside author mode the image views draw the slides over this black ground, so only the
    // placeholder for an empty show is drawn here.
    if (authorMode)
    {
        if (const _slide_item* slide =
                hasCurrentSlide() ? slides.itemPointer(currentIndex) : nullptr;
            slide != nullptr && slide->image.isValid())
            g.drawImageAt(slide->image, 0, 0);
    }
    else if (slides.isEmpty() && placeholder.isValid())
    {
        g.drawImageAt(placeholder, 0, 0);
    }
}

} // namespace velmora
