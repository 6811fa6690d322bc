/*
 * Fills a caller's buffer from the Windows system random generator, piece by piece, and throws
 * IoError with the status in hexadecimal if a piece fails.
 */
#include "random_bytes.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "failure.hpp"

namespace tolvane {

void fill_random_bytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // BCryptGenRandom takes its length as a ULONG, so a size_t count goes in pieces of at most
        // 1 MiB; an empty span never gets here.
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - filled, 1u << 20));
        const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data() + filled, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            throw IoError("the system's random source failed (status 0x" +
                          [status] {
                              char hex[16];
                              std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(status));
                              return std::string(hex);
                          }() +
                          ")");
        }
        filled += part;
    }
}

}  // namespace tolvane
