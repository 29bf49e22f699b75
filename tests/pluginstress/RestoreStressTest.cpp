// State restores as a damaged project or an impatient host hands them over: random, mutated
// and NaN-bearing records, and records naming banks this librarian may or may not know,
// restored from the message thread and from a host thread while the editor shows the window
// and the audio thread renders. Built beside the release suites and, on its own, under
// AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test.sh), where undefined behaviour
// in the window's painting ends the run.
//
// QV_STRESS_SEED picks the random sequence (default: a fixed one); QV_STRESS_RESTORES the
// number of restores.

#include "banks/VLBankFileManager.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "widgets/VLJucePromptService.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

namespace velmora::test
{
namespace
{

unsigned environmentNumber(const char* name, unsigned fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != 0 ? static_cast<unsigned>(std::strtoul(text, nullptr, 10))
                                         : fallback;
}

class RecordMaker
{
public:
    RecordMaker(unsigned seed, const QuorvaneStateRecord::Uuid& knownBank)
        : random(seed), known(knownBank)
    {
    }

    std::vector<std::uint8_t> next(const std::vector<std::uint8_t>& current)
    {
        switch (pick(0, 3))
        {
        case 0:
            return randomBytes();
        case 1:
            return mutated(current);
        case 2:
            return withNonFinite(current);
        default:
            return namingBank(current);
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    std::vector<std::uint8_t> randomBytes()
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pick(0, 400)));
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(pick(0, 255));
        return bytes;
    }

    std::vector<std::uint8_t> mutated(std::vector<std::uint8_t> bytes)
    {
        for (int flips = pick(1, 16); flips > 0 && !bytes.empty(); --flips)
            bytes[static_cast<std::size_t>(pick(0, static_cast<int>(bytes.size()) - 1))] ^=
                static_cast<std::uint8_t>(1 << pick(0, 7));
        if (pick(0, 4) == 0)
            bytes.resize(static_cast<std::size_t>(pick(0, 320)));
        return bytes;
    }

    std::vector<std::uint8_t> withNonFinite(std::vector<std::uint8_t> bytes)
    {
        bytes.resize(QuorvaneStateRecord::size);
        const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                                 -std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 1e308,
                                 -1e308};
        // The four settings and the sixteen parameter values are the doubles of the record.
        for (int n = pick(1, 8); n > 0; --n)
        {
            const int field = pick(0, 19);
            const std::size_t offset = field < 4 ? static_cast<std::size_t>(8 * field)
                                                 : 56 + static_cast<std::size_t>(8 * (field - 4));
            const double value = values[pick(0, 5)];
            std::memcpy(bytes.data() + offset, &value, sizeof(value));
        }
        return bytes;
    }

    std::vector<std::uint8_t> namingBank(std::vector<std::uint8_t> bytes)
    {
        bytes.resize(QuorvaneStateRecord::size);
        QuorvaneStateRecord record;
        record.copyFrom(bytes.data(), bytes.size());
        QuorvaneStateRecord::Uuid uuid = known;
        if (pick(0, 2) == 0)
            uuid[static_cast<std::size_t>(pick(0, 15))] ^= 0x40; // a bank nobody has
        record.setBankUuid(uuid);
        record.setSlotIndex(pick(-2, 3));
        return {record.getData(), record.getData() + QuorvaneStateRecord::size};
    }

    std::mt19937 random;
    QuorvaneStateRecord::Uuid known;
};

void expectSane(QuorvaneMainComponent& main)
{
    for (VLSlider* slider :
         {&main.knobs().getThresholdSlider(), &main.knobs().getRollOffSlider(),
          &main.knobs().getPreCompressionSlider(), &main.knobs().getOutputVolumeSlider()})
        ASSERT_TRUE(std::isfinite(slider->getValue())) << slider->getTooltip();
    for (int k = 0; k < QuorvaneMainComponent::numParameterSliders; ++k)
        ASSERT_TRUE(std::isfinite(main.knobs().getParameterSlider(k).getValue())) << k;
    QuorvaneStateRecord saved;
    const juce::MemoryBlock state = main.getInstance().state().getState();
    ASSERT_EQ(state.getSize(), QuorvaneStateRecord::size);
    saved.copyFrom(state.getData(), state.getSize());
    QuorvaneStateRecord sane = saved;
    sane.sanitise();
    ASSERT_EQ(saved, sane) << "a state query gave back a record that is not sane";
}

TEST(RestoreStress, RandomRestoresWhileTheEditorShowsAndAudioRenders)
{
    const unsigned seed = environmentNumber("QV_STRESS_SEED", 29);
    const unsigned restores = environmentNumber("QV_STRESS_RESTORES", 300);
    SCOPED_TRACE(testing::Message() << "QV_STRESS_SEED=" << seed);

    GuiSession session;
    ScratchSettings settings;
    TempFolder banks;
    // The plug-in's own dialogs, on the virtual display: boxes are really shown.
    VLJucePromptService prompts([] { return true; });
    QuorvaneMainComponent::Options options;
    options.prompts = &prompts;
    options.bankScanFolder = banks.get();
    auto main = std::make_unique<QuorvaneMainComponent>(options);
    main->setBounds(0, 0, QuorvaneWindowLayout::defaultWidth, QuorvaneWindowLayout::defaultHeight);
    main->getInstance().prepare(hostConfig());
    const juce::File bank = writeBank(banks.get().getChildFile("stress.vl_skbank"),
                                      {slotBytes(parameterPatch({{1, 2, 4}, {"a", "b"}, {}, true})),
                                       slotBytes(parameterPatch({{0}, {}, {}, false}))},
                                      {"One", "Two"});
    ASSERT_TRUE(main->getInstance().library().bankManager().addBank(0, bank));

    auto editor = std::make_unique<juce::Component>();
    editor->setSize(QuorvaneWindowLayout::defaultWidth, QuorvaneWindowLayout::defaultHeight);
    editor->addAndMakeVisible(*main);
    editor->addToDesktop(0);
    editor->setVisible(true);

    RecordMaker maker(seed, main->getInstance().library().bankManager().getBankUuid(0).bytes());
    int mostBoxes = 0;
    {
        const AudioThread audio(*main);
        std::vector<std::uint8_t> current(QuorvaneStateRecord::size);
        for (unsigned i = 0; i < restores; ++i)
        {
            SCOPED_TRACE(i);
            const std::vector<std::uint8_t> bytes = maker.next(current);
            const juce::MemoryBlock block(bytes.data(), bytes.size());
            if (i % 3 == 0)
                std::thread([&] { main->getInstance().state().setState(block); }).join();
            else
                main->getInstance().state().setState(block);
            GuiSession::pump(i % 10 == 0 ? 20 : 2);
            if (i % 25 == 0)
            {
                ASSERT_TRUE(editor->createComponentSnapshot(editor->getLocalBounds()).isValid());
            }
            expectSane(*main);
            mostBoxes = std::max(mostBoxes, alertBoxesOnDesktop());
            const juce::MemoryBlock state = main->getInstance().state().getState();
            current.assign(static_cast<const std::uint8_t*>(state.getData()),
                           static_cast<const std::uint8_t*>(state.getData()) + state.getSize());
        }
        // The audio thread renders alongside; a busy machine may not have let it in yet.
        EXPECT_TRUE(GuiSession::pumpUntil([&] { return audio.blocks.load() > 0; }));
    }
    // One box per failure at most: "Missing patch" and, at worst, one patch-load failure.
    EXPECT_LE(mostBoxes, 2);

    // The editor closes with boxes up, then the plug-in: nothing of ours stays behind.
    editor->removeChildComponent(main.get());
    EXPECT_EQ(alertBoxesOnDesktop(), 0);
    editor.reset();
    main->getInstance().release();
    main.reset();
    GuiSession::pump(50);
    EXPECT_EQ(alertBoxesOnDesktop(), 0);
}

} // namespace
} // namespace velmora::test
