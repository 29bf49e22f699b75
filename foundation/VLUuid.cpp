/*
 * Makes, tests and stores 16-byte identities, all on one byte array. Writing wraps the bytes in a
 * leaf inside a chunk of the same id, and reading looks for that leaf, so the two methods must
 * change together.
 */
#include "foundation/VLUuid.h"

#include "foundation/VLRiffPacker.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>

namespace velmora
{

VLUuid::VLUuid()
{
    // A generator of its own for each identity, seeded from the system's entropy.
    boost::uuids::random_generator generator;
    const boost::uuids::uuid made = generator();
    std::copy(made.begin(), made.end(), data.begin());
}

void VLUuid::makeNil()
{
    data.fill(0);
}

bool VLUuid::isNil() const
{
    return std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; });
}

bool VLUuid::equals(const VLUuid& other) const
{
    return data == other.data;
}

VLSmartPtr<VLRiffPacker> VLUuid::toRiff() const
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdUuid));
    chunk->addChild(
        VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdUuid, data.data(), kByteCount)));
    return chunk;
}

void VLUuid::fromRiff(const VLSmartPtr<VLRiffPacker>& chunk)
{
    if (!chunk)
        return;
    const VLSmartPtr<VLRiffPacker> leaf = chunk->findChild(kChunkIdUuid, 0);
    // The copy below reads exactly 16 bytes, so a shorter payload must be turned away first; a
    // longer one passes and its tail is ignored.
    if (!leaf || leaf->getPayloadLength() < kByteCount)
        return;
    std::copy(leaf->getPayload(), leaf->getPayload() + kByteCount, data.begin());
}

} // namespace velmora
