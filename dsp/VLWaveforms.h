#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace velmora
{

/** The process-wide set of eleven single-cycle wavetables of 32768 doubles each, from which
    the oscillators, the pulse-width player, the filter's modulation oscillator, the analysis
    window and some operators read their shapes.

    Table numbers: 0 sine, 1 soft square, 2 triangle, 3 saw, 4 raised cosine, 5 unipolar
    gate, 6 parabola arch, 7 rising chirp, 8 falling chirp, 9 sinc, 10 chirp slope (first
    difference of table 7 scaled to a peak of 1.0). Readers index the entries directly with
    a truncated phase; nobody interpolates.

    Lifetime and threads: the first call of getInstance allocates and computes all eleven
    tables (about 2.8 MB in one region of 4 MB, a few milliseconds) under the thread-safe initialisation of a
    function-local static; every later call just returns the set. Call it from construction,
    preparation or activation code before any audio thread reads a table; after that,
    getInstance and getTable are lock-free and allocation-free on any thread. The tables are
    never changed and live until process exit. */
class VLWaveforms
{
public:
    /** Entries per table. */
    static constexpr std::int32_t kTableLength = 32768;
    /** Number of tables (numbers 0 to kTableCount - 1). */
    static constexpr std::int32_t kTableCount = 11;

    /** The one set; the first call builds every table (see the class comment). Never null. */
    static VLWaveforms* getInstance();

    /** The kTableLength entries of table number (0 to 10). Any other number gives table 0
        (the sine). The pointer stays valid until process exit. */
    const double* getTable(std::int32_t number) const noexcept;

    virtual ~VLWaveforms();

    VLWaveforms(const VLWaveforms&) = delete;
    VLWaveforms& operator=(const VLWaveforms&) = delete;

private:
    VLWaveforms();

    struct StorageRelease
    {
        void operator()(double* storage) const noexcept;
    };
    // All tables in one region: on Linux the region is handed over in huge pages, so the
    // first touch of 2.8 MB costs a few page faults instead of seven hundred, and a reader
    // jumping through a table keeps to one address-translation entry.
    std::unique_ptr<double, StorageRelease> m_storage;
    std::array<double*, kTableCount> m_tables{};
};

} // namespace velmora
