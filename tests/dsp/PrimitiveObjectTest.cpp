// Object conventions every primitive of this group follows: the class name, and clones that
// are new, inactive objects of the same class.

#include "dsp/VLBreakPointEnv.h"
#include "dsp/VLCompressor.h"
#include "dsp/VLDcFilter.h"
#include "dsp/VLDelayLine.h"
#include "dsp/VLEnvFollower.h"
#include "dsp/VLExponentialPulse.h"
#include "dsp/VLNoiseGenerator.h"
#include "dsp/VLPcmAnalyzer.h"
#include "dsp/VLPowerFollower.h"
#include "dsp/VLSignalDistorter.h"
#include "dsp/VLSignalSmoother.h"
#include "dsp/VLSpectrumAnalyzer.h"
#include "dsp/VLSurroundMixer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;

// Puts each class through the same checks, driven by a table: a class joins by adding a row with
// the name it must report and a factory.
TEST(DspPrimitives, ClassNamesAndClones)
{
    struct Case
    {
        const char* name;
        // Returns a new object that the caller owns; the loop hands it to a unique_ptr at once. A
        // factory is used because the constructors take different arguments.
        std::function<VLDspBase*()> make;
    };
    const Case cases[] = {
        {"VLCompressor", [] { return new VLCompressor(); }},
        {"VLPowerFollower", [] { return new VLPowerFollower(); }},
        {"VLEnvFollower", [] { return new VLEnvFollower(); }},
        {"VLDcFilter", [] { return new VLDcFilter(); }},
        {"VLSignalSmoother", [] { return new VLSignalSmoother(); }},
        {"VLDelayLine", [] { return new VLDelayLine(64); }},
        {"VLNoiseGenerator", [] { return new VLNoiseGenerator(); }},
        {"VLExponentialPulse", [] { return new VLExponentialPulse(1, 1, 1, 0, 4, 4, 0); }},
        {"VLSignalDistorter", [] { return new VLSignalDistorter(1, 1.0); }},
        {"VLPcmAnalyzer", [] { return new VLPcmAnalyzer(); }},
        {"VLSpectrumAnalyzer", [] { return new VLSpectrumAnalyzer(); }},
        {"VLSurroundMixer", [] { return new VLSurroundMixer(); }},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<VLDspBase> object(c.make());
        EXPECT_STREQ(object->getClassName(), c.name);
        EXPECT_TRUE(object->isClass(c.name));
        EXPECT_FALSE(object->isActive());
        // Force the flag on through the base (some classes do not store it via setActive).
        object->VLObject::setActive(true);
        // The source object is active at this point, so an inactive clone proves that the flag is
        // not copied along with the rest.
        std::unique_ptr<VLObject> clone(object->clone());
        // Asserted rather than expected, because the lines below dereference the clone.
        ASSERT_NE(clone, nullptr) << c.name;
        // Comparing names also catches a clone that comes back as some other class, which the
        // VLObject pointer alone would not show.
        EXPECT_STREQ(clone->getClassName(), c.name);
        EXPECT_NE(clone->getId(), object->getId());
        EXPECT_FALSE(clone->isActive()) << c.name;
    }
}
