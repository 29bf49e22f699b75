/*
 * Collects operators, routes and parameter bindings in one voice, which then writes them out as a
 * patch tree. The indices that add returns are what connect and bind take, so operators come
 * first. A refused route leaves its text in firstFault, and from then on build gives a null tree.
 * Parameter texts are kept beside the voice and put into the saved tree at the end.
 */
#include "tools/VLPatchBuilder.h"

#include "foundation/VLString.h"
#include "network/VLNetRoute.h"
#include "network/operators/VLOperatorRegistry.h"

namespace velmora
{
namespace
{

constexpr std::int32_t kLayer = 0;

// Writes exactly kParameterTextCount items, padding with empty texts, because an item's position
// is what ties it to its parameter.
VLSmartPtr<VLRiffPacker> textList(std::int32_t listId, std::int32_t itemId,
                                  const std::vector<std::string>& texts)
{
    VLSmartPtr<VLRiffPacker> list(new VLRiffPacker(listId));
    for (std::int32_t i = 0; i < VLPolyPatch::kParameterTextCount; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        list->addChild(VLString(at < texts.size() ? texts[at].c_str() : "").toRiff(itemId));
    }
    return list;
}

} // namespace

VLPatchBuilder::VLPatchBuilder()
    : engine(std::make_unique<VLRenderEngineAttributes>())
{
    registerOperatorKinds(*engine);
    voice = std::make_unique<VLPolyPatch>(engine.get());
}

VLPatchBuilder::~VLPatchBuilder()
{
    // The voice's operators refer to the engine attributes: the voice goes first.
    voice.reset();
}

std::int32_t VLPatchBuilder::add(VLOperator* op)
{
    voice->addNode(kLayer, op);
    return nodes++;
}

bool VLPatchBuilder::connect(std::int32_t source, std::int32_t output, std::int32_t destination,
                             std::int32_t input)
{
    const std::string route = "route from node " + std::to_string(source) + " output " +
                              std::to_string(output) + " into node " + std::to_string(destination) +
                              " input " + std::to_string(input);
    // Ports play no part in this test: once node 0 feeds input 0 of node 1, a route from node 0
    // into input 1 of node 1 is refused too.
    for (std::int32_t r = 0; r < voice->getRouteCount(kLayer); ++r)
    {
        const VLNetRoute* existing = voice->getRoute(kLayer, r);
        if (existing != nullptr && existing->getSourceNode() == source &&
            existing->getDestinationNode() == destination)
        {
            refuse(route + ": the source already feeds that node");
            return false;
        }
    }
    if (voice->connect(kLayer, source, output, destination, input, false) == nullptr)
    {
        refuse(route + ": no such node or port");
        return false;
    }
    return true;
}

void VLPatchBuilder::refuse(const std::string& why)
{
    // Later faults are dropped, as they may only follow from the first. The text must not be
    // empty, since build takes an empty one to mean no fault.
    if (firstFault.empty())
        firstFault = why;
}

void VLPatchBuilder::bind(std::int32_t node, std::int32_t input, std::int32_t parameter,
                          const std::string& name, const std::string& description)
{
    // An unknown parameter or node is passed over without a fault, so build still succeeds, just
    // without that binding.
    if (parameter < 0 || parameter >= VLPolyPatch::kParameterTextCount)
        return;
    VLNetNode* target = voice->getNode(kLayer, node);
    if (target == nullptr)
        return;
    target->setInputControlMap(input, parameter);
    const auto at = static_cast<std::size_t>(parameter);
    // The lists reach only as far as the highest parameter bound: binding 5 first makes six
    // entries, 0 to 4 empty. Binding a second input to the same parameter replaces its texts, and
    // the later ones win.
    if (names.size() <= at)
    {
        names.resize(at + 1);
        descriptions.resize(at + 1);
    }
    names[at] = name;
    descriptions[at] = description;
}

VLSmartPtr<VLRiffPacker> VLPatchBuilder::build()
{
    if (!firstFault.empty())
        return VLSmartPtr<VLRiffPacker>();
    const VLSmartPtr<VLRiffPacker> saved = voice->saveLayerPatch(kLayer);
    if (saved.isNull())
        return saved;
    return withParameterTexts(saved, names, descriptions);
}

VLSmartPtr<VLRiffPacker>
VLPatchBuilder::withParameterTexts(const VLSmartPtr<VLRiffPacker>& patch,
                                   const std::vector<std::string>& names,
                                   const std::vector<std::string>& descriptions)
{
    VLSmartPtr<VLRiffPacker> result(new VLRiffPacker(patch->getChunkId()));
    // Children keep their order. Text lists are replaced where they stand, so a tree that has none
    // gets none.
    for (std::int32_t c = 0; c < patch->childCount(); ++c)
    {
        const VLSmartPtr<VLRiffPacker> child = patch->childAt(c);
        if (child->getChunkId() == kChunkIdParameterNames)
            result->addChild(textList(kChunkIdParameterNames, kChunkIdName, names));
        else if (child->getChunkId() == kChunkIdParameterDescriptions)
            result->addChild(
                textList(kChunkIdParameterDescriptions, kChunkIdDescription, descriptions));
        else
            result->addChild(child);
    }
    return result;
}

} // namespace velmora
