#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace velmora
{

/** The process-wide set of eleven single-cycle wavetables of 32768 doubles each, from which
    the oscillators, the pulse-width player, the filter's modulation oscillator, the analysis
    window and some operators read their shapes.

    Table numbers: 0 sine, 1 soft square, 2 triangle, 3 saw, 4 raised cosine, 5 unipolar
    gate, 6 parabola arch, 7 rising chirp, 8 falling chirp, 9 sinc, 10 chirp slope (first
    difference of table 7 scaled to a peak of 1.0). Readers index the entries directly with
    a truncated phase; nobody interpolates.

    Lifetime and threads: the first call of getInstance reserves the region for all eleven
    tables (about 2.8 MB in one region of 4 MB) and computes none. Each table is computed on
    the first getTable call that asks for it (a fraction of a millisecond, under a mutex that
    only first requests take), so a process playing only the sine never pays for the other
    ten. Ask for every table a reader needs from construction, preparation or editing code
    before any audio thread reads it; after that, getTable for that table is lock-free and
    allocation-free on any thread. A table is never changed once built and lives until
    process exit. */
class VLWaveforms
{
public:
    /** Entries per table. */
    static constexpr std::int32_t kTableLength = 32768;
    /** Number of tables (numbers 0 to kTableCount - 1). */
    static constexpr std::int32_t kTableCount = 11;

    /** The one set; the first call reserves the tables' region (see the class comment).
        Never null. */
    static VLWaveforms* getInstance();

    /** The kTableLength entries of table number (0 to 10), computed on the first request for
        it (see the class comment). Any other number gives table 0 (the sine). The pointer
        stays valid until process exit. */
    const double* getTable(std::int32_t number) noexcept;

    /** Whether table number (0 to 10) has been computed. Any thread. */
    bool isTableBuilt(std::int32_t number) const noexcept;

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
    // Set (release) once a table's entries are written; read (acquire) by every getTable.
    std::array<std::atomic<bool>, kTableCount> m_built{};
    // Taken only by the first requests of tables, never once the tables a reader uses exist.
    std::mutex m_buildLock;

    void buildLocked(std::int32_t number);
};

} // namespace velmora
