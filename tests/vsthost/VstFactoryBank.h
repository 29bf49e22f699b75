#pragma once
// The factory bank as a new user's first run lists it: the identity the librarian gives it, read
// from the librarian's state file under the settings root, for the state records the host
// hands over.

#include "foundation/VLRiffPacker.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

} // namespace velmora::test
