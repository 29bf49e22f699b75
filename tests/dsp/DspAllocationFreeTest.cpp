/*
 * Renders eight blocks through the oscillator, pulse-width modulator, biquad filter, vector
 * helpers, FFT and PCM converters, and requires that none of it allocates. All buffers and
 * one-time setup come before the counter is constructed, so only the per-block calls are counted.
 */
#include "dsp/VLBiquadFilter.h"
#include "dsp/VLBlockMath.h"
#include "dsp/VLFft.h"
#include "dsp/VLOscillator.h"
#include "dsp/VLPcmConverters.h"
#include "dsp/VLPulseWidthMod.h"
#include "dsp/VLWaveforms.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{

// Everything a block of audio touches, prepared first; then a few blocks are rendered under
// the allocation counter.
TEST(DspAllocationFree, BlocksAllocateNothing)
{
    constexpr std::int32_t n = 256;
    const double rate = 44100.0;
    VLOscillator osc(2);
    osc.prepare(true, rate);
    VLPulseWidthMod pulse;
    pulse.prepare(true, rate);
    // Fetching the wave table here keeps whatever getInstance() does on first use outside the
    // counted section.
    pulse.setTable(VLWaveforms::getInstance()->getTable(10), VLWaveforms::kTableLength, 3);
    VLBiquadFilter filter;
    filter.prepare(true, rate);
    filter.setGlideRate(0.01);
    filter.setLfo(0.5, 3.0);
    // The spectrum holds 1024 doubles: the window call is given that length, the FFT and polar
    // calls 512.
    std::vector<double> frequency(n, 440.0), a(n), b(n), spectrum(2 * 512, 0.25);
    std::vector<float> host(2 * n);
    float* planes[2] = {host.data(), host.data() + n};

    test::AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        osc.process(a.data(), frequency.data(), n, 1.0, 1.01);
        pulse.process(b.data(), frequency.data(), n, 0.5, 0.5, 0.3, 0.6);
        // The cutoff moves from 500 to 1200 over the eight blocks, so the coefficient update runs
        // under the counter too.
        filter.setFrequency(500.0 + 100.0 * block);
        filter.process(b.data(), a.data(), n, true);
        vecAddScaledRamp(n, a.data(), b.data(), 0.2, 0.4);
        vecApplyGainRamp(n, a.data(), 1.0, 0.5);
        applyAnalysisWindow(spectrum.data(), 1024);
        fftForward(spectrum.data(), 512);
        toPolar(512, spectrum.data());
        fromPolar(512, spectrum.data());
        fftInverse(spectrum.data(), 512);
        pcmWriteFloatPlanar(n, 1, 2, planes, a.data());
        pcmReadFloatPlanar(n, 1, 2, b.data(), planes);
        pcmWriteS16Interleaved(n / 2, 0, 2, host.data(), a.data());
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
} // namespace velmora
