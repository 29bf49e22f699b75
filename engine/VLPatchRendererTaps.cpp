/*
 * Measures peak levels per channel and passes rendered blocks to registered tap functions. The
 * rendering side raises an atomic peak that the reader collects and resets, so metering needs no
 * lock. The tap list is guarded by a spin lock that the dispatch just tries, while edits wait for
 * it.
 */
#include "engine/VLPatchRenderer.h"

#include "dsp/VLPcmAnalyzer.h"

#include <algorithm>

namespace velmora
{

// ---------------------------------------------------------------------------------------------
// Meters and data taps

void VLPatchRenderer::updateMeter(std::int32_t channel, const double* block, std::int32_t frames)
{
    if (channel >= kMaxTapChannels || !metering.load(std::memory_order_acquire))
        return;
    const double peak = VLPcmAnalyzer::peakLevel(block, frames);
    std::atomic<double>& accumulated = accumulatedPeaks[channel];
    // The loop is left at once when the held peak is larger: 0.3 against 0.5 writes nothing. A
    // failed exchange reloads held, so the comparison is made again with the current value.
    double held = accumulated.load(std::memory_order_acquire);
    // The reader may roll the peak back to 0 meanwhile; only a larger peak is written over it.
    while (peak > held && !accumulated.compare_exchange_weak(held, peak, std::memory_order_acq_rel))
    {
    }
    // Set after the peak, so a reader that sees the flag also finds the peak.
    freshFlags[channel].store(1, std::memory_order_release);
}

std::int32_t VLPatchRenderer::setMetering(bool on)
{
    if (on)
    {
        for (std::int32_t c = 0; c < kMaxTapChannels; ++c)
        {
            reportedPeaks[c].store(0.0);
            accumulatedPeaks[c].store(0.0);
            freshFlags[c].store(1);
        }
    }
    // Published after the values are reset, so the first metered block does not meet peaks from an
    // earlier run.
    metering.store(on, std::memory_order_release);
    return kResultDone;
}

std::int32_t VLPatchRenderer::getSignalLevel(std::int32_t channel, double* level)
{
    if (!metering.load(std::memory_order_acquire))
        return kResultNotRunning;
    if (channel < 0 || channel >= outputChannelLimit(kMaxTapChannels))
        return kResultBadChannel;
    if (level != nullptr)
        *level = reportedPeaks[channel].load(std::memory_order_acquire);
    // The value handed out is the one collected by the previous call. After setMetering and a
    // block peaking at 0.7, the first call gives 0.0 and the second 0.7. Without a fresh block the
    // last value stays, and a null level still moves the reading on.
    if (freshFlags[channel].exchange(0, std::memory_order_acq_rel) != 0)
        reportedPeaks[channel].store(accumulatedPeaks[channel].exchange(0.0),
                                     std::memory_order_release);
    return kResultDone;
}

std::int32_t VLPatchRenderer::addDataTap(VLPartDataTapFunction function, void* context)
{
    // The pair of function and context identifies a tap; adding it twice keeps one entry. Taps are
    // entered for channel 0.
    VLSpinLockGuard guard(tapGuard);
    for (const TapList::Node* node = dataTaps[0].firstNode(); node != nullptr; node = node->next)
        if (node->value.function == function && node->value.context == context)
            return kResultDone;
    VLCallbackInfo<VLPartDataTapFunction> entry;
    entry.function = function;
    entry.context = context;
    dataTaps[0].prepend(entry);
    return kResultDone;
}

std::int32_t VLPatchRenderer::removeDataTap(VLPartDataTapFunction function, void* context)
{
    // Entering waits for a dispatch in progress to leave, so the caller may delete the
    // context once this returns.
    VLSpinLockGuard guard(tapGuard);
    std::int32_t index = 0;
    for (const TapList::Node* node = dataTaps[0].firstNode(); node != nullptr;
         node = node->next, ++index)
    {
        if (node->value.function == function && node->value.context == context)
        {
            dataTaps[0].removeAt(index);
            return kResultDone;
        }
    }
    return kResultNoTap;
}

void VLPatchRenderer::dispatchDataTaps(std::int32_t channel, const double* samples,
                                       std::int32_t frames)
{
    if (channel < 0 || channel >= kMaxTapChannels || !listenersEnabled.load())
        return;
    // If an edit holds the guard, this block is not passed to the taps; rendering does not wait.
    if (!tryEnterSpinLock(tapGuard))
        return;
    const std::int64_t id = getId();
    // Eight bytes per double: 64 frames give 512 bytes, and a negative count gives 0.
    const std::int32_t byteCount = std::max(frames, 0) * 8;
    const TapList& list = dataTaps[channel];
    // Walked by count: nodes that an edit has recycled are never reached.
    const std::int32_t n = list.size();
    const TapList::Node* node = list.firstNode();
    for (std::int32_t k = 0; k < n && node != nullptr; ++k, node = node->next)
        if (node->value.function != nullptr)
            node->value.function(node->value.context, id, nullptr, nullptr, samples, byteCount);
    // Released after the last tap has returned, which is what removeDataTap relies on.
    releaseSpinLock(&tapGuard);
}

} // namespace velmora
