/*
 * Tests VLRenderEngineAttributes in two roles: as holder of the engine's rates, channel counts,
 * lock and shared sample blocks, and as the registry that turns an operator chunk into an
 * operator. The fixture registers three test kinds on its own attributes object, and operatorChunk
 * builds the chunks whose class payload selects among them. A chunk that cannot be loaded, even
 * because a constructor throws, must give a null pointer and no exception. The last test leaves
 * the fixture aside and takes the real kind table from prototype to chunk and back.
 */
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorFactory.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

using namespace velmora;
using velmora::test::MixKind;

namespace
{

/** A kind whose loading fails the way a loader or the heap can fail. */
template <class Failure> class FailingKind : public MixKind<0xB70003>
{
public:
    // Does not throw for either Failure, so a prototype can be made and only loading from a chunk
    // fails.
    explicit FailingKind(VLRenderEngineAttributes* owner) : MixKind(owner) {}
    FailingKind(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
        : MixKind(owner, chunk)
    {
        // The MixKind base is already built when this throws, so the language destroys it while
        // the exception leaves the constructor. Failure types other than std::bad_alloc take the
        // VLException branch.
        if constexpr (std::is_same_v<Failure, std::bad_alloc>)
            throw std::bad_alloc();
        else
            throw VLException(kErrorMalformedData, "Error:  broken");
    }
};

/** An "op  " chunk whose "clas" payload is `clas` and which carries a 4-byte "attr". */
VLSmartPtr<VLRiffPacker> operatorChunk(const std::vector<std::uint8_t>& clas, bool withClas = true)
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    // Leaving the child out is a different case from an empty payload, where the child is present
    // with size 0.
    if (withClas)
        chunk->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(
            kChunkIdOperatorClass, clas.data(), static_cast<std::int32_t>(clas.size()))));
    // Little-endian 9. The class selection test reads it back as the loaded operator's offset,
    // which shows that the attribute block arrived.
    const std::uint8_t attr[4] = {9, 0, 0, 0};
    chunk->addChild(
        VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdAttributes, attr, sizeof attr)));
    return chunk;
}

// gtest builds a new fixture object for each test, so a class registered or replaced in one test
// does not reach the next.
class VLRenderEngineAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        attributes.registerOperatorClass(kOpTypeOscillator,
                                         new VLOperatorClassFactory<MixKind<kOpTypeOscillator>>());
        attributes.registerOperatorClass(kOpTypeOutput,
                                         new VLOperatorClassFactory<MixKind<kOpTypeOutput>>());
        attributes.registerOperatorClass(kOpTypePassThrough,
                                         new VLOperatorClassFactory<MixKind<kOpTypePassThrough>>());
    }

    VLRenderEngineAttributes attributes;
};

TEST_F(VLRenderEngineAttributesTest, DefaultsAndConfiguration)
{
    // A separate object with nothing registered, since the fixture's own already holds three
    // classes.
    VLRenderEngineAttributes fresh;
    EXPECT_STREQ(fresh.getClassName(), "VLRenderEngineAttributes");
    EXPECT_EQ(fresh.getSampleRate(), 44100.0);
    EXPECT_EQ(fresh.getRateRatio(), 1.0);
    EXPECT_EQ(fresh.getOutputChannelCount(), 2);
    EXPECT_EQ(fresh.getInputChannelCount(), 2);
    EXPECT_EQ(fresh.getPatchParameterCount(), 16);
    EXPECT_EQ(fresh.getLayerSlotCount(), 4);
    EXPECT_EQ(fresh.getOperatorClassCount(), 0);
    fresh.getEngineLock().lock();
    fresh.getEngineLock().lock(); // recursive
    fresh.getEngineLock().unlock();
    fresh.getEngineLock().unlock();

    // All four values differ from the defaults above and from one another, so an ignored or
    // swapped argument would show.
    fresh.configure(48000.0, 0.5, 1, 4);
    EXPECT_EQ(fresh.getSampleRate(), 48000.0);
    EXPECT_EQ(fresh.getRateRatio(), 0.5);
    EXPECT_EQ(fresh.getOutputChannelCount(), 1);
    EXPECT_EQ(fresh.getInputChannelCount(), 4);
    // NaN compares false with everything, so a check written as "rate <= 0" would let it in. Each
    // bad argument must leave the earlier value standing.
    fresh.configure(std::nan(""), -1.0, -2, -3);
    EXPECT_EQ(fresh.getSampleRate(), 48000.0);
    EXPECT_EQ(fresh.getRateRatio(), 0.5);
    EXPECT_EQ(fresh.getOutputChannelCount(), 1);
    EXPECT_EQ(fresh.getInputChannelCount(), 4);
}

TEST_F(VLRenderEngineAttributesTest, ZeroBlockOutlivesEveryReconfiguration)
{
    // Voices keep pointers to the zero block in their descriptors across configurations.
    const double* block = attributes.getZeroBlock();
    ASSERT_NE(block, nullptr);
    // Half of 44100, more than twice it, then 44100 itself: a block sized by the sample rate would
    // have to change here.
    for (double rate : {22050.0, 96000.0, 44100.0})
    {
        attributes.configure(rate, 1.0, 2, 2);
        EXPECT_EQ(attributes.getZeroBlock(), block);
        // An unchanged address does not prove unchanged contents, so the samples are checked after
        // each configure as well.
        for (std::int32_t k = 0; k < kInternalBlockFrames; ++k)
            ASSERT_EQ(block[k], 0.0);
    }
    ASSERT_NE(attributes.getDiscardBlock(), nullptr);
    attributes.getDiscardBlock()[kInternalBlockFrames - 1] = 1.0; // writable end to end
}

TEST_F(VLRenderEngineAttributesTest, RegistryKeepsFactoriesAndPrototypes)
{
    EXPECT_EQ(attributes.getOperatorClassCount(), 3);
    for (std::int32_t typeId : {kOpTypeOscillator, kOpTypeOutput, kOpTypePassThrough})
    {
        // Borrowed from the registry: the test must not delete it.
        VLOperator* prototype = attributes.getOperatorPrototype(typeId);
        ASSERT_NE(prototype, nullptr) << typeId;
        EXPECT_EQ(prototype->getTypeId(), typeId);
        EXPECT_EQ(prototype->getOwner(), &attributes);
    }
    // A kind without a factory and the id for no kind both answer null, so callers have to test
    // the result.
    EXPECT_EQ(attributes.getOperatorPrototype(kOpTypeSum), nullptr);
    EXPECT_EQ(attributes.getOperatorPrototype(kOpTypeNone), nullptr);

    // Registering an id again replaces its factory and prototype.
    VLOperator* before = attributes.getOperatorPrototype(kOpTypeOutput);
    attributes.registerOperatorClass(kOpTypeOutput,
                                     new VLOperatorClassFactory<MixKind<kOpTypeOutput>>());
    EXPECT_EQ(attributes.getOperatorClassCount(), 3);
    // Comparing with the earlier pointer would prove nothing, because a new prototype may be
    // allocated at the old one's address. The earlier pointer must not be dereferenced after the
    // replacement.
    EXPECT_NE(attributes.getOperatorPrototype(kOpTypeOutput), nullptr);
    (void)before;
    // A null factory is ignored: it neither adds an entry nor raises the count.
    attributes.registerOperatorClass(kOpTypeSum, nullptr);
    EXPECT_EQ(attributes.getOperatorClassCount(), 3);
}

TEST_F(VLRenderEngineAttributesTest, ClasChoosesTheKindByItsLowSixteenBits)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> clas;
        std::int32_t expectedType; // 0: no operator
    };
    // Payload bytes are little-endian. 05 00 B7 00 is 0x00B70005, whose low half 0x0005 selects
    // the oscillator, and 0B 00 12 34 still selects 0x000B. Two bytes are enough, one is not. 05
    // 01 gives 0x0105, so a match on the first byte alone would wrongly accept it.
    const std::vector<Case> cases = {
        {"0xB70005", {0x05, 0x00, 0xB7, 0x00}, kOpTypeOscillator},
        {"5 alone", {0x05, 0x00, 0x00, 0x00}, kOpTypeOscillator},
        {"upper bits ignored", {0x0B, 0x00, 0x12, 0x34}, kOpTypePassThrough},
        {"two bytes 06 00", {0x06, 0x00}, kOpTypeOutput},
        {"longer payload", {0x06, 0x00, 0xB7, 0x00, 0xFF}, kOpTypeOutput},
        {"one byte", {0x06}, 0},
        {"empty", {}, 0},
        {"unassigned 0x0A", {0x0A, 0x00, 0xB7, 0x00}, 0},
        {"no factory", {0x09, 0x00, 0xB7, 0x00}, 0},
        {"past the kinds", {0x1D, 0x00, 0xB7, 0x00}, 0},
        {"high byte of the low half", {0x05, 0x01, 0xB7, 0x00}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VLOperator> op(attributes.createOperator(operatorChunk(c.clas)));
        if (c.expectedType == 0)
        {
            EXPECT_EQ(op, nullptr);
            continue;
        }
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getTypeId(), c.expectedType);
        EXPECT_EQ(op->getOwner(), &attributes);
        // The cast relies on the fixture registering only MixKind classes.
        EXPECT_EQ(static_cast<velmora::test::MixOperator*>(op.get())->attributes.offset, 9);
    }
    // First a chunk with attributes but no class child, then a null chunk pointer.
    EXPECT_EQ(attributes.createOperator(operatorChunk({0x05, 0, 0, 0}, false)), nullptr);
    EXPECT_EQ(attributes.createOperator(VLSmartPtr<VLRiffPacker>()), nullptr);

    VLRenderEngineAttributes empty;
    EXPECT_EQ(empty.createOperator(operatorChunk({0x05, 0x00, 0xB7, 0x00})), nullptr);
}

TEST_F(VLRenderEngineAttributesTest, FailuresWhileLoadingGiveNoOperator)
{
    attributes.registerOperatorClass(kOpTypeDelay,
                                     new VLOperatorClassFactory<FailingKind<std::bad_alloc>>());
    EXPECT_NE(attributes.getOperatorPrototype(kOpTypeDelay), nullptr); // defaults still work
    // The exception has to be caught inside createOperator; if it escaped, gtest would report this
    // test as failed.
    EXPECT_EQ(attributes.createOperator(operatorChunk({0x03, 0x00, 0xB7, 0x00})), nullptr);

    // Replaces the factory registered above, so the same chunk bytes now meet the other exception
    // type.
    attributes.registerOperatorClass(kOpTypeDelay,
                                     new VLOperatorClassFactory<FailingKind<VLException>>());
    EXPECT_EQ(attributes.createOperator(operatorChunk({0x03, 0x00, 0xB7, 0x00})), nullptr);
}

TEST(VLRenderEngineAttributesKinds, RegistersAllTwentySixKinds)
{
    VLRenderEngineAttributes attributes;
    registerOperatorKinds(attributes);
    for (const VLOperatorKindInfo& kind : kOperatorKinds)
    {
        SCOPED_TRACE(kind.className);
        VLOperator* prototype = attributes.getOperatorPrototype(kind.typeId);
        ASSERT_NE(prototype, nullptr);
        test::expectKindIdentity(*prototype, kind);
        VLSmartPtr<VLRiffPacker> chunk = prototype->packOperator();
        // A fixed 196 bytes, the attribute block, and 68 bytes per input port. With 4 attribute
        // bytes and 2 inputs that is 196 + 4 + 136 = 336.
        EXPECT_EQ(chunk->chunkSize(),
                  196 + kind.attrSize + 68 * prototype->getPortCount(VLNetNode::kInputPort));
        std::unique_ptr<VLOperator> loaded(attributes.createOperator(chunk));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getTypeId(), kind.typeId);
        // Loading restores the id stored in the chunk, unlike the bare chunk below, which has none
        // to restore.
        EXPECT_EQ(loaded->getId(), prototype->getId());

        // A chunk that names only the kind gives a default operator with a new id.
        VLSmartPtr<VLRiffPacker> bare(new VLRiffPacker(kChunkIdOperator));
        const std::int32_t typeId = kind.typeId;
        // The id is taken in host byte order, which agrees with the payload order on a
        // little-endian host.
        bare->addChild(VLSmartPtr<VLRiffPacker>(
            new VLRiffPacker(kChunkIdOperatorClass, &typeId, sizeof typeId)));
        std::unique_ptr<VLOperator> fresh(attributes.createOperator(bare));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->getTypeId(), kind.typeId);
        EXPECT_NE(fresh->getId(), prototype->getId());

        // Its own attribute block handed back changes nothing (never copied onto itself).
        if (const auto* block = static_cast<const std::uint8_t*>(fresh->getAttributeBlock()))
        {
            // A copy is needed because block points into the operator and would show any change on
            // both sides of the comparison. Kinds whose attribute block is null skip this part.
            const std::vector<std::uint8_t> before(block, block + kind.attrSize);
            fresh->applyAttributes(fresh->getAttributeBlock());
            EXPECT_EQ(std::vector<std::uint8_t>(block, block + kind.attrSize), before);
        }
    }
}

} // namespace
