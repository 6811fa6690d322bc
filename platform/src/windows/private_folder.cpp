#include "private_folder.hpp"

#include <windows.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "failure.hpp"
#include "random_bytes.hpp"
#include "windows/stale_folders.hpp"
#include "windows/system_text.hpp"

namespace tolvane {

PrivateFolder PrivateFolder::create(const std::string& prefix) {
    std::wstring temporary(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data());
    if (length == 0 || length > temporary.size()) throw IoError(describe_windows_error(GetLastError()));
    temporary.resize(length);
    // A program ended at once (its console closed) leaves its folder: the folders of programs
    // that no longer run go first. The process id in the name tells whose a folder is.
    const std::wstring wide_prefix = wide_from_utf8(prefix);
    windows::remove_stale_private_folders(temporary, wide_prefix);
    // The user's temporary folder is the user's own: a folder made in it inherits that.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::array<std::uint8_t, 6> random{};
        fill_random_bytes(random);
        std::wstring hex;
        for (const std::uint8_t byte : random) {
            static constexpr wchar_t HEX[] = L"0123456789abcdef";
            hex += HEX[byte >> 4];
            hex += HEX[byte & 15];
        }
        const std::wstring path = temporary + windows::private_folder_name(wide_prefix, hex);
        if (CreateDirectoryW(path.c_str(), nullptr)) return PrivateFolder(utf8_from_wide(path));
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) throw IoError(describe_windows_error(error));
    }
    throw IoError(describe_windows_error(ERROR_ALREADY_EXISTS));
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    try {
        windows::remove_folder_and_files(wide_from_utf8(path_));
    } catch (...) {
        // A path that cannot be converted stays.
    }
}

std::string PrivateFolder::path_of(const std::string& name) const { return path_ + "\\" + name; }

void PrivateFolder::remove_file(const std::string& name) const noexcept {
    try {
        DeleteFileW(wide_from_utf8(path_of(name)).c_str());
    } catch (...) {
    }
}

}  // namespace tolvane
