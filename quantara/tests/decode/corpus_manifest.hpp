// The picture corpus's manifest, and a check that a decoder meets its expectations for one format:
// every `ok` file decodes, every `bad` one is refused, and an `either` one does one or the other.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "process_runner.hpp"

namespace quantara::testing {

struct ManifestRow {
    std::string path;
    std::string expect;
};

inline std::vector<ManifestRow> manifest_rows(const std::string& format) {
    std::ifstream in(std::string(TOLVANE_CORPUS_DIR) + "/manifest.tsv");
    std::vector<ManifestRow> rows;
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string path, row_format, expect;
        if (std::getline(fields, path, '\t') && std::getline(fields, row_format, '\t') &&
            std::getline(fields, expect, '\t') && row_format == format) {
            rows.push_back({path, expect});
        }
    }
    return rows;
}

template <class Decode>
void expect_corpus_outcomes(const std::string& format, Decode decode) {
    const std::vector<ManifestRow> rows = manifest_rows(format);
    ASSERT_FALSE(rows.empty()) << "no " << format << " files in the corpus manifest";
    for (const ManifestRow& row : rows) {
        const std::vector<std::uint8_t> bytes = tolvane::testing::read_file(std::string(TOLVANE_CORPUS_DIR) + "/" + row.path);
        std::string refusal;
        try {
            const Picture picture = decode(FileBytes(bytes));
            EXPECT_FALSE(picture.empty()) << row.path;
        } catch (const DecodeError& error) {
            refusal = error.what();
            EXPECT_FALSE(refusal.empty()) << row.path;
        }
        if (row.expect == "ok") {
            EXPECT_EQ(refusal, "") << row.path << " should decode";
        } else if (row.expect == "bad") {
            EXPECT_NE(refusal, "") << row.path << " should be refused";
        }
    }
}

}  // namespace quantara::testing
