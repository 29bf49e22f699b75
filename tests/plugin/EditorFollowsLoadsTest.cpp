// The editor shows the patch the instance plays, however the instance came to it: a record
// restored before the editor opened or while it shows, before the first prepare or after, a
// slot double-clicked in the librarian after a restore, the editor closed and opened again in
// between. Each time the window's own components name the patch, show its picture and offer
// its parameters (the knobs, their tooltips and the names the host reads) within a second.
//
// The host either plays (blocks on an audio thread of its own) or, as an effect dialog does
// between its previews, renders nothing at all while the editor is open: a patch chosen then
// still has to show.

#include "banks/VLBankFileManager.h"
#include "plugin/QuorvaneAudioProcessor.h"
#include "plugin/QuorvaneMainComponent.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/vsthost/VstStateRecord.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test
{
namespace
{

struct TestPatch
{
    std::string name;
    PatchLayout layout;
    juce::Colour colour;
    int width;
    int height;
};

// Three patches told apart by name, picture (size and colour, each shown unscaled) and the
// parameters they use.
const std::vector<TestPatch>& testPatches()
{
    static const std::vector<TestPatch> patches{
        {"Swell",
         {{0, 1}, {"Rate", "Depth"}, {"Rate of the swell", "Depth of the swell"}, false},
         juce::Colours::red,
         120,
         100},
        {"Grit",
         {{2, 3, 4},
          {"", "", "Drive", "Tone", "Mix"},
          {"", "", "Drive amount", "Tone of the grit", "Dry and wet"},
          false},
         juce::Colours::green,
         100,
         60},
        {"Glass",
         {{5}, {"", "", "", "", "", "Shine"}, {"", "", "", "", "", "Shine of the glass"}, false},
         juce::Colours::blue,
         80,
         80},
    };
    return patches;
}

enum class Action
{
    prepare,    // the host prepares to play (a new engine)
    openEditor, // the host opens the editor
    closeEditor,
    restore,   // the host restores a record naming the patch
    librarian, // the user double-clicks the patch's slot in the librarian
};

struct Step
{
    Action action;
    int patch = -1;
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

const Case cases[] = {
    {"a record before the editor",
     {{Action::prepare},
      {Action::restore, 0},
      {Action::openEditor},
      {Action::librarian, 1},
      {Action::restore, 2}}},
    {"a record while it is open",
     {{Action::prepare},
      {Action::openEditor},
      {Action::restore, 0},
      {Action::restore, 1},
      {Action::librarian, 2}}},
    {"the librarian after a restore",
     {{Action::prepare},
      {Action::restore, 0},
      {Action::openEditor},
      {Action::librarian, 1},
      {Action::librarian, 2},
      {Action::librarian, 0}}},
    {"the editor closed and opened again",
     {{Action::prepare},
      {Action::restore, 0},
      {Action::openEditor},
      {Action::closeEditor},
      {Action::librarian, 1},
      {Action::openEditor},
      {Action::closeEditor},
      {Action::restore, 2},
      {Action::openEditor},
      {Action::librarian, 0}}},
    {"a record before the first prepare",
     {{Action::restore, 0},
      {Action::prepare},
      {Action::openEditor},
      {Action::librarian, 1},
      {Action::prepare},
      {Action::librarian, 2}}},
};

/** One plug-in instance on settings of its own, its librarian listing the bank of the three
    patches, driven as a host and a user drive it. */
class Instance
{
public:
    Instance(const juce::File& bank, bool hostPlays) : bankFile(bank), plays(hostPlays)
    {
        EXPECT_TRUE(manager().addBank(0, bankFile));
        bankUuid = manager().getBankUuid(0).bytes();
    }

    ~Instance()
    {
        audio.reset();
        editor.reset();
        frame.removeFromDesktop();
    }

    bool hasEditor() const { return editor != nullptr; }
    int patchPlayed() const { return playing; }

    void run(const Step& step)
    {
        switch (step.action)
        {
        case Action::prepare:
            // The host stops its audio while it prepares.
            audio.reset();
            processor.prepareToPlay(48000.0, 512);
            if (plays)
                audio = std::make_unique<AudioThread>(main());
            break;
        case Action::openEditor:
            // As JUCE's wrapper holds an editor: on the desktop hidden, then shown.
            editor.reset(processor.createEditor());
            frame.setVisible(false);
            frame.setSize(editor->getWidth(), editor->getHeight());
            frame.addAndMakeVisible(*editor);
            if (!frame.isOnDesktop())
                frame.addToDesktop(0);
            frame.setVisible(true);
            break;
        case Action::closeEditor:
            editor.reset();
            break;
        case Action::restore:
        {
            const std::vector<std::uint8_t> record = slotRecord(bankUuid.data(), step.patch);
            processor.setStateInformation(record.data(), static_cast<int>(record.size()));
            playing = step.patch;
            break;
        }
        case Action::librarian:
            manager().deselectAllBanks();
            manager().setBankSelected(bankIndex(), true);
            manager().deselectAllPatches();
            manager().setPatchSelected(step.patch, true);
            QuorvaneMainComponent::bankPatchLoadCallback(&main());
            playing = step.patch;
            break;
        }
    }

    /** What the window shows that is not the patch's; empty when it shows the patch. */
    std::string differenceFrom(const TestPatch& patch)
    {
        if (main().getInstance().patchName() != juce::String(patch.name))
            return "the name \"" + main().getInstance().patchName().toStdString() + "\"";
        const juce::Image& picture = main().display().getMetadataImage();
        if (picture.getWidth() != patch.width || picture.getHeight() != patch.height ||
            picture.getPixelAt(patch.width / 2, patch.height / 2) != patch.colour)
            return "a picture of " + std::to_string(picture.getWidth()) + " x " +
                   std::to_string(picture.getHeight());
        const std::vector<int>& used = patch.layout.usedParameters;
        for (int i = 0; i < QuorvaneMainComponent::numParameterSliders; ++i)
        {
            const bool uses = std::find(used.begin(), used.end(), i) != used.end();
            if (main().knobs().getParameterSlider(i).isVisible() != uses)
                return "knob " + std::to_string(i) + (uses ? " hidden" : " shown");
            const juce::String tooltip =
                uses ? juce::String(patch.layout.descriptions[static_cast<size_t>(i)])
                     : juce::String();
            if (main().knobs().getParameterSlider(i).getTooltip() != tooltip)
                return "knob " + std::to_string(i) + " described as \"" +
                       main().knobs().getParameterSlider(i).getTooltip().toStdString() + "\"";
        }
        for (size_t slot = 0; slot < used.size(); ++slot)
        {
            const juce::String name(patch.layout.names[static_cast<size_t>(used[slot])]);
            if (main().getInstance().parameters().parameterName(static_cast<int>(slot)) != name)
                return "host parameter " + std::to_string(slot) + " named \"" +
                       main()
                           .getInstance()
                           .parameters()
                           .parameterName(static_cast<int>(slot))
                           .toStdString() +
                       "\"";
        }
        return {};
    }

private:
    QuorvaneMainComponent& main() { return *processor.getMainComponent(); }
    VLBankFileManager& manager() { return main().getInstance().library().bankManager(); }

    int bankIndex()
    {
        for (int i = 0; i < manager().getBankCount(); ++i)
            if (manager().getBankFilePath(i) == bankFile)
                return i;
        return -1;
    }

    ScratchSettings settings;
    QuorvaneAudioProcessor processor;
    juce::File bankFile;
    bool plays;
    QuorvaneStateRecord::Uuid bankUuid{};
    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<AudioThread> audio;
    int playing = -1;
};

class EditorFollowsLoadsTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        std::vector<juce::MemoryBlock> slots;
        std::vector<std::string> names;
        std::vector<juce::Image> pictures;
        for (const TestPatch& patch : testPatches())
        {
            slots.push_back(slotBytes(parameterPatch(patch.layout)));
            names.push_back(patch.name);
            juce::Image picture(juce::Image::ARGB, patch.width, patch.height, true);
            picture.clear(picture.getBounds(), patch.colour);
            pictures.push_back(picture);
        }
        bankFile =
            writeBank(bankFolder.get().getChildFile("follow.vl_skbank"), slots, names, pictures);
    }

    /** The window shows the patch played within 10 s, and says how long it took: on a loaded
        machine the message thread may be late by a second or more, so the time is a figure,
        not a verdict; false when it never did. */
    static bool expectShown(Instance& instance, const Case& c, size_t stepIndex)
    {
        const TestPatch& patch = testPatches()[static_cast<size_t>(instance.patchPlayed())];
        const juce::uint32 start = juce::Time::getMillisecondCounter();
        const bool shown =
            GuiSession::pumpUntil([&] { return instance.differenceFrom(patch).empty(); }, 10000);
        const juce::uint32 took = juce::Time::getMillisecondCounter() - start;
        if (!shown)
        {
            ADD_FAILURE() << c.name << ", step " << stepIndex << ": the window still shows "
                          << instance.differenceFrom(patch) << " instead of " << patch.name
                          << " after 10 s";
            return false;
        }
        std::printf("[ figures  ] %s, step %zu: %s shown after %u ms\n", c.name, stepIndex,
                    patch.name.c_str(), static_cast<unsigned>(took));
        return true;
    }

    // Before JUCE connects: a window of the editor's may go on the desktop.
    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI gui;
    TempFolder bankFolder;
    juce::File bankFile;
};

TEST_P(EditorFollowsLoadsTest, TheWindowShowsEveryLoadedPatch)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance instance(bankFile, GetParam());
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Action action = c.steps[i].action;
            instance.run(c.steps[i]);
            const bool loadsOrOpens = action == Action::restore || action == Action::librarian ||
                                      action == Action::openEditor;
            // A case whose window stopped following goes no further.
            if (instance.hasEditor() && instance.patchPlayed() >= 0 && loadsOrOpens &&
                !expectShown(instance, c, i))
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Host, EditorFollowsLoadsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Playing" : "RenderingNothing"); });

} // namespace
} // namespace velmora::test
