// Where an archive's bytes go: an append-only sink, the output file in the program and memory in
// tests.
#pragma once

#include <cstdint>
#include <span>

#include "files.hpp"

namespace bundra {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Append every byte of `data`, or throw tolvane::IoError with the system's description of the
    // first write that failed.
    virtual void write(std::span<const std::uint8_t> data) = 0;
};

// The sink over an output file: each write is carried out in full (partial writes continued,
// interrupted ones retried, a write that takes nothing counts as failed).
class FileSink final : public ByteSink {
public:
    explicit FileSink(tolvane::OutputFile& file) noexcept : file_(file) {}
    void write(std::span<const std::uint8_t> data) override { file_.write(data); }

private:
    tolvane::OutputFile& file_;
};

// A sink that keeps everything written to it.
class MemorySink final : public ByteSink {
public:
    void write(std::span<const std::uint8_t> data) override { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    const tolvane::Bytes& bytes() const noexcept { return bytes_; }

private:
    tolvane::Bytes bytes_;
};

}  // namespace bundra
