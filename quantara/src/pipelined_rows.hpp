// A row source decoded on a thread of its own, a few dozen rows ahead of the stage that reads it:
// decoding a large picture and resampling it then run side by side.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "row_source.hpp"

namespace quantara {

class PipelinedRows final : public RowSource {
public:
    // Rows kept between the two threads.
    static constexpr std::uint32_t RING = 64;

    explicit PipelinedRows(std::unique_ptr<RowSource> source);
    // Stops the decoding thread, whatever it is doing, and waits for it.
    ~PipelinedRows() override;

    // Starts the decoding thread on rows first to end − 1 (all rows when `rows` comes first).
    void plan(std::uint32_t first, std::uint32_t end) override;
    // Waits for the rows; a failure of the source at or before them is thrown here, as the
    // source would have thrown it.
    RowBlock rows(std::uint32_t y, std::uint32_t count) override;
    // Waits for the decoding thread to read and check the rest of the file; throws its failure.
    void finish() override;

private:
    void work();
    std::byte* slot(std::uint32_t y) noexcept { return ring_.data() + (y % RING) * row_bytes(); }

    std::unique_ptr<RowSource> source_;
    std::vector<std::byte> ring_;
    std::vector<std::byte> joined_;  // a block that wraps round the ring, copied in one piece
    std::mutex mutex_;
    std::condition_variable produced_changed_;
    std::condition_variable consumed_changed_;
    std::uint32_t first_ = 0;
    std::uint32_t end_ = 0;
    std::uint32_t produced_ = 0;  // rows before this are in the ring (from first_ on)
    std::uint32_t consumed_ = 0;  // rows before this are no longer read
    std::uint32_t room_ = 0;      // the decoding thread's own note of where its room ends
    bool reader_waiting_ = false;
    bool writer_waiting_ = false;
    bool started_ = false;
    bool stopping_ = false;
    bool done_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

}  // namespace quantara
