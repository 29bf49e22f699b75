#include "plugin/model/QuorvaneInstance.h"
#include "banks/VLBankFileManager.h"
#include "tests/plugin/MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora
{
namespace
{

using namespace test;

/** Builds the engine and waits until the instance has run the build's message-thread work. */
bool buildAndWait(QuorvaneInstance& instance)
{
    const int before = instance.getEngineRebuiltCount();
    instance.prepare(hostConfig());
    return GuiSession::pumpUntil([&] { return instance.getEngineRebuiltCount() > before; });
}

/** Whether a key plays the instance's patch, and only while it is held. */
void expectKeysPlay(QuorvaneInstance& instance)
{
    EXPECT_LT(outputPeak(instance), 1e-6f) << "sounds with no key held";
    instance.controls().noteOn(60, 0.8);
    EXPECT_GT(outputPeak(instance), 1e-4f) << "a key does not play it";
    instance.controls().noteOff(60);
}

// The model is a whole instance with no window, no listener and no display: it builds its
// engine, runs the work its threads leave for the message thread, plays a bank's patch from
// its keys, and a second model restores the first's state and plays the same patch with the
// same values.
TEST(QuorvaneInstanceTest, AnInstanceWithoutAWindowBuildsPlaysAndRestores)
{
    GuiSession session;
    ScratchSettings settings;
    TempFolder banks;
    ScriptedPromptService prompts;
    QuorvaneInstance::Options options;
    options.prompts = &prompts;
    options.bankScanFolder = banks.get();

    auto first = std::make_unique<QuorvaneInstance>(options);
    ASSERT_TRUE(buildAndWait(*first));
    const juce::File bank =
        writeBank(banks.child("keys.vl_skbank"), {slotBytes(keyVelocityPatch())}, {"Keys"});
    ASSERT_TRUE(first->library().bankManager().addBank(0, bank));
    ASSERT_TRUE(first->loadBankPatch(0, 0));
    ASSERT_TRUE(renderUntil(*first, [&] { return first->getPatchRefreshCount() > 0; }));
    EXPECT_EQ(first->patchName(), "Keys");
    EXPECT_TRUE(first->patchFacts().keyboardEnabled);
    expectKeysPlay(*first);
    first->parameters().setPatchParameter(3, 0.5);
    const juce::MemoryBlock saved = first->state().getState();
    first->release();
    first.reset();

    QuorvaneInstance second(options);
    ASSERT_TRUE(buildAndWait(second));
    second.state().setState(saved);
    ASSERT_TRUE(renderUntil(second, [&] { return second.getPatchRefreshCount() > 0; }));
    EXPECT_EQ(second.patchName(), "Keys");
    EXPECT_NEAR(second.parameters().getPatchParameter(3), 0.5, 1e-9);
    expectKeysPlay(second);
    EXPECT_TRUE(prompts.prompts.empty());
    second.release();
}

} // namespace
} // namespace velmora
