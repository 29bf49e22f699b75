// A host that keeps a copy of an effect's state of its own (Audacity 3.2 does) reads the state
// only when the user applies the effect, hands its copy back to the instance of its dialog
// whenever it starts to play it (the record, then every parameter's value), and renders the
// effect with an instance of its own made from its copy. A patch chosen in the dialog's window,
// in the librarian or as a preset in the box, is what the preview plays and what the applied
// effect renders, with the parameter values it came with; and the host hears of no parameter
// move that nobody made.
//
// At Apply, Audacity 3.2 reads the dialog's state, hands it straight back to the dialog's
// instance and renders with it at once. Whatever chose the patch that plays (a restore, the
// librarian, the preset box, and RESET after it), that restore leaves it playing: the render
// starts as the patch plays, with no fade-in. A restore with another compressor setting or
// another patch loads as before.

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "plugin/QuorvaneAudioProcessor.h"
#include "plugin/files/QuorvanePresetList.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/vsthost/VstSineLevels.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tools/QuorvaneFactoryPatches.h"
#include "widgets/VLImageButton.h"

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

/** Where the user chooses a patch: the host's restore, the librarian, the preset box, or the
    librarian and then RESET. */
enum class Road
{
    librarian,
    presetBox,
    restore,
    reset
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

    /** Double-clicks the slot of the bank in the window's librarian. */
    static void chooseInLibrarian(QuorvaneMainComponent& main, int bank, int slot)
    {
        VLBankFileManager& manager = main.getInstance().library().bankManager();
        manager.deselectAllBanks();
        manager.setBankSelected(bank, true);
        manager.deselectAllPatches();
        manager.setPatchSelected(slot, true);
        QuorvaneMainComponent::bankPatchLoadCallback(&main);
    }

    /** Saves the record as the one preset of the list and chooses it in the box; false when
        the preset file could not be written. */
    bool chooseAsPreset(QuorvaneMainComponent& main, const std::vector<std::uint8_t>& bytes,
                        const juce::String& name)
    {
        QuorvaneStateRecord record;
        record.copyFrom(bytes.data(), bytes.size());
        QuorvanePresetList list;
        list.setSettingsFolder(settings.settingsFolder());
        const juce::File preset = list.fileForName(name);
        if (!QuorvanePresetList::writePreset(preset, record))
            return false;
        list.append(preset);
        main.getInstance().settings().setString(QuorvanePresetList::settingsKey,
                                                list.toSettingsText());
        main.getInstance().loadPresetList();
        main.presetControls().getBox().setSelectedItemIndex(0, juce::sendNotificationSync);
        return true;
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
    VLBankFileManager& manager = main.getInstance().library().bankManager();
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
    const int refreshes = main.getInstance().getPatchRefreshCount();
    if (GetParam() == Road::librarian)
    {
        chooseInLibrarian(main, 0, tremoloSlot);
    }
    else
    {
        std::vector<std::uint8_t> tremolo = clean;
        putRecordField(tremolo, 48, std::int32_t{tremoloSlot});
        ASSERT_TRUE(chooseAsPreset(main, tremolo, "Wobble"));
    }
    ASSERT_TRUE(preview.playUntil(
        [&]
        {
            return main.getInstance().getPatchRefreshCount() > refreshes &&
                   main.getInstance().patchName() == "Tremolo";
        }));
    EXPECT_EQ(main.getInstance().patchName(), "Tremolo");
    EXPECT_EQ(ears.automations, 0) << "a patch load moved parameters in the host's eyes";
    EXPECT_EQ(ears.gestures, 0);

    // Preview: the host hands its copy back and plays.
    pushCopy(dialog, copy);
    const double previewSwing = preview.levelSwing(1.0);
    EXPECT_GT(previewSwing, 2.0) << "the preview does not play Tremolo at depth 0.8";
    EXPECT_EQ(main.getInstance().patchName(), "Tremolo");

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

std::string roadName(const ::testing::TestParamInfo<Road>& info)
{
    switch (info.param)
    {
    case Road::librarian:
        return "Librarian";
    case Road::presetBox:
        return "PresetBox";
    case Road::restore:
        return "Restore";
    case Road::reset:
        return "Reset";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Roads, HostKeptCopyTest,
                         ::testing::Values(Road::librarian, Road::presetBox), roadName);

using ApplyRightAfterAChoiceTest = HostKeptCopyTest;

/** A 1 kHz sine of 0.5 in Audacity's blocks of 8192 frames through the processor, as fast as
    it renders; output 1. */
std::vector<float> renderSine(QuorvaneAudioProcessor& processor, int blocks, long& played)
{
    constexpr int frames = 8192;
    std::vector<float> heard;
    juce::AudioBuffer<float> buffer(4, frames);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < frames; ++i)
        {
            const auto x =
                static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(played + i) / rate));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        processor.processBlock(buffer, midi);
        heard.insert(heard.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + frames);
        played += frames;
    }
    return heard;
}

TEST_P(ApplyRightAfterAChoiceTest, TheRestoreAtApplyLeavesThePatchThatPlays)
{
    for (const bool atOnce : {false, true})
    {
        SCOPED_TRACE(atOnce ? "Apply at once" : "Apply once the window shows the patch");
        QuorvaneAudioProcessor dialog(QuorvaneVariant::effect);
        dialog.prepareToPlay(44100.0, 8192);
        QuorvaneMainComponent& main = *dialog.getMainComponent();
        VLBankFileManager& manager = main.getInstance().library().bankManager();
        // The second dialog finds the bank the first one listed.
        int bank = 0;
        while (bank < manager.getBankCount() && manager.getBankFilePath(bank) != bankFile)
            ++bank;
        if (bank == manager.getBankCount())
        {
            bank = 0;
            ASSERT_TRUE(manager.addBank(bank, bankFile));
        }
        const std::vector<std::uint8_t> cleanRecord =
            slotRecord(manager.getBankUuid(bank).bytes().data(), cleanSlot);
        const int refreshes = main.getInstance().getPatchRefreshCount();

        // Clean, at no boost, chosen.
        switch (GetParam())
        {
        case Road::restore:
            dialog.setStateInformation(cleanRecord.data(), static_cast<int>(cleanRecord.size()));
            break;
        case Road::presetBox:
            ASSERT_TRUE(chooseAsPreset(main, cleanRecord, "Plain"));
            break;
        case Road::librarian:
        case Road::reset:
            chooseInLibrarian(main, bank, cleanSlot);
            break;
        }
        if (!atOnce || GetParam() == Road::reset)
        {
            ASSERT_TRUE(GuiSession::pumpUntil(
                [&] { return main.getInstance().getPatchRefreshCount() > refreshes; }, 20000));
        }
        if (GetParam() == Road::reset)
            main.buttonClicked(&main.getButton(QuorvaneMainComponent::resetButton));
        ASSERT_EQ(main.getInstance().patchName(), "Clean");

        // Apply: the dialog's state read and handed straight back, the render at once.
        const HostCopy applied = readCopy(dialog);
        pushCopy(dialog, applied);
        long played = 0;
        const std::vector<float> heard = renderSine(dialog, 4, played);
        const SineDeparture d =
            departureFromSine(heard, static_cast<size_t>(dialog.getLatencySamples()), rate, 0.5);
        std::printf("[ figures  ] Clean after %s: first 10 ms %+.3f dB, worst 5 ms %+.3f dB\n",
                    roadName({GetParam(), 0}).c_str(), d.first, d.worst);
        EXPECT_NEAR(d.first, 0.0, 0.1);
        EXPECT_NEAR(d.worst, 0.0, 0.1);

        // A restore that changes what plays loads the patch again: another compressor
        // threshold, or another patch.
        for (const bool otherPatch : {false, true})
        {
            std::vector<std::uint8_t> changed(
                static_cast<const std::uint8_t*>(applied.record.getData()),
                static_cast<const std::uint8_t*>(applied.record.getData()) + 320);
            if (otherPatch)
                putRecordField(changed, 48, std::int32_t{tremoloSlot});
            else
                putRecordField(changed, 0, 0.5);
            const int before = main.getInstance().getPatchRefreshCount();
            dialog.setStateInformation(changed.data(), static_cast<int>(changed.size()));
            EXPECT_TRUE(GuiSession::pumpUntil(
                [&]
                {
                    renderSine(dialog, 1, played);
                    return main.getInstance().getPatchRefreshCount() > before;
                },
                20000))
                << (otherPatch ? "Tremolo was not loaded" : "the changed setting loaded nothing");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ApplyRightAfterAChoiceTest,
                         ::testing::Values(Road::restore, Road::librarian, Road::presetBox,
                                           Road::reset),
                         roadName);

} // namespace
} // namespace velmora::test
