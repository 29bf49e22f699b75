#pragma once

#include "foundation/VLException.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "network/VLOperatorChunk.h"

#include <new>

namespace velmora
{

class VLOperator;
class VLRenderEngineAttributes;

/** The factory of one operator kind. The engine's registry keeps one per kind, keyed by type
    id, and creates every operator of a patch through it while the patch loads.

    Factories hold no state and take no lock; they run on the thread that builds the engine
    (registration and prototypes) and on the event thread while it loads a patch. */
class VLVirtualOperatorFactory
{
public:
    VLVirtualOperatorFactory() = default;
    VLVirtualOperatorFactory(const VLVirtualOperatorFactory&) = delete;
    VLVirtualOperatorFactory& operator=(const VLVirtualOperatorFactory&) = delete;
    virtual ~VLVirtualOperatorFactory() = default;

    /** A new operator of the factory's kind, owned by the caller, or null when it could not be
        made. When `chunk` holds an "op  " chunk with an "attr" child the operator is loaded
        from it (stored object id, per-input settings and attributes); otherwise (an empty
        pointer, or no "attr" child) it gets its defaults and a new object id, and nothing else
        of the chunk is read. The chunk reference is released before returning. Never throws:
        an allocation failure or a loader's VLException gives null. */
    virtual VLOperator* create(VLRenderEngineAttributes* owner,
                               VLSmartPtr<VLRiffPacker> chunk) const = 0;
};

/** The factory of the operator class T, which offers the constructors T(owner) and
    T(owner, chunk). One instantiation per kind. */
template <class T> class VLOperatorClassFactory : public VLVirtualOperatorFactory
{
public:
    VLOperator* create(VLRenderEngineAttributes* owner,
                       VLSmartPtr<VLRiffPacker> chunk) const override
    {
        VLOperator* made = nullptr;
        try
        {
            if (!chunk.isNull() && chunk->countChildren(kChunkIdAttributes) != 0)
                made = new T(owner, chunk);
            else
                made = new T(owner);
        }
        catch (const std::bad_alloc&)
        {
            made = nullptr;
        }
        catch (const VLException&)
        {
            made = nullptr;
        }
        chunk.release();
        return made;
    }
};

} // namespace velmora
