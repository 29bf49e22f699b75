#include "dsp/VLDelayLine.h"

#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace velmora
{

namespace
{
constexpr double kCrossfadeStep = 0.00390625; // 1 / 256

bool overlaps(const double* a, const double* b, std::int32_t n)
{
    return a < b + n && b < a + n;
}

double* allocateSamples(std::int32_t length)
{
    void* samples = std::calloc(static_cast<std::size_t>(length), sizeof(double));
    if (samples == nullptr)
        throw std::bad_alloc();
    return static_cast<double*>(samples);
}
} // namespace

void VLDelayLine::FreeSamples::operator()(double* samples) const
{
    std::free(samples);
}

VLDelayLine::VLDelayLine(std::int32_t allocatedLength)
    : m_allocatedLength(std::max(allocatedLength, kMinimumLength)),
      m_samples(allocateSamples(m_allocatedLength))
{
}

VLDelayLine::VLDelayLine(const VLDelayLine& other)
    : VLObjectIdentity(other), m_allocatedLength(other.m_allocatedLength),
      m_usableLength(other.m_usableLength), m_delay(other.m_delay),
      m_oldReadPosition(other.m_oldReadPosition), m_readPosition(other.m_readPosition),
      m_crossfadeCount(other.m_crossfadeCount), m_crossfadeGain(other.m_crossfadeGain),
      m_samples(allocateSamples(other.m_allocatedLength)), m_writePosition(other.m_writePosition),
      m_crossfading(other.m_crossfading), m_pendingDelay(other.m_pendingDelay),
      m_zeroFrom(other.m_zeroFrom)
{
    // Past m_zeroFrom both lines hold zeros already; writing them into the usable part maps
    // its pages here rather than on the audio thread's first pass through it.
    std::memcpy(m_samples.get(), other.m_samples.get(),
                sizeof(double) * static_cast<std::size_t>(m_zeroFrom));
    if (m_usableLength > m_zeroFrom)
        std::fill(m_samples.get() + m_zeroFrom, m_samples.get() + m_usableLength, 0.0);
}

VLDelayLine::~VLDelayLine() = default;

std::int32_t VLDelayLine::fold(std::int32_t position) const
{
    if (m_usableLength <= 0)
        return position;
    const std::int32_t folded = position % m_usableLength;
    return folded < 0 ? folded + m_usableLength : folded;
}

void VLDelayLine::reset()
{
    std::fill(m_samples.get(), m_samples.get() + std::min(m_usableLength, m_zeroFrom), 0.0);
    if (m_zeroFrom <= m_usableLength)
        m_zeroFrom = 0;
    m_writePosition = 0;
    m_delay = m_usableLength;
    m_readPosition = fold(1);
    m_crossfading = false;
    // A change held for a crossfade that no longer exists must not fire later.
    m_pendingDelay = -1.0;
}

void VLDelayLine::setCapacity(bool clear, std::int32_t samples)
{
    m_pendingDelay = -1.0;
    m_usableLength = std::min(std::max(samples, kMinimumLength), m_allocatedLength);
    if (clear)
    {
        // Zeroing the usable part even where it is zero maps its pages now, off the audio
        // thread; the rest of the allocation is zero already and stays unmapped.
        std::fill(m_samples.get(), m_samples.get() + std::max(m_zeroFrom, m_usableLength), 0.0);
        m_zeroFrom = 0;
    }
    m_readPosition = fold(m_readPosition);
    m_oldReadPosition = fold(m_oldReadPosition);
    m_writePosition = fold(m_writePosition);
    m_delay = std::min(m_delay, m_usableLength);
}

void VLDelayLine::setDelay(double fraction)
{
    if (std::isnan(fraction))
        fraction = 0.0;
    fraction = std::min(std::max(fraction, 0.0), 1.0);
    if (m_crossfading)
    {
        m_pendingDelay = fraction;
        return;
    }
    m_crossfading = true;
    m_oldReadPosition = m_readPosition;
    const double exact = static_cast<double>(m_usableLength) * fraction;
    std::int32_t delay = saturateToInt32(exact);
    if (static_cast<double>(delay) != exact)
        delay = saturateToInt32(exact + 1.0);
    m_delay = std::max(delay, 1);
    m_readPosition = m_writePosition - m_delay;
    if (m_readPosition < 0)
        m_readPosition += m_usableLength;
    m_crossfadeCount = kCrossfadeLength;
    m_crossfadeGain = 0.0;
}

void VLDelayLine::process(std::int32_t n, const double* in, double* out)
{
    if (n <= 0 || in == nullptr || out == nullptr)
        return;
    if (m_usableLength <= 0)
    {
        std::fill(out, out + n, 0.0);
        return;
    }
    // Every path below stores into the usable part only.
    m_zeroFrom = std::max(m_zeroFrom, m_usableLength);
    if (m_crossfading)
    {
        processCrossfade(n, in, out);
        // A change that arrived during the crossfade starts once it has ended; while it is
        // still running (blocks shorter than the crossfade) the change stays pending.
        if (!m_crossfading && m_pendingDelay >= 0.0)
        {
            const double pending = m_pendingDelay;
            m_pendingDelay = -1.0;
            setDelay(pending);
        }
    }
    else if (static_cast<std::int64_t>(m_delay) < 2 * static_cast<std::int64_t>(n))
    {
        processShort(0, n, in, out);
    }
    else
    {
        processLong(n, in, out);
    }
}

void VLDelayLine::processCrossfade(std::int32_t n, const double* in, double* out)
{
    const std::int32_t length = m_usableLength;
    double* samples = m_samples.get();
    for (std::int32_t i = 0; i < n; ++i)
    {
        // Read before storing: a read position on the write position is a delay of the whole
        // length and must hear the oldest sample, not the one arriving now.
        const double input = in[i];
        out[i] = samples[m_readPosition] * m_crossfadeGain +
                 samples[m_oldReadPosition] * (1.0 - m_crossfadeGain);
        samples[m_writePosition] = input;
        if (++m_writePosition >= length)
            m_writePosition = 0;
        m_crossfadeGain += kCrossfadeStep;
        if (++m_readPosition >= length)
            m_readPosition = 0;
        if (++m_oldReadPosition >= length)
            m_oldReadPosition = 0;
        if (--m_crossfadeCount <= 0)
        {
            // The rest of the block hears the new position alone.
            m_crossfading = false;
            processShort(i + 1, n, in, out);
            return;
        }
    }
}

void VLDelayLine::processShort(std::int32_t start, std::int32_t n, const double* in, double* out)
{
    const std::int32_t length = m_usableLength;
    double* samples = m_samples.get();
    std::int32_t write = m_writePosition;
    std::int32_t read = m_readPosition;
    for (std::int32_t i = start; i < n; ++i)
    {
        // Read before storing, as in the crossfade: a delay of N hears the oldest sample.
        const double input = in[i];
        out[i] = samples[read];
        samples[write] = input;
        if (++write >= length)
            write = 0;
        if (++read >= length)
            read = 0;
    }
    m_writePosition = write;
    m_readPosition = read;
}

void VLDelayLine::processLong(std::int32_t n, const double* in, double* out)
{
    // Here n <= D / 2 <= N / 2, so each block copy wraps at most once.
    const std::int32_t length = m_usableLength;
    double* samples = m_samples.get();
    if (overlaps(in, out, n))
    {
        // Reading each sample before storing the one at the same step gives the block copies'
        // result, and stays right when the output overwrites the input.
        processShort(0, n, in, out);
        return;
    }

    const std::int32_t readHead = std::max(0, std::min(n, length - m_readPosition));
    std::memcpy(out, samples + m_readPosition, sizeof(double) * static_cast<std::size_t>(readHead));
    std::memcpy(out + readHead, samples, sizeof(double) * static_cast<std::size_t>(n - readHead));
    m_readPosition =
        static_cast<std::int32_t>((static_cast<std::int64_t>(m_readPosition) + n) % length);

    const std::int32_t writeHead = std::max(0, std::min(n, length - m_writePosition));
    std::memcpy(samples + m_writePosition, in,
                sizeof(double) * static_cast<std::size_t>(writeHead));
    std::memcpy(samples, in + writeHead, sizeof(double) * static_cast<std::size_t>(n - writeHead));
    m_writePosition =
        static_cast<std::int32_t>((static_cast<std::int64_t>(m_writePosition) + n) % length);
}

} // namespace velmora
