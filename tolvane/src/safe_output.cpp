#include "safe_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>

#include "command_line.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "pak_reader.hpp"

namespace tolvane::tool {
namespace {

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void throw_os_error(int error) { throw IoError(describe_os_error(error)); }

void require_entry_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) throw_os_error(EINVAL);
}

FileIdentity identity_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> identity_of_fd(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return identity_of(info);
}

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
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    const FileDescriptor file(fd);
    std::array<std::uint8_t, PNG_SIGNATURE.size()> start{};
    std::size_t got = 0;
    while (got < start.size()) {
        const ssize_t n = ::read(fd, start.data() + got, start.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == 0 || (got == start.size() && start == PNG_SIGNATURE);
}

std::string quoted(const std::string& path) { return "'" + display_name(path) + "'"; }

Failure refused(const std::string& output, const std::string& reason) {
    return Failure("Cannot write " + quoted(output) + ": " + reason + "; nothing written", FATAL_STATUS);
}

// The sink over standard output.
class StandardOutputSink final : public ByteSink {
public:
    void write(std::span<const std::uint8_t> data) override { write_all(STDOUT_FILENO, std::as_bytes(data)); }
};

}  // namespace

TargetDirectory TargetDirectory::open(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw_os_error(errno);
    return TargetDirectory(fd);
}

std::optional<EntryInfo> TargetDirectory::entry(const std::string& name) const {
    require_entry_name(name);
    struct stat info {};
    if (::fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw_os_error(errno);
    }
    EntryInfo entry;
    if (S_ISREG(info.st_mode)) {
        entry.kind = EntryKind::RegularFile;
    } else if (S_ISDIR(info.st_mode)) {
        entry.kind = EntryKind::Directory;
    } else if (S_ISLNK(info.st_mode)) {
        entry.kind = EntryKind::SymbolicLink;
    }
    entry.link_count = static_cast<std::uint64_t>(info.st_nlink);
    entry.identity = identity_of(info);
    entry.permissions = static_cast<unsigned>(info.st_mode & 07777);
    return entry;
}

PendingFile::PendingFile(int directory_fd, std::string temporary, std::string name, int fd) noexcept
    : directory_fd_(directory_fd), temporary_(std::move(temporary)), name_(std::move(name)), file_(fd) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : directory_fd_(other.directory_fd_),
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
    ::unlinkat(directory_fd_, temporary_.c_str(), 0);
}

PendingFile PendingFile::create(const TargetDirectory& directory, const std::string& name,
                                std::optional<unsigned> permissions) {
    require_entry_name(name);
    // The temporary name stays within the longest name the system allows.
    const std::string base = name.size() + 16 < NAME_MAX ? name : std::string("tolvane");
    for (int attempt = 0;; ++attempt) {
        std::string temporary = "." + base + "." + random_part() + ".tmp";
        int fd;
        do {
            fd =
                ::openat(directory.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            throw_os_error(errno);
        }
        PendingFile file(directory.fd(), std::move(temporary), name, fd);
        if (permissions && ::fchmod(fd, *permissions) != 0) throw_os_error(errno);
        return file;
    }
}

void PendingFile::write(std::span<const std::uint8_t> data) { write_all(file_.get(), std::as_bytes(data)); }

void PendingFile::finish() {
    int result;
    do {
        result = ::fsync(file_.get());
    } while (result != 0 && errno == EINTR);
    // A file system that cannot flush (EINVAL) has nothing to report either.
    if (result != 0 && errno != EINVAL) throw_os_error(errno);
    file_.close();
}

void PendingFile::take_name(bool replace) {
    if (replace) {
        if (::renameat(directory_fd_, temporary_.c_str(), directory_fd_, name_.c_str()) != 0) throw_os_error(errno);
    } else if (::renameat2(directory_fd_, temporary_.c_str(), directory_fd_, name_.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL) throw_os_error(errno);
        // A file system without that kind of rename: a new link fails just as well on an
        // existing name.
        if (::linkat(directory_fd_, temporary_.c_str(), directory_fd_, name_.c_str(), 0) != 0) throw_os_error(errno);
        ::unlinkat(directory_fd_, temporary_.c_str(), 0);
    }
    named_ = true;
}

OutputPlan plan_output(const std::string& output, const std::string& input, bool force) {
    const auto input_status = status_following_links(input);
    OutputPlan plan;
    if (output == STANDARD_OUTPUT) {
        if (::isatty(STDOUT_FILENO) == 1) {
            throw refused(output, "standard output is a terminal (redirect it to a file or a pipe)");
        }
        if (input_status && identity_of_fd(STDOUT_FILENO) == input_status->identity) {
            throw refused(output, "standard output is the input file itself");
        }
        plan.to_standard_output = true;
        return plan;
    }

    std::string target = output;
    struct stat info {};
    if (::lstat(output.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // The link stays; the file it names is replaced.
            const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(output.c_str(), nullptr), &std::free);
            if (!resolved || ::stat(resolved.get(), &info) != 0) {
                throw refused(output, "it is a symbolic link to nothing");
            }
            target = resolved.get();
        }
        const FileIdentity identity = identity_of(info);
        if (input_status && input_status->identity == identity) throw refused(output, "it is the input file itself");
        if (identity_of_fd(STDOUT_FILENO) == identity || identity_of_fd(STDERR_FILENO) == identity) {
            throw refused(output, "it is where standard output or standard error goes (give '-' for standard output)");
        }
        if (S_ISDIR(info.st_mode)) {
            throw Failure("Failed to create " + quoted(output) + ": " + describe_os_error(EISDIR), FATAL_STATUS);
        }
        if (!S_ISREG(info.st_mode)) {
            throw refused(output, "it is not a regular file (give '-' for standard output)");
        }
        if (!force && !holds_png_or_nothing(target)) {
            throw refused(output, "it exists and is not a PNG (use --force to replace it)");
        }
        plan.permissions = static_cast<unsigned>(info.st_mode & 07777);
    }

    const std::size_t slash = target.rfind('/');
    plan.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    plan.name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (plan.name.empty() || plan.name == "." || plan.name == "..") {
        throw Failure("Failed to create " + quoted(output) + ": " + describe_os_error(EISDIR), FATAL_STATUS);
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
