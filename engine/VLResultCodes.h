#pragma once

#include "foundation/VLException.h"

#include <cstdint>

namespace velmora
{

/** The result codes the engine's classes answer and the message ids of the events its managers
    serve, each named once. The engine, its part manager, parts, voices and the control, MIDI
    and parameter managers derive from this, so callers keep writing the owner's name
    (VLPatchRenderer::kResultDone). The numbers are what the shell and stored event results
    see: never change one. Codes that share a number stand together; which class answers which
    is said at its functions. */
struct VLResultCodes
{
    /** Done (the foundation's success). */
    static constexpr std::int32_t kResultDone = kResultSuccess;

    /** A part's layer switch has begun; or nothing to learn. */
    static constexpr std::int32_t kResultSwitching = 2;
    static constexpr std::int32_t kResultNothingLearnt = 2;

    /** A part is busy: ask again later. */
    static constexpr std::int32_t kResultBusy = kResultCallAgain;
    /** The layer to replace is still running. */
    static constexpr std::int32_t kResultLayerRunning = 4;
    /** A part's switch is still fading: the finish step waits on it as on 2 and 4. */
    static constexpr std::int32_t kResultFading = 5;

    /** Nothing found: no such data tap, no controller learnt; a block rendered. */
    static constexpr std::int32_t kResultNoTap = 6;
    static constexpr std::int32_t kResultNoController = 6;
    static constexpr std::int32_t kResultRendered = 6;

    /** No such layer. */
    static constexpr std::int32_t kResultBadLayer = 8;

    /** A load gave way to a newer one of the same layer; a mapping was refused. */
    static constexpr std::int32_t kResultSuperseded = 9;
    static constexpr std::int32_t kResultRefused = 9;

    /** The engine refused an audio configuration. */
    static constexpr std::int32_t kResultBadConfiguration = 11;
    /** No part with that id. */
    static constexpr std::int32_t kResultAbsentPart = 12;

    /** A channel, controller, key or slot out of range. */
    static constexpr std::int32_t kResultBadChannel = 13;
    static constexpr std::int32_t kResultOutOfRange = 13;
    static constexpr std::int32_t kResultSlotOutOfRange = 13;

    /** No usable data: a payload that is no chunk tree, another root, a part without its
        settings; a layer patch that did not load. */
    static constexpr std::int32_t kResultNoData = 14;
    static constexpr std::int32_t kResultNotAChunk = 14;
    static constexpr std::int32_t kResultNotLoaded = 14;

    /** A stored form with another root than the loader's. */
    static constexpr std::int32_t kResultWrongForm = 16;
    /** A value missing or not covered by the block that should hold it. */
    static constexpr std::int32_t kResultBadValue = 17;

    /** Not running: the engine is not active, no layer load to finish, metering off; a part
        that is enabled cannot be removed. */
    static constexpr std::int32_t kResultNotRunning = 19;
    static constexpr std::int32_t kResultPartEnabled = 19;

    /** A layer load is in progress. */
    static constexpr std::int32_t kResultLoadInProgress = 20;
    /** An event message the part does not serve. */
    static constexpr std::int32_t kResultNotHandled = 21;
    /** More parts than free slots. */
    static constexpr std::int32_t kResultTooManyParts = 22;
    /** A stored form newer than this system writes. */
    static constexpr std::int32_t kResultBadVersion = 25;

    /** A switch step asked in the wrong switch state; an unknown parameter type. */
    static constexpr std::int32_t kResultBadSwitchState = 31;
    static constexpr std::int32_t kResultUnknownType = 31;

    /** Event message ids of the managers' stored forms: drop entries of values no longer in
        use; load a stored form (the full-preset event). */
    static constexpr std::int32_t kPruneMessage = 2;
    static constexpr std::int32_t kLoadFormMessage = 7;
};

} // namespace velmora
