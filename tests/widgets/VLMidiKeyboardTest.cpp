#include "widgets/VLMidiKeyboard.h"
#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{

// Stands in for the keyboard's cached image and keeps what the keyboard asked to redraw.
struct RepaintRecorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;

    void paint(juce::Graphics&) override {}
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    bool invalidateAll() override
    {
        areas.push_back({0, 0, 1 << 20, 1 << 20});
        return true;
    }
    void releaseResources() override {}

    bool redrew(const juce::Rectangle<int>& key) const
    {
        for (const auto& area : areas)
            if (area.intersects(key))
                return true;
        return false;
    }
};

// The keys follow the state without a timer looking at it: a note that starts or stops
// redraws its key, and nothing polls in between.
TEST(VLMidiKeyboard, ANoteThatChangesRedrawsItsKeyWithoutPolling)
{
    test::GuiSession session;
    juce::MidiKeyboardState state;
    VLMidiKeyboard keyboard(state);
    keyboard.setBounds(0, 0, 600, 43);
    keyboard.setVisible(true);
    juce::MidiKeyboardComponent& keys = keyboard.getKeyboard();
    keys.setLowestVisibleKey(48);
    auto* recorder = new RepaintRecorder;
    keys.setCachedComponentImage(recorder);
    EXPECT_FALSE(keyboard.isWatchingKeys());

    for (const int note : {60, 61})
    {
        SCOPED_TRACE(note);
        const juce::Rectangle<int> key = keys.getRectangleForKey(note).toNearestInt();
        ASSERT_FALSE(key.isEmpty());
        recorder->areas.clear();
        state.noteOn(1, note, 1.0f);
        EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return recorder->redrew(key); }, 5000))
            << "the key was not redrawn when its note started";
        recorder->areas.clear();
        state.noteOff(1, note, 0.0f);
        EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return recorder->redrew(key); }, 5000))
            << "the key was not redrawn when its note stopped";
    }
    EXPECT_FALSE(keyboard.isWatchingKeys());
    keys.setCachedComponentImage(nullptr);
}

} // namespace
} // namespace velmora
