/*
 * Checks that the bank search lists each matching regular file once under its real path, and that
 * a path can be resolved even when its last part doesn't exist. One test weaves links, loops and a
 * pipe into a tree and is skipped where the system can't make them; the other needs only plain
 * files and folders. Both compare sorted path lists, so the order in which the search meets files
 * does not matter.
 */
#include "banks/VLBankFileFinder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

// The target is stored as given, so a relative one is resolved from the folder that holds the
// link, not from the working directory. A failed ASSERT leaves only this helper; the calling test
// goes on.
void link(const juce::File& at, const juce::String& target)
{
    ASSERT_TRUE(
        test::os::makeSymbolicLink(target.toStdString(), at.getFullPathName().toStdString()))
        << at.getFullPathName();
}

// Every file gets the same text, so the search can tell a bank from notes.txt only by its name.
void touch(const juce::File& file)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(file.replaceWithText("bank"));
}

// Duplicates are kept, so a file found twice makes the lists differ.
std::vector<std::string> sortedPaths(const juce::Array<juce::File>& files)
{
    std::vector<std::string> paths;
    for (const juce::File& file : files)
        paths.push_back(file.getFullPathName().toStdString());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Links to files and folders, loops of links, a named pipe, a dangling link and a folder with
// a bank's name: each bank file is found once, by its real path, and the search ends.
TEST(BankFileFinderTest, EachRegularFileOnceByItsRealPathThroughAnyLinks)
{
    for (const char* why : {test::os::whyNoSymbolicLinks(), test::os::whyNoNamedPipes()})
        if (why != nullptr)
            GTEST_SKIP() << why;
    juce::ScopedJuceInitialiser_GUI juce;
    TempFolder temp;
    // The temporary folder may itself lie behind a link; expected paths built on the unresolved
    // one would then not match the real paths found.
    const juce::File root = VLBankFileFinder::realFile(temp.get());
    const juce::File tree = root.getChildFile("tree");
    const juce::File outside = root.getChildFile("outside");
    touch(tree.getChildFile("a.vl_skbank"));
    touch(tree.getChildFile("notes.txt"));
    touch(tree.getChildFile("sub").getChildFile("b.vl_skbank"));
    touch(tree.getChildFile("folder.vl_skbank").getChildFile("c.vl_skbank"));
    touch(outside.getChildFile("d.vl_skbank"));
    // Three ways to go round for ever: loop leads up to tree, self to sub, and back to tree by its
    // absolute path. A search that didn't recognise a folder already visited would descend through
    // sub/loop/sub/loop without end.
    link(tree.getChildFile("sub").getChildFile("loop"), "..");
    link(tree.getChildFile("sub").getChildFile("self"), ".");
    link(tree.getChildFile("sub").getChildFile("back"), tree.getFullPathName());
    link(tree.getChildFile("other"), "sub");
    // Resolves to the b.vl_skbank that the search also meets directly, so the two must merge into
    // one result.
    link(tree.getChildFile("alias.vl_skbank"), "sub/b.vl_skbank");
    link(tree.getChildFile("dangling.vl_skbank"), "missing.vl_skbank");
    link(tree.getChildFile("away"), outside.getFullPathName());
    // The name matches but a pipe is not a regular file, and opening one to read can block until a
    // writer appears.
    ASSERT_TRUE(test::os::makeNamedPipe(
        tree.getChildFile("pipe.vl_skbank").getFullPathName().toStdString()));

    // Four results: three inside tree, and d.vl_skbank, reached only through the link away.
    const juce::Array<juce::File> found = VLBankFileFinder::findFiles(tree, "*.vl_skbank");
    EXPECT_EQ(sortedPaths(found),
              sortedPaths({tree.getChildFile("a.vl_skbank"),
                           tree.getChildFile("sub").getChildFile("b.vl_skbank"),
                           tree.getChildFile("folder.vl_skbank").getChildFile("c.vl_skbank"),
                           outside.getChildFile("d.vl_skbank")}));
    // Searched through a link, the files still carry their real paths.
    EXPECT_EQ(sortedPaths(VLBankFileFinder::findFiles(tree.getChildFile("other"), "*.vl_skbank")),
              sortedPaths({tree.getChildFile("sub").getChildFile("b.vl_skbank"),
                           tree.getChildFile("a.vl_skbank"),
                           tree.getChildFile("folder.vl_skbank").getChildFile("c.vl_skbank"),
                           outside.getChildFile("d.vl_skbank")}));
    // A start that is missing, or is a file rather than a folder, gives an empty list even for the
    // pattern that matches everything.
    EXPECT_TRUE(VLBankFileFinder::findFiles(root.getChildFile("missing"), "*").isEmpty());
    EXPECT_TRUE(VLBankFileFinder::findFiles(tree.getChildFile("a.vl_skbank"), "*").isEmpty());

    EXPECT_EQ(VLBankFileFinder::realFile(tree.getChildFile("alias.vl_skbank")),
              tree.getChildFile("sub").getChildFile("b.vl_skbank"));
    // No x exists: the link other is resolved to sub and the missing name is kept behind it.
    EXPECT_EQ(VLBankFileFinder::realFile(tree.getChildFile("other").getChildFile("x")),
              tree.getChildFile("sub").getChildFile("x"));
}

// Without links: every bank file of the tree by its full path, a folder with a bank's name
// searched into, nothing else.
TEST(BankFileFinderTest, EveryBankFileOfAPlainTree)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TempFolder temp;
    const juce::File tree = VLBankFileFinder::realFile(temp.get()).getChildFile("tree");
    const juce::File banks[] = {tree.getChildFile("a.vl_skbank"),
                                tree.getChildFile("sub").getChildFile("b.vl_skbank"),
                                tree.getChildFile("folder.vl_skbank").getChildFile("c.vl_skbank")};
    for (const juce::File& bank : banks)
        touch(bank);
    touch(tree.getChildFile("notes.txt"));
    EXPECT_EQ(sortedPaths(VLBankFileFinder::findFiles(tree, "*.vl_skbank")),
              sortedPaths({banks[0], banks[1], banks[2]}));
    // With no link on the way the path comes back unchanged, though x doesn't exist.
    EXPECT_EQ(VLBankFileFinder::realFile(tree.getChildFile("sub").getChildFile("x")),
              tree.getChildFile("sub").getChildFile("x"));
}

} // namespace
