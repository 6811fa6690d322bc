#include "windows/stale_folders.hpp"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane::windows {
namespace {

constexpr std::size_t RANDOM_DIGITS = 12;

// The process id in `name`, when it has the form of a private folder's name after `prefix`.
std::optional<DWORD> owner_of(const std::wstring& name, const std::wstring& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::size_t at = prefix.size();
    std::uint64_t id = 0;
    const std::size_t digits_start = at;
    while (at < name.size() && name[at] >= L'0' && name[at] <= L'9' && at - digits_start < 10) {
        id = id * 10 + static_cast<std::uint64_t>(name[at] - L'0');
        ++at;
    }
    if (at == digits_start || id > 0xFFFFFFFFu || at >= name.size() || name[at] != L'-') return std::nullopt;
    const std::wstring random = name.substr(at + 1);
    if (random.size() != RANDOM_DIGITS) return std::nullopt;
    for (const wchar_t c : random) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return std::nullopt;
    }
    return static_cast<DWORD>(id);
}

// Whether the process `id` has ended: there is no such process, or its object outlives it.
bool has_ended(DWORD id) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

}  // namespace

std::string private_folder_name(const std::string& prefix, const std::string& random_hex) {
    return prefix + std::to_string(::GetCurrentProcessId()) + "-" + random_hex;
}

std::vector<std::wstring> stale_private_folders(const std::wstring& temporary, const std::wstring& prefix) noexcept {
    std::vector<std::wstring> stale;
    try {
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW((temporary + prefix + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return stale;
        do {
            // A link is never followed, nor removed: only a folder of our own making goes.
            const DWORD attributes = found.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                continue;
            }
            const std::optional<DWORD> owner = owner_of(found.cFileName, prefix);
            if (owner && *owner != ::GetCurrentProcessId() && has_ended(*owner)) {
                stale.push_back(temporary + found.cFileName);
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    } catch (...) {
        // What cannot be looked at stays.
    }
    return stale;
}

}  // namespace tolvane::windows
