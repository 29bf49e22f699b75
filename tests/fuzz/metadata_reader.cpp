// Arbitrary bytes parsed as a chunk tree; the root and every "meta" chunk in it are read as
// metadata, and what was read must survive a write and a second read unchanged.

#include "foundation/VLMetaData.h"
#include "foundation/VLRiffPacker.h"
#include "tests/support/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace velmora;
using velmora::test::reparsedChunk;
using velmora::test::require;
using velmora::test::writtenChunk;

namespace
{

bool sameText(const VLString& a, const VLString& b)
{
    if (a.length() != b.length())
        return false;
    for (std::int32_t i = 0; i < a.length(); ++i)
        if (a.charAt(i) != b.charAt(i))
            return false;
    return true;
}

void checkSame(const VLMetaData& a, const VLMetaData& b)
{
    require(sameText(a.getName(), b.getName()));
    require(sameText(a.getAuthor(), b.getAuthor()));
    require(sameText(a.getDescription(), b.getDescription()));
    require(sameText(a.getGeo(), b.getGeo()));
    require(sameText(a.getGenre(), b.getGenre()));
    require(a.isLocked() == b.isLocked());
    require(a.getUuid().equals(b.getUuid()));
    require(a.getTagCount() == b.getTagCount());
    for (std::int32_t i = 0; i < a.getTagCount(); ++i)
        require(a.getTag(i) == b.getTag(i));
    require(static_cast<bool>(a.getImageChunk()) == static_cast<bool>(b.getImageChunk()));
}

void readAndRoundTrip(const VLSmartPtr<VLRiffPacker>& form)
{
    VLMetaData first;
    first.fromRiff(form);
    for (std::int32_t i = -1; i <= first.getTagCount(); ++i)
        (void)first.getTag(i);
    (void)first.matches("a");
    (void)first.getCreationTime();

    VLMetaData second;
    second.fromRiff(reparsedChunk(writtenChunk(*first.toRiff())));
    checkSame(first, second);

    // The second writing holds a creation time, so it must reproduce itself byte for byte.
    const std::vector<std::uint8_t> written = writtenChunk(*second.toRiff());
    VLMetaData third;
    third.fromRiff(reparsedChunk(written));
    require(writtenChunk(*third.toRiff()) == written);

    // The lock without password works from whatever state was read.
    third.setLockedWithoutPassword(true);
    require(third.isLocked());
    third.setLockedWithoutPassword(false);
}

void collectForms(const VLSmartPtr<VLRiffPacker>& chunk, int depth,
                  std::vector<VLSmartPtr<VLRiffPacker>>& forms)
{
    if (depth > 8 || forms.size() >= 16)
        return;
    for (std::int32_t i = 0; i < chunk->childCount(); ++i)
    {
        const VLSmartPtr<VLRiffPacker> child = chunk->childAt(i);
        if (child->getChunkId() == makeChunkId("meta"))
            forms.push_back(child);
        collectForms(child, depth + 1, forms);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const VLSmartPtr<VLRiffPacker> root = test::parsedChunk(data, size);
    if (!root->isValid())
        return 0;
    std::vector<VLSmartPtr<VLRiffPacker>> forms = {root};
    collectForms(root, 0, forms);
    for (const VLSmartPtr<VLRiffPacker>& form : forms)
        readAndRoundTrip(form);
    return 0;
}
