#include "safe_output.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <utility>

#include "command_line.hpp"
#include "console.hpp"
#include "entry_names.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "pak_reader.hpp"
#include "paths.hpp"

namespace tolvane::tool {
namespace {

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Six letters and digits for a temporary name.
std::string random_part() {
    static constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, LETTERS.size() - 1);
    std::string part;
    for (int i = 0; i < 6; ++i) part += LETTERS[pick(generator)];
    return part;
}

// Whether the regular file at `path` is empty or begins with the PNG signature.
bool holds_png_or_nothing(const std::string& path) {
    try {
        const std::vector<std::uint8_t> start = read_file_start(path, PNG_SIGNATURE.size());
        return start.empty() || std::equal(start.begin(), start.end(), PNG_SIGNATURE.begin(), PNG_SIGNATURE.end());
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

PendingFile::PendingFile(const DirectoryHandle& directory, std::string temporary, std::string name,
                         FileDescriptor file) noexcept
    : directory_(&directory), temporary_(std::move(temporary)), name_(std::move(name)), file_(std::move(file)) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : directory_(other.directory_),
      temporary_(std::move(other.temporary_)),
      name_(std::move(other.name_)),
      file_(std::move(other.file_)),
      named_(std::exchange(other.named_, true)) {}

PendingFile::~PendingFile() {
    if (named_) return;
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
        std::string temporary = "." + base + "." + random_part() + ".tmp";
        std::optional<FileDescriptor> file = directory.handle().create_new_file(temporary, permissions);
        if (!file) {
            if (attempt < 100) continue;
            throw IoError(describe_os_error(OsError::FileExists));
        }
        return PendingFile(directory.handle(), std::move(temporary), name, std::move(*file));
    }
}

void PendingFile::write(std::span<const std::uint8_t> data) { write_all(file_.get(), std::as_bytes(data)); }

void PendingFile::finish() {
    flush_to_disk(file_.get());
    file_.close();
}

void PendingFile::take_name(bool replace) {
    directory_->rename_entry(temporary_, name_, replace);
    named_ = true;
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
            const std::optional<std::string> resolved = resolved_path(output);
            info = resolved ? status_following_links(*resolved) : std::nullopt;
            if (!info) throw refused(output, "it is a symbolic link to nothing");
            target = *resolved;
        }
        const FileIdentity identity = info->identity;
        if (input_status && input_status->identity == identity) throw refused(output, "it is the input file itself");
        if (standard_stream_identity(StandardStream::Output) == identity ||
            standard_stream_identity(StandardStream::Error) == identity) {
            throw refused(output, "it is where standard output or standard error goes (give '-' for standard output)");
        }
        if (info->kind == EntryKind::Directory) {
            throw Failure("Failed to create " + quoted(output) + ": " + describe_os_error(OsError::IsADirectory),
                          FATAL_STATUS);
        }
        if (info->kind != EntryKind::RegularFile) {
            throw refused(output, "it is not a regular file (give '-' for standard output)");
        }
        if (!force && !holds_png_or_nothing(target)) {
            throw refused(output, "it exists and is not a PNG (use --force to replace it)");
        }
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
    std::optional<TargetDirectory> directory;
    std::optional<PendingFile> file;
    try {
        directory.emplace(TargetDirectory::open(plan.directory));
        file.emplace(PendingFile::create(*directory, plan.name, plan.permissions));
    } catch (const IoError& error) {
        throw Failure("Failed to create " + quoted(output) + ": " + error.description(), FATAL_STATUS);
    }
    try {
        produce(*file);
        file->finish();
        file->take_name(true);
    } catch (const IoError& error) {
        throw Failure("Failed to write " + quoted(output) + ": " + error.description(), FATAL_STATUS);
    }
}

}  // namespace tolvane::tool
