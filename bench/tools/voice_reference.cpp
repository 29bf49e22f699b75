/*
 * Times the reference patch on a single VLPolyPatch, driven directly in blocks of 256 double
 * frames, and prints the elapsed milliseconds with two output figures for comparing runs.
 */
#include "engine/VLControlValue.h"
#include "tests/support/ReferencePatches.h"
#include <chrono>
#include <cstdio>
#include <vector>
using namespace velmora;
int main(int argc, char** argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 600.0;
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    engine.configure(48000.0, 1.0, 2, 2);
    VLPolyPatch voice(&engine);
    voice.setActive(true);
    int r = voice.loadPatchRiff(test::referencePatch(), 0);
    int out = voice.findOutputOperator(0);
    bool built = voice.buildLayerExecution(0, out, 1, true);
    printf("output %d built %d\n", out, built);
    voice.setLayerRunning(0, 0, true);
    voice.noteOn(0, 1.0);
    std::vector<double> in0(256), in1(256), out0(256), out1(256);
    const double* ins[2] = {in0.data(), in1.data()};
    double* outs[2] = {out0.data(), out1.data()};
    // The cast drops a partial block: 600 s gives exactly 112500 blocks, 1 s gives 187 rather than
    // 187.5.
    long blocks = (long)(seconds * 48000.0 / 256.0);
    double sum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (long b = 0; b < blocks; ++b)
    {
        // Both clears run inside the timed stretch, so the printed time includes them.
        std::fill(out0.begin(), out0.end(), 0.0);
        std::fill(out1.begin(), out1.end(), 0.0);
        voice.render(2, ins, 2, outs, 256);
        // Samples one left frame per block, so an equal sum does not prove identical output.
        sum += out0[7];
    }
    auto t1 = std::chrono::steady_clock::now();
    printf("load %d, %.1f ms, check %g peak-ish %g\n", r,
           std::chrono::duration<double, std::milli>(t1 - t0).count(), sum, out0[100]);
}
