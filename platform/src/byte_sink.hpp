// Where a writer's bytes go: an append-only sink, an output file in the programs and memory in
// tests.
#pragma once

#include <cstdint>
#include <span>

#include "files.hpp"

namespace tolvane {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Append every byte of `data`, or throw IoError with the system's description of the
    // first write that failed.
    virtual void write(std::span<const std::uint8_t> data) = 0;
};

// The sink over an output file: each write is carried out in full (partial writes continued,
// interrupted ones retried, a write that takes nothing counts as failed).
class FileSink final : public ByteSink {
public:
    explicit FileSink(OutputFile& file) noexcept : file_(file) {}
    void write(std::span<const std::uint8_t> data) override { file_.write(data); }

private:
    OutputFile& file_;
};

// A sink that keeps everything written to it.
class MemorySink final : public ByteSink {
public:
    void write(std::span<const std::uint8_t> data) override { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    const Bytes& bytes() const noexcept { return bytes_; }

private:
    Bytes bytes_;
};

}  // namespace tolvane
