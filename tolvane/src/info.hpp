// tolvane info: what each file is, told by its content, with its size and a check of its rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"

namespace tolvane::tool {

// What a file's first bytes say it is.
enum class FileKind {
    Pix,       // begins with "PIX4"
    Pak,       // begins with "PACK"
    Png,       // the PNG signature: a picture, no Tolvane file
    Jpeg,      // FF D8 FF: a picture, no Tolvane file
    LoadFile,  // anything else: a ".prg" load file has no signature of its own
};

FileKind recognise(std::span<const std::uint8_t> file) noexcept;

// For a file that is clearly not a load file, how it begins ("begins with \"PIX4\", like a .pix
// picture"); nothing otherwise.
std::optional<std::string> not_a_load_file(std::span<const std::uint8_t> file);

// What `info` prints for one file: the lines for standard output, or the first broken rule.
struct FileReport {
    std::vector<std::string> lines;
    std::optional<std::string> problem;  // the whole message, for standard error
};

FileReport describe_file(const std::string& path, std::span<const std::uint8_t> file);

// Prints a report for each file in turn. The status is 0 when every file is valid, 2 when one
// breaks its format's rules (or is no Tolvane file), and 101 when one cannot be read; each
// problem is printed on standard error and the run goes on with the next file.
int run_info(const InfoCommand& command);

}  // namespace tolvane::tool
