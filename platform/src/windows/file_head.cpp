#include "file_head.hpp"

#include <windows.h>

#include "failure.hpp"
#include "file_descriptor.hpp"
#include "files.hpp"
#include "wide.hpp"

namespace tolvane {

std::vector<std::uint8_t> read_file_head(const std::string& path, std::size_t count) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link at the end is opened itself, and refused below.
    const HANDLE handle = ::CreateFileW(windows::system_path(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw IoError(windows::describe_last_error());
    const FileDescriptor file(handle);
    // Only a file on a disk is read: a pipe or a device might keep the read waiting.
    if (::GetFileType(handle) != FILE_TYPE_DISK) throw IoError(describe_os_error(static_cast<int>(ERROR_INVALID_FUNCTION)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) throw IoError(windows::describe_last_error());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw IoError(describe_os_error(static_cast<int>(ERROR_CANT_RESOLVE_FILENAME)));
    }
    std::vector<std::uint8_t> head(count);
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = read_some(handle, head.data() + got, count - got);
        if (n == 0) break;
        got += n;
    }
    head.resize(got);
    return head;
}

}  // namespace tolvane
