#pragma once

#include <array>
#include <cstdint>

namespace velmora
{

/** The 32 salt bytes mixed into every lock hash. Changing them makes every stored password
    lock unopenable, so they are fixed for good. */
inline constexpr std::array<std::uint8_t, 32> kLockHashTable = {
    0x3D, 0xA7, 0x19, 0xC4, 0x52, 0xEE, 0x08, 0x91, 0x6B, 0x2F, 0xD3, 0x74, 0xB5, 0x1C, 0x8A, 0x47,
    0xF0, 0x63, 0x2A, 0x9D, 0xC8, 0x05, 0x7E, 0xB1, 0x34, 0xDB, 0x66, 0x0F, 0xA2, 0x59, 0xE3, 0x8C};

/** The pass count with which metadata locks hash their password. Chosen so that one hash
    costs a few milliseconds: unnoticeable for a user typing a password, but slow enough that
    trying every short password against a stored hash is expensive. Fixed for good, like the
    table. */
inline constexpr std::int32_t kLockHashPasses = 1000000;

/** Every hash is reduced below this value (2^63 - 1). */
inline constexpr std::uint64_t kLockHashModulus = 0x7FFFFFFFFFFFFFFFull;

/** The stored hash of an object locked without a password. It lies above kLockHashModulus,
    so no password can ever hash to it and no password opens such a lock. */
inline constexpr std::uint64_t kLockWithoutPasswordSentinel = 0xF1B0C0DEA5A5D00Dull;

/** The one-way hash of metadata lock passwords.

    The bytes are absorbed into a 64-bit state seeded from kLockHashTable with a strong
    bijective mixing step, and the state is then stirred once per pass (with the pass number
    and a table word folded in), so the cost of a hash grows linearly with the pass count.
    The result is always below kLockHashModulus.

    The class has no fields and is never instantiated; it only groups the hash with its class
    name. Any thread; allocates nothing. Never log or show the password or its hash. */
class VLFibonacci
{
public:
    virtual ~VLFibonacci();

    /** "VLFibonacci". */
    virtual const char* getClassName() const;

    /** The hash of length bytes (none when bytes is null or length is 0 or less), stirred
        passes times (no stirring when passes is 0 or less). Below kLockHashModulus. */
    static std::uint64_t hash(const std::uint8_t* bytes, std::int32_t length, std::int32_t passes);

    VLFibonacci(const VLFibonacci&) = delete;
    VLFibonacci& operator=(const VLFibonacci&) = delete;

private:
    VLFibonacci() = default;
};

} // namespace velmora
