#pragma once

#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace velmora
{

/** A kind's attribute block when it stores none (an empty "attr" payload). */
struct VLNoAttributes
{
};

/** Where VLOperatorKind keeps the attribute block: the member `attributes`. Block void: the
    kind's Base keeps the block and answers for it (the summing and product kinds). */
template <class Block> class VLOperatorKindBlock
{
public:
    /** The stored settings as they are now. */
    const Block& getAttributes() const { return attributes; }

protected:
    /** The opening of every kind's applyAttributes: copies `record` over the block when one is
        given and it is not the block itself. Whether a record was given. */
    bool adoptRecord(const void* record)
    {
        if (record != nullptr && record != &attributes)
            std::memcpy(&attributes, record, sizeof attributes);
        return record != nullptr;
    }

    Block attributes;
};

template <> class VLOperatorKindBlock<void>
{
};

/** The bytes a block of that type stores: 0 for an empty one, -1 for void. */
template <class Block> constexpr std::int32_t storedBlockSize()
{
    if constexpr (std::is_void<Block>::value)
        return -1;
    else if constexpr (std::is_empty<Block>::value)
        return 0;
    else
        return static_cast<std::int32_t>(sizeof(Block));
}

/** From which chunk version on VLOperatorKind reads a kind's stored attribute block: 0 (every
    version) unless the kind declares `static constexpr std::uint32_t kFirstStoredVersion`,
    older chunks having stored none. */
template <class Kind, class = void> struct VLFirstStoredVersion
{
    static constexpr std::uint32_t value = 0;
};

template <class Kind>
struct VLFirstStoredVersion<Kind, std::void_t<decltype(Kind::kFirstStoredVersion)>>
{
    static constexpr std::uint32_t value = Kind::kFirstStoredVersion;
};

/** Whether a kind reads its stored attribute block itself (older layouts to convert, or
    derived state built only from a stored block): it declares
    `static constexpr bool kReadsOwnBlock = true`. */
template <class Kind, class = void> struct VLReadsOwnBlock : std::false_type
{
};

template <class Kind>
struct VLReadsOwnBlock<Kind, std::void_t<decltype(Kind::kReadsOwnBlock)>>
    : std::bool_constant<Kind::kReadsOwnBlock>
{
};

/** The identity of one operator kind, written once: clone by the kind's copy constructor, the
    class name, short name and description of kOperatorKinds, the type id, the attribute block
    (`attributes`, of type Block, whose size kOperatorKinds states; VLNoAttributes for none,
    void when Base keeps it) and the kind's table.

        class VLOpX : public VLOperatorKind<VLOpX, kOpTypeX, VLXAttributes>
        {
        public:
            static const VLOperatorTable kTable;
            using VLOperatorKind::VLOperatorKind;   // or constructors of its own
            ...
        };

    Derived must declare `static const VLOperatorTable kTable`; the constructors adopt it, which
    also gives the operator the ports the table names. Made from a chunk, the kind's stored
    block is read as well (whole or not at all; see VLFirstStoredVersion and VLReadsOwnBlock):
    the kind's own constructor then only applies it. Base is VLOperator or a class between it
    and the kind whose constructors take the owner first. Nothing here runs on the audio
    thread. */
template <class Derived, std::int32_t kTypeId, class Block, class Base = VLOperator>
class VLOperatorKind : public Base, public VLOperatorKindBlock<Block>
{
    static constexpr bool kBaseHoldsBlock = std::is_void<Block>::value;
    static constexpr bool kNoBlock = !kBaseHoldsBlock && std::is_empty<Block>::value;

public:
    static_assert(findOperatorKind(kTypeId) != nullptr, "the type id names a kind");
    static_assert(kBaseHoldsBlock || storedBlockSize<Block>() == operatorKindAttrSize(kTypeId),
                  "the attribute block has the size the kind stores");
    static_assert(kBaseHoldsBlock || std::is_trivially_copyable<Block>::value,
                  "the attribute block is stored byte for byte");

    /** The base's constructor with the same arguments (the owner, then a chunk and whatever
        else Base takes), then the kind's table and its ports, then the stored block when the
        first argument is a chunk. */
    template <class... Args>
    explicit VLOperatorKind(VLRenderEngineAttributes* owner, const Args&... args)
        : Base(owner, args...)
    {
        this->setOperatorTable(Derived::kTable);
        if constexpr (sizeof...(Args) > 0)
            readStoredBlock(args...);
    }
    VLOperatorKind(const VLOperatorKind&) = default;

    VLObject* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    const char* getClassName() const override { return info().className; }
    std::int32_t getTypeId() const override { return kTypeId; }
    const char* getShortName() const override { return info().shortName; }
    const char* getDescription() const override { return info().description; }

    void* getAttributeBlock() override
    {
        if constexpr (kBaseHoldsBlock)
            return Base::getAttributeBlock();
        else if constexpr (kNoBlock)
            return nullptr;
        else
            return &this->attributes;
    }
    /** Copies a record over the block when one is given: what applyAttributes does for a
        kind that derives nothing from its block (kinds that do override it). */
    void applyAttributes(const void* record) override
    {
        if constexpr (kBaseHoldsBlock || kNoBlock)
            Base::applyAttributes(record);
        else
            this->adoptRecord(record);
    }
    std::int32_t getAttributeBlockSize() const override
    {
        if constexpr (kBaseHoldsBlock)
            return Base::getAttributeBlockSize();
        else
            return operatorKindAttrSize(kTypeId);
    }

protected:
    static constexpr const VLOperatorKindInfo& info() { return *findOperatorKind(kTypeId); }

private:
    template <class... Rest>
    void readStoredBlock(const VLSmartPtr<VLRiffPacker>& chunk, const Rest&...)
    {
        if constexpr (!kBaseHoldsBlock && !kNoBlock && !VLReadsOwnBlock<Derived>::value)
        {
            // Compared unsigned, as every kind compares stored versions: a wrapped value is
            // large.
            constexpr std::uint32_t first = VLFirstStoredVersion<Derived>::value;
            if (first == 0 || readOperatorVersion(chunk.get()).value() >= first)
                readAttributeBlock(chunk.get(), this->attributes);
        }
    }
    /** Made from something other than a chunk: nothing stored to read. */
    template <class First, class... Rest> void readStoredBlock(const First&, const Rest&...) {}
};

} // namespace velmora
