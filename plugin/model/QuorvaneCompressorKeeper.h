#pragma once

#include "plugin/files/QuorvaneStateRecord.h"

namespace velmora
{

class QuorvaneEngineHost;
class QuorvanePlayingPatch;

/** The part's compressor as the instance keeps it: the three values the window shows, a state
    query stores and a later build hands on, and the rules between them, the playing patch's
    own output stage and a restore's setting.

    Every call takes the instance lock (recursive; callers often hold it already). */
class QuorvaneCompressorKeeper
{
public:
    enum class Field
    {
        threshold,
        rollOff,
        preCompression
    };

    QuorvaneCompressorKeeper(QuorvaneEngineHost& host, const QuorvanePlayingPatch& patch);

    /** Keeps the fields the setting carries and hands them to the part; the others stay as
        they are. Nothing without an engine. */
    void apply(const QuorvaneStateRecord::CompressorSetting& setting);
    /** Keeps the fields the setting carries and, for the others, the part's own values (0
        without an engine); hands nothing to the part. */
    void keepPatchValues(const QuorvaneStateRecord::CompressorSetting& setting);
    /** After a patch change: the new patch takes the fields the setting carries and keeps its
        own values for the others; kept at once, so that a state query or a later build right
        after the load hands on what plays. */
    void settleAfterPatchChange(const QuorvaneStateRecord::CompressorSetting& setting);
    /** A bank patch whose refresh is still to come has not yet handed its own values over:
        they are kept as it plays them once it has switched in (a build keeps what plays). */
    void keepWhatPlays();
    /** The compressor the part plays once a load still on its way has settled: the playing
        patch's own values but for what the restore that loaded it sets; else the kept
        values. */
    QuorvaneStateRecord::CompressorValues settled() const;
    /** The kept values, and as a setting (what a state query would store). */
    QuorvaneStateRecord::CompressorValues kept() const;
    QuorvaneStateRecord::CompressorSetting keptSetting() const;
    /** A knob of the window moved: kept, and handed to the part. False, and nothing kept,
        without an engine. */
    bool setFromWindow(Field field, double value);

private:
    QuorvaneEngineHost& host;
    const QuorvanePlayingPatch& patch;
    double threshold = 0.0;
    double rollOff = 0.0;
    double preCompression = 0.0;
};

} // namespace velmora
