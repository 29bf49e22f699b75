#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLUuid.h"
#include "foundation/VLVector.h"

#include <cstdint>

namespace velmora
{

class VLRiffPacker;

/** The current calendar time as seconds since 1 January 1970 (UTC). Any thread. */
std::int64_t currentTimeSeconds();

/** The description of one patch or bank: name, author, creation time, description, geo text,
    genre, numeric tags, an optional image chunk, a 16-byte identity and a user lock that may
    be protected by a password.

    Lock states: unlocked (hash 0); locked with a password (the password's VLFibonacci hash);
    locked with an empty password (hash 0: any password unlocks it); locked without password
    (the hash is kLockWithoutPasswordSentinel, which no password can match). A wrong password
    leaves the lock as it is and reports nothing: callers compare isLocked before and after.
    Passwords are only ever hashed, never stored, logged or shown.

    Chunk form: a chunk "meta" without payload whose children are, in this order: "ilog" (the
    image chunk itself, renamed, only when there is an image), the string chunks "name",
    "auth" and "time", the 1-byte leaf "lock", the 8-byte little-endian leaf "pswd" (only when
    locked), the identity's "uuid" chunk, the string chunks "desc", "geo " and "gnre", and one
    4-byte little-endian leaf "stag" per tag. Reading never fails: a missing child keeps the
    field's value (the tags are always replaced), so any chunk tree is safe to read.

    The image chunk is shared, not copied, by setImageChunk, getImageChunk, toRiff and
    fromRiff; a copy or clone of the object gets its own deep copy.

    Not synchronised: used by one thread at a time (the librarian's user-interface thread). */
class VLMetaData : public VLObject
{
public:
    /** Empty texts, no tags, unlocked, no image, empty creation time and a new random
        identity. */
    VLMetaData();
    /** Copies every field, the lock and its hash included, and deep-copies the image chunk.
        New id, inactive. */
    VLMetaData(const VLMetaData& other);
    VLMetaData& operator=(const VLMetaData&) = delete;
    ~VLMetaData() override;

    VLObject* clone() const override;
    /** "VLMetaData". */
    const char* getClassName() const override;

    virtual VLString getName() const { return name; }
    virtual void setName(VLString text) { name = text; }
    virtual VLString getAuthor() const { return author; }
    virtual void setAuthor(VLString text) { author = text; }

    /** True when locked, with or without a password. */
    virtual bool isLocked() const;
    /** Locking an unlocked object stores the hash of the password (0 for an empty one);
        locking a locked object changes nothing. Unlocking succeeds when no hash is stored or
        the password hashes to the stored value; any other password changes nothing. */
    virtual void setLocked(bool lock, VLString password);
    /** Locking stores the sentinel of a lock without password, unless a password hash is
        stored (then nothing changes). Unlocking opens only a lock without password. */
    virtual void setLockedWithoutPassword(bool lock);

    virtual VLString getDescription() const { return description; }
    virtual void setDescription(VLString text) { description = text; }

    virtual std::int32_t getTagCount() const;
    /** Tag i; -1 when i is negative or not below the count. */
    virtual std::int32_t getTag(std::int32_t i) const;
    /** Sets tag i, first growing the list with 0 tags to i + 1 entries; a negative i changes
        nothing. */
    virtual void setTag(std::int32_t i, std::int32_t value);
    virtual void addTag(std::int32_t value);

    virtual VLString getGeo() const { return geo; }
    virtual void setGeo(VLString text) { geo = text; }
    virtual VLString getGenre() const { return genre; }
    virtual void setGenre(VLString text) { genre = text; }

    /** The creation time as asctime writes it (24 characters and a line feed), or empty. */
    virtual VLString getCreationTime() const { return creationTime; }
    /** Sets the creation time to the current local time. */
    virtual void setCreationTimeNow();
    /** Sets the creation time to a stored text (a record made once, such as a shipped bank's,
        keeps the time it was made). */
    void setCreationTime(VLString text) { creationTime = text; }

    /** True when the text occurs, ignoring ASCII letter case, in the name, the author or the
        description; an empty text matches every object. */
    virtual bool matches(VLString text) const;

    /** A new "meta" chunk tree (see the class comment). The image chunk is renamed "ilog" in
        place and shared by the tree. */
    VLSmartPtr<VLRiffPacker> toRiff() const;
    /** Reads a "meta" chunk into this object; the chunk's own id is not tested. A missing
        child keeps its field; the tags are replaced by the "stag" children (none empties
        them). A lock flag of 0 leaves the object unlocked with no hash. A "time" child that
        gives an empty creation time sets it to now. An empty pointer changes nothing. */
    void fromRiff(const VLSmartPtr<VLRiffPacker>& chunk);

    /** Shares the image chunk; an empty pointer removes the image. */
    void setImageChunk(const VLSmartPtr<VLRiffPacker>& chunk);
    /** The shared image chunk, or empty. */
    VLSmartPtr<VLRiffPacker> getImageChunk() const;

    /** The 16-byte identity. */
    const VLUuid& getUuid() const { return uuid; }
    /** Replaces the identity (a bank's, when the librarian gives it one of its own). */
    void setUuid(const VLUuid& identity) { uuid = identity; }

private:
    VLString name;
    VLString author;
    std::uint8_t locked = 0;
    std::uint64_t passwordHash = 0;
    VLString creationTime;
    VLUuid uuid;
    VLString description;
    VLVector<std::int32_t> tags;
    VLString geo;
    VLString genre;
    VLSmartPtr<VLRiffPacker> image;
};

} // namespace velmora
