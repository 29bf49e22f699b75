#pragma once

#include <cstdint>

namespace velmora
{

/** Converters between the host's sample formats and the engine's doubles, one channel of
    one block at a time.

    Sample format codes: 1 unsigned 8-bit (mid scale is zero; output only), 2 signed 8-bit,
    4 signed 16-bit, 5 signed 32-bit, 6 32-bit float. Layouts: interleaved (one buffer; the
    sample of channel c in frame f is element f x C + c) and planar (the host buffer is a
    table of C channel pointers, channel c's samples consecutive in its own buffer). Engine
    samples are consecutive doubles, full scale -1.0 to 1.0.

    Writers truncate toward zero and clip to the format's range (a sample beyond full scale
    gives the format's extreme, never a wrapped-around value; NaN gives the format's silence:
    the zero code for the signed formats, mid scale 128 for unsigned 8-bit, whose code 0 is
    full negative scale). Float samples convert one to one.

    The readers and writers are constant pointers, one per format and layout, of the types
    the engine keeps them in; call them like functions. Every converter does nothing when
    n <= 0, C <= 0, c is outside 0..C-1 or a buffer is null. Any thread; allocation-free,
    lock-free, no state: these run on the audio thread. */

/** Writer: (n, c, C, host buffer, engine samples). */
using VLPcmWriter = void (*)(std::int32_t n, std::int32_t channel, std::int32_t channels,
                             void* host, const double* samples);
/** Reader: (n, c, C, engine samples, host buffer). */
using VLPcmReader = void (*)(std::int32_t n, std::int32_t channel, std::int32_t channels,
                             double* samples, const void* host);
/** Silence filler: (bytes per sample, n, c, C, host buffer). */
using VLPcmSilencer = void (*)(std::int32_t bytesPerSample, std::int32_t n, std::int32_t channel,
                               std::int32_t channels, void* host);

/** Unsigned 8-bit: int((x x 0.5 + 0.5) x 255) clipped to 0..255 (0.0 gives 127, NaN 128). */
extern const VLPcmWriter pcmWriteU8Interleaved;
extern const VLPcmWriter pcmWriteU8Planar;
/** Signed 8-bit: int(x x 127) clipped to -128..127. */
extern const VLPcmWriter pcmWriteS8Interleaved;
extern const VLPcmWriter pcmWriteS8Planar;
/** Signed 16-bit: int(x x 32767) clipped to -32768..32767. */
extern const VLPcmWriter pcmWriteS16Interleaved;
extern const VLPcmWriter pcmWriteS16Planar;
/** Signed 32-bit: int(x x 2147483647), saturated to the 32-bit range. */
extern const VLPcmWriter pcmWriteS32Interleaved;
extern const VLPcmWriter pcmWriteS32Planar;
/** Float: x rounded to single precision (no clipping). */
extern const VLPcmWriter pcmWriteFloatInterleaved;
extern const VLPcmWriter pcmWriteFloatPlanar;

/** Signed 8-bit: s x 1/128. The interleaved form computes in single precision. */
extern const VLPcmReader pcmReadS8Interleaved;
extern const VLPcmReader pcmReadS8Planar;
/** Signed 16-bit: s x 1/32768. The interleaved form computes in single precision. */
extern const VLPcmReader pcmReadS16Interleaved;
extern const VLPcmReader pcmReadS16Planar;
/** Signed 32-bit: s x 1/2147483647 (2147483647 reads as exactly 1.0). */
extern const VLPcmReader pcmReadS32Interleaved;
extern const VLPcmReader pcmReadS32Planar;
/** Float: widened to double. */
extern const VLPcmReader pcmReadFloatInterleaved;
extern const VLPcmReader pcmReadFloatPlanar;

/** Sets channel c's n samples (of bytesPerSample bytes each, above 0) to zero bytes: silence
    in every format except unsigned 8-bit, where it is the lowest level. */
void pcmSilenceInterleaved(std::int32_t bytesPerSample, std::int32_t n, std::int32_t channel,
                           std::int32_t channels, void* host) noexcept;
void pcmSilencePlanar(std::int32_t bytesPerSample, std::int32_t n, std::int32_t channel,
                      std::int32_t channels, void* host) noexcept;

} // namespace velmora
