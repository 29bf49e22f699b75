#include "foundation/VLVector.h"

#include <string>

namespace velmora
{
namespace detail
{

void logVectorRangeError(const char* (*elementTypeName)(), std::int32_t index, std::int32_t size)
{
    // The type name is built on first use; skip that while nobody reads the log.
    if (!isLogEnabled())
        return;
    const std::string location =
        std::string("velmora::VLVector<") + elementTypeName() + ">::itemAt";
    logMessage("ERROR", location.c_str(), "Attempting to access item %d out of range %d", index,
               size);
}

} // namespace detail
} // namespace velmora
