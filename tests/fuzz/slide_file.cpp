// Reads arbitrary bytes as a slide file. Whatever reads must hold only pictures within the
// size limit, and write back to a file that reads again to as many slides with the same
// times, links and picture sizes.

#include "tests/support/FuzzInput.h"
#include "widgets/formats/VLSlideFile.h"

#include <cstdint>

using namespace velmora;
using velmora::test::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VLSlideList slides;
    if (!readSlideFile(data, static_cast<std::int64_t>(size), slides))
    {
        require(slides.isEmpty());
        return 0;
    }
    for (const _slide_item& slide : slides)
    {
        require(static_cast<std::int64_t>(slide.image.getWidth()) * slide.image.getHeight() <=
                kMaxSlidePixels);
        require(effectiveSlideTime(slide.displayTime) > 0);
    }

    const juce::MemoryBlock again = writeSlideFile(slides);
    VLSlideList reread;
    require(readSlideFile(again.getData(), static_cast<std::int64_t>(again.getSize()), reread));
    require(reread.size() == slides.size());
    for (std::int32_t i = 0; i < slides.size(); ++i)
    {
        require(reread.itemPointer(i)->displayTime == slides.itemPointer(i)->displayTime);
        require(reread.itemPointer(i)->link == slides.itemPointer(i)->link);
        require(reread.itemPointer(i)->image.getBounds() ==
                slides.itemPointer(i)->image.getBounds());
    }
    return 0;
}
