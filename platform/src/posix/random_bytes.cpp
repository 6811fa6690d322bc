/*
 * Fills a buffer with bytes from getrandom, throwing IoError when the call fails.
 */
#include "random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>

#include "failure.hpp"

namespace tolvane {

void fill_random_bytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw IoError(describe_os_error(errno));
        }
        // A call may deliver fewer bytes than asked, so the next one continues behind them.
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace tolvane
