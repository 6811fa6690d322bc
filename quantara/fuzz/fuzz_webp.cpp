// libFuzzer entry point for the WebP decoder: any input is decoded or refused, never more.
#include <cstddef>
#include <cstdint>
#include <new>

#include "decoders.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)quantara::decode_webp(quantara::FileBytes(data, size));
    } catch (const quantara::DecodeError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
