#include "widgets/VLLookAndFeel.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

TEST(VLLookAndFeelSkeleton, AppliesTheWholeTable)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VLLookAndFeel lookAndFeel;
    EXPECT_EQ(lookAndFeel.getRememberedColourIds().size(), 87);
}

} // namespace
} // namespace velmora
