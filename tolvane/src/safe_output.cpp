/*
 * Decides whether an output path may be written, then writes it so that a failure leaves an
 * earlier file of that name as it was. plan_output runs first: it follows a symbolic link, puts an
 * existing entry through replace_refusal and settles directory, name and permissions. write_output
 * takes that plan and has a callback fill a PendingFile, which is flushed, closed and renamed, in
 * that order. It also turns an IoError met on the way into a Failure.
 */
#include "safe_output.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "command_line.hpp"
#include "console.hpp"
#include "entry_names.hpp"
#include "failure.hpp"
#include "file_head.hpp"
#include "files.hpp"
#include "pak_reader.hpp"
#include "paths.hpp"
#include "png_writer.hpp"
#include "random_bytes.hpp"

namespace tolvane::tool {
namespace {

// Six letters and digits for a temporary name, from the system's random bytes (a name only has to
// differ from the others in the directory; a slight lean towards some letters does no harm).
std::string random_part() {
    static constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<std::uint8_t, 6> bytes{};
    fill_random_bytes(bytes);
    std::string part;
    // A byte has 256 values and there are 62 letters, so 'a' to 'h' each stand for five byte
    // values and the rest for four.
    for (const std::uint8_t byte : bytes) part += LETTERS[byte % LETTERS.size()];
    return part;
}

// Whether the regular file at `path` is empty or begins with `magic`; not when it cannot be read.
bool holds_nothing_or(const std::string& path, std::span<const std::uint8_t> magic) {
    try {
        const std::vector<std::uint8_t> start = read_file_head(path, magic.size());
        // Given both ends, std::equal compares lengths too, so a non-empty file shorter than the
        // magic does not match.
        return start.empty() || std::equal(start.begin(), start.end(), magic.begin(), magic.end());
    } catch (const IoError&) {
        return false;
    }
}

std::string quoted(const std::string& path) { return "'" + display_name(path) + "'"; }

Failure refused(const std::string& output, const std::string& reason) {
    return Failure("Cannot write " + quoted(output) + ": " + reason + "; nothing written", FATAL_STATUS);
}

// The sink over standard output.
class StandardOutputSink final : public ByteSink {
public:
    void write(std::span<const std::uint8_t> data) override {
        write_standard_stream(StandardStream::Output, std::as_bytes(data));
    }
};

}  // namespace

std::optional<std::string> new_name_problem(const std::string& name, std::span<const std::string> beside) {
    if (std::optional<std::string> problem = entry_name_problem(name)) return problem;
    for (const std::string& other : beside) {
        if (same_entry_name(name, other)) {
            std::string problem = "name differs only in case from '";
            problem += display_name(other);
            problem += "', which Windows takes for the same name";
            return problem;
        }
    }
    return std::nullopt;
}

TargetDirectory TargetDirectory::open(const std::string& path) { return TargetDirectory(DirectoryHandle::open(path)); }

// Keeps a pointer to the directory handle, not a copy: the handle must outlive this object and
// stay at its address.
PendingFile::PendingFile(const DirectoryHandle& directory, std::string temporary, std::string name,
                         FileDescriptor file) noexcept
    : directory_(&directory), temporary_(std::move(temporary)), name_(std::move(name)), file_(std::move(file)) {}

// The moved-from object is marked as named, so its destructor returns at once and does not remove
// the temporary file that the new object now looks after.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : directory_(other.directory_),
      temporary_(std::move(other.temporary_)),
      name_(std::move(other.name_)),
      file_(std::move(other.file_)),
      named_(std::exchange(other.named_, true)) {}

PendingFile::~PendingFile() {
    if (named_) return;
    // A destructor is noexcept by default, so an IoError escaping from close() would end the
    // program.
    try {
        file_.close();
    } catch (const IoError&) {
        // The file goes away below anyway.
    }
    directory_->remove_file(temporary_);
}

PendingFile PendingFile::create(const TargetDirectory& directory, const std::string& name,
                                std::optional<unsigned> permissions) {
    require_entry_name(name);
    // The temporary name stays within the longest name the system allows.
    const std::string base = name.size() + 16 < MAX_ENTRY_NAME_BYTES ? name : std::string("tolvane");
    for (int attempt = 0;; ++attempt) {
        // The dots, the six random characters and "tmp" add 12 bytes to the base, which the margin
        // of 16 above covers: with a limit of 255, names of up to 238 bytes are used as they are.
        std::string temporary = "." + base + "." + random_part() + ".tmp";
        std::optional<FileDescriptor> file = directory.handle().create_new_file(temporary, permissions);
        if (!file) {
            // No file back means the name is taken, so another random part is tried; the 101st
            // clash in a row gives up.
            if (attempt < 100) continue;
            throw IoError(describe_os_error(OsError::FileExists));
        }
        return PendingFile(directory.handle(), std::move(temporary), name, std::move(*file));
    }
}

void PendingFile::write(std::span<const std::uint8_t> data) { write_all(file_.get(), std::as_bytes(data)); }

void PendingFile::finish() {
    // Flushed before take_name() so that, after a crash, the final name does not stand for content
    // that never reached the disk.
    flush_to_disk(file_.get());
    file_.close();
}

void PendingFile::take_name(bool replace) {
    directory_->rename_entry(temporary_, name_, replace);
    // Set only after the rename has returned: if that throws, the destructor still removes the
    // temporary file.
    named_ = true;
}

std::optional<ReplaceRefusal> replace_refusal(EntryKind kind, const FileIdentity& identity, const std::string& path,
                                              const std::optional<PathStatus>& input,
                                              std::span<const std::uint8_t> magic, bool force) {
    // Comes before the checks of kind and content, and force does not lift it: an input that is
    // itself of the written kind would pass both.
    if (input && input->identity == identity) return ReplaceRefusal::IsTheInput;
    // A file the shell has just opened for '>' is empty and would pass the content check below, so
    // it has to be caught by identity first.
    if (standard_stream_identity(StandardStream::Output) == identity ||
        standard_stream_identity(StandardStream::Error) == identity) {
        return ReplaceRefusal::IsAStandardStream;
    }
    if (kind == EntryKind::Directory) return ReplaceRefusal::IsADirectory;
    if (kind != EntryKind::RegularFile) return ReplaceRefusal::NotARegularFile;
    // With force the file is not read at all; without it, one that cannot be read counts as other
    // content.
    if (!force && !holds_nothing_or(path, magic)) return ReplaceRefusal::OtherContent;
    return std::nullopt;
}

OutputPlan plan_output(const std::string& output, const std::string& input, bool force) {
    const auto input_status = status_following_links(input);
    OutputPlan plan;
    if (output == STANDARD_OUTPUT) {
        if (standard_stream_is_terminal(StandardStream::Output)) {
            throw refused(output, "standard output is a terminal (redirect it to a file or a pipe)");
        }
        if (input_status && standard_stream_identity(StandardStream::Output) == input_status->identity) {
            throw refused(output, "standard output is the input file itself");
        }
        plan.to_standard_output = true;
        return plan;
    }

    std::string target = output;
    if (std::optional<PathStatus> info = status_not_following_links(output)) {
        if (info->kind == EntryKind::SymbolicLink) {
            // The link stays; the file it names is replaced.
            const std::optional<std::string> resolved = real_path(output);
            info = resolved ? status_following_links(*resolved) : std::nullopt;
            if (!info) throw refused(output, "it is a symbolic link to nothing");
            // The real file's path now decides the directory, so the rename happens beside it: for
            // out.png linked to /data/a.png the temporary file is made in /data. Messages keep the
            // path as typed.
            target = *resolved;
        }
        if (const auto refusal = replace_refusal(info->kind, info->identity, target, input_status, PNG_SIGNATURE, force)) {
            switch (*refusal) {
                case ReplaceRefusal::IsTheInput: throw refused(output, "it is the input file itself");
                case ReplaceRefusal::IsAStandardStream:
                    throw refused(output,
                                  "it is where standard output or standard error goes (give '-' for standard output)");
                case ReplaceRefusal::IsADirectory:
                    throw Failure("Failed to create " + quoted(output) + ": " + describe_os_error(OsError::IsADirectory),
                                  FATAL_STATUS);
                case ReplaceRefusal::NotARegularFile:
                    throw refused(output, "it is not a regular file (give '-' for standard output)");
                case ReplaceRefusal::OtherContent:
                    throw refused(output, "it exists and is not a PNG (use --force to replace it)");
            }
        }
        // The rename puts a new file in the old one's place, so the old permissions have to be
        // carried over explicitly.
        plan.permissions = info->permissions;
    }

    ParentAndName split = split_final_component(target);
    plan.directory = std::move(split.directory);
    plan.name = std::move(split.name);
    if (plan.name.empty() || plan.name == "." || plan.name == "..") {
        throw Failure("Failed to create " + quoted(output) + ": " + describe_os_error(OsError::IsADirectory),
                      FATAL_STATUS);
    }
    return plan;
}

void write_output(const OutputPlan& plan, const std::string& output, const std::function<void(ByteSink&)>& produce) {
    if (plan.to_standard_output) {
        StandardOutputSink sink;
        try {
            produce(sink);
        } catch (const IoError& error) {
            throw Failure(std::string("Failed to write to standard output: ") + error.description(), FATAL_STATUS);
        }
        return;
    }
    // Declared before the file so that it is destroyed after it: the PendingFile destructor
    // removes its temporary file through this directory.
    std::optional<TargetDirectory> directory;
    std::optional<PendingFile> file;
    try {
        directory.emplace(TargetDirectory::open(plan.directory));
        file.emplace(PendingFile::create(*directory, plan.name, plan.permissions));
    } catch (const IoError& error) {
        throw Failure("Failed to create " + quoted(output) + ": " + error.description(), FATAL_STATUS);
    }
    try {
        // If this throws, finish() and take_name() are not reached, and unwinding removes the
        // temporary file.
        produce(*file);
        file->finish();
        file->take_name(true);
    } catch (const IoError& error) {
        throw Failure("Failed to write " + quoted(output) + ": " + error.description(), FATAL_STATUS);
    }
}

}  // namespace tolvane::tool
