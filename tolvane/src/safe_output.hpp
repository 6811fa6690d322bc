// Outputs that never destroy a file: every file is written under a temporary name in its own
// directory and takes its final name only once it is complete, flushed and closed; a failure
// removes the temporary file and leaves whatever had the name as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "byte_sink.hpp"
#include "directory.hpp"
#include "file_descriptor.hpp"

namespace tolvane::tool {

// What an entry of a directory is, a symbolic link not followed.
using EntryInfo = PathStatus;

// An open directory that files are created in and renamed within; names must be single entries
// (not empty, ".", ".." or holding '/', on Windows '\\' or ':' either: IoError "Invalid argument
// (os error 22)" on Linux).
class TargetDirectory {
public:
    // Opens the directory at `path` (links on the way followed). Throws IoError.
    static TargetDirectory open(const std::string& path);

    // The entry `name` itself, or nothing when there is none. Throws IoError.
    std::optional<EntryInfo> entry(const std::string& name) const { return directory_.entry_status(name); }

    const DirectoryHandle& handle() const noexcept { return directory_; }
    NativeHandle fd() const noexcept { return directory_.native_handle(); }

private:
    explicit TargetDirectory(DirectoryHandle directory) noexcept : directory_(std::move(directory)) {}
    DirectoryHandle directory_;
};

// Why a file named `name` cannot be made in a directory here beside the files named `beside`,
// made with it; nothing when it can. Either this system cannot hold the name as given (see
// entry_name_problem: on Windows "name is the device CON on Windows", "name ends in '.', which
// Windows drops", ...), or it takes the name for one of `beside`, which only Windows does, for
// names that differ in case alone ("name differs only in case from 'Name.txt', which Windows takes
// for the same name"). On POSIX systems every single entry's name is fine.
std::optional<std::string> new_name_problem(const std::string& name, std::span<const std::string> beside = {});

// A file being written under a temporary name ("." + its name + a random part) in a directory,
// which must stay open, in its place, while the object lives. Unless it has taken its name, the
// temporary file is removed when the object goes away.
class PendingFile final : public ByteSink {
public:
    // Creates the temporary file, readable and writable as the umask allows, or with `permissions`
    // when given. Throws IoError.
    static PendingFile create(const TargetDirectory& directory, const std::string& name,
                              std::optional<unsigned> permissions = std::nullopt);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() override;

    // Appends every byte of `data`. Throws IoError.
    void write(std::span<const std::uint8_t> data) override;

    // Flushes the content to the disk and closes the file. Throws IoError.
    void finish();

    // Gives the finished file its name. With `replace`, an entry of that name is replaced in one
    // step; without, an existing one fails with "File exists (os error 17)". On Windows a target
    // that another program holds open without sharing its deletion cannot be replaced: that
    // fails with the system's error and leaves it as it was. Throws IoError.
    void take_name(bool replace);

private:
    PendingFile(const DirectoryHandle& directory, std::string temporary, std::string name, FileDescriptor file) noexcept;
    const DirectoryHandle* directory_;
    std::string temporary_;
    std::string name_;
    FileDescriptor file_;
    bool named_ = false;
};

// Why an existing file may not be replaced by an output.
enum class ReplaceRefusal {
    IsTheInput,         // the input itself, through any name or link
    IsAStandardStream,  // the file that standard output or standard error writes to
    IsADirectory,
    NotARegularFile,
    OtherContent,  // neither empty nor a file of the kind written
};

// The rules every output follows over an existing entry, of `kind` and `identity`, that `path`
// reads: it is replaced only when it is a regular file that is neither the input (`input`, its
// status) nor the file standard output or standard error writes to, and, unless `force`, is empty
// or begins with `magic`, as the kind of file written does. Nothing when it may be replaced.
std::optional<ReplaceRefusal> replace_refusal(EntryKind kind, const FileIdentity& identity, const std::string& path,
                                              const std::optional<PathStatus>& input,
                                              std::span<const std::uint8_t> magic, bool force);

// A named output file of view and preview, settled before any work is done.
struct OutputPlan {
    bool to_standard_output = false;
    std::string directory;                // where the file is written and renamed ("." for a bare name)
    std::string name;                     // its entry in that directory
    std::optional<unsigned> permissions;  // those of the file it replaces
};

// Checks where the PNG `output` (as typed; "-" is standard output) may be written for the file
// `input`, and throws tolvane::Failure (status 101, nothing written) when it must not be:
// - replace_refusal refuses the file in its place (a directory gives "Failed to create '<out>':
//   Is a directory (os error 21)"), PNG_SIGNATURE being the magic;
// - "-" while standard output is a terminal, or standard output is the input itself.
// A symbolic link in the output's place is followed: the file it names is replaced.
OutputPlan plan_output(const std::string& output, const std::string& input, bool force);

// Writes a whole output as `plan` says: `produce` writes the bytes to the sink it is given. For
// a named file they go to a temporary file that takes the output's name once `produce` has
// returned and the file is flushed and closed. Any failure throws tolvane::Failure "Failed to
// create '<out>': ..." or "Failed to write '<out>': ..." (status 101) and leaves the output's
// name as it was. `produce` may throw its own exceptions, which pass through after the
// temporary file is removed.
void write_output(const OutputPlan& plan, const std::string& output, const std::function<void(ByteSink&)>& produce);

}  // namespace tolvane::tool
