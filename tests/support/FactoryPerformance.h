#pragma once

// What a render of a factory patch plays, and the renders the sound is checked on, so that the
// sound-hash test, the cost benchmark and the render tool hear the same thing: a phrase of
// notes for a patch that takes notes, a tone at both inputs for an effect, nothing for a patch
// that plays by itself. Header-only without GoogleTest.

#include "foundation/VLRandom.h"
#include "tests/support/EngineRender.h"
#include "tests/support/ReferencePatches.h"
#include "tools/QuorvaneFactoryPatches.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test
{

class FactoryPerformance
{
public:
    /** The input repeats after this many frames (two seconds at 48 kHz). */
    static constexpr std::int32_t kInputPeriod = 96000;
    /** A note of the phrase starts every this many frames and sounds for kNoteFrames. */
    static constexpr std::int64_t kNoteSpacing = 24000;
    static constexpr std::int64_t kNoteFrames = 15360;
    static constexpr double kVelocity = 0.8;

    explicit FactoryPerformance(const QuorvaneFactoryPatch& patch)
        : takesNotes(patch.takesNotes), takesInput(patch.takesInput)
    {
        if (!takesInput)
            return;
        // Two tones, one per channel, under a level that climbs from 0.1 to 0.9 and back over
        // the period: quiet and loud passages, so the limiters both rest and act.
        input.resize(2 * static_cast<std::size_t>(kInputPeriod));
        const double pi = std::acos(-1.0);
        for (std::int32_t i = 0; i < kInputPeriod; ++i)
        {
            const double t = i / EngineRender::kRate;
            const double climb = t < 1.0 ? t : 2.0 - t;
            const double level = 0.1 + 0.8 * climb;
            input[2 * static_cast<std::size_t>(i)] =
                static_cast<float>(level * (0.7 * std::sin(2.0 * pi * 220.0 * t) +
                                            0.3 * std::sin(2.0 * pi * 1330.0 * t)));
            input[2 * static_cast<std::size_t>(i) + 1] =
                static_cast<float>(level * std::sin(2.0 * pi * 331.0 * t));
        }
    }

    /** The plug-in that plays the patch passes its input while no patch plays (the effect). */
    static bool passesInput(const QuorvaneFactoryPatch& patch) { return patch.takesInput; }

    /** Plays the host block that starts at `frame`: the phrase's notes that start or end in
        it, then its input, then the render. With `chord`, a patch that takes notes holds that
        many notes from the first block on instead of the phrase (one voice each). */
    bool playBlock(EngineRender& render, std::int64_t frame, std::int32_t chord = 0)
    {
        const std::int64_t end = frame + render.hostBlock();
        if (takesNotes && chord > 0)
        {
            for (std::int32_t k = 0; frame == 0 && k < chord; ++k)
                render.noteOn(phraseNote(k), kVelocity);
        }
        else if (takesNotes)
        {
            // Notes go in between host blocks: one due inside a block starts or ends with it.
            for (std::int64_t start = firstAtOrAfter(frame, 0); start < end; start += kNoteSpacing)
                render.noteOn(phraseNote(start / kNoteSpacing), kVelocity);
            for (std::int64_t stop = firstAtOrAfter(frame, kNoteFrames); stop < end;
                 stop += kNoteSpacing)
                render.noteOff(phraseNote((stop - kNoteFrames) / kNoteSpacing));
        }
        if (takesInput)
        {
            float* left = render.inputLeft();
            float* right = render.inputRight();
            for (std::int32_t i = 0; i < render.hostBlock(); ++i)
            {
                const auto at = static_cast<std::size_t>((frame + i) % kInputPeriod);
                left[i] = input[2 * at];
                right[i] = input[2 * at + 1];
            }
        }
        return render.render();
    }

private:
    /** A figure of four notes around A 220, over and over. */
    static std::int32_t phraseNote(std::int64_t index)
    {
        static constexpr std::int32_t notes[] = {57, 64, 60, 69};
        return notes[index % 4];
    }
    /** The first frame at or after `frame` of the form offset + k x kNoteSpacing. */
    static std::int64_t firstAtOrAfter(std::int64_t frame, std::int64_t offset)
    {
        if (frame <= offset)
            return offset;
        return offset + (frame - offset + kNoteSpacing - 1) / kNoteSpacing * kNoteSpacing;
    }

    bool takesNotes;
    bool takesInput;
    std::vector<float> input;
};

/** One render the sound is checked on: the speed-comparison patch, or a factory patch played
    as FactoryPerformance plays it, with one voice (as the plug-in plays it) or a chord of
    several. */
struct CheckedRender
{
    std::string name;
    /** Null for the speed-comparison patch. */
    const QuorvaneFactoryPatch* factory;
    double seconds;
    std::int32_t chord;
};

/** The speed-comparison patch for 10 s; every factory patch for 4 s; each patch that takes
    notes also as a chord of three voices for 2 s. */
inline std::vector<CheckedRender> checkedRenders()
{
    std::vector<CheckedRender> renders{{"Reference", nullptr, 10.0, 0}};
    for (const QuorvaneFactoryPatch& patch : quorvaneFactoryPatches())
        renders.push_back({patch.name, &patch, 4.0, 0});
    for (const QuorvaneFactoryPatch& patch : quorvaneFactoryPatches())
        if (patch.takesNotes)
            renders.push_back({std::string(patch.name) + ", three voices", &patch, 2.0, 3});
    return renders;
}

/** The seed of the random draws at the start of every checked render. */
constexpr std::int64_t kCheckedSeed = 20261201;

/** Makes the render, handing every host block to sink(render) after it is rendered. False
    when the patch did not load or a block was not rendered. */
template <class Sink> bool renderChecked(const CheckedRender& checked, Sink&& sink)
{
    const std::int32_t voices = checked.chord > 0 ? checked.chord : 1;
    const bool pass =
        checked.factory != nullptr && FactoryPerformance::passesInput(*checked.factory);
    EngineRender render(checked.factory != nullptr ? checked.factory->build() : referencePatch(),
                        voices, 512, pass);
    if (!render.isLoaded())
        return false;
    // The noise generators draw from the process's generator, seeded from the clock.
    VLRandom::getInstance()->setSeed(kCheckedSeed);
    std::unique_ptr<FactoryPerformance> performance;
    if (checked.factory != nullptr)
        performance = std::make_unique<FactoryPerformance>(*checked.factory);
    const auto frames = static_cast<std::int64_t>(checked.seconds * EngineRender::kRate);
    for (std::int64_t frame = 0; frame < frames; frame += render.hostBlock())
    {
        const bool rendered = performance != nullptr
                                  ? performance->playBlock(render, frame, checked.chord)
                                  : render.render();
        if (!rendered)
            return false;
        sink(render);
    }
    return true;
}

} // namespace velmora::test
