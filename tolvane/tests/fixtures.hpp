// Small files and views of directories shared by the end-to-end tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace tolvane::testing {

// A .pix file of `width` × `height` pixels whose index at (x, y) is `index(x, y)`.
template <class IndexOf>
std::vector<std::uint8_t> make_pix(std::uint32_t width, std::uint32_t height, IndexOf index) {
    std::vector<std::uint8_t> file = {'P',
                                      'I',
                                      'X',
                                      '4',
                                      static_cast<std::uint8_t>(width),
                                      static_cast<std::uint8_t>(width >> 8),
                                      static_cast<std::uint8_t>(height),
                                      static_cast<std::uint8_t>(height >> 8)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; x += 2) {
            const auto high = static_cast<std::uint8_t>(index(x, y) & 0x0F);
            const auto low = static_cast<std::uint8_t>(x + 1 < width ? index(x + 1, y) & 0x0F : 0);
            file.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
    }
    return file;
}

// A picture whose PNG hardly compresses: every index from a small pseudo-random sequence.
inline std::vector<std::uint8_t> noisy_pix(std::uint32_t width, std::uint32_t height) {
    return make_pix(width, height, [](std::uint32_t x, std::uint32_t y) {
        std::uint32_t v = x * 2654435761u ^ y * 2246822519u;
        v ^= v >> 13;
        v *= 3266489917u;
        return static_cast<int>((v >> 7) & 0x0F);
    });
}

struct PakEntry {
    std::string name;
    std::string content;
};

// An archive laid out by the rules, whatever the names are.
inline std::string pak_bytes(const std::vector<PakEntry>& entries) {
    const auto append_u32 = [](std::string& data, std::size_t value) {
        for (int i = 0; i < 4; ++i) data += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string data = "PACK";
    data += static_cast<char>(entries.size());
    data.append(3, '\0');
    std::size_t offset = 8 + 24 * entries.size();
    for (const PakEntry& entry : entries) {
        std::string field = entry.name;
        field.resize(16, '\0');
        data += field;
        append_u32(data, offset);
        append_u32(data, entry.content.size());
        offset += entry.content.size();
    }
    for (const PakEntry& entry : entries) data += entry.content;
    return data;
}

inline std::string text_of(const std::filesystem::path& path) {
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// What a file holds, for comparing: its bytes when short, else its length and a checksum.
inline std::string summary_of(const std::string& content) {
    if (content.size() <= 64) return content;
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : content) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return std::to_string(content.size()) + " bytes, FNV-1a " + std::to_string(hash);
}

// Every entry of one directory (not below it), links not followed: name -> what is there.
inline std::map<std::string, std::string> listing(const std::filesystem::path& directory) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const fs::file_status status = entry.symlink_status();
        const std::string name = entry.path().filename().string();
        if (fs::is_symlink(status)) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            entries[name] = "file " + summary_of(text_of(entry.path()));
        } else if (fs::is_directory(status)) {
            entries[name] = "directory";
        } else {
            entries[name] = "other";
        }
    }
    return entries;
}

}  // namespace tolvane::testing
