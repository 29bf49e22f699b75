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

    One source node feeds one destination node through one route at most. The network runs a
    node once per internal block and reads the second of two routes from one source into one
    node from the source's previous block: two such routes would make the node hear the
    source twice, 256 frames apart (a comb on audio, a lagging copy of a control). So a
    second route from a node into a node it already feeds is refused, not merged: merging
    could only keep one route's scale and binding, which would be another patch than the
    one asked for. A signal wanted twice, or with a gain of its own, goes through an operator
    made for it (a product with a gain, a sum of constants). A refused or impossible route
    spoils the patch: build() then gives nothing and fault() says which route it was.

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

    /** Routes output `output` of node `source` into input `input` of node `destination`. False,
        with nothing routed and the patch spoilt, when a node or port does not exist or when
        `source` already feeds `destination` (through any output into any input). */
    bool connect(std::int32_t source, std::int32_t output, std::int32_t destination,
                 std::int32_t input);

    /** Binds the input to patch parameter `parameter` (0..15) and names that parameter. */
    void bind(std::int32_t node, std::int32_t input, std::int32_t parameter,
              const std::string& name, const std::string& description);

    /** The finished "ptch" tree; null when no operator was added or a route was refused. */
    VLSmartPtr<VLRiffPacker> build();

    /** What spoilt the patch (the first route refused); empty while nothing did. */
    const std::string& fault() const { return firstFault; }

    /** The tree with its parameter names and descriptions replaced by the given texts
        (parameters past the lists get empty texts). */
    static VLSmartPtr<VLRiffPacker> withParameterTexts(const VLSmartPtr<VLRiffPacker>& patch,
                                                       const std::vector<std::string>& names,
                                                       const std::vector<std::string>& descriptions);

private:
    void refuse(const std::string& why);

    std::unique_ptr<VLRenderEngineAttributes> engine;
    std::unique_ptr<VLPolyPatch> voice;
    std::int32_t nodes = 0;
    std::vector<std::string> names;
    std::vector<std::string> descriptions;
    std::string firstFault;
};

} // namespace velmora
