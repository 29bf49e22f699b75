/*
 * Stores the contents of one clipboard entry and keeps its texts apart from the caller's strings.
 * Construction and the text getters share one copying helper, so changing a string that was passed
 * in or handed out does not reach the item.
 */
#include "foundation/VLClipboardItem.h"

namespace velmora
{

namespace
{

VLSmartPtr<VLString> copyOfString(const VLSmartPtr<VLString>& text)
{
    // A missing text stays an empty pointer, since there is no string to dereference.
    return text ? VLSmartPtr<VLString>(new VLString(*text)) : VLSmartPtr<VLString>();
}

} // namespace

VLClipboardItem::VLClipboardItem(const VLSmartPtr<VLObject>& heldObject, std::intptr_t itemValue,
                                 const VLSmartPtr<VLString>& first,
                                 const VLSmartPtr<VLString>& second)
    : object(heldObject), value(itemValue), firstText(copyOfString(first)),
      secondText(copyOfString(second))
{
}

VLClipboardItem::VLClipboardItem(void* heldPointer, std::intptr_t itemValue,
                                 const VLSmartPtr<VLString>& first,
                                 const VLSmartPtr<VLString>& second)
    : pointer(heldPointer), value(itemValue), firstText(copyOfString(first)),
      secondText(copyOfString(second))
{
}

VLClipboardItem::~VLClipboardItem() = default;

VLObject* VLClipboardItem::clone() const
{
    // Both items then point at the same strings, which the getters do not expose because they
    // return copies.
    return new VLClipboardItem(*this);
}

const char* VLClipboardItem::getClassName() const
{
    return "VLClipboardItem";
}

VLSmartPtr<VLString> VLClipboardItem::copyOfFirstText() const
{
    return copyOfString(firstText);
}

VLSmartPtr<VLString> VLClipboardItem::copyOfSecondText() const
{
    return copyOfString(secondText);
}

} // namespace velmora
