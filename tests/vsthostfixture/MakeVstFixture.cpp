// Lays out what a user of the plug-in has before a host loads it: a bank file of our own
// writer with a patch in slot 0 and the factory's Drone in slot 1, listed in the librarian
// state of the settings folder under the settings root given. Writes the bank's identity (16
// bytes) to <root>/bank.uuid, for the state records the VST host tests hand the plug-in.
//
// The patch in slot 0 plays input channel 1 through the Output operator; a sum that nothing
// hears binds its inputs to patch parameters 0 and 1, so the host sees two parameters. Drone
// sounds by itself, for the cases that need the plug-in playing without notes or input (the
// Windows builds list no factory bank beside the plug-in).
//
// With "--damage <bank>" it damages that bank file instead, as a file that lost its way in
// a copy might be: one compartment more than a whole bank holds, with the container's
// checksum right, so only the bank's own check refuses it.
//
// With "--list-again <settings root>" it removes every bank the librarian under that root
// lists and adds the same files again, as a user does who unloads a bank and loads its file
// once more.

#include "banks/VLBankFile.h"
#include "banks/VLBankFileManager.h"
#include "engine/VLPolyPatch.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLRiffPacker.h"
#include "network/operators/VLOpSum.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/support/ReferencePatches.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tools/QuorvaneFactoryPatches.h"
#include "tools/VLBankWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace velmora;

namespace
{

std::vector<std::uint8_t> bytesOf(const VLSmartPtr<VLRiffPacker>& chunk)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chunk->chunkSize()));
    if (!chunk->writeChunk(bytes.data(), false))
        bytes.clear();
    return bytes;
}

VLSmartPtr<VLRiffPacker> leaf(std::int32_t id, const std::vector<std::uint8_t>& payload)
{
    return VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(id, payload.data(), static_cast<std::int32_t>(payload.size())));
}

/** The slot as the patch editor stores it: a version record 1.4.0 and the "ptch" bytes. */
juce::MemoryBlock slotBytes()
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    if (voice.loadLayer(test::inputToOutputPatch(), 0) != 1)
        return {};
    auto* sum = new VLOpSum(&engine);
    sum->setPortCount(VLNetNode::kInputPort, 2);
    sum->setInputControlMap(0, 0);
    sum->setInputControlMap(1, 1);
    voice.addNode(0, sum);

    VLSmartPtr<VLRiffPacker> tree(new VLRiffPacker(makeChunkId("RIFF")));
    std::vector<std::uint8_t> version;
    for (std::uint32_t x : {1u, 4u, 0u, 1u})
        for (int b = 0; b < 4; ++b)
            version.push_back(static_cast<std::uint8_t>(x >> (8 * b)));
    tree->addChild(leaf(makeChunkId("ver "), version));
    tree->addChild(leaf(makeChunkId("data"), bytesOf(voice.saveLayerPatch(0))));
    const std::vector<std::uint8_t> bytes = bytesOf(tree);
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--damage")
    {
        VLBankFile bank;
        const juce::File path(juce::String::fromUTF8(argv[2]));
        return bank.openPackedFile(path, true) == 1 &&
                       bank.insertRiffCompartment(kCompartmentBankMeta, 1,
                                                  VLMetaData().toRiff()) == 1
                   ? 0
                   : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--list-again")
    {
        const juce::File root(juce::String::fromUTF8(argv[2]));
        test::ScriptedPromptService prompts;
        VLBankFileManager manager(prompts);
        manager.setStateFilePath(
            root.getChildFile("Velmora_Quorvane_1").getChildFile("Quorvane_Banks.vl_bankmgr"));
        if (!manager.loadLibrarianState() || manager.getBankCount() == 0)
            return 1;
        std::vector<juce::File> files;
        while (manager.getBankCount() > 0)
        {
            files.push_back(manager.getBankFilePath(0));
            if (manager.removeBank(0) != 1)
                return 1;
        }
        for (const juce::File& file : files)
            if (!manager.addBank(manager.getBankCount(), file))
                return 1;
        return prompts.prompts.empty() ? 0 : 1;
    }
    if (argc != 2)
    {
        std::fprintf(stderr,
                     "usage: %s <settings root> | --damage <bank> | --list-again <settings root>\n",
                     argv[0]);
        return 2;
    }
    const juce::File root(juce::String::fromUTF8(argv[1]));
    const juce::File settings = root.getChildFile("Velmora_Quorvane_1");
    const juce::File bankPath = root.getChildFile("banks").getChildFile("fixture.vl_skbank");
    if (!settings.createDirectory() || !bankPath.getParentDirectory().createDirectory())
        return 1;

    VLBankFile bank;
    const juce::MemoryBlock slot = slotBytes();
    const auto& factory = quorvaneFactoryPatches();
    const auto drone = std::find_if(factory.begin(), factory.end(), [](const auto& patch)
                                    { return std::string(patch.name) == "Drone"; });
    if (slot.getSize() == 0 || drone == factory.end() || bank.createEmptyBank(bankPath) != 1 ||
        bank.writeCompartment(kCompartmentPatchData, 0, 1, slot, false) != 1 ||
        !VLBankWriter::writeSlot(bank, test::fixtureDroneSlot,
                                 VLBankWriter::slotBytes(drone->build())))
        return 1;

    test::ScriptedPromptService prompts;
    VLBankFileManager manager(prompts);
    if (!manager.setStateFilePath(settings.getChildFile("Quorvane_Banks.vl_bankmgr")) ||
        !manager.loadLibrarianState() || !manager.addBank(0, bankPath) ||
        !manager.saveLibrarianState())
        return 1;
    const auto uuid = manager.getBankUuid(0).bytes();
    return root.getChildFile("bank.uuid").replaceWithData(uuid.data(), uuid.size()) ? 0 : 1;
}
