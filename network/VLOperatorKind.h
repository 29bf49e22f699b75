#pragma once

#include "network/VLOperator.h"
#include "network/VLOperatorKinds.h"

#include <cstdint>
#include <type_traits>

namespace velmora
{

/** A kind's attribute block when it stores none (an empty "attr" payload). */
struct VLNoAttributes
{
};

/** The identity of one operator kind, written once: clone by the kind's copy constructor, the
    class name, short name and description of kOperatorKinds, the type id, the attribute block
    (`attributes`, of type Block, whose size kOperatorKinds states) and the kind's table.

        class VLOpX : public VLOperatorKind<VLOpX, kOpTypeX, VLXAttributes>
        {
        public:
            static const VLOperatorTable kTable;
            using VLOperatorKind::VLOperatorKind;   // or constructors of its own
            ...
        };

    Derived must declare `static const VLOperatorTable kTable`; the constructors adopt it, which
    also gives the operator the ports the table names. Base is VLOperator or a class between
    it and the kind with the same two constructors. Nothing here runs on the audio thread. */
template <class Derived, std::int32_t kTypeId, class Block, class Base = VLOperator>
class VLOperatorKind : public Base
{
public:
    static_assert(findOperatorKind(kTypeId) != nullptr, "the type id names a kind");
    static_assert(std::is_empty<Block>::value
                      ? operatorKindAttrSize(kTypeId) == 0
                      : static_cast<std::int32_t>(sizeof(Block)) == operatorKindAttrSize(kTypeId),
                  "the attribute block has the size the kind stores");
    static_assert(std::is_trivially_copyable<Block>::value,
                  "the attribute block is stored byte for byte");

    explicit VLOperatorKind(VLRenderEngineAttributes* owner) : Base(owner)
    {
        this->setOperatorTable(Derived::kTable);
    }
    VLOperatorKind(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
        : Base(owner, chunk)
    {
        this->setOperatorTable(Derived::kTable);
    }
    VLOperatorKind(const VLOperatorKind&) = default;

    VLObject* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    const char* getClassName() const override { return info().className; }
    std::int32_t getTypeId() const override { return kTypeId; }
    const char* getShortName() const override { return info().shortName; }
    const char* getDescription() const override { return info().description; }

    void* getAttributeBlock() override
    {
        if constexpr (std::is_empty<Block>::value)
            return nullptr;
        else
            return &attributes;
    }
    std::int32_t getAttributeBlockSize() const override { return operatorKindAttrSize(kTypeId); }

    /** The stored settings as they are now. */
    const Block& getAttributes() const { return attributes; }

protected:
    static constexpr const VLOperatorKindInfo& info() { return *findOperatorKind(kTypeId); }

    Block attributes;
};

} // namespace velmora
