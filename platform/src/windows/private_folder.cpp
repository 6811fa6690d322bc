#include "private_folder.hpp"

#include <windows.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "failure.hpp"
#include "random_bytes.hpp"
#include "windows/system_text.hpp"

namespace tolvane {

PrivateFolder PrivateFolder::create(const std::string& prefix) {
    std::wstring temporary(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data());
    if (length == 0 || length > temporary.size()) throw IoError(describe_windows_error(GetLastError()));
    temporary.resize(length);
    // The user's temporary folder is the user's own: a folder made in it inherits that.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::array<std::uint8_t, 6> random{};
        fill_random_bytes(random);
        std::string name = prefix;
        for (const std::uint8_t byte : random) {
            static constexpr char HEX[] = "0123456789abcdef";
            name += HEX[byte >> 4];
            name += HEX[byte & 15];
        }
        const std::wstring path = temporary + wide_from_utf8(name);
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
        const std::wstring folder = wide_from_utf8(path_);
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") names.push_back(name);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        for (const std::wstring& name : names) DeleteFileW((folder + L"\\" + name).c_str());
        RemoveDirectoryW(folder.c_str());
    } catch (...) {
        // What cannot be listed stays.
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
