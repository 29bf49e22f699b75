/*
 * Holds one copy of the part's three compressor values and carries them between that copy, the
 * engine and the playing patch. apply and setFromWindow write the copy and the part together,
 * while keepPatchValues and keepWhatPlays refresh only the copy, the first from the part and the
 * second from a playing bank patch. settled prefers such a patch's values; kept and keptSetting
 * give the copy as it stands. The engine is looked up again in each call that needs it, because a
 * build replaces it.
 */
#include "plugin/model/QuorvaneCompressorKeeper.h"

#include "plugin/model/QuorvaneEngineHost.h"
#include "plugin/model/QuorvanePlayingPatch.h"

namespace velmora
{

QuorvaneCompressorKeeper::QuorvaneCompressorKeeper(QuorvaneEngineHost& h,
                                                   const QuorvanePlayingPatch& p)
    : host(h), patch(p)
{
}

void QuorvaneCompressorKeeper::apply(const QuorvaneStateRecord::CompressorSetting& setting)
{
    const juce::ScopedLock lock(host.lock());
    VLRenderEngine* engine = host.engine();
    // Returning before any field is touched keeps the copy and the part in step. keepPatchValues
    // differs here: it takes the setting's fields even without an engine.
    if (engine == nullptr)
        return;
    if (setting.preCompression)
    {
        preCompression = *setting.preCompression;
        engine->setPartPreCompressionVolume(host.partId(), preCompression);
    }
    if (setting.rollOff)
    {
        rollOff = *setting.rollOff;
        engine->setPartCompressorRollOff(host.partId(), rollOff);
    }
    if (setting.threshold)
    {
        threshold = *setting.threshold;
        engine->setPartCompressorThreshold(host.partId(), threshold);
    }
}

void QuorvaneCompressorKeeper::keepPatchValues(
    const QuorvaneStateRecord::CompressorSetting& setting)
{
    const juce::ScopedLock lock(host.lock());
    double ownPreCompression = 0.0;
    double ownRollOff = 0.0;
    double ownThreshold = 0.0;
    if (VLRenderEngine* engine = host.engine())
    {
        engine->getPartPreCompressionVolume(host.partId(), &ownPreCompression);
        engine->getPartCompressorRollOff(host.partId(), &ownRollOff);
        engine->getPartCompressorThreshold(host.partId(), &ownThreshold);
    }
    // The setting wins field by field. One that carries only threshold 0.5 gives threshold 0.5 and
    // the part's own roll-off and pre-compression.
    preCompression = setting.preCompression.value_or(ownPreCompression);
    rollOff = setting.rollOff.value_or(ownRollOff);
    threshold = setting.threshold.value_or(ownThreshold);
}

void QuorvaneCompressorKeeper::settleAfterPatchChange(
    const QuorvaneStateRecord::CompressorSetting& setting)
{
    const juce::ScopedLock lock(host.lock());
    // apply alone would leave the previous patch's values in the fields the setting lacks, and
    // keepPatchValues alone would not reach the part. The outer lock joins the two, so no other
    // thread holding it sees one without the other.
    keepPatchValues(setting);
    apply(setting);
}

void QuorvaneCompressorKeeper::keepWhatPlays()
{
    const juce::ScopedLock lock(host.lock());
    // For any other patch settled() would only give the kept values back.
    if (!patch.isFromBank() || !patch.plays())
        return;
    const QuorvaneStateRecord::CompressorValues values = settled();
    threshold = values.threshold;
    rollOff = values.rollOff;
    preCompression = values.preCompression;
}

QuorvaneStateRecord::CompressorValues QuorvaneCompressorKeeper::settled() const
{
    const juce::ScopedLock lock(host.lock());
    if (patch.isFromBank() && patch.plays())
        return patch.patchCompressor().with(patch.settingForLoad());
    // The order threshold, roll-off, pre-compression matters: all three are doubles, so a swapped
    // pair would compile unnoticed.
    return {threshold, rollOff, preCompression};
}

QuorvaneStateRecord::CompressorValues QuorvaneCompressorKeeper::kept() const
{
    const juce::ScopedLock lock(host.lock());
    return {threshold, rollOff, preCompression};
}

// Reads the copy only, so it can differ from settled() while a bank patch plays, until
// keepWhatPlays or settleAfterPatchChange has run.
QuorvaneStateRecord::CompressorSetting QuorvaneCompressorKeeper::keptSetting() const
{
    const juce::ScopedLock lock(host.lock());
    return QuorvaneStateRecord::compressorSetting(threshold, rollOff, preCompression);
}

bool QuorvaneCompressorKeeper::setFromWindow(Field field, double value)
{
    const juce::ScopedLock lock(host.lock());
    VLRenderEngine* engine = host.engine();
    if (engine == nullptr)
        return false;
    switch (field)
    {
    case Field::preCompression:
        preCompression = value;
        engine->setPartPreCompressionVolume(host.partId(), value);
        break;
    case Field::rollOff:
        rollOff = value;
        engine->setPartCompressorRollOff(host.partId(), value);
        break;
    case Field::threshold:
        threshold = value;
        engine->setPartCompressorThreshold(host.partId(), value);
        break;
    }
    return true;
}

} // namespace velmora
