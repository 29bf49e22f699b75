/*
 * Keeps the registry that turns operator type ids into factories and default operators, together
 * with the audio settings and shared blocks. Registration fills two maps under the same id;
 * createOperator then reads an id from a chunk and lets the matching factory build from that
 * chunk, while prototype lookups touch only the second map.
 */
#include "network/VLRenderEngineAttributes.h"

#include "foundation/VLException.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorFactory.h"
#include "network/VLOperatorKinds.h"

#include <cmath>
#include <new>

namespace velmora
{

VLRenderEngineAttributes::VLRenderEngineAttributes()
    : zeroBlock(new double[kInternalBlockFrames]()),
      discardBlock(new double[kInternalBlockFrames]()), engineLock(new VLLocker())
{
}

VLRenderEngineAttributes::~VLRenderEngineAttributes()
{
    for (auto& entry : factories)
        delete entry.second;
    // Prototypes were created with this object as their owner, so they are deleted while the
    // blocks and the lock still exist.
    for (auto& entry : prototypes)
        delete entry.second;
    delete[] zeroBlock;
    delete[] discardBlock;
    delete engineLock;
    factories.clear();
    prototypes.clear();
}

const char* VLRenderEngineAttributes::getClassName() const
{
    return "VLRenderEngineAttributes";
}

void VLRenderEngineAttributes::registerOperatorClass(std::int32_t typeId,
                                                     VLVirtualOperatorFactory* factory)
{
    if (factory == nullptr)
        return;
    // Made before either map is touched, so an exception here leaves the earlier registration in
    // place.
    VLOperator* prototype = factory->create(this, VLSmartPtr<VLRiffPacker>());
    if (VLVirtualOperatorFactory** old = factories.find(typeId))
    {
        // Registering the same factory again must not delete the object that is about to be
        // stored.
        if (*old != factory)
            delete *old;
        factories.erase(typeId);
    }
    if (VLOperator** old = prototypes.find(typeId))
    {
        delete *old;
        prototypes.erase(typeId);
    }
    factories.insert(typeId, factory);
    if (prototype != nullptr)
        prototypes.insert(typeId, prototype);
}

VLOperator* VLRenderEngineAttributes::createOperator(VLSmartPtr<VLRiffPacker> chunk)
{
    if (chunk.isNull())
        return nullptr;
    VLSmartPtr<VLRiffPacker> kind = chunk->findChild(kChunkIdOperatorClass);
    if (kind.isNull() || kind->getPayloadLength() < 2)
        return nullptr;
    const std::uint8_t* payload = kind->getPayload();
    // Low byte first: payload bytes 0x05, 0x01 give 0x0105, so the id is kOpTypeBase + 261.
    const std::int32_t typeId = kOpTypeBase + (payload[0] | (payload[1] << 8));
    VLVirtualOperatorFactory* const* factory = factories.find(typeId);
    if (factory == nullptr)
        return nullptr;
    try
    {
        return (*factory)->create(this, chunk);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    catch (const VLException&)
    {
        return nullptr;
    }
}

VLOperator* VLRenderEngineAttributes::getOperatorPrototype(std::int32_t typeId)
{
    VLOperator* const* prototype = prototypes.find(typeId);
    return prototype != nullptr ? *prototype : nullptr;
}

void VLRenderEngineAttributes::configure(double rate, double ratio, std::int32_t outputs,
                                         std::int32_t inputs)
{
    // Each value is tested by itself: configure(48000, 0, 2, -1) changes the rate and the outputs
    // but keeps the old ratio and inputs.
    if (std::isfinite(rate) && rate > 0.0)
        sampleRate = rate;
    if (std::isfinite(ratio) && ratio > 0.0)
        rateRatio = ratio;
    if (outputs >= 0)
        outputChannels = outputs;
    if (inputs >= 0)
        inputChannels = inputs;
}

} // namespace velmora
