/*
 * Plays a sample buffer at a variable speed, forwards or backwards, with linear interpolation and
 * a loop. render carries a fractional position from block to block and reads through sampleAt,
 * which gives 0 outside the buffer. setBuffer replaces the loop, so a setLoop call belongs after
 * it; neither moves the position.
 */
#include "dsp/VLResampleLooper.h"

#include "foundation/VLSaturate.h"

#include <cmath>

namespace velmora
{

VLResampleLooper::VLResampleLooper(const VLResampleLooper& other)
    : VLObjectIdentity(other), m_position(other.m_position), m_buffer(other.m_buffer),
      m_length(other.m_length), m_loop(other.m_loop), m_lastSpeed(other.m_lastSpeed)
{
}

void VLResampleLooper::reset()
{
    m_position = 0.0;
}

void VLResampleLooper::setBuffer(const double* samples, std::int32_t length)
{
    m_buffer = samples;
    m_length = length;
    m_loop = VLIRange();
    m_loop.setWidth(length > 0 ? length : 0);
}

void VLResampleLooper::setLoop(const VLIRange& loop)
{
    m_loop = loop;
}

// Checks the index only; render has ruled out a null buffer before it calls this.
double VLResampleLooper::sampleAt(std::int64_t index) const
{
    return index >= 0 && index < m_length ? m_buffer[index] : 0.0;
}

void VLResampleLooper::render(double* out, std::int32_t n, double speed)
{
    if (n <= 0)
        return;
    if (std::isnan(speed))
        speed = m_lastSpeed;
    m_lastSpeed = speed;
    if (m_buffer == nullptr || speed == 0.0)
    {
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = 0.0;
        return;
    }

    // In double: a 64-bit start plus length may not fit an integer.
    const double loopStart = static_cast<double>(m_loop.getMinimum());
    const double loopLength = static_cast<double>(m_loop.getWidth());
    const double loopEnd = loopStart + loopLength;
    const double length = m_length;
    double position = m_position;
    if (speed > 0.0)
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            if (!std::isfinite(position) || position >= length)
                position = 0.0;
            const std::int64_t j = saturateToInt64(position);
            const double f = position - static_cast<double>(j);
            out[i] = (1.0 - f) * sampleAt(j) + f * (j < INT64_MAX ? sampleAt(j + 1) : 0.0);
            position += speed;
            // Subtracting the loop length keeps the fraction: in a loop from 0 to 100, 100.5
            // continues at 0.5.
            if (position >= loopEnd)
                position -= loopLength;
        }
    }
    else
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            if (!std::isfinite(position))
                position = 0.0;
            // Backwards, the base is the sample above: position 2.25 gives a = 0.75, so 0.25 of
            // sample 3 plus 0.75 of sample 2.
            const double above = std::ceil(position);
            const std::int64_t k = saturateToInt64(above);
            const double a = above - position;
            out[i] = (1.0 - a) * sampleAt(k) + a * (k > INT64_MIN ? sampleAt(k - 1) : 0.0);
            position += speed;
            // A position exactly on the start wraps too: in a loop from 0 to 100, 0 becomes 100.
            if (position <= loopStart)
                position += loopLength;
        }
    }
    m_position = position;
}

} // namespace velmora
