#pragma once

#include <cstdint>

namespace velmora::patchload
{

/** What the instance reads of the answers to a patch's load (the engine's post, a bank file
    opened, a scratch voice's layer), and how a load that failed is reported: the code of its
    exception and the texts of the "Patch Load Failed" box. */

/** Done: a post taken, a bank file opened, a layer loaded. */
inline constexpr std::int32_t resultDone = 1;
/** The post waits for the event thread. */
inline constexpr std::int32_t resultQueued = 6;
/** No free event for the post. */
inline constexpr std::int32_t resultNoResources = 22;

/** The code of the exception a patch that cannot load is reported with. */
inline constexpr std::int32_t patchErrorCode = 9;
inline constexpr const char* noResources = "Error:  Not enough resources to load patch.";
inline constexpr const char* unknownError = "Error:  Unknown error loading patch.";

} // namespace velmora::patchload
