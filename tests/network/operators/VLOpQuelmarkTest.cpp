/*
 * Checks a vocal formant operator against fixed values and against a reference chain built from
 * the same DSP primitives. Control inputs pick a vowel from a 32 by 32 map; that vowel, a
 * reduction and a shift place four filters, whose settings are read back through getFilter(). The
 * exact output comparison relies on the random generator being seeded alike before both
 * renderings. Further tests pin how the attribute block is stored and folded, and how activation,
 * reset and new control values affect the running filters.
 */
#include "network/operators/VLOpQuelmark.h"

#include "dsp/VLBiquadFilter.h"
#include "dsp/VLBlockMath.h"
#include "dsp/VLNoiseGenerator.h"
#include "dsp/VLPowerFollower.h"
#include "dsp/VLPulseWidthMod.h"
#include "dsp/VLWaveforms.h"
#include "foundation/VLRandom.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorKinds.h"
#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalKindsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::test::signalkinds;

namespace
{

constexpr double kRate = 44100.0;

// Rows are vowel numbers 0 to 11, columns the four filters, in Hz. The operator's own table is
// compared with this copy.
const double kFormants[12][4] = {
    {400, 2050, 2600, 3500}, {530, 1900, 2500, 3500}, {670, 1750, 2500, 3500},
    {720, 1380, 2500, 3500}, {700, 1110, 2500, 3500}, {590, 980, 2500, 3500},
    {450, 950, 2300, 3400},  {320, 900, 2200, 3200},  {250, 1250, 2100, 3150},
    {320, 1650, 2200, 3150}, {270, 2050, 2300, 3250}, {290, 2150, 2800, 3500},
};

// Builds the expected attribute payload in stored field order. Depth, rate and breath are
// fractions of 32767, the rate being scaled by 16, so a rate field of 16383 means about 8.
std::vector<std::uint8_t> block(std::int32_t topology, std::uint32_t depth, std::uint32_t rate,
                                std::uint32_t breath)
{
    return AttrBytes().i32(topology).u32(depth).u32(rate).u32(breath).bytes;
}

/** The formant frequency filter i gets for a vowel, a reduction and a shift. */
double formant(std::int32_t vowel, std::int32_t i, double reduction, double shift)
{
    const double* f = kFormants[vowel];
    // Reduction pulls each formant three quarters of the way to the midpoint of the first two. For
    // vowel 0 the midpoint is 1225, so full reduction moves 400 to (1225 - 400) * 0.75 + 400 =
    // 1018.75. A shift of 0.25 gives the factor 1, a shift of 0 halves the result. Nothing is
    // clamped here, so callers pass reduction and shift already limited.
    const double middle = f[0] + (f[1] - f[0]) * 0.5;
    return ((middle - f[i]) * reduction * 0.75 + f[i]) * (2.0 * shift + 0.5);
}

using FreshQuelmark = FreshOperatorTest<VLOpQuelmark>;

TEST_F(FreshQuelmark, PortsAndParameterTable)
{
    const char* inputs[] = {"Glottal Source", "Formant Map X", "Formant Map Y",
                            "Articulation",   "Reduction",     "Formant Shift"};
    const bool flags[] = {false, false, false, true, true, false};
    for (std::int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(portNameText(op, kIn, i), inputs[i]);
        EXPECT_EQ(op.getInputFlag(i), flags[i]);
    }
    EXPECT_EQ(portNameText(op, kOut, 0), "Vocalized Signal");

    EXPECT_EQ(op.getParameterCount(), 4);
    const struct
    {
        const char* name;
        const char* description;
        VLParameterType type;
        double width;
    } table[] = {
        {"Filter Topology", "Arrangement of formant filters", VLParameterType::choice, 0.0},
        {"Quaver Depth", "Vocal quaver depth", VLParameterType::real, 1.0},
        {"Quaver Rate", "Vocal quaver rate", VLParameterType::real, 16.0},
        {"Breathniess", "Breathy glottal noise level", VLParameterType::real, 1.0},
    };
    for (std::int32_t p = 0; p < 4; ++p)
    {
        EXPECT_STREQ(op.getParameterName(p), table[p].name);
        EXPECT_STREQ(op.getParameterDescription(p), table[p].description);
        EXPECT_EQ(op.getParameterType(p), table[p].type);
        EXPECT_EQ(op.getRealRange(p).getMinimum(), 0.0);
        EXPECT_EQ(op.getRealRange(p).getWidth(), table[p].width);
        EXPECT_EQ(op.getIntRange(p).getWidth(), 0);
        EXPECT_EQ(op.getIntValue(p), -1);
        EXPECT_EQ(op.getChoiceCount(p), p == 0 ? 2 : 0);
    }
    EXPECT_EQ(op.getParameterName(4), nullptr);
    EXPECT_EQ(op.getIntValue(4), -1);
    EXPECT_STREQ(op.getChoiceName(0, 0), "Series");
    EXPECT_STREQ(op.getChoiceName(0, 1), "Parallel");
    EXPECT_EQ(op.getChoiceName(0, 2), nullptr);
    EXPECT_EQ(op.getChoiceName(1, 0), nullptr);
    // Choice values start at 1 while choice indices start at 0, so Parallel is index 1 with value
    // 2. That leaves 0 free to answer for an index with no choice.
    EXPECT_EQ(op.getChoiceValue(0, 0), 1);
    EXPECT_EQ(op.getChoiceValue(0, 1), 2);
    EXPECT_EQ(op.getChoiceValue(0, 2), 0);
    EXPECT_EQ(op.getChoiceIndex(0), 0);
    EXPECT_EQ(attrPayload(op), block(1, 0, 0, 0));
}

TEST(VLOpQuelmarkTest, FormantMapAndTable)
{
    std::vector<std::int32_t> row0;
    std::vector<std::int32_t> row31;
    for (std::int32_t c = 0; c < 32; ++c)
    {
        row0.push_back(VLOpQuelmark::vowelAt(0, c));
        row31.push_back(VLOpQuelmark::vowelAt(31, c));
    }
    const std::vector<std::int32_t> expected0 = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3};
    const std::vector<std::int32_t> expected31 = {9, 9, 9, 9, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                                                  7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6, 6, 6, 6};
    EXPECT_EQ(row0, expected0);
    EXPECT_EQ(row31, expected31);

    const struct
    {
        // Several cells sit in pairs on either side of a border: in row 10, column 24 is still
        // vowel 3 and column 25 is already 4. The borders shift from row to row.
        std::int32_t row, column, vowel;
    } cells[] = {{15, 0, 11}, {15, 11, 11}, {15, 12, 0}, {8, 4, 11},  {8, 5, 0},
                 {8, 12, 1},  {0, 31, 3},   {10, 17, 2}, {10, 18, 3}, {10, 24, 3},
                 {10, 25, 4}, {16, 0, 10},  {16, 18, 6}, {20, 5, 10}, {20, 10, 9},
                 {20, 15, 8}, {31, 16, 7},  {24, 24, 6}, {24, 28, 5}};
    for (const auto& c : cells)
        EXPECT_EQ(VLOpQuelmark::vowelAt(c.row, c.column), c.vowel) << c.row << " " << c.column;

    for (std::int32_t v = 0; v < 12; ++v)
        for (std::int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(VLOpQuelmark::formantFrequency(v, i), kFormants[v][i]);
}

// Each block's controls choose a vowel on the map and place the four formants.
TEST(VLOpQuelmarkTest, ControlsPlaceTheFormants)
{
    VLRenderEngineAttributes engine;
    ControlValueBank controls(4);
    // Used by the bound case only, where it multiplies input 1: 0.6 alone would reach column 19
    // and vowel 2, while 0.6 * 0.75 reaches column 14 and vowel 1.
    controls.set(0, 0.75);
    const struct
    {
        // Positions are multiplied by 31.999 and truncated, so 1.0 lands on cell 31 and not 32;
        // 1.5 gives 47, which wraps to 15. The frequency fields hold reduction and shift after
        // clamping, where NaN and negative input count as 0.
        double x, y, reduction, shift;
        bool boundX;
        std::int32_t vowel;
        double frequencyReduction, frequencyShift;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.25, false, 0, 0.0, 0.25},    {1.0, 1.0, 0.0, 0.25, false, 6, 0.0, 0.25},
        {1.5, 0.0, 0.0, 0.25, false, 1, 0.0, 0.25},    // column 15
        {-0.01, 0.0, 0.0, 0.25, false, 0, 0.0, 0.25},  // truncates to column 0
        {-0.05, 0.0, 0.0, 0.25, false, 3, 0.0, 0.25},  // column -1 wraps to 31
        {0.0, 0.0, 1.0, 0.25, false, 0, 1.0, 0.25},    // formants pulled towards the middle
        {0.0, 0.0, 7.0, 0.5, false, 0, 1.0, 0.5},      // reduction clamps to 1
        {0.4844, 0.99, 0.0, 10.0, false, 8, 0.0, 4.0}, // shift clamps to 4: factor 8.5
        {0.0, 0.0, kNaN, kNaN, false, 0, 0.0, 0.0},    {0.0, 0.0, -1.0, -1.0, false, 0, 0.0, 0.0},
        {0.6, 0.0, 0.0, 0.25, true, 1, 0.0, 0.25}, // 0.6 × 0.75 × 31.999: column 14
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.x << " " << c.y << " " << c.reduction << " " << c.shift);
        VLOpQuelmark op(&engine);
        op.setInputScale(1, 3.0); // the map inputs' scales are not applied
        if (c.boundX)
            op.setInputControlMap(1, 0);
        op.setControlValues(controls.vector());
        op.setActive(true);
        DirectHarness harness(op);
        harness.setConnected(0, true);
        harness.fill(0, 0.1);
        harness.fill(1, c.x);
        harness.fill(2, c.y);
        harness.fill(4, c.reduction);
        harness.fill(5, c.shift);
        harness.run();
        EXPECT_EQ(op.getCurrentVowel(), c.vowel);
        for (std::int32_t i = 0; i < 4; ++i)
        {
            // The result is held between 16 Hz and half the sample rate. With shift 4 the factor
            // is 8.5, so vowel 8 asks for 3150 * 8.5 = 26775 in filter 3 and gets 22050, while
            // filter 2 keeps its 17850.
            const double expected =
                std::min(formant(c.vowel, i, c.frequencyReduction, c.frequencyShift), 22050.0);
            EXPECT_EQ(op.getFilter(i)->getFrequency(), std::max(expected, 16.0)) << i;
        }
    }
}

/** The C library's pow, as the operator calls it at run time: where the library does not
    round correctly (MinGW), the compiler's folded constant may differ in the last place. */
double libraryPow(double base, double exponent)
{
    volatile double atRunTime = exponent;
    return std::pow(base, atRunTime);
}

TEST(VLOpQuelmarkTest, ArticulationSetsTheGlideRate)
{
    VLRenderEngineAttributes engine;
    const double floor = static_cast<double>(0.07f);
    const struct
    {
        // The rate is (0.93 * articulation + 0.07) to the seventh power, so 0.5 gives about 0.0125
        // and 0 about 8e-9, a nearly frozen filter. NaN counts as 0. The last case equals the
        // articulation assumed at activation, so no change is seen and the rate of 0.01f stays.
        double articulation;
        double glide;
    } cases[] = {
        {0.5, libraryPow(0.93 * 0.5 + floor, 7.0)},
        {0.0, libraryPow(floor, 7.0)},
        {kNaN, libraryPow(floor, 7.0)},
        {2.0, std::min(libraryPow(0.93 + floor, 7.0), 1.0)},
        {1.0 / kRate, 0.009999999776482582}, // unchanged from activation
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.articulation);
        VLOpQuelmark op(&engine);
        op.setActive(true);
        DirectHarness harness(op);
        harness.fill(3, c.articulation);
        harness.run();
        for (std::int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(op.getFilter(i)->getGlideRate(), c.glide);
    }
}

/** The vocal colour chain built from its primitives, configured step by step as the operator
    is meant to configure them, for constant control inputs. */
class ReferenceChain
{
public:
    ReferenceChain(std::int32_t topology, double depth, double quaverRate, double breath)
        : topology(topology), depth(depth), quaverRate(quaverRate), breath(breath)
    {
        sine = VLWaveforms::getInstance()->getTable(0);
        glottal.prepare(true, kRate);
        glottal.setTable(VLWaveforms::getInstance()->getTable(10), 32768, 3);
        for (std::int32_t i = 0; i < 4; ++i)
        {
            VLBiquadFilter& f = filters[i];
            f.setFilterType(3);
            f.prepare(true, kRate);
            // The frequency is set while the glide rate is 1 / kRate, and only then does the rate
            // become 0.01f. Keep this order, since the chain has to go through the same steps as
            // the operator for the samples to match.
            f.setGlideRate(1.0 / kRate);
            f.setFrequency(kFormants[6][i]);
            f.setQ(static_cast<double>(0.35f));
            f.setGlideRate(static_cast<double>(0.01f));
            // Table steps per block, because run() advances the phases once for each 256 frames:
            // filter 2 moves 3276.8 / 44100, about 0.074 entries. The product is formed in float
            // and divided in double; other rounding could change the last digits.
            increments[i] =
                static_cast<double>(static_cast<float>(i + 1) / 3.0f * 0.1f * 32768.0f) / kRate;
            phases[i] = static_cast<double>(static_cast<float>(i) * 0.2f * 32768.0f);
            f.setLfo(depth * 0.05 * i,
                     quaverRate * 0.5 * sine[static_cast<int>(phases[i])] + quaverRate);
        }
    }

    // Renders one block of 256 frames. A null external selects the internal pulse, the only user
    // of frequency. Phases, last values and the settling count carry over from call to call, so
    // blocks must be run in sequence, starting from a new chain.
    void run(const double* external, const double* frequency, double articulation,
             std::int32_t vowel, double reduction, double shift, double* out)
    {
        const double* source = external;
        if (source == nullptr)
        {
            glottal.process(glottalBuffer, frequency, 256, 1.0, 1.0, static_cast<double>(0.6f),
                            static_cast<double>(0.4f));
            if (breath > 0.0)
                noise.addWhite(glottalBuffer, breath, 256);
            source = glottalBuffer;
        }
        if (articulation != lastArticulation)
        {
            lastArticulation = articulation;
            for (VLBiquadFilter& f : filters)
                f.setGlideRate(std::pow(0.93 * articulation + static_cast<double>(0.07f), 7.0));
        }
        if (vowel != lastVowel || reduction != lastReduction || shift != lastShift)
        {
            lastVowel = vowel;
            lastReduction = reduction;
            lastShift = shift;
            for (std::int32_t i = 0; i < 4; ++i)
                filters[i].setFrequency(formant(vowel, i, reduction, shift));
        }
        for (std::int32_t i = 0; i < 4; ++i)
        {
            // At or below a depth of 0.01 the quaver is switched off and the phase stands still,
            // so it would resume where it stopped.
            if (depth > static_cast<double>(0.01f))
            {
                // The depth grows with the filter number: at full depth the four get 0.015, 0.065,
                // 0.115 and 0.165. The rate swings around quaverRate by up to half, so 16 moves
                // between 8 and 24 for table values from -1 to 1.
                filters[i].setLfo(static_cast<double>(static_cast<float>(i) + 0.3f) * depth * 0.05,
                                  (sine[static_cast<int>(phases[i])] * 0.5 + 1.0) * quaverRate);
                phases[i] += increments[i];
                if (phases[i] >= 32768.0)
                    phases[i] -= 32768.0;
            }
            else
            {
                filters[i].setLfo(0.0, 0.0);
            }
        }
        // Settings of the first blocks after activation apply at once.
        if (settling > 0)
        {
            // This has to follow the calls that set rate, frequency and quaver and come before the
            // filtering, so that the block about to be rendered already uses the settled values.
            --settling;
            for (VLBiquadFilter& f : filters)
                f.settlePendingSettings();
        }
        if (topology == 2)
        {
            // In parallel, each filter reads the untouched source and the outputs are summed with
            // alternating signs: plus for 0 and 2, minus for 1 and 3. Filter 0 writes straight to
            // out, which therefore needs no clearing first.
            filters[0].process(out, source, 256, false);
            for (std::int32_t i = 1; i < 4; ++i)
            {
                filters[i].process(scratch, source, 256, false);
                vecAddScaled(256, out, scratch, i == 2 ? 1.0 : -1.0);
            }
        }
        else
        {
            // In series, the signal passes back and forth between scratch and out, so no filter
            // reads and writes the same buffer. With four filters the last write lands in out; an
            // odd number would leave it in scratch.
            filters[0].process(scratch, source, 256, false);
            filters[1].process(out, scratch, 256, false);
            filters[2].process(scratch, out, 256, false);
            filters[3].process(out, scratch, 256, false);
        }
        // The follower gets the filtered block together with the unfiltered source, breath noise
        // included, which is why neither topology may write into source.
        follower.processBlock(out, source, 256);
    }

private:
    std::int32_t topology;
    double depth, quaverRate, breath;
    const double* sine = nullptr;
    VLPulseWidthMod glottal;
    VLNoiseGenerator noise;
    VLBiquadFilter filters[4];
    VLPowerFollower follower;
    double increments[4] = {};
    double phases[4] = {};
    double glottalBuffer[256] = {};
    double scratch[256] = {};
    // These starting values stand for the state right after activation and must match the
    // operator's, since the first block is compared with them to decide whether anything changed.
    double lastArticulation = 1.0 / kRate;
    std::int32_t lastVowel = 6;
    double lastReduction = 1.0;
    double lastShift = 0.5;
    std::int32_t settling = kSettlingBlocks;
};

// The output of the operator is, sample for sample, the output of its primitives chained as
// the kind describes: the source (input 0 or the internal glottal pulse with its breath
// noise), four formant filters in series or in parallel, and the level follower.
TEST(VLOpQuelmarkTest, OutputIsTheFormantChainOfItsSource)
{
    VLRenderEngineAttributes engine;
    const struct
    {
        std::int32_t topology;
        bool external;
        std::uint32_t depthField, rateField, breathField;
    } cases[] = {
        {1, false, 0, 0, 0},
        {2, false, 0, 0, 0},
        {1, false, 16383, 8191, 16383},
        {2, false, 32767, 32767, 6553},
        {1, true, 16383, 20000, 16383},
        {2, true, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.topology << " " << c.external << " " << c.depthField);
        VLOpQuelmark op(&engine, operatorChunk(kOpTypeQuelmark, block(c.topology, c.depthField,
                                                                      c.rateField, c.breathField)));
        op.setInputScale(5, 1.0);
        op.setActive(true);
        DirectHarness harness(op);
        harness.setConnected(0, c.external);

        // Controls per block: articulation, vowel position, reduction, shift-and-frequency.
        const struct
        {
            // Each set of controls is held for two blocks, so both the block that sees a change
            // and the one that finds nothing new are compared. The pitch value also serves as the
            // shift, and 0.25 there gives a formant factor of 1.
            double articulation, x, y, reduction, pitch;
        } blocks[] = {{0.0, 0.0, 0.0, 0.0, 0.25}, {0.0, 0.0, 0.0, 0.0, 0.25},
                      {0.6, 0.7, 0.2, 0.3, 0.25}, {0.6, 0.7, 0.2, 0.3, 0.25},
                      {1.0, 0.9, 0.9, 1.0, 0.2},  {1.0, 0.9, 0.9, 1.0, 0.2},
                      {0.3, 0.1, 0.6, 0.5, 0.24}, {0.3, 0.1, 0.6, 0.5, 0.24}};
        std::vector<double> produced;
        std::vector<double> externalSignal;
        // Seeded here and again before the reference runs, so both draw the same breath noise. The
        // two renderings must therefore stay separate and not alternate block by block.
        VLRandom::getInstance()->setSeed(77);
        for (std::int32_t b = 0; b < 8; ++b)
        {
            const auto& k = blocks[b];
            for (std::int32_t f = 0; f < kBlock; ++f)
                harness.input(0)[f] = 0.3 * std::sin(0.11 * (b * kBlock + f));
            harness.fill(1, k.x);
            harness.fill(2, k.y);
            harness.fill(3, k.articulation);
            harness.fill(4, k.reduction);
            harness.fill(5, k.pitch);
            harness.run();
            produced.insert(produced.end(), harness.output(0).begin(), harness.output(0).end());
            externalSignal.insert(externalSignal.end(), harness.input(0).begin(),
                                  harness.input(0).end());
        }

        ReferenceChain reference(c.topology, c.depthField / 32767.0,
                                 static_cast<float>(c.rateField) * 16.0f / 32767.0,
                                 c.breathField / 32767.0);
        VLRandom::getInstance()->setSeed(77);
        for (std::int32_t b = 0; b < 8; ++b)
        {
            const auto& k = blocks[b];
            const std::int32_t vowel = VLOpQuelmark::vowelAt(static_cast<int>(k.y * 31.999f),
                                                             static_cast<int>(k.x * 31.999f));
            Block pitch;
            pitch.fill(k.pitch);
            Block out;
            reference.run(c.external ? externalSignal.data() + b * kBlock : nullptr, pitch.data(),
                          k.articulation, vowel, k.reduction, k.pitch, out.data());
            for (std::int32_t f = 0; f < kBlock; ++f)
                ASSERT_EQ(produced[b * kBlock + f], out[f]) << "block " << b << " frame " << f;
        }
    }
}

// Right after a load a control input can read zeros for a block (a second route from one
// source reads the previous block); the vowel it then settles on must not glide in for seconds.
TEST(VLOpQuelmarkTest, FormantsSettleOnTheFirstValuesThatArriveAfterActivation)
{
    VLRenderEngineAttributes engine;
    for (const bool afterReset : {false, true})
    {
        SCOPED_TRACE(afterReset);
        VLOpQuelmark op(&engine);
        op.setActive(true);
        DirectHarness harness(op);
        harness.setConnected(0, true);
        harness.fill(0, 0.1);
        if (afterReset)
        {
            harness.fill(1, 0.5);
            harness.run();
            op.reset();
        }
        harness.fill(1, 0.0); // the stale first block
        harness.run();
        harness.fill(1, 0.7);
        harness.fill(2, 0.2);
        harness.fill(3, 0.6);
        harness.run();
        // Equal current and target coefficients mean that nothing is left to glide, although the
        // controls changed in the block just rendered.
        for (std::int32_t i = 0; i < 4; ++i)
        {
            const VLBiquadFilter::Coefficients now = op.getFilter(i)->getCurrentCoefficients();
            const VLBiquadFilter::Coefficients target = op.getFilter(i)->getTargetCoefficients();
            EXPECT_EQ(now.b0, target.b0) << i;
            EXPECT_EQ(now.a1, target.a1) << i;
            EXPECT_EQ(now.a2, target.a2) << i;
        }
        // Later moves glide again.
        for (std::int32_t b = 0; b < kSettlingBlocks; ++b)
            harness.run();
        // The extra blocks use up the settling count, so this move is the first that must take
        // time: one block later filter 1 is still short of its target.
        harness.fill(1, 0.1);
        harness.run();
        EXPECT_NE(op.getFilter(1)->getCurrentCoefficients().a1,
                  op.getFilter(1)->getTargetCoefficients().a1);
    }
}

TEST(VLOpQuelmarkTest, SettersStoreFieldsWithinTheirRanges)
{
    VLRenderEngineAttributes engine;
    const struct
    {
        // The stored field is the value over its range width, times 32767, truncated: 15.99 / 16 *
        // 32767 = 32746.5 becomes 32746. The ranges are half open, so 1.0 and 16.0 are refused, as
        // are NaN, negative amounts and indices that name no real parameter.
        std::int32_t parameter;
        double value;
        std::int32_t result;
        std::vector<std::uint8_t> attr;
    } cases[] = {
        {1, 0.5, 1, block(1, 16383, 0, 0)},
        {2, 8.0, 1, block(1, 0, 16383, 0)},
        {2, 15.99, 1, block(1, 0, 32746, 0)},
        {3, 0.25, 1, block(1, 0, 0, 8191)},
        {1, 0.0, 1, block(1, 0, 0, 0)},
        {1, 1.0, 17, {}},
        {2, 16.0, 17, {}},
        {3, -0.5, 17, {}},
        {3, kNaN, 17, {}},
        {1, -1e-9, 17, {}},
        {0, 0.5, 17, {}},
        {4, 0.5, 17, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parameter << " " << c.value);
        VLOpQuelmark op(&engine);
        op.setActive(true);
        ASSERT_EQ(op.setRealValue(c.parameter, c.value), c.result);
        EXPECT_EQ(attrPayload(op), c.result == 1 ? c.attr : block(1, 0, 0, 0));
    }

    VLOpQuelmark op(&engine);
    ASSERT_EQ(op.setRealValue(2, 8.0), kResultSuccess);
    // Reading back gives the truncated field, not the value that was set: 8.0 returns as 262128 /
    // 32767, about 7.99976.
    EXPECT_EQ(op.getRealValue(2), static_cast<double>(16383.0f * 16.0f) / 32767.0);
    EXPECT_EQ(op.getQuaverRate(), op.getRealValue(2));
    ASSERT_EQ(op.setRealValue(1, 0.5), kResultSuccess);
    EXPECT_EQ(op.getRealValue(1), 16383 / 32767.0);
    ASSERT_EQ(op.setRealValue(3, 0.25), kResultSuccess);
    EXPECT_EQ(op.getBreathiness(), 8191 / 32767.0);

    EXPECT_EQ(op.setChoiceIndex(0, 1), kResultSuccess);
    EXPECT_EQ(op.getChoiceIndex(0), 1);
    EXPECT_EQ(op.getAttributes().topology, 2);
    EXPECT_EQ(op.setChoiceIndex(0, 2), kResultBadParameter);
    EXPECT_EQ(op.setChoiceIndex(0, -1), kResultBadParameter);
    EXPECT_EQ(op.setChoiceIndex(1, 0), kResultBadParameter);
    EXPECT_EQ(op.setBoolValue(0, true), kResultBadParameter);
    EXPECT_EQ(op.getAttributes().topology, 2);
    EXPECT_EQ(op.setChoiceIndex(0, 0), kResultSuccess);
    EXPECT_EQ(op.getAttributes().topology, 1);
}

TEST(VLOpQuelmarkTest, StoredBlockAppliesFromVersion120AndFoldsTheTopology)
{
    VLRenderEngineAttributes engine;
    // Blocks older than 1.2 are ignored as a whole, so depth, rate and breath stay at their
    // defaults along with the topology; a null record counts as new enough. Topologies outside 1
    // and 2 are folded rather than refused: 3 becomes 1, while 0 and -7 become 2.
    const VLVersionRecord v110{1, 1, 0, 0};
    const VLVersionRecord v120{1, 2, 0, 0};
    const VLVersionRecord v140{1, 4, 0, 1};
    const struct
    {
        const VLVersionRecord* version;
        std::int32_t topology;
        bool applied;
        std::int32_t folded;
    } cases[] = {
        {&v110, 2, false, 1},  {&v120, 2, true, 2},   {&v140, 2, true, 2},    {nullptr, 2, true, 2},
        {nullptr, 0, true, 2}, {nullptr, 3, true, 1}, {nullptr, -7, true, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (c.version ? c.version->minorNumber : -1) << " " << c.topology);
        VLOpQuelmark op(&engine, operatorChunk(kOpTypeQuelmark,
                                               block(c.topology, 32767, 32767, 16383), c.version));
        EXPECT_EQ(op.getId(), 4242);
        if (!c.applied)
        {
            EXPECT_EQ(attrPayload(op), block(1, 0, 0, 0));
            EXPECT_EQ(op.getQuaverDepth(), 0.0);
            continue;
        }
        EXPECT_EQ(attrPayload(op), block(c.folded, 32767, 32767, 16383));
        // A stored 32767 means exactly 1.0 or 16.0, values that the setters themselves refuse.
        EXPECT_EQ(op.getQuaverDepth(), 1.0);
        EXPECT_EQ(op.getQuaverRate(), 16.0);
        EXPECT_EQ(op.getBreathiness(), 16383 / 32767.0);
    }
}

// With the quaver at full depth and rate the filters' wobble stays around their targets: a
// minute of voice stays finite and bounded, in both topologies.
TEST(VLOpQuelmarkTest, FullDepthQuaverStaysFiniteForAMinute)
{
    VLRenderEngineAttributes engine;
    for (std::int32_t topology : {1, 2})
    {
        SCOPED_TRACE(topology);
        VLOpQuelmark op(&engine,
                        operatorChunk(kOpTypeQuelmark, block(topology, 32767, 32767, 16383)));
        op.setInputScale(5, 1.0);
        op.setActive(true);
        DirectHarness harness(op);
        // No source is connected, so 110 is the pitch of the internal pulse. The same input is the
        // shift, which clamps to 4 and multiplies the formants by 8.5, pushing the highest one
        // against the frequency ceiling.
        harness.fill(5, 110.0);
        harness.fill(3, 0.8); // a fast glide
        const std::int32_t blocks = static_cast<std::int32_t>(60.0 * kRate) / kBlock;
        double peak = 0.0;
        for (std::int32_t b = 0; b < blocks; ++b)
        {
            harness.fill(1, (b % 400) / 400.0); // wander across the map
            harness.fill(2, (b % 170) / 170.0);
            harness.run();
            for (double v : harness.output(0))
            {
                ASSERT_TRUE(std::isfinite(v)) << "block " << b;
                peak = std::max(peak, std::fabs(v));
            }
        }
        EXPECT_LT(peak, 50.0);
        for (std::int32_t i = 0; i < 4; ++i)
        {
            const VLBiquadFilter::Coefficients now = op.getFilter(i)->getCurrentCoefficients();
            const VLBiquadFilter::Coefficients target = op.getFilter(i)->getTargetCoefficients();
            EXPECT_LE(std::fabs(now.b0), std::fabs(target.b0) * 1.03 + 1e-6) << i;
        }
    }
}

// The control value bound to input 5 is looked up again when the control values are handed
// over, so the formant shift follows the vector in use.
TEST(VLOpQuelmarkTest, ShiftControlFollowsTheControlValuesHandedOver)
{
    VLRenderEngineAttributes engine;
    // The banks differ in slot 1, so the frequency tells which one is in use: vowel 0 and filter 0
    // give 400 * 1.5 = 600 with the first and 400 * 1.0 = 400 with the second.
    ControlValueBank first(4);
    first.set(1, 1.0);
    ControlValueBank second(4);
    second.set(1, 0.5);
    VLOpQuelmark op(&engine);
    op.setInputControlMap(5, 1);
    op.setControlValues(first.vector());
    op.setActive(true);
    DirectHarness harness(op);
    harness.setConnected(0, true);
    harness.fill(0, 0.1);
    harness.fill(5, 0.5);
    harness.run();
    EXPECT_EQ(op.getFilter(0)->getFrequency(), formant(0, 0, 0.0, 0.5 * first.value(1)));

    op.setControlValues(second.vector());
    harness.run();
    EXPECT_EQ(op.getFilter(0)->getFrequency(), formant(0, 0, 0.0, 0.5 * second.value(1)));

    op.setActive(false);
    op.setControlValues(first.vector());
    op.setActive(true);
    harness.run();
    EXPECT_EQ(op.getFilter(0)->getFrequency(), formant(0, 0, 0.0, 0.5 * first.value(1)));
}

TEST_F(FreshQuelmark, ActivationMakesAndDeactivationDropsThePrimitives)
{
    EXPECT_EQ(op.getFilter(0), nullptr);
    op.setActive(true);
    for (std::int32_t i = 0; i < 4; ++i)
    {
        ASSERT_NE(op.getFilter(i), nullptr);
        EXPECT_EQ(op.getFilter(i)->getFilterType(), 3);
        // Activation places the filters on the plain row 6, with neither reduction nor shift
        // applied. They exist only while the operator is active, so getFilter() can return null
        // outside that time.
        EXPECT_EQ(op.getFilter(i)->getFrequency(), kFormants[6][i]);
        EXPECT_EQ(op.getFilter(i)->getQ(), static_cast<double>(0.35f));
        EXPECT_EQ(op.getFilter(i)->getGlideRate(), static_cast<double>(0.01f));
    }
    EXPECT_EQ(op.getCurrentVowel(), 6);
    op.reset();
    // reset() keeps the filters but leaves their coefficients to be worked out again.
    EXPECT_TRUE(op.getFilter(0)->coefficientsPending());
    op.setActive(false);
    EXPECT_EQ(op.getFilter(0), nullptr);
    op.reset(); // nothing to reset
}

} // namespace
