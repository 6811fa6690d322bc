/*
 * Packs the regular files of one directory into an archive, in stages that each finish before the
 * next starts. run lists the candidates, sorts them, cuts the list to the limit and checks the
 * listed sizes; read_contents then loads the files, and write_archive creates the output and feeds
 * a PakWriter. The order matters: a failure before write_archive leaves an existing output as it
 * was. Candidates and contents are separate vectors matched by index, so neither may be reordered
 * once reading has begun. Failures leave as exceptions, while a wrong argument count is a returned
 * status.
 */
#include "packer.hpp"

#include <algorithm>
#include <utility>

#include "console.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace bundra {
namespace {

using tolvane::Failure;
using tolvane::FATAL_STATUS;
using tolvane::IoError;

// Exit status of a failure with a message of the program's own.
constexpr int OWN_FAILURE_STATUS = 101;

// Joins the message and its cause with a colon, as in "Failed to read directory: Not a directory
// (os error 20)", and fixes the status at 101.
Failure own_failure(std::string_view message, std::string_view description) {
    return Failure(std::string(message) + ": " + std::string(description), OWN_FAILURE_STATUS);
}

// Every chosen file, read whole in archive order before anything is written, each checked
// against the 32-bit fields as soon as its real size is known.
std::vector<tolvane::Bytes> read_contents(const std::vector<PackCandidate>& candidates) {
    std::vector<tolvane::Bytes> contents;
    std::vector<std::uint64_t> sizes;
    contents.reserve(candidates.size());
    sizes.reserve(candidates.size());
    for (const PackCandidate& candidate : candidates) {
        try {
            contents.push_back(tolvane::read_whole_file(candidate.path));
        } catch (const IoError& error) {
            throw tolvane::fatal(error.description());
        }
        // The length actually read is recorded, not the listed size, because a file can change
        // after the listing or report a size of 0 and still give bytes.
        sizes.push_back(contents.back().size());
        // The full candidate count is passed while sizes is still growing, because the table has a
        // record for every file: with two candidates the first offset is 56, not 32.
        if (const auto unfit = first_unfit_slot(candidates.size(), sizes)) {
            throw too_large(candidates[unfit->index].name, *unfit);
        }
    }
    return contents;
}

void write_archive(const std::string& output_path, const std::vector<PackCandidate>& candidates,
                   std::vector<tolvane::Bytes> contents) {
    // The lambda lets the file be created inside a try block and still live to the end of the
    // function.
    tolvane::OutputFile output = [&] {
        try {
            return tolvane::OutputFile::create(output_path);
        } catch (const IoError& error) {
            throw own_failure("Failed to create .pak file", error.description());
        }
    }();
    tolvane::FileSink sink(output);
    PakWriter writer(sink);
    try {
        writer.begin(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // The contents move into the writer, which holds them until finish, so contents[i]
            // must not be used after this.
            const PakSlot slot = writer.add_entry(candidates[i].name, std::move(contents[i]));
            // The line follows the record, not the contents, which are written by finish after the
            // last of these lines.
            tolvane::print_out(packed_line(candidates[i].name, slot));
        }
        writer.finish();
    } catch (const IoError& error) {
        throw tolvane::fatal(error.description());
    } catch (const PakUsageError& error) {
        // The checks before writing keep every promise; this only guards against a slip in them.
        throw tolvane::fatal(std::string("archive writer refused: ") + error.what());
    }
}

}  // namespace

// Pulls names one at a time and checks them in a fixed order: file type, output identity, UTF-8,
// length. The order decides the outcome: a subdirectory whose name is not UTF-8 is passed over
// rather than fatal, and an output with an overlong name causes no notice.
std::vector<PackCandidate> list_candidates(const std::string& input_directory,
                                           const std::optional<tolvane::FileIdentity>& excluded,
                                           const std::function<void(const std::string&)>& skip_notice) {
    auto listing = [&] {
        try {
            return tolvane::DirectoryListing::open(input_directory);
        } catch (const IoError& error) {
            throw own_failure("Failed to read directory", error.description());
        }
    }();
    std::vector<PackCandidate> candidates;
    for (;;) {
        std::optional<std::string> name;
        try {
            name = listing.next();
        } catch (const IoError& error) {
            throw own_failure("Failed to read entry", error.description());
        }
        if (!name) break;
        std::string path = tolvane::path_in_directory(input_directory, *name);
        // An entry whose status cannot be had, such as a dangling link, is passed over and does
        // not stop the run.
        const auto status = tolvane::status_following_links(path);
        if (!status || !status->regular_file) continue;
        // The output itself, when it already sits in the directory, never goes into the archive.
        if (excluded && status->identity == *excluded) continue;
        // Checked before the length, so a name that is both overlong and not UTF-8 stops the run
        // instead of being skipped.
        if (!tolvane::is_valid_utf8(*name)) throw own_failure("Invalid filename", tolvane::quote_bytes(*name));
        if (name->size() > PAK_NAME_BYTES) {
            skip_notice(*name);
            continue;
        }
        candidates.push_back(PackCandidate{std::move(path), std::move(*name), status->size});
    }
    return candidates;
}

void sort_candidates(std::vector<PackCandidate>& candidates) {
    // std::string compares like memcmp: bytes as unsigned values, a prefix first.
    std::sort(candidates.begin(), candidates.end(),
              [](const PackCandidate& a, const PackCandidate& b) { return a.name < b.name; });
}

std::string skipping_line(std::string_view name) {
    return "Skipping '" + std::string(name) + "': name exceeds " + std::to_string(PAK_NAME_BYTES) + " chars";
}

// Counts characters for the padding: "A.TXT" has 5, so 11 spaces are added, and one more comes
// with the opening bracket.
std::string packed_line(std::string_view name, const PakSlot& slot) {
    std::string line = "Packed: ";
    line += name;
    const std::size_t characters = tolvane::utf8_length(name);
    // The comparison guards the unsigned subtraction, which would wrap to a huge count for a name
    // of more than 16 characters.
    if (characters < PAK_NAME_BYTES) line.append(PAK_NAME_BYTES - characters, ' ');
    line += " (" + std::to_string(slot.size) + " bytes, offset " + std::to_string(slot.offset) + ")";
    return line;
}

// Expects a slot that first_unfit_slot has refused: if the size fits, the offset must be the
// cause. When both are too large, the size is the one reported.
Failure too_large(std::string_view name, const PakSlot& slot) {
    const std::string limit = " is past the 32-bit limit of a .pak record (" + std::to_string(PAK_FIELD_MAX) + ")";
    const std::string description = slot.size > PAK_FIELD_MAX
                                        ? "its size of " + std::to_string(slot.size) + " bytes" + limit
                                        : "its offset " + std::to_string(slot.offset) + limit;
    return own_failure("Cannot pack '" + std::string(name) + "'", description);
}

int run(const std::vector<std::string>& arguments) {
    // The program name is the first argument, so this asks for exactly two operands.
    if (arguments.size() != 3) {
        tolvane::print_err(USAGE);
        return USAGE_STATUS;
    }
    const std::string& input_directory = arguments[1];
    const std::string& output_path = arguments[2];

    // Taken before the listing, so that an output already in the input directory is recognised by
    // identity, even through a link. It stays empty when there is no such file yet.
    std::optional<tolvane::FileIdentity> output_identity;
    if (const auto status = tolvane::status_following_links(output_path)) output_identity = status->identity;

    std::vector<PackCandidate> candidates = list_candidates(
        input_directory, output_identity, [](const std::string& name) { tolvane::print_err(skipping_line(name)); });
    // Sorting comes before the cut, so the 64 files kept depend on their names and not on the
    // listing order.
    sort_candidates(candidates);
    if (candidates.size() > MAX_PAK_ENTRIES) {
        tolvane::print_err(OVER_LIMIT_WARNING);
        candidates.resize(MAX_PAK_ENTRIES);
    }

    // A file too large for the archive is refused on its listed size before anything is read.
    std::vector<std::uint64_t> listed_sizes;
    for (const PackCandidate& candidate : candidates) listed_sizes.push_back(candidate.listed_size);
    if (const auto unfit = first_unfit_slot(candidates.size(), listed_sizes)) {
        throw too_large(candidates[unfit->index].name, *unfit);
    }

    // read_contents is evaluated as an argument, so every file has been read before write_archive
    // starts and creates the output.
    write_archive(output_path, candidates, read_contents(candidates));
    tolvane::print_out("Successfully created " + output_path + " with " + std::to_string(candidates.size()) +
                       " files.");
    return 0;
}

}  // namespace bundra
