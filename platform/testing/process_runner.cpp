/*
 * Holds the helpers that need no direct system calls: turning a thrown IoError into its text,
 * clearing away a scratch directory, and reading and writing whole files in binary. The text form
 * of write_file copies into bytes and calls the other, so both truncate and report failure alike.
 */
#include "process_runner.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "failure.hpp"

namespace tolvane::testing {

std::string io_error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const IoError& error) {
        return error.description();
    }
    return "no error";
}

ScratchDir::~ScratchDir() {
    // A file system failure lands in the error code; thrown from a destructor it would end the
    // whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace tolvane::testing
