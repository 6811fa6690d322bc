#include "studio_listener.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::tool {
namespace {

// How often the wait for a connection looks at the stop flag.
constexpr std::chrono::milliseconds STOP_CHECK{100};

// The connections waiting for a thread, and those being served by address; shared by the thread
// that takes connections and the threads that serve them.
class ConnectionQueue {
public:
    // Queues `connection` unless its address, or the whole, has as many as it may: false then.
    bool add(SocketConnection& connection) {
        const std::lock_guard lock(mutex_);
        std::size_t& held = held_[connection.peer()];
        if (held == STUDIO_CONNECTIONS_PER_CLIENT || total_ == STUDIO_CONNECTION_THREADS) {
            if (held == 0) held_.erase(connection.peer());
            return false;
        }
        waiting_.push_back(std::move(connection));
        ++held;
        ++total_;
        ready_.notify_one();
        return true;
    }

    // The next connection to serve; nothing once the queue is closed.
    std::optional<SocketConnection> take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !waiting_.empty() || closed_; });
        if (waiting_.empty()) return std::nullopt;
        SocketConnection connection = std::move(waiting_.front());
        waiting_.pop_front();
        return connection;
    }

    // A connection served has ended.
    void done(const std::string& peer) {
        const std::lock_guard lock(mutex_);
        if (--held_[peer] == 0) held_.erase(peer);
        --total_;
    }

    // Ends take() for every thread once the queue is empty.
    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<SocketConnection> waiting_;
    std::map<std::string, std::size_t> held_;
    std::size_t total_ = 0;
    bool closed_ = false;
};

}  // namespace

void serve_connections(ListeningSocket& socket, const std::atomic<bool>& stopping,
                       const std::function<void(SocketConnection&)>& serve,
                       const std::function<void(SocketConnection&)>& turn_away) {
    ConnectionQueue queue;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < STUDIO_CONNECTION_THREADS; ++i) {
        threads.emplace_back([&] {
            while (std::optional<SocketConnection> connection = queue.take()) {
                const std::string peer = connection->peer();
                // A connection that fails, out of memory, ends alone.
                try {
                    serve(*connection);
                } catch (const std::bad_alloc&) {
                }
                connection.reset();
                queue.done(peer);
            }
        });
    }
    while (!stopping) {
        std::optional<SocketConnection> connection = socket.accept(STOP_CHECK);
        try {
            if (connection && !queue.add(*connection)) turn_away(*connection);
        } catch (const std::bad_alloc&) {
            // Closed unanswered.
        }
    }
    queue.close();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace tolvane::tool
