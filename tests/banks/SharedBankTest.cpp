// One bank file, several writers: objects in one process and separate processes update
// different slots of the same bank, and none of them loses what another wrote.

#include "banks/VLBankFile.h"
#include "banks/VLFileLock.h"
#include "tests/banks/BankTestSupport.h"
#include "tests/support/TestSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

class SharedBankTest : public JuceFolderTest
{
protected:
    juce::File file = temp.child("shared.vl_skbank");

    /** A bank whose slot k holds the patch bytes {k, k, k} (slots 0..7). */
    void makeBank()
    {
        VLBankFile bank;
        ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
        for (std::int32_t k = 0; k < 8; ++k)
            ASSERT_EQ(bank.writeCompartment(kCompartmentPatchData, k, 1, patchBytes(k), false),
                      kResultSuccess);
    }

    static juce::MemoryBlock patchBytes(std::int32_t k)
    {
        const std::uint8_t value = static_cast<std::uint8_t>(k + 1);
        const std::uint8_t bytes[] = {value, value, value};
        return juce::MemoryBlock(bytes, sizeof bytes);
    }

    /** The record that round `round` writes into `slot`; its length varies from round to
        round, so every update moves the compartments behind it. */
    static VLSmartPtr<VLMetaData> roundRecord(std::int32_t slot, int round)
    {
        VLSmartPtr<VLMetaData> meta(new VLMetaData());
        const std::string name = "slot " + std::to_string(slot) + " round " +
                                 std::to_string(round) + std::string(round % 7, '+');
        meta->setName(name.c_str());
        return meta;
    }

    static std::string nameOf(const VLSmartPtr<VLMetaData>& meta)
    {
        const VLString name = meta->getName();
        return name.cStr() != nullptr ? name.cStr() : "";
    }

    static std::string nameOf(VLBankFile& bank, std::int32_t slot)
    {
        return nameOf(bank.readPatchMetadata(slot));
    }

    /** The file opens with its checksum right and holds a whole bank whose untouched slots
        kept their patches; the named slots hold the named records. */
    void expectWholeBank(const std::vector<std::pair<std::int32_t, std::string>>& names)
    {
        VLBankFile bank;
        ASSERT_EQ(bank.openPackedFile(file, true), kResultSuccess);
        EXPECT_FALSE(bank.hadChecksumMismatch());
        EXPECT_TRUE(bank.hasExpectedCompartments());
        for (std::int32_t k = 0; k < 8; ++k)
            EXPECT_EQ(bank.readPatchData(k), patchBytes(k)) << "slot " << k;
        for (const auto& [slot, name] : names)
            EXPECT_EQ(nameOf(bank, slot), name) << "slot " << slot;
        for (const juce::File& left : temp.get().findChildFiles(juce::File::findFiles, false))
            EXPECT_EQ(left, file) << "left behind: " << left.getFileName();
    }
};

/** How the concurrent writers run: as processes of their own, or as threads of this one. */
enum class Writers
{
    processes,
    threads
};

class SharedBankWritersTest : public SharedBankTest, public ::testing::WithParamInterface<Writers>
{
};

TEST_F(SharedBankTest, ObjectsOnOneBankKeepEachOthersSlotsAndReadTheLatest)
{
    makeBank();
    VLBankFile first;
    VLBankFile second;
    VLBankFile reader;
    for (VLBankFile* bank : {&first, &second, &reader})
        ASSERT_EQ(bank->openPackedFile(file, true), kResultSuccess);

    for (int round = 0; round < 6; ++round)
    {
        ASSERT_TRUE(first.writePatchMetadata(3, roundRecord(3, round)));
        ASSERT_TRUE(second.writePatchMetadata(9, roundRecord(9, round)));
        // Each sees the other's update, through a table read before it.
        EXPECT_EQ(nameOf(first, 9), nameOf(second, 9));
        EXPECT_EQ(nameOf(reader, 3), "slot 3 round " + std::to_string(round) +
                                         std::string(round % 7, '+'));
        EXPECT_EQ(reader.readPatchData(5), patchBytes(5));
    }
    expectWholeBank({{3, "slot 3 round 5+++++"}, {9, "slot 9 round 5+++++"}, {4, ""}});
}

TEST_P(SharedBankWritersTest, WritersRewritingDifferentSlotsLoseNothing)
{
    if (const char* why = test::os::whyNoChildProcesses();
        GetParam() == Writers::processes && why != nullptr)
        GTEST_SKIP() << why;
    makeBank();
    constexpr int rounds = 40;
    const std::int32_t slots[] = {3, 9};
    // The writer: no test macros there, only its result tells.
    auto write = [&](std::int32_t slot)
    {
        VLBankFile bank;
        if (bank.openPackedFile(file, false) != kResultSuccess)
            return 2;
        for (int round = 0; round < rounds; ++round)
        {
            if (!bank.writePatchMetadata(slot, roundRecord(slot, round)))
                return 3;
            if (nameOf(bank, slot) != nameOf(roundRecord(slot, round)))
                return 4;
            if (bank.readPatchData(slot % 8) != patchBytes(slot % 8))
                return 5;
        }
        return 0;
    };
    if (GetParam() == Writers::processes)
    {
        std::vector<std::int64_t> children;
        for (const std::int32_t slot : slots)
        {
            const std::optional<std::int64_t> child =
                test::os::startChildProcess([&write, slot] { return write(slot); });
            ASSERT_TRUE(child.has_value());
            children.push_back(*child);
        }
        for (const std::int64_t child : children)
            EXPECT_EQ(test::os::waitForChild(child), 0) << "writer " << child;
    }
    else
    {
        std::vector<std::future<int>> writers;
        for (const std::int32_t slot : slots)
            writers.push_back(std::async(std::launch::async, write, slot));
        for (std::size_t k = 0; k < writers.size(); ++k)
            EXPECT_EQ(writers[k].get(), 0) << "writer of slot " << slots[k];
    }
    expectWholeBank({{3, nameOf(roundRecord(3, rounds - 1))},
                     {9, nameOf(roundRecord(9, rounds - 1))},
                     {4, ""}});
}

INSTANTIATE_TEST_SUITE_P(Writers, SharedBankWritersTest,
                         ::testing::Values(Writers::processes, Writers::threads),
                         [](const ::testing::TestParamInfo<Writers>& info)
                         { return info.param == Writers::processes ? "Processes" : "Threads"; });

TEST_F(SharedBankTest, TheLockKeepsWritersApartAndFollowsAReplacedFile)
{
    makeBank();
    VLBankFile bank;
    ASSERT_EQ(bank.openPackedFile(file, false), kResultSuccess);
    const VLFileLock::Identity before = VLFileLock::identityOf(file);
    EXPECT_EQ(before, VLFileLock::identityOf(file));
    EXPECT_FALSE(VLFileLock::identityOf(temp.child("missing")).valid);
    EXPECT_NE(VLFileLock::identityOf(temp.child("missing")),
              VLFileLock::identityOf(temp.child("missing")));

    VLFileLock held;
    ASSERT_TRUE(held.lockExclusive(file, 1000));
    VLFileLock other;
    EXPECT_FALSE(other.lockExclusive(file, 30)) << "held by another object";
    EXPECT_FALSE(other.isLocked());
    EXPECT_FALSE(other.lockExclusive(temp.child("missing"), 30));
    held.unlock();

    // An update renames a new file over the old one; a lock still held on the old one keeps
    // nobody from the new one. (On Windows the lock holds nothing of the old file open, so a
    // file made after a deletion may get the freed file index and with it the old file's lock
    // until that is let go; a file renamed into place was made while the old one still was.)
    ASSERT_TRUE(held.lockExclusive(file, 1000));
    VLBankFile writer;
    ASSERT_EQ(writer.openPackedFile(file, false), kResultSuccess);
    const std::vector<std::uint8_t> bytes = fileBytes(file);
    ASSERT_TRUE(VLFileWriter::writeFileAtomically(file, bytes.data(), bytes.size()));
    EXPECT_NE(VLFileLock::identityOf(file), before);
    EXPECT_TRUE(other.lockExclusive(file, 1000));
    other.unlock();
    held.unlock();
    ASSERT_TRUE(writer.writePatchMetadata(1, roundRecord(1, 1)));
    // The object that read the first table finds the new record.
    EXPECT_EQ(nameOf(bank, 1), "slot 1 round 1+");
}

TEST_F(SharedBankTest, ALockOnAnotherThreadWaitsUntilTheHolderLetsGo)
{
    makeBank();
    VLFileLock held;
    ASSERT_TRUE(held.lockExclusive(file, 1000));
    std::atomic<bool> timedOut{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> taken{false};
    std::promise<void> letGo;
    std::thread waiter(
        [&, released = letGo.get_future()]
        {
            VLFileLock lock;
            timedOut = !lock.lockExclusive(file, 30) && !lock.isLocked();
            waiting = true;
            if (!lock.lockExclusive(file, 60000))
                return;
            taken = true;
            released.wait();
            // Let go on the thread that took it.
            lock.unlock();
        });
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    EXPECT_TRUE(timedOut.load()) << "a short wait ends without the lock";
    EXPECT_FALSE(taken.load()) << "taken while held";
    held.unlock();
    EXPECT_TRUE(eventually([&] { return taken.load(); }));
    // Now the other thread holds it.
    VLFileLock other;
    EXPECT_FALSE(other.lockExclusive(file, 30));
    letGo.set_value();
    waiter.join();
    EXPECT_TRUE(other.lockExclusive(file, 1000));
}

TEST_F(SharedBankTest, AReaderHoldingTheBankOpenDoesNotFailAnUpdate)
{
    makeBank();
    VLBankFile bank;
    ASSERT_EQ(bank.openPackedFile(file, false), kResultSuccess);
    // Another instance reads the bank with a plain input stream, which on Windows keeps a
    // rename from replacing the file while it is open.
    auto reader = std::make_unique<juce::FileInputStream>(file);
    ASSERT_TRUE(reader->openedOk());
    char head[40];
    ASSERT_EQ(reader->read(head, sizeof head), static_cast<int>(sizeof head));
    std::future<bool> update = std::async(std::launch::async, [&]
                                          { return bank.writePatchMetadata(2, roundRecord(2, 1)); });
    // The reader keeps the file open for a moment (shorter when the update ends sooner), so
    // that the update's rename comes while it is open.
    update.wait_for(std::chrono::milliseconds(250));
    reader.reset();
    ASSERT_EQ(update.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(update.get());
    expectWholeBank({{2, nameOf(roundRecord(2, 1))}});
}

} // namespace
