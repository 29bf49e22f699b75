#pragma once

#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cstdint>

namespace velmora
{

/** What the time and value sequencers share: sixteen stored stage values, held as int16 v and
    shown as v / 32767, and the walk from one stage to the next within a window of stages.

    Plain functions of their arguments; any thread, audio thread included (no allocation, no
    lock). */

/** Stages of a sequencer. */
constexpr std::int32_t kSequencerStages = 16;

/** A stored stage value's scale: v / kStageValueScale is the value shown. */
constexpr double kStageValueScale = 32767.0;

/** What a window's end offset is scaled by before it is truncated to a stage: 15.999 in single
    precision, so that an end of 1.0 still gives stage 15. */
constexpr double kStageEndScale = static_cast<double>(15.999f);

/** A shown value x as stored: trunc(x × 32767) (saturated), kept to its low 16 bits. */
inline std::int16_t toStageValue(double x)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(saturateToInt32(x * kStageValueScale));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

/** Folds a stored stage value by the remainder of 32767 (the sign kept: 32767 becomes 0,
    -32768 becomes -1) and answers it as shown, v / 32767. */
inline double foldStageValue(std::int16_t& stored)
{
    stored = static_cast<std::int16_t>(stored % 32767);
    return stored / kStageValueScale;
}

/** Stores the first min(count, 16) shown values as stage values (later stages keep theirs).
    False, storing nothing, when a positive count comes without values. */
inline bool storeStageValues(std::int16_t (&stages)[kSequencerStages], std::int32_t count,
                             const double* values)
{
    if (count > 0 && values == nullptr)
        return false;
    for (std::int32_t i = 0; i < std::min(count, kSequencerStages); ++i)
        stages[i] = toStageValue(values[i]);
    return true;
}

/** The next stage in the window from s to e (either way round), back to s past e; the stage
    stays when s equals e. */
inline std::int32_t nextStage(std::int32_t stage, std::int32_t s, std::int32_t e)
{
    if (s < e)
        return stage + 1 > e ? s : stage + 1;
    if (s > e)
        return stage - 1 < e ? s : stage - 1;
    return stage;
}

} // namespace velmora
