// Renders what the sound-hash test checks (the speed-comparison patch and every factory patch,
// tests/support/FactoryPerformance.h) and prints each render's hash; writes the renders, and
// compares two builds' renders sample by sample, so that a change meant to keep the sound can
// show where it did not.
//
//   tool_factory_render                   the hashes
//   tool_factory_render write DIR         the hashes, and each render as DIR/<name>.f32
//                                         (32-bit floats, left and right frame by frame)
//   tool_factory_render compare DIR DIR2  for each render: the samples that differ, the frames
//                                         of the first and last, and the peak difference in
//                                         dBFS; exits 1 when a render is missing or differs in
//                                         length

#include "tests/support/FactoryPerformance.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

std::string fileName(const std::string& folder, const std::string& name)
{
    std::string slug;
    for (char c : name)
        slug += (c == ' ' || c == ',') ? '_' : c;
    return folder + "/" + slug + ".f32";
}

std::vector<float> readRender(const std::string& path, bool& found)
{
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

int compare(const std::string& first, const std::string& second)
{
    int status = 0;
    for (const CheckedRender& checked : checkedRenders())
    {
        bool foundA = false, foundB = false;
        const std::vector<float> a = readRender(fileName(first, checked.name), foundA);
        const std::vector<float> b = readRender(fileName(second, checked.name), foundB);
        if (!foundA || !foundB || a.size() != b.size())
        {
            std::printf("%-24s missing, or of another length\n", checked.name.c_str());
            status = 1;
            continue;
        }
        std::size_t differing = 0, firstFrame = 0, lastFrame = 0;
        double peak = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            if (std::memcmp(&a[i], &b[i], sizeof(float)) == 0)
                continue;
            if (differing++ == 0)
                firstFrame = i / 2;
            lastFrame = i / 2;
            const double difference = std::fabs(static_cast<double>(a[i]) - b[i]);
            peak = std::isnan(difference) ? INFINITY : std::max(peak, difference);
        }
        if (differing == 0)
            std::printf("%-24s identical (%zu samples)\n", checked.name.c_str(), a.size());
        else
            std::printf("%-24s %zu of %zu samples differ, frames %zu to %zu, peak %.1f dBFS\n",
                        checked.name.c_str(), differing, a.size(), firstFrame, lastFrame,
                        20.0 * std::log10(peak));
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0)
        return compare(argv[2], argv[3]);
    const bool writing = argc == 3 && std::strcmp(argv[1], "write") == 0;
    if (argc != 1 && !writing)
    {
        std::fprintf(stderr, "usage: %s [write DIR | compare DIR DIR2]\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (const CheckedRender& checked : checkedRenders())
    {
        OutputHash hash;
        std::vector<float> frames;
        const bool rendered =
            renderChecked(checked,
                          [&](EngineRender& render)
                          {
                              const std::int32_t n = render.hostBlock();
                              hash.addFrames(render.outputLeft(), render.outputRight(), n);
                              for (std::int32_t i = 0; writing && i < n; ++i)
                              {
                                  frames.push_back(render.outputLeft()[i]);
                                  frames.push_back(render.outputRight()[i]);
                              }
                          });
        if (!rendered)
        {
            std::printf("%-24s did not render\n", checked.name.c_str());
            status = 1;
            continue;
        }
        std::printf("%-24s %.0f s, hash 0x%016" PRIx64 "\n", checked.name.c_str(), checked.seconds,
                    hash.get());
        if (writing)
        {
            std::ofstream out(fileName(argv[2], checked.name), std::ios::binary);
            out.write(reinterpret_cast<const char*>(frames.data()),
                      static_cast<std::streamsize>(frames.size() * sizeof(float)));
            if (!out)
                status = 1;
        }
    }
    return status;
}
