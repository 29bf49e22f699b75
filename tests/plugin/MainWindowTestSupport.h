#pragma once
// A main window on a scratch settings root, the patches its tests load (with named, used
// parameters and optionally a MIDI key input) and bank files that hold them.

#include "banks/VLBankFile.h"
#include "banks/VLSettingsLocation.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLMetaData.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpMidiKeyIn.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpSum.h"
#include "plugin/QuorvaneMainComponent.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/support/TempFolder.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "tools/VLBankWriter.h"
#include "tools/VLPatchBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test
{

/** What a test patch holds: the parameters its operator inputs are bound to, the texts of
    parameters 0.. (the rest empty), and whether it has a MIDI key input. */
struct PatchLayout
{
    std::vector<int> usedParameters;
    std::vector<std::string> names;
    std::vector<std::string> descriptions;
    bool keyInput = false;
};

/** A "ptch" tree: a sum whose inputs are bound to the used parameters into the Output. */
inline VLSmartPtr<VLRiffPacker> parameterPatch(const PatchLayout& entry)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    auto* sum = new VLOpSum(&engine);
    const auto inputs = static_cast<std::int32_t>(std::max<size_t>(entry.usedParameters.size(), 1));
    sum->setPortCount(VLNetNode::kInputPort, inputs);
    for (size_t k = 0; k < entry.usedParameters.size(); ++k)
        sum->setInputControlMap(static_cast<std::int32_t>(k), entry.usedParameters[k]);
    voice.addNode(0, sum);
    voice.addNode(0, new VLOpOutput(&engine));
    voice.connect(0, 0, 0, 1, 0, false);
    if (entry.keyInput)
        voice.addNode(0, new VLOpMidiKeyIn(&engine));
    return VLPatchBuilder::withParameterTexts(voice.saveLayerPatch(0), entry.names,
                                              entry.descriptions);
}

/** A patch whose output follows its key input's velocity: exactly silent until a key is
    played. */
inline VLSmartPtr<VLRiffPacker> keyVelocityPatch()
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    voice.addNode(0, new VLOpMidiKeyIn(&engine));
    voice.addNode(0, new VLOpOutput(&engine));
    voice.connect(0, 0, 1, 1, 0, false); // velocity -> mono mix
    return voice.saveLayerPatch(0);
}

/** The slot bytes the patch editor stores: a tree whose "data" leaf holds the "ptch" bytes,
    with an optional version record (a, b, c, 1). */
inline juce::MemoryBlock slotBytes(const VLSmartPtr<VLRiffPacker>& patch,
                                   const std::vector<std::int32_t>& version = {1, 4, 0})
{
    return VLBankWriter::slotBytes(patch, version);
}

/** A bank file whose slots 0.. hold the given bytes under the given names, with the given
    metadata pictures. */
inline juce::File writeBank(const juce::File& path, const std::vector<juce::MemoryBlock>& slots,
                            const std::vector<std::string>& names = {},
                            const std::vector<juce::Image>& pictures = {})
{
    VLBankFile bank;
    EXPECT_EQ(bank.createEmptyBank(path), 1);
    for (size_t s = 0; s < slots.size(); ++s)
    {
        VLSmartPtr<VLMetaData> meta;
        if (s < names.size() || s < pictures.size())
            meta = VLSmartPtr<VLMetaData>(new VLMetaData());
        if (s < names.size())
            meta->setName(names[s].c_str());
        if (s < pictures.size())
            meta->setImageChunk(imageToChunk(pictures[s]));
        EXPECT_TRUE(VLBankWriter::writeSlot(bank, static_cast<std::int32_t>(s), slots[s], meta));
    }
    return path;
}

/** Runs the message loop, rendering host blocks as the audio thread would, until the
    condition holds (false after the time limit: generous, a loaded machine may be slow). */
inline bool renderUntil(QuorvaneInstance& instance, const std::function<bool()>& condition,
                        int limitMilliseconds = 20000)
{
    constexpr int frames = 256;
    std::vector<float> left(frames), right(frames), in3(frames), in4(frames);
    const auto start = juce::Time::getMillisecondCounter();
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() - start >
            static_cast<juce::uint32>(limitMilliseconds))
            return false;
        const float* inputs[] = {left.data(), right.data(), in3.data(), in4.data()};
        float* outputs[] = {left.data(), right.data()};
        instance.blocks().pushInput(inputs, 4, frames);
        instance.blocks().renderOutput(outputs, 2, frames);
        GuiSession::pump(5);
    }
    return true;
}

/** The loudest sample of the left output over the blocks, rendered from silent input. */
inline float outputPeak(QuorvaneInstance& instance, int blocks = 16)
{
    constexpr int frames = 256;
    std::vector<float> left(frames), right(frames), silent(frames);
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        const float* inputs[] = {left.data(), right.data(), silent.data(), silent.data()};
        float* outputs[] = {left.data(), right.data()};
        instance.blocks().pushInput(inputs, 4, frames);
        instance.blocks().renderOutput(outputs, 2, frames);
        for (float x : left)
            peak = std::max(peak, std::abs(x));
    }
    return peak;
}

inline bool renderUntil(QuorvaneMainComponent& main, const std::function<bool()>& condition,
                        int limitMilliseconds = 20000)
{
    return renderUntil(main.getInstance(), condition, limitMilliseconds);
}

/** Renders host blocks on a thread of its own for its whole life, as a host's audio thread. */
class AudioThread
{
public:
    explicit AudioThread(QuorvaneMainComponent& main)
        : thread(
              [this, &main]
              {
                  constexpr int frames = 256;
                  std::vector<float> left(frames), right(frames), in3(frames), in4(frames);
                  while (running.load())
                  {
                      const float* inputs[] = {left.data(), right.data(), in3.data(), in4.data()};
                      float* outputs[] = {left.data(), right.data()};
                      main.getInstance().blocks().pushInput(inputs, 4, frames);
                      main.getInstance().blocks().renderOutput(outputs, 2, frames);
                      blocks.fetch_add(1);
                      std::this_thread::yield();
                  }
              })
    {
    }
    ~AudioThread()
    {
        running.store(false);
        thread.join();
    }
    std::atomic<long> blocks{0};

private:
    std::atomic<bool> running{true};
    std::thread thread;
};

/** A host's audio thread as hosts run one, blocks arriving all the time at the pace of the
    clock (256 frames at 48 kHz), counted as the processor counts them. Both inputs carry a tone
    at half the sample rate whose peak is the level the test sets (0: silence): it passes the
    part's DC filter, where a steady value would fade. */
class PacedHostAudio
{
public:
    explicit PacedHostAudio(QuorvaneMainComponent& main)
        : thread(
              [this, &main]
              {
                  constexpr int frames = 256;
                  const auto period = std::chrono::microseconds(frames * 1000000 / 48000);
                  std::vector<float> left(frames), right(frames), in3(frames), in4(frames);
                  auto due = std::chrono::steady_clock::now();
                  while (running.load())
                  {
                      const float peak = level.load();
                      for (int i = 0; i < frames; ++i)
                          left[static_cast<size_t>(i)] = i % 2 == 0 ? peak : -peak;
                      right = left;
                      const float* inputs[] = {left.data(), right.data(), in3.data(), in4.data()};
                      float* outputs[] = {left.data(), right.data()};
                      main.getInstance().blocks().countHostBlock();
                      main.getInstance().blocks().pushInput(inputs, 4, frames);
                      main.getInstance().blocks().renderOutput(outputs, 2, frames);
                      blocks.fetch_add(1);
                      due += period;
                      std::this_thread::sleep_until(due);
                  }
              })
    {
    }
    ~PacedHostAudio()
    {
        running.store(false);
        thread.join();
    }
    std::atomic<long> blocks{0};
    std::atomic<float> level{0.0f};

private:
    std::atomic<bool> running{true};
    std::thread thread;
};

/** The default configuration the processor hands over at 48 kHz. */
inline VLAudioConfig hostConfig(double rate = 48000.0, std::int32_t block = 256)
{
    return {rate, rate, block, 2, 2, 6, 2, 2, 6};
}

/** Builds the engine as a host's prepare would and waits until the message thread has
    handled the build (first-run scan, settings saved); false when it did not in time. */
/** The note the part's voice plays (-1 for none). */
inline std::int32_t monoNoteOf(QuorvaneMainComponent& main)
{
    std::int32_t note = -1;
    QuorvaneEngineHost& host = main.getInstance().engine();
    const juce::ScopedLock lock(host.lock());
    host.engine()->getRendererManager()->findPart(host.partId())->getMonoNote(0, &note, nullptr);
    return note;
}

inline bool buildAndWait(QuorvaneMainComponent& main, const VLAudioConfig& config = hostConfig())
{
    const int before = main.getInstance().getEngineRebuiltCount();
    main.getInstance().prepare(config);
    return GuiSession::pumpUntil([&]
                                 { return main.getInstance().getEngineRebuiltCount() > before; });
}

/** Points the settings at a scratch root for the life of the object. */
struct ScratchSettings
{
    TempFolder root;
    ScratchSettings() { VLSettingsLocation::setConfigRootOverride(root.get()); }
    ~ScratchSettings() { VLSettingsLocation::setConfigRootOverride(juce::File()); }
    juce::File settingsFolder() const
    {
        return root.get().getChildFile(QuorvaneInstance::settingsFolderName());
    }
};

/** A main window with scripted prompts on scratch settings; banks are looked for in `banks`. */
struct MainWindowRig
{
    GuiSession session;
    ScratchSettings settings;
    TempFolder banks;
    ScriptedPromptService prompts;
    /** Set before make(): the window asks through its own prompt service, in real windows,
        instead of the scripted one. */
    bool realPrompts = false;
    std::unique_ptr<QuorvaneMainComponent> main;

    void make(std::function<bool()> shiftHeld = {})
    {
        QuorvaneMainComponent::Options options;
        options.prompts = realPrompts ? nullptr : &prompts;
        options.shiftHeld = std::move(shiftHeld);
        options.bankScanFolder = banks.get();
        main = std::make_unique<QuorvaneMainComponent>(options);
        main->setBounds(0, 0, QuorvaneWindowLayout::defaultWidth,
                        QuorvaneWindowLayout::defaultHeight);
    }

    ~MainWindowRig()
    {
        if (main != nullptr)
            main->getInstance().release();
        main.reset();
    }

    /** Puts the window on screen: what serves only the window (slider moves, meters) runs
        only while it shows. */
    void show()
    {
        main->addToDesktop(0);
        main->setVisible(true);
    }

    /** Makes the window, puts it on screen when `shown`, and builds the host's usual engine. */
    QuorvaneMainComponent& makeWithEngine(bool shown)
    {
        make();
        if (shown)
            show();
        main->getInstance().prepare(hostConfig());
        return *main;
    }

    /** Loads the patch through the engine and waits for the refresh. */
    bool loadAndRefresh(const juce::MemoryBlock& slot)
    {
        const int before = main->getInstance().getPatchRefreshCount();
        if (!main->getInstance().loadPatchData(slot))
            return false;
        return renderUntil(*main,
                           [&] { return main->getInstance().getPatchRefreshCount() > before; });
    }
};

} // namespace velmora::test
