#pragma once

#include "foundation/VLVector.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace velmora
{

/** One slide of a slide show: its picture, how long it stays (milliseconds) and the web page
    a click on it opens. The link is kept as its full text (parameters included): a juce::URL
    copy runs into undefined behaviour in JUCE's empty MemoryBlock copy, and slides are
    copied freely; linkUrl() gives it as a URL, unparsed. */
struct _slide_item
{
    juce::Image image;
    std::int32_t displayTime = 0;
    juce::String link;

    juce::URL linkUrl() const { return juce::URL::createWithoutParsing(link); }
};

/** The slides of a slide show, in showing order. */
using VLSlideList = VLVector<_slide_item>;

/** Display time of a new slide, and of a slide whose stored time is not positive. */
constexpr std::int32_t kDefaultSlideTimeMs = 5000;

/** The time a slide really stays: its own time when positive, else kDefaultSlideTimeMs (a
    timer of 0 ms or less would fire at every tick of the message loop). */
constexpr std::int32_t effectiveSlideTime(std::int32_t displayTime)
{
    return displayTime > 0 ? displayTime : kDefaultSlideTimeMs;
}

/** Slide files ("*.vl_slides"): a chunk tree with its checksum. The root "fshw" holds one
    "slid" per slide, in order; each "slid" holds "img " (the picture as PNG, no payload for a
    null picture), "link" (the link's full text, parameters included, as UTF-8 in the string
    chunk form) and "time" (int32 milliseconds).

    Reading treats the bytes as hostile: it never reads past them and never fails loudly. A
    missing child gives a null picture, an empty link or time 0; a "time" shorter than 4 bytes
    counts as missing; a picture that does not decode, or whose PNG header announces more
    than kMaxSlidePixels pixels, becomes a null picture; a link that is not valid UTF-8 is
    read byte by byte as Latin-1.

    Free functions; any thread (JUCE images are not tied to the message thread). */

/** Pictures of more pixels than this are not decoded. */
constexpr std::int64_t kMaxSlidePixels = 4096 * 4096;

/** The bytes of the slide file for the slides, checksum included. */
juce::MemoryBlock writeSlideFile(const VLSlideList& slides);

/** Reads a slide file's bytes into `slides`. False, leaving `slides` untouched, for empty
    bytes or bytes that are not a chunk tree with a correct checksum; otherwise `slides` holds
    one slide per "slid" child of the root (none when there is none). */
bool readSlideFile(const void* bytes, std::int64_t size, VLSlideList& slides);

/** Writes the slide file through a temporary file that then replaces `file`, so an old file
    is never left half written. False when the file could not be written; the old one then
    stays as it was. */
bool saveSlideFile(const juce::File& file, const VLSlideList& slides);

/** Reads a whole file with readSlideFile; false when it cannot be read or does not parse. */
bool loadSlideFile(const juce::File& file, VLSlideList& slides);

/** The picture of PNG bytes as an ARGB image, or a null image for bytes that are not a PNG,
    fail to decode or announce more than kMaxSlidePixels pixels. */
juce::Image decodeSlideImage(const void* bytes, std::int64_t size);

/** A picture file chosen by the user: PNG files through decodeSlideImage, other formats
    through JUCE's loaders; a null image when the file cannot be read or decoded. */
juce::Image loadPictureFile(const juce::File& file);

} // namespace velmora
