#pragma once

#include "dsp/VLBiquadFilter.h"
#include "network/VLOperatorKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

/** The attribute block of VLOpBiquad: the filter type. */
struct VLBiquadAttributes
{
    std::int32_t filterType = 3;
};

/** Runs one second-order filter over a signal: input 3 "Input Signal" filtered into output 0
    "Output Signal", with its centre frequency (Hz) and Q taken once per block from the first
    samples of input 0 "Center Frequency " and input 1 "Q", each times its per-input scale and
    the current value of the control value bound to it (1 when none). Input 2 "Unused" is never
    read. The filter runs with its output normalisation on, so the output's energy never
    exceeds the input's.

    Attribute block (4 bytes, the "attr" payload, little-endian): the filter type as an int32,
    1 lowpass, 2 highpass, 3 bandpass (the default), 4 notch, 5 allpass; a stored value outside
    1..5 is folded into range by wrap-around (0 gives 4, 6 gives 2). A payload shorter than 4
    bytes leaves the default.

    Parameter 0 "Filter Type" is a choice of the five types (stored values 1..5). Applying the
    attributes replaces the filter with a fresh one, so a type change starts from a clean
    state. Activation prepares the filter at the engine rate with a glide rate of 1 / rate
    (coefficients move slowly towards new settings) and Q 0.5 until the first block sets Q.
    In the first kSettlingBlocks blocks after activation, reset or a new filter, new settings
    apply at once: the control inputs may only then reach their values (a second route from
    one source reads the previous block, zeros right after a load), and a glide at 1 / rate
    from a first guess would take seconds.

    Threads: process on the audio thread (no allocation, no lock); setters, activation and
    reset on the editing thread, serialised with rendering by the voice. An inactive operator
    writes zeros. */
class VLOpBiquad : public VLOperatorKind<VLOpBiquad, kOpTypeBiquad, VLBiquadAttributes>
{
public:
    using Attributes = VLBiquadAttributes;

    /** 1 parameter: 0 "Filter Type", a choice of the five types (stored values 1..5); 0 choices
        outside it; inputs 0, 1 and 2 may be bound. */
    static const VLOperatorTable kTable;

    /** With a chunk: base loading, then the first 4 bytes of "attr" when it holds at least 4. */
    explicit VLOpBiquad(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** Copies the base part, the type and the filter (the copy owns its own filter). */
    VLOpBiquad(const VLOpBiquad& other);
    ~VLOpBiquad() override;

    /** Clears the filter state; while active also glide rate 1 / rate and Q 0.5. */
    void reset() override;
    /** Prepares the filter with the flag at the engine rate; when activating also glide rate
        1 / rate and Q 0.5. */
    void setActive(bool active) override;

    /** Copies 4 bytes when a record is given, folds the type into 1..5 and builds a new filter
        of that type, prepared with the active flag at the engine rate. */
    void applyAttributes(const void* record) override;
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** process without the taps, with the signal input's frames taken from `source` (see
        dsp/VLSampleSource.h) instead of input 3. Answers false, having written zeros and
        taken no frame, when the call renders nothing else (inactive, or no output);
        otherwise takes every frame. Built for the sources VLBiquadFilter::processFrom
        takes. */
    template <class Source>
    bool processFrom(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                     double* const* outputs, std::int32_t frames, Source& source);

    /** A block of the operator run in pieces (see VLBiquadFilter::beginPass). */
    struct Pieces
    {
        VLBiquadFilter::Pass pass;
        double* out = nullptr;
    };
    /** Opens a block as processFrom does (the settings read from inputs 0 and 1); false,
        having written zeros and taking no frame, when the call renders nothing else. */
    bool beginPieces(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                     double* const* outputs, std::int32_t frames, Pieces& pieces);
    /** Filters every frame of an opened block, taken from `source`, a piece at a time with
        the tail's closePiece after each (VLBiquadFilter::runPieces). */
    template <class Source> void runPieces(Pieces& pieces, Source& source, VLMonoTail& tail)
    {
        filter->runPieces(pieces.pass, pieces.out, source, tail);
    }
    /** Closes the block (the taps are not served). */
    void finishPieces(Pieces& pieces);

    /** The input that carries the signal. */
    static constexpr std::int32_t kSignalInput = 3;

    /** The filter (never null). */
    const VLBiquadFilter& getFilter() const { return *filter; }

private:
    /** Reads the block's settings into the filter as process does: the output to write, or
        null, having written zeros, when the call renders nothing else. */
    double* takeSettings(std::int32_t inputCount, const double* const* inputs,
                         std::int32_t outputCount, double* const* outputs, std::int32_t n);

    std::unique_ptr<VLBiquadFilter> filter;
    // Blocks left in which new settings apply at once (see the class comment).
    std::int32_t settlingBlocks = 0;
};

} // namespace velmora
