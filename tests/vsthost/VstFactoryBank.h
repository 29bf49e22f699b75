#pragma once
// The factory bank as a new user's first run lists it: the identity the librarian gives it, read
// from the librarian's state file under the settings root, for the state records the host
// hands over; and the slot and host parameter names of each of its patches, from the patches
// the build writes the bank from.

#include "foundation/VLRiffPacker.h"
#include "foundation/VLString.h"
#include "tools/QuorvaneFactoryPatches.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::test
{

inline std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** The identity under which the librarian lists its first bank, from its state file; empty
    while the file lists none. */
inline std::vector<std::uint8_t> firstBankIdentity(const std::filesystem::path& configRoot)
{
    const std::vector<std::uint8_t> bytes =
        readFileBytes(configRoot / "Velmora_Quorvane_1" / "Quorvane_Banks.vl_bankmgr");
    if (bytes.empty())
        return {};
    const VLRiffPacker tree(bytes.data(), static_cast<std::int64_t>(bytes.size()), true);
    const VLSmartPtr<VLRiffPacker> bank = tree.findChild(makeChunkId("bank"));
    const VLSmartPtr<VLRiffPacker> uuid =
        bank.isNull() ? bank : bank->findChild(makeChunkId("uuid"));
    const VLSmartPtr<VLRiffPacker> leaf =
        uuid.isNull() ? uuid : uuid->findChild(makeChunkId("uuid"));
    if (!tree.isValid() || leaf.isNull() || leaf->getPayloadLength() < 16)
        return {};
    return {leaf->getPayload(), leaf->getPayload() + 16};
}

/** The non-empty parameter names of a built patch, in parameter order: the host's
    parameters 0, 1, ... once the patch is loaded. */
inline std::vector<std::string> hostParameterNames(const QuorvaneFactoryPatch& patch)
{
    std::vector<std::string> names;
    const VLSmartPtr<VLRiffPacker> tree = patch.build();
    const VLSmartPtr<VLRiffPacker> list = tree->findChild(makeChunkId("vana"));
    for (std::int32_t i = 0; !list.isNull() && i < list->countChildren(makeChunkId("name")); ++i)
    {
        const VLString name(list->findChild(makeChunkId("name"), i));
        if (name.length() > 0)
            names.emplace_back(name.cStr());
    }
    return names;
}

/** The slot of the factory patch of that name; -1 when there is none. */
inline int slotNamed(const std::string& name)
{
    const auto& patches = quorvaneFactoryPatches();
    for (size_t slot = 0; slot < patches.size(); ++slot)
        if (name == patches[slot].name)
            return static_cast<int>(slot);
    return -1;
}

#if !defined(_WIN32)
/** A new user's settings root for the instances a case makes: an empty folder of its own,
    named XDG_CONFIG_HOME while the object lives; the variable's old value comes back and the
    folder goes with the object. */
class ScratchConfigRoot
{
public:
    explicit ScratchConfigRoot(const std::string& name)
        : root(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            previousValue = previous;
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }

    ~ScratchConfigRoot()
    {
        if (previousValue.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", previousValue.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    ScratchConfigRoot(const ScratchConfigRoot&) = delete;
    ScratchConfigRoot& operator=(const ScratchConfigRoot&) = delete;

    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
    std::string previousValue;
};
#endif

} // namespace velmora::test
