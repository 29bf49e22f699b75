#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLXmlElement;

/** The text and the lazily built child elements of an XML element (see VLXmlElement).

    The text is kept in an owned buffer that is always zero-terminated after the text. The
    buffer starts at 256 bytes and grows by the growth step (128 by default) whenever it is
    full; while a known amount of text is appended, the step is raised to that amount so that
    the buffer grows once. When the buffer cannot grow, the characters are dropped.

    Every append marks the text as changed; the element rebuilds its children from the text
    on the next child access. The text is authoritative: the children are replaced by new
    objects at each rebuild.

    Not synchronised: built and read by one thread at a time (the user-interface thread that
    loads and saves the settings). */
class VLXmlData : public VLObject
{
public:
    static constexpr std::int32_t kInitialCapacity = 256;
    static constexpr std::int32_t kDefaultGrowth = 128;

    /** Empty text, capacity 256, growth step 128, text marked as changed. */
    VLXmlData();
    /** Copies the text with its length, capacity and text-changed flag; when the other's
        children are up to date, holds a new deep copy of each child. Inactive, new id. */
    VLXmlData(const VLXmlData& other);
    VLXmlData& operator=(const VLXmlData&) = delete;
    ~VLXmlData() override;

    VLObject* clone() const override;
    /** "VLXmlData". */
    const char* getClassName() const override;

    /** Appends the characters of a zero-terminated text (null appends nothing). */
    void appendText(const char* text);
    /** Appends count bytes (zero bytes included); nothing when bytes is null or count <= 0. */
    void appendText(const char* bytes, std::int32_t count);
    /** Appends the characters of the string (an empty pointer appends nothing). */
    void appendString(const VLSmartPtr<VLString>& text);
    /** Appends one character. */
    void appendChar(char character);

    /** Sets the growth step to n, or to 128 when n is smaller. */
    void setTextGrowth(std::int32_t n);
    std::int32_t getTextGrowth() const { return growthStep; }

    /** The text, always zero-terminated. */
    const char* getText() const { return text.get(); }
    std::int32_t getTextLength() const { return length; }
    /** The size of the text buffer in bytes. */
    std::int32_t getCapacity() const { return capacity; }
    /** True when the text changed since the children were last built. */
    bool isTextChanged() const { return textChanged; }

protected:
    /** Appends count bytes after raising the growth step to that amount (at least 128) for
        the time of the append, so that the buffer grows at most once. */
    void appendKnownAmount(const char* bytes, std::int32_t count);

    VLVector<VLSmartPtr<VLXmlElement>> children;
    bool parsing = false;
    bool textChanged = true;

private:
    std::unique_ptr<char[]> text;
    std::int32_t growthStep = kDefaultGrowth;
    std::int32_t length = 0;
    std::int32_t capacity = kInitialCapacity;
};

} // namespace velmora
