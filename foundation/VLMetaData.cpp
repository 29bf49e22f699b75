/*
 * Keeps the descriptive fields of a record and turns the whole record into a tree of chunks and
 * back. The lock is a flag byte beside a 64-bit hash, and the two lock setters change them
 * together. Writing visits the fields in a fixed order, while reading looks children up by id and
 * gathers the tags in a pass of their own. The image chunk is held by shared pointer across all of
 * this except copying, which duplicates it.
 */
#include "foundation/VLMetaData.h"

#include "foundation/VLFibonacci.h"
#include "foundation/VLRiffPacker.h"

#include <ctime>

namespace velmora
{

namespace
{

// The result is stored in saved records, so a change to the pass count would stop existing
// passwords from matching.
std::uint64_t hashPassword(const VLString& password)
{
    return VLFibonacci::hash(reinterpret_cast<const std::uint8_t*>(password.cStr()),
                             password.length(), kLockHashPasses);
}

VLSmartPtr<VLRiffPacker> leaf(std::int32_t id, const std::uint8_t* bytes, std::int32_t length)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, length));
}

/** Reads the string child with the id into the field; true when the child exists. */
bool readString(const VLRiffPacker& form, std::int32_t id, VLString& field)
{
    const VLSmartPtr<VLRiffPacker> child = form.findChild(id, 0);
    if (!child)
        return false;
    field.fromRiff(child);
    return true;
}

} // namespace

std::int64_t currentTimeSeconds()
{
    // std::time reports failure as -1, which is passed on unchanged.
    return static_cast<std::int64_t>(std::time(nullptr));
}

VLMetaData::VLMetaData() = default;

// The base is default-constructed because its copy constructor would carry over the active flag.
// The uuid is copied, so both records share one identity until setUuid is called.
VLMetaData::VLMetaData(const VLMetaData& other)
    : VLObject(), name(other.name), author(other.author), locked(other.locked),
      passwordHash(other.passwordHash), creationTime(other.creationTime), uuid(other.uuid),
      description(other.description), tags(other.tags), geo(other.geo), genre(other.genre)
{
    // A shared chunk would let a rename or edit made through one record show in the other.
    if (other.image)
        image = VLSmartPtr<VLRiffPacker>(new VLRiffPacker(*other.image));
}

VLMetaData::~VLMetaData() = default;

VLObject* VLMetaData::clone() const
{
    return new VLMetaData(*this);
}

const char* VLMetaData::getClassName() const
{
    return "VLMetaData";
}

bool VLMetaData::isLocked() const
{
    return locked != 0;
}

void VLMetaData::setLocked(bool lock, VLString password)
{
    if (lock)
    {
        // Returning here keeps a second caller from replacing the password of an existing lock.
        if (locked != 0)
            return;
        // An empty password leaves the hash at 0, as in an unlocked record, so only the flag tells
        // the two apart.
        passwordHash = password.length() > 0 ? hashPassword(password) : 0;
        locked = 1;
        return;
    }
    if (passwordHash != 0 && hashPassword(password) != passwordHash)
        return;
    passwordHash = 0;
    locked = 0;
}

void VLMetaData::setLockedWithoutPassword(bool lock)
{
    if (lock)
    {
        // A nonzero hash means a password or the sentinel is already in place. A lock made with an
        // empty password has hash 0 and passes this test, so it becomes a lock without password.
        if (passwordHash != 0)
            return;
        locked = 1;
        passwordHash = kLockWithoutPasswordSentinel;
        return;
    }
    if (passwordHash != kLockWithoutPasswordSentinel)
        return;
    passwordHash = 0;
    locked = 0;
}

std::int32_t VLMetaData::getTagCount() const
{
    return tags.size();
}

std::int32_t VLMetaData::getTag(std::int32_t i) const
{
    // A stored tag of -1 looks the same as a bad index; compare i with getTagCount to tell them
    // apart.
    return tags.itemOr(i, -1);
}

void VLMetaData::setTag(std::int32_t i, std::int32_t value)
{
    tags.setItem(i, value);
}

void VLMetaData::addTag(std::int32_t value)
{
    tags.append(value);
}

void VLMetaData::setCreationTimeNow()
{
    creationTime = VLString::currentTimeText();
}

bool VLMetaData::matches(VLString text) const
{
    if (text.length() == 0)
        return true;
    // Index 0 is a match at the very start, hence the comparison with >= 0.
    return name.indexOfIgnoreCase(text) >= 0 || author.indexOfIgnoreCase(text) >= 0 ||
           description.indexOfIgnoreCase(text) >= 0;
}

VLSmartPtr<VLRiffPacker> VLMetaData::toRiff() const
{
    VLSmartPtr<VLRiffPacker> form(new VLRiffPacker(kChunkIdMetadata));
    if (image)
    {
        // This method is const, but that covers only the pointer: every holder of the chunk sees
        // the new id.
        image->setChunkId(kChunkIdMetadataImage);
        form->addChild(image);
    }
    form->addChild(name.toRiff(kChunkIdName));
    form->addChild(author.toRiff(kChunkIdAuthor));
    form->addChild(creationTime.toRiff(kChunkIdTime));
    form->addChild(leaf(kChunkIdLock, &locked, 1));
    if (locked != 0)
    {
        // Shifting fixes the byte order whatever the host's: a hash of 0x0102 is written as 02 01
        // followed by six zero bytes.
        std::uint8_t bytes[8];
        for (int k = 0; k < 8; ++k)
            bytes[k] = static_cast<std::uint8_t>(passwordHash >> (8 * k));
        form->addChild(leaf(kChunkIdPassword, bytes, 8));
    }
    form->addChild(uuid.toRiff());
    form->addChild(description.toRiff(kChunkIdDescription));
    form->addChild(geo.toRiff(kChunkIdGeo));
    form->addChild(genre.toRiff(kChunkIdGenre));
    for (const std::int32_t tag : tags)
    {
        // The unsigned copy keeps the bit pattern of negative tags: -2 becomes FE FF FF FF.
        const auto bits = static_cast<std::uint32_t>(tag);
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
        form->addChild(leaf(kChunkIdTag, bytes, 4));
    }
    return form;
}

void VLMetaData::fromRiff(const VLSmartPtr<VLRiffPacker>& chunk)
{
    if (!chunk)
        return;
    const VLRiffPacker& form = *chunk;

    if (const VLSmartPtr<VLRiffPacker> imageChunk = form.findChild(kChunkIdMetadataImage, 0))
        image = imageChunk;

    readString(form, kChunkIdName, name);
    readString(form, kChunkIdAuthor, author);
    // The read must come first, since the length test looks at its result. A missing child
    // short-circuits, so the present time is filled in only for a child that exists but is empty.
    if (readString(form, kChunkIdTime, creationTime) && creationTime.length() == 0)
        setCreationTimeNow();
    readString(form, kChunkIdDescription, description);
    readString(form, kChunkIdGeo, geo);
    readString(form, kChunkIdGenre, genre);

    const VLSmartPtr<VLRiffPacker> lock = form.findChild(kChunkIdLock, 0);
    // An empty payload keeps the current flag; any nonzero byte counts as locked.
    if (lock && lock->getPayloadLength() >= 1)
        locked = lock->getPayload()[0];
    // Tests the flag after the merge above, so without a lock child this object's earlier state
    // decides.
    if (locked != 0)
    {
        const VLSmartPtr<VLRiffPacker> password = form.findChild(kChunkIdPassword, 0);
        if (password && password->getPayloadLength() >= 8)
        {
            // Each byte is widened to 64 bits before shifting, because the last one moves by 56
            // places, more than an int can hold.
            std::uint64_t hash = 0;
            for (int k = 0; k < 8; ++k)
                hash |= static_cast<std::uint64_t>(password->getPayload()[k]) << (8 * k);
            passwordHash = hash;
        }
    }
    else
    {
        // An unlocked record keeps no hash, so a later lock starts from a clean state.
        passwordHash = 0;
    }

    if (const VLSmartPtr<VLRiffPacker> identity = form.findChild(kChunkIdUuid, 0))
        uuid.fromRiff(identity);

    // Tags are appended one by one below, so reading into a used record would otherwise add to its
    // old list.
    tags.clear();
    for (std::int32_t i = 0; i < form.childCount(); ++i)
    {
        const VLSmartPtr<VLRiffPacker> child = form.childAt(i);
        // Skipping short children keeps the four byte reads inside the payload. The accepted tags
        // keep the order of their chunks.
        if (child->getChunkId() != kChunkIdTag || child->getPayloadLength() < 4)
            continue;
        const std::uint8_t* bytes = child->getPayload();
        tags.append(static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) |
                                              (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                              (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                              (static_cast<std::uint32_t>(bytes[3]) << 24)));
    }
}

void VLMetaData::setImageChunk(const VLSmartPtr<VLRiffPacker>& chunk)
{
    image = chunk;
}

VLSmartPtr<VLRiffPacker> VLMetaData::getImageChunk() const
{
    return image;
}

} // namespace velmora
