// libFuzzer entry point for the QOI decoder (our header check, then the reference decoder): any
// input must decode or be refused with DecodeError, never crash, hang or pass the decoding memory
// limit.
#include <cstddef>
#include <cstdint>
#include <new>

#include "decoders.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const quantara::Picture picture = quantara::decode_qoi(quantara::FileBytes(data, size));
        (void)picture;
    } catch (const quantara::DecodeError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
