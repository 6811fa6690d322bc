/*
 * Checks the steps around packing a directory into a .pak archive: choosing and ordering the input
 * files, wording the report and error lines, and the tolvane directory and status calls the choice
 * rests on. The file tests build their input in a ScratchDir and compare what comes back with what
 * they wrote there.
 */
#include "packer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace bundra {
namespace {

namespace fs = std::filesystem;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;

// A slot holds an index, an offset and a size, in that order. 4294967296 is one past the largest
// 32-bit value, so each case puts a single field over the limit and expects the message to name
// that one.
TEST(TooLarge, NamesTheFileAndTheFieldThatOverflows) {
    struct Case {
        PakSlot slot;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{0, 32, 4294967296},
         "Cannot pack 'BIG.BIN': its size of 4294967296 bytes is past the 32-bit limit of a .pak record (4294967295)"},
        {{1, 4294967296, 0},
         "Cannot pack 'BIG.BIN': its offset 4294967296 is past the 32-bit limit of a .pak record (4294967295)"},
    };
    for (const Case& c : cases) {
        const tolvane::Failure failure = too_large("BIG.BIN", c.slot);
        EXPECT_EQ(failure.what(), c.message);
        EXPECT_EQ(failure.status(), 101);
    }
}

TEST(PackedLine, PadsToSixteenCharactersAndNeverCuts) {
    EXPECT_EQ(packed_line("A.TXT", {0, 56, 3}), "Packed: A.TXT            (3 bytes, offset 56)");
    EXPECT_EQ(packed_line("ABCDEFGHIJKLMNOP", {0, 32, 0}), "Packed: ABCDEFGHIJKLMNOP (0 bytes, offset 32)");
    // Six two-byte characters take 12 bytes but get ten spaces of padding, so the width is counted
    // in characters; counting bytes would add only four.
    EXPECT_EQ(packed_line("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", {0, 4294967295, 4294967295}),
              "Packed: \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(10, ' ') +
                  " (4294967295 bytes, offset 4294967295)");
}

TEST(SortCandidates, ComparesUnsignedBytesWithPrefixesFirst) {
    std::vector<PackCandidate> candidates;
    for (const char* name : {"\xC3\xA9", "a.bin", "A.TXT", "B.BIN", "A", "0", "\x7F"}) {
        candidates.push_back({std::string("dir/") + name, name, 0});
    }
    // Bytes 0x7F and 0xC3 must follow the letters. Compared as signed char, 0xC3 would be negative
    // and sort first.
    sort_candidates(candidates);
    std::vector<std::string> names;
    for (const auto& candidate : candidates) names.push_back(candidate.name);
    EXPECT_EQ(names, (std::vector<std::string>{"0", "A", "A.TXT", "B.BIN", "a.bin", "\x7F", "\xC3\xA9"}));
}

TEST(ListCandidates, ChoosesRegularFilesAndReportsLongNames) {
    ScratchDir scratch;
    write_file(scratch / "SHORT.TXT", "12345");
    write_file(scratch / "A_NAME_LONGER_THAN_16", "x");
    write_file(scratch / "OUTPUT.PAK", "old archive");
    fs::create_directory(scratch / "SUB");
    std::vector<std::string> skipped;
    // The archive has to exist by now, since the listing is given its identity in order to leave
    // it out.
    const auto output = tolvane::status_following_links((scratch / "OUTPUT.PAK").string());
    ASSERT_TRUE(output.has_value());
    const auto candidates = list_candidates(scratch.path().string(), output->identity,
                                            [&](const std::string& name) { skipped.push_back(name); });
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].name, "SHORT.TXT");
    EXPECT_EQ(candidates[0].path, (scratch / "SHORT.TXT").string());
    EXPECT_EQ(candidates[0].listed_size, 5u);
    // Only the 21-byte name goes to the callback; the output archive and the directory SUB are
    // passed over silently.
    EXPECT_EQ(skipped, std::vector<std::string>{"A_NAME_LONGER_THAN_16"});
}

TEST(DirectoryListing, YieldsRawNamesWithoutSelfAndParent) {
    ScratchDir scratch;
    const std::vector<std::string> made = {"plain", "caf\xE9", "sub", ".hidden"};
    // Every entry, sub included, is an ordinary file here. The lone byte E9 in one name is not
    // valid UTF-8, so a listing that converted names would not match.
    for (const auto& name : made) write_file(scratch / name, "");
    auto listing = tolvane::DirectoryListing::open(scratch.path().string());
    std::vector<std::string> seen;
    while (auto name = listing.next()) seen.push_back(*name);
    // Directory order is unspecified, so both lists are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected = made;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    EXPECT_THROW(tolvane::DirectoryListing::open((scratch / "missing").string()), tolvane::IoError);
}

TEST(PathStatus, FollowsLinksAndTellsIdentity) {
    ScratchDir scratch;
    write_file(scratch / "file", "abc");
    // Relative link targets resolve from the link's own directory, so this one reaches the file
    // beside it.
    fs::create_symlink("file", scratch / "link");
    fs::create_symlink("nowhere", scratch / "broken");
    const auto file = tolvane::status_following_links((scratch / "file").string());
    const auto link = tolvane::status_following_links((scratch / "link").string());
    const auto directory = tolvane::status_following_links(scratch.path().string());
    ASSERT_TRUE(file && link && directory);
    EXPECT_TRUE(file->regular_file);
    EXPECT_EQ(file->size, 3u);
    EXPECT_TRUE(link->regular_file);
    EXPECT_EQ(link->identity, file->identity);
    EXPECT_FALSE(directory->regular_file);
    EXPECT_NE(directory->identity, file->identity);
    EXPECT_FALSE(tolvane::status_following_links((scratch / "broken").string()).has_value());
}

}  // namespace
}  // namespace bundra
