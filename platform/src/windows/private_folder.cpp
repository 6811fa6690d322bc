#include "private_folder.hpp"

#include <windows.h>

#include <array>
#include <cstdint>

#include "failure.hpp"
#include "random_bytes.hpp"
#include "wide.hpp"
#include "windows/stale_folders.hpp"

namespace tolvane {

PrivateFolder PrivateFolder::create(const std::string& prefix) {
    std::wstring temporary(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data());
    if (length == 0 || length > temporary.size()) throw IoError(windows::describe_last_error());
    temporary.resize(length);
    // A program ended at once (its console closed) leaves its folder: the folders of programs
    // that no longer run go first, as their own would have gone. The process id in the name tells
    // whose a folder is.
    for (const std::wstring& stale : windows::stale_private_folders(temporary, windows::widen(prefix))) {
        const PrivateFolder leftover(windows::narrow(stale));
    }
    // The user's temporary folder is the user's own: a folder made in it inherits that.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::array<std::uint8_t, 6> random{};
        fill_random_bytes(random);
        std::string hex;
        for (const std::uint8_t byte : random) {
            static constexpr char HEX[] = "0123456789abcdef";
            hex += HEX[byte >> 4];
            hex += HEX[byte & 15];
        }
        std::string path = windows::narrow(temporary) + windows::private_folder_name(prefix, hex);
        if (::CreateDirectoryW(windows::system_path(path).c_str(), nullptr)) return PrivateFolder(std::move(path));
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) throw IoError(describe_os_error(static_cast<int>(error)));
    }
    throw IoError(describe_os_error(static_cast<int>(ERROR_ALREADY_EXISTS)));
}

void PrivateFolder::remove_file(const std::string& name) const noexcept {
    try {
        ::DeleteFileW(windows::system_path(path_of(name)).c_str());
    } catch (...) {
    }
}

void PrivateFolder::remove_folder(const std::string& path) noexcept {
    try {
        ::RemoveDirectoryW(windows::system_path(path).c_str());
    } catch (...) {
    }
}

}  // namespace tolvane
