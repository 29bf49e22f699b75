// Parses arbitrary bytes as a chunk tree, in both layouts, with and without checksum
// verification. Whatever parses must write back and parse again to the same bytes; whatever
// does not must leave an empty chunk.

#include "foundation/VLRiffPacker.h"
#include "foundation/VLString.h"
#include "tests/support/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velmora;
using velmora::test::require;
using velmora::test::writtenChunk;

namespace
{

// Each input is parsed twice, without and then with verification, and a valid tree goes through
// walk and then roundTrip. The walk checks the direct children and runs the lookup, version and
// text readers on the tree, where most results are dropped because finding nothing is allowed.
void walk(const VLRiffPacker& tree)
{
    for (std::int32_t i = 0; i < tree.childCount(); ++i)
    {
        const VLSmartPtr<VLRiffPacker> child = tree.childAt(i);
        require(!child.isNull());
        // Siblings may share an id, so this may find an earlier one; it only has to find
        // something.
        require(tree.findChild(child->getChunkId(), 0).get() != nullptr);
        require(child->getPayloadLength() >= 0);
        require((child->getPayload() == nullptr) == (child->getPayloadLength() == 0));
    }
    tree.findDescendant(kChunkIdVersion);
    VLVersionRecord record;
    record.readFrom(tree);
    isVersionReadable(tree);
    const VLString text(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(tree)));
    require(text.length() >= 0);
}

void roundTrip(const VLRiffPacker& tree)
{
    const std::vector<std::uint8_t> bytes = writtenChunk(tree, true);
    // Verification is on even when the input was parsed without it, so the writer must produce
    // checksums that hold.
    const VLRiffPacker again(bytes.data(), static_cast<std::int64_t>(bytes.size()), true);
    require(again.isValid());
    require(writtenChunk(again, true) == bytes);
    // Also covers the copy constructor: a copy of the first tree must write the same bytes as the
    // reparsed one.
    require(writtenChunk(VLRiffPacker(tree), false) == writtenChunk(again, false));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (bool verify : {false, true})
    {
        const VLRiffPacker parsed(data, static_cast<std::int64_t>(size), verify);
        if (!parsed.isValid())
        {
            require(parsed.getChunkId() == 0 && parsed.childCount() == 0 &&
                    parsed.getPayloadLength() == 0 && parsed.getPayload() == nullptr);
            continue;
        }
        walk(parsed);
        roundTrip(parsed);
    }
    return 0;
}
