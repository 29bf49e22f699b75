/*
 * Checks the level and zero crossing measures of VLPcmAnalyzer and the peak search of the shared
 * VLSpectrumAnalyzer on small blocks worked out by hand. Empty blocks, negative counts and NaN
 * values are included, since they must give a neutral result (0 or -1) or be passed over.
 */
#include "dsp/VLPcmAnalyzer.h"
#include "dsp/VLSpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velmora::VLPcmAnalyzer;
using velmora::VLSpectrumAnalyzer;

TEST(VLPcmAnalyzer, RmsAndPeak)
{
    const std::vector<double> block{3.0, 4.0};
    // The mean square is (9 + 16) / 2 = 12.5.
    EXPECT_EQ(VLPcmAnalyzer::rms(block.data(), 2), std::sqrt(12.5));
    const std::vector<double> zeros(16, 0.0);
    EXPECT_EQ(VLPcmAnalyzer::rms(zeros.data(), 16), 0.0);
    EXPECT_EQ(VLPcmAnalyzer::rms(block.data(), 0), 0.0);

    const std::vector<double> mixed{0.5, -2.5, std::nan(""), 1.0};
    EXPECT_EQ(VLPcmAnalyzer::peakLevel(mixed.data(), 4), 2.5);
    EXPECT_EQ(VLPcmAnalyzer::peakLevel(mixed.data(), 0), 0.0);
    EXPECT_EQ(VLPcmAnalyzer::peakLevel(mixed.data(), -3), 0.0);
}

TEST(VLPcmAnalyzer, ZeroCrossings)
{
    struct Case
    {
        std::vector<double> block;
        std::int32_t crossings;
    };
    // A pair of neighbours counts when its signs differ or when it starts at 0. In -1, 0, 1 the
    // pair ending at 0 doesn't count and the one starting there does.
    const Case cases[] = {
        {{1.0, -1.0, 1.0, -1.0}, 3},
        {{0.0, 5.0, 5.0}, 1}, // the pair starting at 0
        {{-1.0, 0.0, 1.0}, 1},
        {{0.0, 0.0, 0.0}, 2},
        {{2.0, 3.0, 4.0}, 0},
        {{-1.0}, 0},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            VLPcmAnalyzer::zeroCrossings(c.block.data(), static_cast<std::int32_t>(c.block.size())),
            c.crossings);
}

TEST(VLSpectrumAnalyzer, FindPeakBin)
{
    VLSpectrumAnalyzer* analyzer = VLSpectrumAnalyzer::getInstance();
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer, VLSpectrumAnalyzer::getInstance());
    const double nan = std::nan("");
    struct Case
    {
        std::vector<double> spectrum;
        std::int32_t bin;
    };
    // Values are taken in consecutive pairs, one pair per bin, and a bin containing NaN is passed
    // over. In the first case the pairs (0, 2) and (2, 0) are equally large, so bin 1 wins.
    const Case cases[] = {
        {{1.0, 0.0, 0.0, 2.0, 2.0, 0.0}, 1}, // the first of equal maxima
        {{0.0, 0.0, 0.0, 0.0}, -1},
        {{nan, nan, nan, 0.0}, -1},
        {{0.0, 0.0, nan, 1.0, 0.5, 0.0}, 2},
        {{0.0, 0.0, 0.0, 0.1, 9.0}, 1}, // an odd count ignores the last value
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            analyzer->findPeakBin(c.spectrum.data(), static_cast<std::int32_t>(c.spectrum.size())),
            c.bin);
    EXPECT_EQ(analyzer->findPeakBin(cases[0].spectrum.data(), -6), -1);
}
