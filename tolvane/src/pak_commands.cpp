#include "pak_commands.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console.hpp"
#include "directory.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "input_file.hpp"
#include "pak_reader.hpp"
#include "safe_output.hpp"
#include "text.hpp"
#include "wording.hpp"

namespace tolvane::tool {
namespace {

// Names fill at least as many Unicode characters as a name field holds bytes; offsets and sizes
// are right-aligned in room for the ten digits of the largest 32-bit value.
constexpr std::size_t NAME_WIDTH = bundra::PAK_NAME_BYTES;
constexpr std::size_t NUMBER_WIDTH = 10;
constexpr std::size_t INDEX_WIDTH = 2;

// `text` followed by spaces up to `characters` Unicode characters; never cut.
std::string pad_right(std::string text, std::size_t characters) {
    const std::size_t length = utf8_length(text);
    if (length < characters) text.append(characters - length, ' ');
    return text;
}

std::string table_line(const std::string& index, const std::string& name, const std::string& offset,
                       const std::string& size) {
    return pad_left(index, INDEX_WIDTH) + "  " + pad_right(name, NAME_WIDTH) + "  " + pad_left(offset, NUMBER_WIDTH) +
           "  " + pad_left(size, NUMBER_WIDTH);
}

Failure not_valid(const std::string& path, const std::string& problem) {
    return Failure("Not a valid .pak file '" + display_name(path) + "': " + problem, INVALID_STATUS);
}

// "<directory>/<name>", both shown as the messages show them.
std::string target_path(const std::string& directory, const std::string& name) {
    const bool has_separator = !directory.empty() && directory.back() == '/';
    return display_name(directory) + (has_separator ? "" : "/") + display_name(name);
}

Failure cannot_extract(const PakRecord& record, const std::string& reason, int status) {
    return Failure("Cannot extract '" + display_name(record.name) + "': " + reason, status);
}

Failure failed_to_write(const std::string& directory, const PakRecord& record, const IoError& error) {
    return Failure("Failed to write '" + target_path(directory, record.name) + "': " + error.description(),
                   FATAL_STATUS);
}

// Refuses the first record whose name would be found in the directory already, unless it may be
// replaced: with --force, a regular file that has no other names and is not the archive itself.
// Looks at every entry itself, never through a link. Returns the permissions of each file that
// will be replaced, so that its replacement keeps them.
std::vector<std::optional<unsigned>> check_targets(const TargetDirectory& directory, const ExtractCommand& command,
                                                   const std::vector<PakRecord>& records,
                                                   const std::optional<FileIdentity>& archive) {
    std::vector<std::optional<unsigned>> permissions;
    for (const PakRecord& record : records) {
        std::optional<EntryInfo> entry;
        try {
            entry = directory.entry(record.name);
        } catch (const IoError& error) {
            throw failed_to_write(command.directory, record, error);
        }
        permissions.emplace_back();
        if (!entry) continue;
        const std::string target = target_path(command.directory, record.name);
        if (!command.force) {
            throw cannot_extract(record, target + " already exists (use --force to replace it)", FATAL_STATUS);
        }
        if (entry->kind != EntryKind::RegularFile) {
            throw cannot_extract(record, target + " is not a regular file", FATAL_STATUS);
        }
        if (entry->link_count > 1) {
            throw cannot_extract(record,
                                 target + " has " + std::to_string(entry->link_count) +
                                     " links, replacing it would change the file under its other names",
                                 FATAL_STATUS);
        }
        if (archive && entry->identity == *archive) {
            throw cannot_extract(record, target + " is the archive itself", FATAL_STATUS);
        }
        permissions.back() = entry->permissions;
    }
    return permissions;
}

TargetDirectory open_target_directory(const std::string& path) {
    try {
        create_directories(path);
        return TargetDirectory::open(path);
    } catch (const IoError& error) {
        throw Failure("Failed to create directory '" + display_name(path) + "': " + error.description(), FATAL_STATUS);
    }
}

}  // namespace

int run_list(const ListCommand& command) {
    const Bytes data = read_input(command.input);
    const PakCheck check = check_pak(data);
    if (check.has_header) {
        print_out(table_line("#", "Name", "Offset", "Size"));
        for (const PakRecord& record : check.records) {
            print_out(table_line(std::to_string(record.index + 1), display_name(record.name),
                                 std::to_string(record.offset), std::to_string(record.size)));
        }
    }
    if (check.problem) throw not_valid(command.input, *check.problem);
    print_out(count_of(check.records.size(), "file") + ", " + byte_count(data.size()));
    print_out("OK");
    return 0;
}

int run_extract(const ExtractCommand& command) {
    // The archive is untrusted: it is checked whole, and every name with it, before the directory
    // is even created.
    const auto archive = status_following_links(command.input);
    const Bytes data = read_input(command.input);
    const PakCheck check = check_pak(data);
    if (check.problem) throw not_valid(command.input, *check.problem);
    std::vector<std::string> names;
    for (const PakRecord& record : check.records) {
        if (const auto reason = unsafe_name_reason(record)) throw cannot_extract(record, *reason, INVALID_STATUS);
        // Names the directory cannot hold, or two that it takes for one, would stop the writing
        // halfway: on Windows "CON", "trail." and both of "Name.txt" and "name.txt".
        if (const auto reason = new_name_problem(record.name, names)) {
            throw cannot_extract(record, *reason, INVALID_STATUS);
        }
        names.push_back(record.name);
    }

    // From here on every entry is looked up and written through one handle of the directory, so
    // the names stay inside it whatever happens to its path meanwhile.
    const TargetDirectory directory = open_target_directory(command.directory);
    const std::vector<std::optional<unsigned>> permissions = check_targets(
        directory, command, check.records, archive ? std::optional<FileIdentity>(archive->identity) : std::nullopt);

    // Every file is written whole under a temporary name first; should one fail, the temporary
    // files go away and the directory is as it was. Only then do they take their names.
    std::vector<PendingFile> files;
    files.reserve(check.records.size());
    for (std::size_t i = 0; i < check.records.size(); ++i) {
        const PakRecord& record = check.records[i];
        try {
            files.push_back(PendingFile::create(directory, record.name, permissions[i]));
            files.back().write(std::span<const std::uint8_t>(data).subspan(record.offset, record.size));
            files.back().finish();
        } catch (const IoError& error) {
            throw failed_to_write(command.directory, record, error);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            files[i].take_name(command.force);
        } catch (const IoError& error) {
            throw failed_to_write(command.directory, check.records[i], error);
        }
    }

    // The report comes after the work, so that a console that goes away cannot cut it short.
    if (command.verbose) {
        for (const PakRecord& record : check.records) {
            print_out("Extracted: " + pad_right(display_name(record.name), NAME_WIDTH) + " (" +
                      std::to_string(record.size) + " bytes)");
        }
    }
    print_out("Extracted " + count_of(check.records.size(), "file") + " from " + display_name(command.input) +
              " into " + display_name(command.directory));
    return 0;
}

}  // namespace tolvane::tool
