/*
 * Writes to the standard streams on Windows and tells what they are connected to. Each function
 * fetches the handle anew through handle_of. write_standard_stream then splits on is_console: a
 * console gets the bytes widened to UTF-16, anything else gets them unchanged through write_all.
 */
#include "console.hpp"

#include <windows.h>

#include <algorithm>

#include "failure.hpp"
#include "files.hpp"
#include "wide.hpp"

namespace tolvane {
namespace {

HANDLE handle_of(StandardStream stream) noexcept {
    return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) noexcept {
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which makes its success the test; the mode itself
    // is not used.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-16 text whatever its code page; it is given the whole text in pieces.
void write_console(HANDLE console, std::span<const std::byte> data) {
    const std::wstring text =
        windows::widen(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    std::size_t done = 0;
    while (done < text.size()) {
        // The last piece is what remains: 10000 units go as 8192 and then 1808, if each call
        // writes its piece whole.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data() + done, piece, &written, nullptr)) {
            throw IoError(windows::describe_last_error());
        }
        // A call that succeeds without writing would repeat this loop forever.
        if (written == 0) throw IoError(WRITE_ZERO);
        done += written;
    }
}

}  // namespace

void write_standard_stream(StandardStream stream, std::span<const std::byte> data) {
    const HANDLE handle = handle_of(stream);
    // A program started without the stream has nowhere to write it.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) throw IoError(describe_os_error(ERROR_INVALID_HANDLE));
    if (is_console(handle)) {
        write_console(handle, data);
    } else {
        write_all(handle, data);
    }
}

bool standard_stream_is_terminal(StandardStream stream) noexcept { return is_console(handle_of(stream)); }

std::optional<FileIdentity> standard_stream_identity(StandardStream stream) noexcept {
    const HANDLE handle = handle_of(stream);
    // Pipes and consoles have no file identity to compare, so they give nothing.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    // The two 32-bit halves make one 64-bit index: high 1 and low 2 give 0x100000002. The volume
    // serial goes with it because an index is unique only within its volume.
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace tolvane
