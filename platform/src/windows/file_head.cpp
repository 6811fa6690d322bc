#include "file_head.hpp"

#include <windows.h>

#include "failure.hpp"
#include "windows/system_text.hpp"

namespace tolvane {

std::vector<std::uint8_t> read_file_head(const std::string& path, std::size_t count) {
    const HANDLE file = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw IoError(describe_windows_error(GetLastError()));
    std::vector<std::uint8_t> head(count);
    std::size_t got = 0;
    DWORD error = ERROR_SUCCESS;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = ERROR_INVALID_FUNCTION;
    } else {
        while (got < count) {
            DWORD n = 0;
            const DWORD part = static_cast<DWORD>(count - got > 65536 ? 65536 : count - got);
            if (!ReadFile(file, head.data() + got, part, &n, nullptr)) {
                error = GetLastError();
                break;
            }
            if (n == 0) break;
            got += n;
        }
    }
    CloseHandle(file);
    if (error != ERROR_SUCCESS) throw IoError(describe_windows_error(error));
    head.resize(got);
    return head;
}

}  // namespace tolvane
