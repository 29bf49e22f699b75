/*
 * Moves a block's MIDI and audio between host and engine, and lets the message thread swap or
 * pause the learn target without a lock. A block raises learnUsers and then reads the target and
 * the pause flag; the message thread writes one of those and then waits for the count to reach
 * zero. Both orders, with the default sequentially consistent atomics, are what keeps the two
 * sides apart.
 */
#include "plugin/model/QuorvaneBlockPath.h"

#include "plugin/model/QuorvaneEngineHost.h"
#include "plugin/model/QuorvaneMidiLearnTarget.h"

#include <algorithm>
#include <thread>

namespace velmora
{

QuorvaneBlockPath::QuorvaneBlockPath(QuorvaneEngineHost& h) : host(h) {}

void QuorvaneBlockPath::handleMidi(const std::uint8_t* bytes, int count) noexcept
{
    // Counted in before the target is read: the message thread clears it and then waits for
    // the count, so the target a block reads stays alive until the block has left it.
    learnUsers.fetch_add(1);
    QuorvaneMidiLearnTarget* target = learnTarget.load();
    const bool learning = target != nullptr && target->isLearning();
    // While learning is paused the bytes are dropped: they reach neither the target nor the
    // engine.
    if (learning && !learnPaused.load())
        target->learnFromMidi(bytes, count);
    learnUsers.fetch_sub(1);
    // Uses the saved flag, since the target may be gone once the count is lowered.
    if (!learning)
        routeToEngine(bytes, count);
}

void QuorvaneBlockPath::learnFromMidi(const std::uint8_t* bytes, int count) noexcept
{
    learnUsers.fetch_add(1);
    QuorvaneMidiLearnTarget* target = learnTarget.load();
    if (target != nullptr && !learnPaused.load())
        target->learnFromMidi(bytes, count);
    learnUsers.fetch_sub(1);
}

void QuorvaneBlockPath::routeToEngine(const std::uint8_t* bytes, int count) noexcept
{
    if (VLRenderEngine* e = host.engine())
        e->processMidiData(bytes, count);
}

void QuorvaneBlockPath::pushInput(const float* const* channels, int numChannels,
                                  int numFrames) noexcept
{
    VLRenderEngine* e = host.engine();
    // A block with too few channels is dropped whole, not padded.
    if (e == nullptr || numFrames <= 0 || numChannels < host.config().inputChannels)
        return;
    std::int32_t framesLeft = 0;
    e->pushInput(channels, numChannels, numFrames, framesLeft);
}

void QuorvaneBlockPath::renderOutput(float* const* channels, int numChannels,
                                     int numFrames) noexcept
{
    if (numFrames <= 0)
        return;
    VLRenderEngine* e = host.engine();
    std::int32_t written = 0;
    // The engine writes every configured channel: fewer host channels than that get silence.
    if (e != nullptr && numChannels >= host.config().outputChannels &&
        e->renderOutput(const_cast<float**>(channels), numFrames, written) !=
            VLRenderEngine::kResultNotRunning)
        return;
    // Reached without an engine, with too few channels, or when the engine reports it is not
    // running; any other result keeps what the engine left in the buffers.
    for (int channel = 0; channel < numChannels; ++channel)
        if (channels[channel] != nullptr)
            std::fill_n(channels[channel], numFrames, 0.0f);
}

void QuorvaneBlockPath::setLearnTarget(QuorvaneMidiLearnTarget* target) noexcept
{
    // Stored before waiting: the other way round, a block could still pick up the old target after
    // the wait.
    learnTarget.store(target);
    waitForLearners();
}

// Must not be called from inside the target, as the caller's own count would never drop.
void QuorvaneBlockPath::waitForLearners() const noexcept
{
    while (learnUsers.load() > 0)
        std::this_thread::yield();
}

QuorvaneBlockPath::ScopedLearnPause::ScopedLearnPause(QuorvaneBlockPath& p) noexcept : path(p)
{
    path.learnPaused.store(true);
    path.waitForLearners();
}

QuorvaneBlockPath::ScopedLearnPause::~ScopedLearnPause()
{
    // The flag does not nest: the first pause to end resumes learning for all.
    path.learnPaused.store(false);
}

} // namespace velmora
