/*
 * Exercises a slide show component with two modes. In the normal mode a timer moves through the
 * slides, alternating between two image views, and a left click opens the current slide's link.
 * Typing a code word switches to author mode, where the timer stops and a menu edits, loads and
 * saves the slides. The fixture hands the scroller a scripted prompt service, which gives file and
 * menu answers set beforehand and keeps what was asked, and a launcher that records the commands
 * started. The tests send keys, clicks or menu items and read back the index, timer interval,
 * slides and pixels.
 */
#include "widgets/VLSpamScroller.h"

#include "tests/support/ScriptedPromptService.h"
#include "tests/widgets/WidgetEvents.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace velmora;
using namespace velmora::test;

namespace
{

// The temporary Graphics draws into pixel data that the image shares, and it is gone by the end of
// its statement, so the drawing is finished before the image is returned.
juce::Image filled(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics(image).fillAll(colour);
    return image;
}

// Builds one slide per pair, each with its own shade (40, 100, 160 and so on) so that the pictures
// differ. Times are passed through unchanged, including zero and negative ones, which the tests on
// intervals rely on.
VLSlideList makeSlides(std::initializer_list<std::pair<const char*, int>> linksAndTimes)
{
    VLSlideList slides;
    juce::uint8 shade = 40;
    for (const auto& [link, time] : linksAndTimes)
    {
        slides.append({filled(30, 20, juce::Colour(shade, 200, 10)), time, link});
        shade = static_cast<juce::uint8>(shade + 60);
    }
    return slides;
}

// The scroller is declared last because its constructor takes the prompts and the launcher;
// members are destroyed in reverse order, so both outlive it.
class SpamScrollerTest : public ::testing::Test
{
protected:
    GuiSession session;
    ScriptedPromptService prompts;
    RecordingLauncher recorder;
    VLSpamScroller scroller{prompts, recorder.launcher};

    void SetUp() override { scroller.setSize(120, 80); }

    void enterAuthorMode() { typeText(scroller, VLSpamScroller::authorModeWord); }
};

} // namespace

TEST_F(SpamScrollerTest, AWordCountsOnlyAsTheWholeTypedText)
{
    struct Case
    {
        const char* typed;
        bool authorMode;
    };
    // The word has 10 letters, which is also the most the typed text can hold. In the fourth case
    // the 11th character, k, is dropped together with the ten before it; if it stayed, the word
    // after it would be one character too long. In the fifth case a match empties the text, so the
    // second word is matched afresh and switches the mode back.
    const Case cases[] = {
        {"vellumkeys", true},
        {"xy.vellumkeys", true},         // a full stop clears what came before
        {"xvellumkeys", false},          // passes 10 characters at the last letter
        {"abcdefghijkvellumkeys", true}, // cleared at the 11th character, then the word
        {"vellumkeysvellumkeys", false}, // on, then off again
        {"VELLUMKEYS", false},           // case matters
        {"vellumkey", false},
    };
    // Each case gets its own scroller, so neither typed text nor the mode carries over from the
    // case before.
    for (const Case& c : cases)
    {
        VLSpamScroller fresh(prompts, recorder.launcher);
        typeText(fresh, c.typed);
        EXPECT_EQ(fresh.isAuthorMode(), c.authorMode) << c.typed;
    }
    // Keys without a character (the arrows) leave the typed text alone.
    typeText(scroller, "vellum");
    scroller.keyPressed(juce::KeyPress(juce::KeyPress::leftKey));
    EXPECT_EQ(scroller.getTypedText(), "vellum");
}

TEST_F(SpamScrollerTest, AuthorModeStopsTheShowAndShowsTheEditorsOnRequest)
{
    scroller.setSlides(makeSlides({{"https://example.org/a", 2000}}));
    // Setting the slides does not put the first slide's 2000 ms into force; a slide's own time is
    // applied by advance.
    EXPECT_EQ(scroller.getSlideTimerInterval(), kDefaultSlideTimeMs);
    // The editors have fixed places that run beyond the 120 by 80 component, whereas both image
    // views fill it.
    EXPECT_EQ(scroller.getLinkEditor().getBounds(), juce::Rectangle<int>(20, 20, 450, 25));
    EXPECT_EQ(scroller.getTimeEditor().getBounds(), juce::Rectangle<int>(20, 55, 150, 25));
    EXPECT_EQ(scroller.getImageView(0).getBounds(), scroller.getLocalBounds());
    EXPECT_EQ(scroller.getImageView(1).getBounds(), scroller.getLocalBounds());

    enterAuthorMode();
    EXPECT_TRUE(scroller.isAuthorMode());
    EXPECT_TRUE(scroller.getTypedText().isEmpty());
    EXPECT_EQ(scroller.getSlideTimerInterval(), 0);
    EXPECT_FALSE(scroller.getImageView(0).isVisible());
    EXPECT_FALSE(scroller.getImageView(1).isVisible());

    // Opening an editor fills it from the current slide, so the texts below are the link and time
    // given to setSlides.
    scroller.performAuthorMenuItem(VLSpamScroller::setLinkItem);
    scroller.performAuthorMenuItem(VLSpamScroller::setTimeItem);
    EXPECT_TRUE(scroller.getLinkEditor().isVisible());
    EXPECT_EQ(scroller.getLinkEditor().getText(), "https://example.org/a");
    EXPECT_TRUE(scroller.getTimeEditor().isVisible());
    EXPECT_EQ(scroller.getTimeEditor().getText(), "2000");

    typeText(scroller, "q"); // any key hides them
    EXPECT_FALSE(scroller.getLinkEditor().isVisible());
    EXPECT_FALSE(scroller.getTimeEditor().isVisible());

    scroller.performAuthorMenuItem(VLSpamScroller::setLinkItem);
    // The "q" typed above is still in the typed text. The full stop clears it; without that, "q"
    // and the word would make 11 characters and be cleared at the last letter, and the mode would
    // not change.
    typeText(scroller, ".");
    enterAuthorMode();
    EXPECT_FALSE(scroller.isAuthorMode());
    EXPECT_EQ(scroller.getSlideTimerInterval(), kDefaultSlideTimeMs);
    EXPECT_TRUE(scroller.getImageView(0).isVisible());
    EXPECT_TRUE(scroller.getImageView(1).isVisible());
    EXPECT_FALSE(scroller.getLinkEditor().isVisible());
}

TEST_F(SpamScrollerTest, ArrowKeysStepAroundTheSlidesInAuthorModeOnly)
{
    scroller.setSlides(
        makeSlides({{"https://a.example", 1}, {"https://b.example", 1}, {"https://c.example", 1}}));
    // Outside author mode the arrow leaves the index at 0.
    scroller.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_EQ(scroller.getCurrentIndex(), 0);

    enterAuthorMode();
    // Stepping wraps at both ends: left from 0 goes to 2, and right from 2 goes back to 0.
    const std::pair<int, int> steps[] = {{juce::KeyPress::leftKey, 2},
                                         {juce::KeyPress::leftKey, 1},
                                         {juce::KeyPress::rightKey, 2},
                                         {juce::KeyPress::rightKey, 0}};
    for (const auto& [key, index] : steps)
    {
        EXPECT_TRUE(scroller.keyPressed(juce::KeyPress(key)));
        EXPECT_EQ(scroller.getCurrentIndex(), index);
    }
}

TEST_F(SpamScrollerTest, ClicksOpenLinksOnlyThroughTheSafeLauncher)
{
    scroller.mouseDown(mouseAt(scroller, {10, 10}));
    // Each slide tests one thing: the first link must reach the launcher with its & and $(id)
    // unchanged, the second has a scheme that is refused, and the third has a good link but gets
    // only clicks that must not follow it. Any link opened by mistake would appear as an extra
    // entry in the recorded list.
    scroller.setSlides(makeSlides({{"https://example.org/first?a=1&b=$(id)", 1000},
                                   {"file:///usr/bin/xterm", 1000},
                                   {"https://example.org/third", 1000}}));
    scroller.mouseDown(mouseAt(scroller, {10, 10}));
    scroller.advance();
    scroller.mouseDown(mouseAt(scroller, {10, 10})); // refused: not a web address
    scroller.advance();
    // Neither a shift click nor a right click follows the link, although this slide has a web
    // address.
    scroller.mouseDown(mouseAt(scroller, {10, 10}, shiftLeft));
    scroller.mouseDown(mouseAt(scroller, {10, 10}, rightButton));

    // Without a slide there is no link of ours to follow: the first click opens nothing.
    const std::vector<std::string> expected = {"https://example.org/first?a=1&b=$(id)"};
    EXPECT_EQ(recorder.opened(), expected);
    for (const auto& argv : recorder.started)
        EXPECT_EQ(argv.front(), "xdg-open");

    enterAuthorMode();
    scroller.mouseDown(mouseAt(scroller, {10, 10}));
    // A plain left click in author mode starts nothing, so the count stays at one. The empty
    // prompt list also shows that the earlier right click, made outside author mode, raised no
    // menu.
    EXPECT_EQ(recorder.started.size(), expected.size());
    EXPECT_TRUE(prompts.prompts.empty());
}

TEST_F(SpamScrollerTest, AdvanceCrossFadesToTheNextSlideForItsTime)
{
    scroller.advance(); // no slides: nothing to show, the timer keeps its interval
    EXPECT_EQ(scroller.getCurrentIndex(), 0);
    EXPECT_EQ(scroller.getSlideTimerInterval(), kDefaultSlideTimeMs);
    EXPECT_FALSE(scroller.getImageView(0).getImage().isValid());

    // Only the first time is usable. The 0 and the -7 must be replaced by the default, since
    // neither can serve as a timer interval.
    const VLSlideList slides = makeSlides(
        {{"https://a.example", 2500}, {"https://b.example", 0}, {"https://c.example", -7}});
    scroller.setSlides(slides);
    // The show starts at slide 0, so three steps visit 1, 2 and then 0 again, where the interval
    // becomes that slide's 2500 ms.
    const std::pair<int, int> expected[] = {
        {1, kDefaultSlideTimeMs}, {2, kDefaultSlideTimeMs}, {0, 2500}};
    for (const auto& [index, interval] : expected)
    {
        const int before = scroller.getShowingView();
        scroller.advance();
        EXPECT_EQ(scroller.getCurrentIndex(), index);
        EXPECT_EQ(scroller.getSlideTimerInterval(), interval);
        // The next picture goes into the view that was not showing, which leaves the previous one
        // in place in the other view.
        EXPECT_NE(scroller.getShowingView(), before);
        // Comparing two juce::Image objects compares the pixel data they share, not the colours,
        // so the view must hold the very image from the list.
        EXPECT_EQ(scroller.getImageView(scroller.getShowingView()).getImage(),
                  slides.itemPointer(index)->image);
    }

    // The timer itself moves the show on.
    VLSlideList quick = makeSlides({{"https://a.example", 20}, {"https://b.example", 20}});
    scroller.setSlides(quick);
    // This call by hand puts the 20 ms interval into force, so the wait below is for one short
    // tick.
    scroller.advance();
    const int shown = scroller.getCurrentIndex();
    EXPECT_TRUE(GuiSession::pumpUntil([&] { return scroller.getCurrentIndex() != shown; }));
}

TEST_F(SpamScrollerTest, AuthorMenuEditsTheSlides)
{
    enterAuthorMode();
    // Collects the enabled flags in menu order: remove, add, link, time, load, save.
    auto enabled = [this]
    {
        std::vector<bool> flags;
        for (const VLPromptMenuItem& item : scroller.buildAuthorMenu())
            flags.push_back(item.enabled);
        return flags;
    };
    // Without slides, the three items that act on a current slide are off, while adding, loading
    // and saving stay available.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false, false, true, true}));
    scroller.performAuthorMenuItem(VLSpamScroller::removeSlideItem); // disabled: nothing

    // Add: a picture of another width and height is fitted to the component; one that
    // shares a side is kept as it is.
    const juce::TemporaryFile small(".png"), wide(".png");
    for (const auto& [file, width, height] :
         {std::tuple<const juce::TemporaryFile*, int, int>{&small, 50, 40}, {&wide, 120, 30}})
    {
        // The stream is local to the loop body, so it is flushed and closed before the scroller
        // reads the file.
        juce::FileOutputStream out(file->getFile());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(
            filled(width, height, juce::Colours::orange), out));
    }
    // The answers are used in order. The third request finds none left and counts as cancelled,
    // yet it is still recorded, which gives three choosers but only two slides.
    prompts.fileAnswers = {small.getFile(), wide.getFile()};
    scroller.performAuthorMenuItem(VLSpamScroller::addSlideItem);
    scroller.performAuthorMenuItem(VLSpamScroller::addSlideItem);
    scroller.performAuthorMenuItem(VLSpamScroller::addSlideItem); // chooser cancelled
    const auto choosers = prompts.of(ScriptedPromptService::Kind::fileChooser);
    ASSERT_EQ(choosers.size(), 3u);
    EXPECT_EQ(choosers[0].title, "Choose slide image to load");
    EXPECT_EQ(choosers[0].message, "*.png;*.jpg;*.jpeg;*.gif");

    // A reference to the scroller's own list, so the edits made further down show through it.
    const VLSlideList& slides = scroller.getSlides();
    ASSERT_EQ(slides.size(), 2);
    // The file added second is at index 0, so a new slide goes in ahead of the existing one. It
    // keeps 120 by 30 because its width matches the component; the 50 by 40 picture shares no side
    // and becomes 120 by 80.
    EXPECT_EQ(slides.itemPointer(0)->image.getBounds(), juce::Rectangle<int>(120, 30));
    EXPECT_EQ(slides.itemPointer(1)->image.getBounds(), juce::Rectangle<int>(120, 80));
    for (const _slide_item& slide : slides)
    {
        EXPECT_EQ(slide.displayTime, kDefaultSlideTimeMs);
        EXPECT_EQ(slide.link, VLSpamScroller::builtInWebAddress);
    }
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true, true}));

    // The editors write the current slide's link and time (atoi's reading, saturated).
    scroller.performAuthorMenuItem(VLSpamScroller::setLinkItem);
    scroller.getLinkEditor().setText("https://example.org/page?x=1", juce::sendNotificationSync);
    EXPECT_EQ(slides.itemPointer(0)->link, "https://example.org/page?x=1");
    const std::pair<const char*, int> times[] = {
        {"  42abc", 42},          {"-7", -7}, {"+15", 15}, {"abc", 0}, {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN}};
    // Reading skips leading blanks and stops at the first character that is not a digit, so "
    // 42abc" gives 42 and "abc" gives 0. Negative times are stored as typed; advance replaces them
    // only when it sets the timer.
    for (const auto& [text, value] : times)
    {
        scroller.getTimeEditor().setText(text, juce::sendNotificationSync);
        EXPECT_EQ(slides.itemPointer(0)->displayTime, value) << text;
    }

    // Removing the current slide makes the first one current.
    scroller.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    // The removal has to start from index 1, as starting from 0 would not show that the index was
    // reset.
    ASSERT_EQ(scroller.getCurrentIndex(), 1);
    scroller.performAuthorMenuItem(VLSpamScroller::removeSlideItem);
    EXPECT_EQ(scroller.getSlides().size(), 1);
    EXPECT_EQ(scroller.getCurrentIndex(), 0);

    // A right click opens the menu through the prompt service; its answer is the item.
    prompts.popupAnswers = {0};
    scroller.mouseDown(mouseAt(scroller, {5, 5}, rightButton));
    EXPECT_EQ(prompts.of(ScriptedPromptService::Kind::popup).back().message,
              "remove slide\nadd slide\nset URL link\nset exposure time\nload slideshow\n"
              "save slideshow\n");
    // Answer 0 picks the first entry, "remove slide", which takes away the one slide left.
    EXPECT_TRUE(scroller.getSlides().isEmpty());
}

TEST_F(SpamScrollerTest, SavedShowLoadsIntoAnotherScroller)
{
    const juce::TemporaryFile file(".vl_slides");
    // The second slide's time of 0 must come back as 0: the default is applied when a slide is
    // shown, not when it is saved or loaded.
    scroller.setSlides(makeSlides({{"https://a.example/?q=1", 1500}, {"", 0}}));
    prompts.fileAnswers = {file.getFile()};
    scroller.performAuthorMenuItem(VLSpamScroller::saveShowItem);
    EXPECT_EQ(prompts.of(ScriptedPromptService::Kind::fileChooser)[0].title,
              "Choose destination slidshow file");

    VLSpamScroller other(prompts, recorder.launcher);
    typeText(other, VLSpamScroller::authorModeWord);
    prompts.fileAnswers = {file.getFile()};
    other.performAuthorMenuItem(VLSpamScroller::loadShowItem);
    ASSERT_EQ(other.getSlides().size(), 2);
    EXPECT_EQ(other.getSlides().itemPointer(0)->link, "https://a.example/?q=1");
    EXPECT_EQ(other.getSlides().itemPointer(1)->displayTime, 0);
    EXPECT_EQ(other.getSlideTimerInterval(), 0); // author mode keeps the timer stopped

    // Outside author mode the show starts one second after a load.
    prompts.fileAnswers = {file.getFile()};
    scroller.setSlides({});
    // The item works here although this scroller is not in author mode; the mode only decides
    // whether the timer starts after the load.
    scroller.performAuthorMenuItem(VLSpamScroller::loadShowItem);
    EXPECT_EQ(scroller.getSlides().size(), 2);
    EXPECT_EQ(scroller.getSlideTimerInterval(), 1000);

    // A file that does not parse changes nothing; a failed save is reported.
    const juce::TemporaryFile garbage(".vl_slides");
    ASSERT_TRUE(garbage.getFile().replaceWithText("not a slide show"));
    // The load takes the first answer and the save the second, so the calls below must keep this
    // order. The save fails because its directory does not exist.
    prompts.fileAnswers = {garbage.getFile(), juce::File("/nonexistent/dir/show.vl_slides")};
    other.performAuthorMenuItem(VLSpamScroller::loadShowItem);
    EXPECT_EQ(other.getSlides().size(), 2);
    other.performAuthorMenuItem(VLSpamScroller::saveShowItem);
    // Exactly one alert in the whole test means that the load that failed to parse raised none.
    ASSERT_EQ(prompts.alertTexts().size(), 1u);
    EXPECT_EQ(prompts.of(ScriptedPromptService::Kind::alert)[0].title, "Save Failed");
}

TEST_F(SpamScrollerTest, PaintsThePlaceholderOrTheCurrentSlide)
{
    scroller.setPlaceholderImage(filled(10, 10, juce::Colours::red));
    juce::Image shot = scroller.createComponentSnapshot(scroller.getLocalBounds());
    // The placeholder is drawn at its own 10 by 10 size from the top left corner; the rest is
    // black.
    EXPECT_EQ(shot.getPixelAt(5, 5), juce::Colours::red);
    EXPECT_EQ(shot.getPixelAt(50, 50), juce::Colours::black);

    VLSlideList slides;
    slides.append({filled(20, 20, juce::Colours::lime), 1000, "https://a.example"});
    slides.append({filled(40, 40, juce::Colours::blue), 1000, "https://b.example"});
    scroller.setSlides(slides);
    // Author mode is needed for the arrow key to work, and it also hides the image views, so the
    // picture comes from the scroller's own painting.
    enterAuthorMode();
    scroller.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    shot = scroller.createComponentSnapshot(scroller.getLocalBounds());
    // The point (30, 30) lies outside the first slide's 20 by 20 and inside the second's 40 by 40,
    // so blue proves which slide is drawn. Black at (50, 50) shows that it is not stretched.
    EXPECT_EQ(shot.getPixelAt(30, 30), juce::Colours::blue);
    EXPECT_EQ(shot.getPixelAt(50, 50), juce::Colours::black);
}
