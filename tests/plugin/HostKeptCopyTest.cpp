// A host that keeps a copy of an effect's state of its own (Audacity 3.2 does) reads the state
// only when the user applies the effect, hands its copy back to the instance of its dialog
// whenever it starts to play it (the record, then every parameter's value), and renders the
// effect with an instance of its own made from its copy. A patch chosen in the dialog's window,
// in the librarian or as a preset in the box, is what the preview plays and what the applied
// effect renders, with the parameter values it came with; and the host hears of no parameter
// move that nobody made.

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "plugin/QuorvaneAudioProcessor.h"
#include "plugin/files/QuorvanePresetList.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tools/QuorvaneFactoryPatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace velmora::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockFrames = 512;
constexpr int cleanSlot = 0;
constexpr int tremoloSlot = 1;

/** What the processor tells its host through JUCE's VST wrapper: a parameter change becomes
    audioMasterAutomate, a gesture audioMasterBeginEdit and audioMasterEndEdit. */
struct HostEars : juce::AudioProcessorListener
{
    int automations = 0;
    int gestures = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        ++automations;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
    {
        ++gestures;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override
    {
        ++gestures;
    }
};

/** The host's copy of an instance's state: the record and every parameter's value. */
struct HostCopy
{
    juce::MemoryBlock record;
    std::array<float, QuorvaneAudioProcessor::numHostParameters> parameters{};
};

HostCopy readCopy(QuorvaneAudioProcessor& processor)
{
    HostCopy copy;
    processor.getStateInformation(copy.record);
    for (int i = 0; i < QuorvaneAudioProcessor::numHostParameters; ++i)
        copy.parameters[static_cast<size_t>(i)] = processor.getParameter(i);
    return copy;
}

void pushCopy(QuorvaneAudioProcessor& processor, const HostCopy& copy)
{
    processor.setStateInformation(copy.record.getData(), static_cast<int>(copy.record.getSize()));
    for (int i = 0; i < QuorvaneAudioProcessor::numHostParameters; ++i)
        processor.setParameter(i, copy.parameters[static_cast<size_t>(i)]);
}

/** Plays a 440 Hz sine at 0.25 through the instance, letting the message thread run between
    blocks, as a host plays while its dialog is open. */
class Player
{
public:
    explicit Player(QuorvaneAudioProcessor& p) : processor(p) {}

    /** The output level's swing over `seconds` after 0.2 s: the loudest 10 ms window over the
        softest. A steady effect gives 1; a tremolo moves it. */
    double levelSwing(double seconds)
    {
        const long skip = static_cast<long>(0.2 * rate);
        const long total = skip + static_cast<long>(seconds * rate);
        std::vector<float> out;
        for (long done = 0; done < total; done += blockFrames)
        {
            play(blockFrames, &out);
            GuiSession::pump(1);
        }
        constexpr size_t window = 480;
        double loudest = 0.0;
        double softest = 1.0e9;
        for (size_t at = static_cast<size_t>(skip); at + window <= out.size(); at += window)
        {
            double sum = 0.0;
            for (size_t i = at; i < at + window; ++i)
                sum += double(out[i]) * double(out[i]);
            const double level = std::sqrt(sum / double(window));
            loudest = std::max(loudest, level);
            softest = std::min(softest, level);
        }
        return softest > 0.0 ? loudest / softest : 0.0;
    }

    /** Plays until the condition holds (false after 20 s). */
    bool playUntil(const std::function<bool()>& condition)
    {
        return GuiSession::pumpUntil(
            [&]
            {
                play(blockFrames, nullptr);
                return condition();
            },
            20000);
    }

private:
    void play(int frames, std::vector<float>* out)
    {
        juce::AudioBuffer<float> buffer(4, frames);
        buffer.clear();
        for (int i = 0; i < frames; ++i)
        {
            const float x = 0.25f * static_cast<float>(
                                        std::sin(2.0 * M_PI * 440.0 * double(played + i) / rate));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
        if (out != nullptr)
            out->insert(out->end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + frames);
        played += frames;
    }

    QuorvaneAudioProcessor& processor;
    long played = 0;
};

/** Where the user chooses Tremolo. */
enum class Road
{
    librarian,
    presetBox
};

class HostKeptCopyTest : public ::testing::TestWithParam<Road>
{
protected:
    void SetUp() override
    {
        const auto& factory = quorvaneFactoryPatches();
        const auto patch = [&](const char* name)
        {
            return *std::find_if(factory.begin(), factory.end(),
                                 [&](const QuorvaneFactoryPatch& p)
                                 { return std::string(p.name) == name; });
        };
        bankFile =
            writeBank(bankFolder.child("effects.vl_skbank"),
                      {slotBytes(patch("Clean").build()), slotBytes(patch("Tremolo").build())},
                      {"Clean", "Tremolo"});
    }

    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchSettings settings;
    TempFolder bankFolder;
    juce::File bankFile;
};

TEST_P(HostKeptCopyTest, APatchChosenInTheDialogIsWhatThePreviewPlaysAndTheEffectRenders)
{
    QuorvaneAudioProcessor dialog(QuorvaneVariant::effect);
    dialog.prepareToPlay(rate, blockFrames);
    QuorvaneMainComponent& main = *dialog.getMainComponent();
    VLBankFileManager& manager = main.getBankManager();
    ASSERT_TRUE(manager.addBank(0, bankFile));
    HostEars ears;
    dialog.addListener(&ears);

    // The host's copy: Clean at no boost, whose record also keeps parameter 1 at 0.8 (the
    // depth Tremolo reads from it). Clean uses only parameter 0: every host slot reads 0.
    std::vector<std::uint8_t> clean = slotRecord(manager.getBankUuid(0).bytes().data(), cleanSlot);
    putRecordField(clean, 56 + 8, 0.8);
    HostCopy copy;
    copy.record = juce::MemoryBlock(clean.data(), clean.size());

    // The dialog opens on the host's copy.
    pushCopy(dialog, copy);
    Player preview(dialog);
    EXPECT_LT(preview.levelSwing(0.5), 1.05) << "Clean does not play";

    // The user chooses Tremolo: double-clicks it in the librarian, or chooses a preset of it
    // (its depth at 0.8 too) in the box.
    const int refreshes = main.getPatchRefreshCount();
    if (GetParam() == Road::librarian)
    {
        manager.deselectAllBanks();
        manager.setBankSelected(0, true);
        manager.deselectAllPatches();
        manager.setPatchSelected(tremoloSlot, true);
        QuorvaneMainComponent::bankPatchLoadCallback(&main);
    }
    else
    {
        std::vector<std::uint8_t> tremolo = clean;
        putRecordField(tremolo, 48, std::int32_t{tremoloSlot});
        QuorvaneStateRecord record;
        record.copyFrom(tremolo.data(), tremolo.size());
        QuorvanePresetList list;
        list.setSettingsFolder(settings.settingsFolder());
        const juce::File preset = list.fileForName("Wobble");
        ASSERT_TRUE(QuorvanePresetList::writePreset(preset, record));
        list.append(preset);
        main.getSettings().setString(QuorvanePresetList::settingsKey, list.toSettingsText());
        main.loadPresetList();
        main.getPresetBox().setSelectedItemIndex(0, juce::sendNotificationSync);
    }
    ASSERT_TRUE(preview.playUntil(
        [&]
        { return main.getPatchRefreshCount() > refreshes && main.getPatchName() == "Tremolo"; }));
    EXPECT_EQ(main.getPatchName(), "Tremolo");
    EXPECT_EQ(ears.automations, 0) << "a patch load moved parameters in the host's eyes";
    EXPECT_EQ(ears.gestures, 0);

    // Preview: the host hands its copy back and plays.
    pushCopy(dialog, copy);
    const double previewSwing = preview.levelSwing(1.0);
    EXPECT_GT(previewSwing, 2.0) << "the preview does not play Tremolo at depth 0.8";
    EXPECT_EQ(main.getPatchName(), "Tremolo");

    // Apply: the host reads the dialog's state and renders with an instance of its own.
    const HostCopy applied = readCopy(dialog);
    dialog.removeListener(&ears);
    QuorvaneAudioProcessor renderer(QuorvaneVariant::effect);
    renderer.prepareToPlay(rate, blockFrames);
    pushCopy(renderer, applied);
    Player render(renderer);
    const double renderSwing = render.levelSwing(1.0);
    EXPECT_GT(renderSwing, 2.0) << "the applied effect does not render Tremolo at depth 0.8";
    std::printf("[ figures  ] level swing: Tremolo chosen, preview %.2f, applied %.2f\n",
                previewSwing, renderSwing);
}

INSTANTIATE_TEST_SUITE_P(Roads, HostKeptCopyTest,
                         ::testing::Values(Road::librarian, Road::presetBox),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return std::string(info.param == Road::librarian ? "Librarian"
                                                                              : "PresetBox");
                         });

} // namespace
} // namespace velmora::test
