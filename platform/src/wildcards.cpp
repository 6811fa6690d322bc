#include "wildcards.hpp"

#include <algorithm>

#include "directory.hpp"
#include "failure.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace tolvane {
namespace {

char folded(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The length of the character at `at`: a whole UTF-8 sequence, or one byte that starts none.
std::size_t character_length(std::string_view text, std::size_t at) noexcept {
    return std::max<std::size_t>(1, utf8_sequence_length(text.substr(at)));
}

// Letters' case aside first, so that "b.bin" comes between "A.bin" and "C.bin"; then bytes.
bool name_before(const std::string& a, const std::string& b) {
    const auto less_folded = [](char x, char y) {
        return static_cast<unsigned char>(folded(x)) < static_cast<unsigned char>(folded(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less_folded)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less_folded)) return false;
    return a < b;
}

}  // namespace

bool matches_wildcard(std::string_view pattern, std::string_view name) noexcept {
    // After a mismatch the latest '*' takes one more character and the rest is matched again.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_name = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += character_length(name, n);
        } else if (p < pattern.size() && folded(pattern[p]) == folded(name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star;
            star_name += character_length(name, star_name);
            n = star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> expand_wildcards(const std::string& argument) {
    const std::size_t prefix = path_prefix_length(argument);
    std::size_t name_start = argument.size();
    while (name_start > prefix && !is_path_separator(argument[name_start - 1])) --name_start;
    const std::string_view pattern = std::string_view(argument).substr(name_start);
    if (pattern.find_first_of("*?") == std::string_view::npos || status_following_links(argument)) return {argument};

    const std::string directory = argument.substr(0, name_start);
    // A drive alone ("C:*.bin") stands for that drive's current folder.
    const std::string listed = directory.empty() ? "." : name_start == prefix ? directory + "." : directory;
    std::vector<std::string> names;
    try {
        DirectoryListing listing = DirectoryListing::open(listed);
        while (const std::optional<std::string> name = listing.next()) {
            if (matches_wildcard(pattern, *name)) names.push_back(*name);
        }
    } catch (const IoError&) {
        return {argument};
    }
    if (names.empty()) return {argument};
    std::sort(names.begin(), names.end(), name_before);
    for (std::string& name : names) name.insert(0, directory);
    return names;
}

}  // namespace tolvane
