#pragma once

#include "dsp/VLBreakPointEnv.h"
#include "dsp/VLDspKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

/** A waveshaper that looks each sample up in a 4096-entry transfer table.

    Type 1 builds the table from a power curve, entry i = (i / 4096)^exponent; type 2 renders
    its own breakpoint curve into it (other types build nothing). The input range [-1, 1] maps
    onto the table's [0, 1] domain and the table's [0, 1] values onto [-1, 1]: the identity
    curve (type 1, exponent 1) returns the input quantised to 4096 steps.

    The table exists only while the distorter is active: setActive (true) builds it from the
    curve as it is at that moment, setActive (false) and clearCurve free it. Without a table
    process writes silence and lookup answers 0.

    Threads: setActive, the curve operations and destruction allocate or free and belong to
    construction or activation code; process and lookup run on the audio thread without
    allocation or locks. */
class VLSignalDistorter : public VLDspKind<VLSignalDistorter>
{
public:
    static constexpr const char* kClassName = "VLSignalDistorter";

    static constexpr std::int32_t kPowerCurve = 1;
    static constexpr std::int32_t kBreakpointCurve = 2;
    /** Entries of the transfer table. */
    static constexpr std::int32_t kTableSize = 4096;

    /** Stores type and exponent; no table; a new curve with the points (0, 0) and (1, 0). */
    VLSignalDistorter(std::int32_t type, double exponent);
    /** New id, inactive; type and exponent copied, a default curve of its own, no table. */
    VLSignalDistorter(const VLSignalDistorter& other);
    ~VLSignalDistorter() override;

    /** Does nothing. */
    void reset() override;
    /** Stores the flag; builds the table when set, frees it when cleared. */
    void setActive(bool active) override;

    /** Waveshapes n samples: per sample, with g ramping from g0 by (g1 - g0) / n,
        out = 2 * table[trunc((g * in + 1) * 0.5 * 4096) limited to 0..4095] - 1.
        in and out may be the same array. Audio thread. */
    virtual void process(double* out, const double* in, std::int32_t n, double g0, double g1);
    /** Inserts a point into the curve (type 2 only). Takes effect at the next activation. */
    virtual void insertBreakpoint(double x, double y);

    /** The curve's point count for type 2, else 0. */
    std::int32_t getBreakpointCount() const;
    /** The curve's point i; true (false for an index outside the curve). */
    bool getBreakpoint(std::int32_t i, double& x, double& y) const;
    /** Frees the table and resets the curve to its two default points. */
    void clearCurve();
    /** Table entry trunc(|x * 4096|), limited to 4095; 0 without a table. Audio thread. */
    double lookup(double x) const;

    /** The table entry for a position already scaled to entries: trunc(position) limited to
        0 .. 4095, NaN giving 0 (as a saturating conversion followed by the limit would). The
        range test comes before the conversion, so no value reaches an undefined cast. */
    static std::int32_t tableIndex(double position) noexcept
    {
        if (position >= static_cast<double>(kTableSize - 1))
            return kTableSize - 1;
        if (position > 0.0)
            return static_cast<std::int32_t>(position);
        return 0; // also NaN
    }

    std::int32_t getType() const { return m_type; }
    double getExponent() const { return m_exponent; }
    bool hasTable() const { return m_table != nullptr; }
    /** The transfer table (kTableSize entries) or null. */
    const double* getTable() const { return m_table.get(); }
    const VLBreakPointEnv& getCurve() const { return *m_curve; }

private:
    void buildTable();

    std::int32_t m_type;
    double m_exponent;
    std::unique_ptr<double[]> m_table;
    std::unique_ptr<VLBreakPointEnv> m_curve;
};

} // namespace velmora
