// Every picture of the corpus through the built program: `ok` pictures convert, `bad`
// ones are refused with "Failed to open image" and leave an existing output file alone, and
// `either` ones do one or the other; none may end the program by a signal or another status.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace {

struct CorpusRow {
    std::string path;    // relative to the corpus folder
    std::string format;  // the decoder chosen by the extension
    std::string expect;  // ok, bad or either
    std::string name;    // the path as a test name
};

// Shown by the test framework for a failing row.
void PrintTo(const CorpusRow& row, std::ostream* out) { *out << row.path << " (" << row.expect << ")"; }

std::string test_name(const std::string& path) {
    std::string name;
    for (const char c : path) name.push_back(std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_');
    return name;
}

std::vector<CorpusRow> corpus_rows() {
    std::ifstream in(std::string(TOLVANE_CORPUS_DIR) + "/manifest.tsv");
    std::vector<CorpusRow> rows;
    std::set<std::string> names;
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        CorpusRow row;
        if (!std::getline(fields, row.path, '\t') || !std::getline(fields, row.format, '\t') ||
            !std::getline(fields, row.expect, '\t')) {
            continue;
        }
        row.name = test_name(row.path);
        while (!names.insert(row.name).second) row.name += "_";
        rows.push_back(row);
    }
    return rows;
}

// A small target keeps the conversions quick; 32 × 16 gives 8 + 16 × 16 bytes.
constexpr const char* TARGET_W = "32";
constexpr const char* TARGET_H = "16";
constexpr std::size_t PIX_SIZE = 8 + 16 * 16;
const std::string UNTOUCHED = "an earlier output that a refusal leaves alone\n";

class CorpusConformance : public ::testing::TestWithParam<CorpusRow> {};

TEST_P(CorpusConformance, ConvertsOrRefusesAsExpected) {
    const CorpusRow& row = GetParam();
    const tolvane::testing::ScratchDir scratch;
    const auto output = scratch / "out.pix";
    tolvane::testing::write_file(output, UNTOUCHED);
    const std::string input = std::string(TOLVANE_CORPUS_DIR) + "/" + row.path;

    const auto result = tolvane::testing::run(QUANTARA_EXE, {input, output.string(), TARGET_W, TARGET_H});
    const std::vector<std::uint8_t> written = tolvane::testing::read_file(output);
    const std::string context = row.format + " file expected " + row.expect + "; stderr: " + result.err;

    ASSERT_TRUE(result.status == 0 || result.status == 101) << "status " << result.status << " for a " << context;
    if (row.expect == "ok") {
        EXPECT_EQ(result.status, 0) << context;
    } else if (row.expect == "bad") {
        EXPECT_EQ(result.status, 101) << context;
    }
    if (result.status == 0) {
        EXPECT_EQ(written.size(), PIX_SIZE) << context;
        // Decoding libraries must not talk on the console.
        EXPECT_EQ(result.err, "") << context;
    } else {
        EXPECT_TRUE(result.err.starts_with("Failed to open image")) << context;
        EXPECT_EQ(std::string(written.begin(), written.end()), UNTOUCHED) << "a refusal changed the output file; " << context;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusConformance, ::testing::ValuesIn(corpus_rows()),
                         [](const ::testing::TestParamInfo<CorpusRow>& row_info) { return row_info.param.name; });

TEST(CorpusManifest, ListsThePictures) {
    const std::vector<CorpusRow> rows = corpus_rows();
    EXPECT_GE(rows.size(), 700u);
    for (const CorpusRow& row : rows) {
        EXPECT_TRUE(row.expect == "ok" || row.expect == "bad" || row.expect == "either") << row.path << ": " << row.expect;
    }
}

}  // namespace
