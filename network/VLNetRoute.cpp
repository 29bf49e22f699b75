/*
 * Builds, copies and names one edge of a patch graph; a copy keeps the four indices, so it fits
 * only a node list numbered like the original's.
 */
#include "network/VLNetRoute.h"

namespace velmora
{

VLNetRoute::VLNetRoute(std::int32_t source, std::int32_t output, std::int32_t destination,
                       std::int32_t input)
    : sourceNode(source), sourceOutput(output), destinationNode(destination),
      destinationInput(input)
{
}

VLNetRoute::VLNetRoute(const VLNetRoute& other) = default;

VLNetRoute::~VLNetRoute() = default;

VLObject* VLNetRoute::clone() const
{
    return new VLNetRoute(*this);
}

const char* VLNetRoute::getClassName() const
{
    return "VLNetRoute";
}

} // namespace velmora
