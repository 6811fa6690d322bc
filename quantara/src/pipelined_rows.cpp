/*
 * Runs a row source on a worker thread that copies its rows into a ring, from which the reader
 * takes blocks. Row y lives in slot y % RING, and consumed_ and produced_, shared under the mutex,
 * bound what each side may touch. plan() starts the worker once, rows() must then be called with y
 * never going back, and finish() joins the worker. A failure is caught on the worker and thrown
 * again on the reader's thread.
 */
#include "pipelined_rows.hpp"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace quantara {

PipelinedRows::PipelinedRows(std::unique_ptr<RowSource> source)
    : RowSource(source->width(), source->height(), source->layout()), source_(std::move(source)) {}

PipelinedRows::~PipelinedRows() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    consumed_changed_.notify_all();
    // Not joinable when plan() never ran or finish() has already joined it.
    if (worker_.joinable()) worker_.join();
}

void PipelinedRows::plan(std::uint32_t first, std::uint32_t end) {
    if (started_) return;
    started_ = true;
    first_ = first;
    end_ = end;
    produced_ = first;
    consumed_ = first;
    room_ = first + RING;
    ring_.resize(std::size_t{RING} * row_bytes());
    // Started last, because work() reads the fields set above without the lock.
    worker_ = std::thread([this] { work(); });
}

void PipelinedRows::work() {
    try {
        for (std::uint32_t y = first_; y < end_; ++y) {
            // Decoded outside the lock; the slot it goes to held a row the reader has left.
            const RowBlock block = source_->rows(y, 1);
            // Rows are handed over a batch at a time, and each side wakes the other only when it
            // waits.
            if (y >= room_) {
                std::unique_lock lock(mutex_);
                writer_waiting_ = true;
                // With consumed_ at 10, row 73 may be written but row 74 must wait, as its slot
                // still holds row 10.
                consumed_changed_.wait(lock, [&] { return stopping_ || y < consumed_ + RING; });
                writer_waiting_ = false;
                if (stopping_) return;
                room_ = consumed_ + RING;
            }
            std::memcpy(slot(y), block.first, row_bytes());
            if ((y + 1 - first_) % MAX_BLOCK == 0 || y + 1 == end_) {
                const std::lock_guard lock(mutex_);
                if (stopping_) return;
                produced_ = y + 1;
                room_ = consumed_ + RING;
                if (reader_waiting_) produced_changed_.notify_one();
            }
        }
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        source_->finish();
    } catch (...) {
        const std::lock_guard lock(mutex_);
        error_ = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        // Set after error_, so a reader that sees done_ also sees the failure.
        done_ = true;
    }
    produced_changed_.notify_one();
}

RowBlock PipelinedRows::rows(std::uint32_t y, std::uint32_t count) {
    if (!started_) plan(0, height());
    if (y < first_ || y + count > end_ || count > MAX_BLOCK) throw std::logic_error("row outside the planned rows");
    {
        std::unique_lock lock(mutex_);
        // Gives up the rows before y, so the block from the previous call may be overwritten from
        // here on.
        consumed_ = y;
        if (writer_waiting_) consumed_changed_.notify_one();
        if (!done_ && produced_ < y + count) {
            reader_waiting_ = true;
            produced_changed_.wait(lock, [&] { return done_ || produced_ >= y + count; });
            reader_waiting_ = false;
        }
        // Rows published before a failure are still served; the error is thrown only when a wanted
        // row is missing.
        if (produced_ < y + count) {
            if (error_) std::rethrow_exception(error_);
            throw std::logic_error("rows missing from a finished decode");
        }
    }
    const std::size_t bytes = row_bytes();
    // Rows 62 and 63 are handed out in place; rows 63 and 64 sit in slots 63 and 0, so they are
    // joined.
    if (y % RING + count <= RING) return {slot(y), bytes};
    joined_.resize(std::size_t{count} * bytes);
    for (std::uint32_t k = 0; k < count; ++k) std::memcpy(joined_.data() + k * bytes, slot(y + k), bytes);
    return {joined_.data(), bytes};
}

void PipelinedRows::finish() {
    if (!started_) {
        source_->finish();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // With consumed_ at end_, the worker never waits for room again and can run to the end of
        // the source.
        consumed_ = end_;
    }
    consumed_changed_.notify_one();
    worker_.join();
    // Read without the lock, since the worker has ended.
    if (error_) std::rethrow_exception(error_);
}

}  // namespace quantara
