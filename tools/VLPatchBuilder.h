#pragma once

#include "engine/VLPolyPatch.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLRiffPacker.h"
#include "network/VLOperator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{

/** Builds one patch ("ptch" tree) in code: operators are added in node order, wired by their
    port numbers and their inputs bound to named patch parameters, and the tree is written by
    the voice's own writer, so a built patch is exactly what the engine loads and saves.

    Used by the factory-bank generator and by tests that need whole patches. One thread. */
class VLPatchBuilder
{
public:
    VLPatchBuilder();
    ~VLPatchBuilder();
    VLPatchBuilder(const VLPatchBuilder&) = delete;
    VLPatchBuilder& operator=(const VLPatchBuilder&) = delete;

    /** The engine attributes new operators are made for. */
    VLRenderEngineAttributes* getEngine() { return engine.get(); }

    /** Appends the operator (the builder's from now on) and returns its node index. */
    std::int32_t add(VLOperator* op);
    /** Makes one operator of that kind for this builder's engine, appends it and returns it. */
    template <typename Kind>
    Kind& make(std::int32_t* index = nullptr)
    {
        auto* op = new Kind(engine.get());
        const std::int32_t at = add(op);
        if (index != nullptr)
            *index = at;
        return *op;
    }

    /** Routes output `output` of node `source` into input `input` of node `destination`; false
        when a node or port does not exist. */
    bool connect(std::int32_t source, std::int32_t output, std::int32_t destination,
                 std::int32_t input);

    /** Binds the input to patch parameter `parameter` (0..15) and names that parameter. */
    void bind(std::int32_t node, std::int32_t input, std::int32_t parameter,
              const std::string& name, const std::string& description);

    /** The finished "ptch" tree; null when no operator was added. */
    VLSmartPtr<VLRiffPacker> build();

    /** The tree with its parameter names and descriptions replaced by the given texts
        (parameters past the lists get empty texts). */
    static VLSmartPtr<VLRiffPacker> withParameterTexts(const VLSmartPtr<VLRiffPacker>& patch,
                                                       const std::vector<std::string>& names,
                                                       const std::vector<std::string>& descriptions);

private:
    std::unique_ptr<VLRenderEngineAttributes> engine;
    std::unique_ptr<VLPolyPatch> voice;
    std::int32_t nodes = 0;
    std::vector<std::string> names;
    std::vector<std::string> descriptions;
};

} // namespace velmora
