// Random bytes from the operating system, fit for secrets.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane {

// Fills `bytes` from the system's random source. Throws IoError.
void fill_random_bytes(std::span<std::uint8_t> bytes);

}  // namespace tolvane
