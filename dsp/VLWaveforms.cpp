#include "dsp/VLWaveforms.h"

#include "dsp/VLBlockMath.h"

#include <cmath>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora
{

namespace
{

constexpr std::int32_t kLength = VLWaveforms::kTableLength;

// Single-precision values used in double arithmetic: 0.999f, 2 pi as a float, pi as a float.
constexpr double kHold = 0.9990000128746033;
constexpr double kTwoPiF = 6.2831854820251465;
constexpr double kPiF = 3.1415927410125732;
// 100 / 32768: the slope of the soft edges of tables 1 and 5.
constexpr double kEdgeStep = 0.0030517578125;

void buildSine(double* t)
{
    for (std::int32_t i = 0; i < kLength; ++i)
        t[i] = std::sin((i * kTwoPiF) * (1.0 / 32768.0));
}

// The soft edges are written with a running value that is stored, then advanced. This is the
// rising edge the soft square and the gate start with; it returns the index after it.
std::int32_t buildRisingEdge(double* t)
{
    std::int32_t i = 0;
    double v = 0.0;
    for (; i <= 326; ++i, v += kEdgeStep)
        t[i] = v;
    return i;
}

void buildSoftSquare(double* t)
{
    std::int32_t i = buildRisingEdge(t);
    for (; i <= 16055; ++i)
        t[i] = kHold;
    double v = 0.0;
    for (v = 0.9979248046875; i <= 16710; ++i, v -= kEdgeStep)
        t[i] = v;
    for (; i <= 32439; ++i)
        t[i] = -kHold;
    for (v = -1.0009765625; i < kLength; ++i, v += kEdgeStep)
        t[i] = v;
}

void buildTriangle(double* t)
{
    for (std::int32_t i = 0; i <= 16383; ++i)
        t[i] = -1.0 + i / 8192.0;
    for (std::int32_t i = 16384; i < kLength; ++i)
        t[i] = 1.0 - (i - 16383) / 8192.0;
}

void buildSaw(double* t)
{
    for (std::int32_t i = 0; i < kLength; ++i)
        t[i] = -1.0 + i / 16384.0;
}

void buildRaisedCosine(double* t)
{
    // Every partial sum of the angle is exact, so i * step equals the accumulated angle.
    const double step = kTwoPiF / 32768.0;
    for (std::int32_t i = 0; i < kLength; ++i)
        t[i] = (1.0 - std::cos(i * step)) * 0.5;
}

void buildGate(double* t)
{
    std::int32_t i = buildRisingEdge(t);
    for (; i <= 32111; ++i)
        t[i] = kHold;
    // The gate's tail is silent: readers playing it at waveform 6 need defined values.
    for (; i < kLength; ++i)
        t[i] = 0.0;
}

void buildArch(double* t)
{
    for (std::int32_t i = 0; i < kLength; ++i)
    {
        const double x = -4.0 + i / 4096.0;
        t[i] = 1.0 - std::pow(x, 2.0) * 0.0625;
    }
}

// Computed in single precision throughout; the float result is stored as a double.
void buildRisingChirp(double* t)
{
    const float twoPi = static_cast<float>(kTwoPiF);
    for (std::int32_t i = 0; i < kLength; ++i)
    {
        const double x = i / 32768.0;
        const float square = static_cast<float>(x * x);
        const float angle = square * twoPi;
        const float cosine = std::cos(angle);
        const float value = (1.0f - cosine) * 0.5f;
        t[i] = static_cast<double>(value);
    }
}

void buildFallingChirp(double* t, const double* rising)
{
    for (std::int32_t i = 0; i < kLength; ++i)
        t[i] = rising[kLength - 1 - i];
}

void buildSinc(double* t)
{
    for (std::int32_t i = 0; i < kLength; ++i)
    {
        const double a = -20.0 + i * 0.001220703125;
        const double theta = a * kPiF;
        t[i] = theta == 0.0 ? 1.0 : std::sin(theta) / theta;
    }
}

void buildChirpSlope(double* t, const double* rising)
{
    for (std::int32_t i = 0; i < kLength - 1; ++i)
        t[i] = rising[i + 1] - rising[i];
    t[kLength - 1] = t[kLength - 2];
    normalizeTable(t, 1.0);
}

} // namespace

VLWaveforms* VLWaveforms::getInstance()
{
    // Thread-safe initialisation: concurrent first callers wait for one construction.
    static VLWaveforms instance;
    return &instance;
}

namespace
{
// The region's alignment and size granule: the huge-page size of x86-64 and most others.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kTableBytes = sizeof(double) * kLength;
constexpr std::size_t kStorageBytes =
    (kTableBytes * VLWaveforms::kTableCount + kHugePage - 1) / kHugePage * kHugePage;

double* allocateStorage()
{
#if defined(__linux__)
    void* region = nullptr;
    if (posix_memalign(&region, kHugePage, kStorageBytes) != 0)
        throw std::bad_alloc();
    // Advice only: where huge pages are off or exhausted, the region is paged as usual.
    madvise(region, kStorageBytes, MADV_HUGEPAGE);
    return static_cast<double*>(region);
#else
    return new double[kStorageBytes / sizeof(double)];
#endif
}
} // namespace

void VLWaveforms::StorageRelease::operator()(double* storage) const noexcept
{
#if defined(__linux__)
    std::free(storage);
#else
    delete[] storage;
#endif
}

VLWaveforms::VLWaveforms() : m_storage(allocateStorage())
{
    for (std::size_t k = 0; k < m_tables.size(); ++k)
        m_tables[k] = m_storage.get() + k * kLength;
}

VLWaveforms::~VLWaveforms() = default;

void VLWaveforms::buildLocked(std::int32_t number)
{
    const auto k = static_cast<std::size_t>(number);
    if (m_built[k].load(std::memory_order_relaxed))
        return;
    double* t = m_tables[k];
    switch (number)
    {
    case 0:
        buildSine(t);
        break;
    case 1:
        buildSoftSquare(t);
        break;
    case 2:
        buildTriangle(t);
        break;
    case 3:
        buildSaw(t);
        break;
    case 4:
        buildRaisedCosine(t);
        break;
    case 5:
        buildGate(t);
        break;
    case 6:
        buildArch(t);
        break;
    case 7:
        buildRisingChirp(t);
        break;
    case 8:
        buildLocked(7);
        buildFallingChirp(t, m_tables[7]);
        break;
    case 9:
        buildSinc(t);
        break;
    default:
        buildLocked(7);
        buildChirpSlope(t, m_tables[7]);
        break;
    }
    m_built[k].store(true, std::memory_order_release);
}

bool VLWaveforms::isTableBuilt(std::int32_t number) const noexcept
{
    return number >= 0 && number < kTableCount &&
           m_built[static_cast<std::size_t>(number)].load(std::memory_order_acquire);
}

const double* VLWaveforms::getTable(std::int32_t number) noexcept
{
    if (number < 1 || number >= kTableCount)
        number = 0;
    const auto k = static_cast<std::size_t>(number);
    if (!m_built[k].load(std::memory_order_acquire))
    {
        const std::lock_guard<std::mutex> guard(m_buildLock);
        buildLocked(number);
    }
    return m_tables[k];
}

} // namespace velmora
