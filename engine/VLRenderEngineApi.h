#pragma once

#include <cstdint>

namespace velmora
{

class VLRenderEngine;
struct VLPatchAccessorProxy;

/** Plain functions over a live engine or an open accessor, for callers that keep no class
    pointer. Result codes as the engine's services: 1 done, 7 the engine's id reported, 9 not
    done, 11 a required output is null, 12 absent (no operator, value not in use, unmapped),
    13 out of range, 19 an accessor without a view. Outputs that are not required may be
    null. Threads as the operations they forward to. */

/** The parameter's description (text and length; null and 0 past the texts): 1; 11 null
    length; 19 without a view. The text stays valid while the accessor is open. */
std::int32_t accessorGetParameterDescription(const VLPatchAccessorProxy* accessor,
                                             std::int32_t parameter, const char** text,
                                             std::int32_t* length);
/** As above, for the parameter's name. */
std::int32_t accessorGetParameterName(const VLPatchAccessorProxy* accessor, std::int32_t parameter,
                                      const char** text, std::int32_t* length);
/** The user-interface ordinal of the operator's kind into ordinal: 1; 12 when the layer has
    no operator of that id (the ordinal of "none" is still written); 19 without a view. */
std::int32_t accessorGetOperatorKind(const VLPatchAccessorProxy* accessor, std::int64_t operatorId,
                                     std::int32_t* ordinal);
/** The id of the operator at the index: 1; 12 none there; 19 without a view. */
std::int32_t accessorGetOperatorId(const VLPatchAccessorProxy* accessor, std::int32_t index,
                                   std::int64_t* operatorId);
/** Operators in the view's layer; 0 without a view. */
std::int32_t accessorGetOperatorCount(const VLPatchAccessorProxy* accessor);

/** The current value: 1; 11; 12 id not in use. */
std::int32_t engineGetControlValue(VLRenderEngine* engine, std::uint16_t id, double* value);
/** The last channel and controller mapped to the value: 1; 11 null controller; 12 unmapped. */
std::int32_t engineFindMidiMapping(VLRenderEngine* engine, std::uint16_t id, std::int32_t* channel,
                                   std::int32_t* controller);
/** Replaces the mappings of the channel and controller by the value: 1; 9 refused; 13
    channel outside 0-15 or controller outside 0-255. Held keys reset in every case. */
std::int32_t engineSetMidiControlToValue(VLRenderEngine* engine, std::uint16_t id,
                                         std::int32_t channel, std::int32_t controller);
/** Under the engine lock: the control-value id of the part's parameter (0 when none) and,
    for a non-zero id, whether the loaded patch uses it: 1; 9 id 0; 11 null used flag. */
std::int32_t engineGetPartParameterInfo(VLRenderEngine* engine, std::int64_t partId,
                                        std::int32_t parameter, std::uint16_t* id, bool* used);
/** The part's "Volume" control-value id (0 for an absent part): 1; 11. */
std::int32_t engineGetPartVolumeValueId(VLRenderEngine* engine, std::int64_t partId,
                                        std::uint16_t* id);
/** The engine's own control-value id: 7; 11. */
std::int32_t engineGetControlValueId(VLRenderEngine* engine, std::int32_t* id);
/** The parameter manager's setParameter / getParameter: 1; 13 index outside 0-31; 11 null
    out (get). */
std::int32_t engineSetHostParameter(VLRenderEngine* engine, std::int32_t index, double value);
std::int32_t engineGetHostParameter(VLRenderEngine* engine, std::int32_t index, double* value);

} // namespace velmora
