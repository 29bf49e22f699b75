#include "foundation/VLObject.h"

#include "foundation/VLTime.h"

#include <atomic>
#include <cstring>

namespace velmora
{

namespace
{

// Unsigned so that the counter wraps after 2^32 objects instead of overflowing.
std::atomic<std::uint32_t> objectIdCounter{1};

} // namespace

std::int64_t newObjectId()
{
    // The value produced by the increment itself: a second read could see another thread's.
    const auto counter =
        static_cast<std::int32_t>(objectIdCounter.fetch_add(1, std::memory_order_relaxed) + 1u);
    // Made once; later calls only test the guard instead of copying the clock's holder.
    static const bool clockExists = static_cast<bool>(VLTime::getInstance());
    (void)clockExists;
    const std::int64_t nanoseconds = clockNanoseconds();
    return static_cast<std::int64_t>(
        static_cast<std::uint64_t>(nanoseconds) * 1000u +
        static_cast<std::uint64_t>(static_cast<std::int64_t>(counter)));
}

VLObject::VLObject() : objectId(newObjectId()) {}

VLObject::VLObject(const VLObject& other) : objectId(newObjectId()), active(other.isActive()) {}

VLObject& VLObject::operator=(const VLObject& other)
{
    active = other.active;
    return *this;
}

VLObject::~VLObject() = default;

VLObject* VLObject::clone() const
{
    return nullptr;
}

const char* VLObject::getClassName() const
{
    return nullptr;
}

bool VLObject::isClass(const char* name) const
{
    const char* own = getClassName();
    return own != nullptr && name != nullptr && std::strcmp(own, name) == 0;
}

void VLObject::reset() {}

std::int32_t VLObject::getTypeId() const
{
    return 0;
}

std::int64_t VLObject::getId() const
{
    return objectId;
}

void VLObject::setId(std::int64_t id)
{
    objectId = id;
}

void VLObject::copyFrom(const VLObject& other)
{
    objectId = other.getId();
    active = other.isActive();
}

void VLObject::setActive(bool isNowActive)
{
    active = isNowActive;
}

void* VLObject::getAttributeBlock()
{
    return nullptr;
}

std::int32_t VLObject::getAttributeBlockSize() const
{
    return 0;
}

} // namespace velmora
