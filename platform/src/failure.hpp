// The one error type that ends a run: a full message line for standard error and an exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace tolvane {

// Thrown by any stage that cannot go on. Only the driver catches it: it prints `what()` on
// standard error (unless it is empty) and exits with `status()`.
class Failure : public std::runtime_error {
public:
    Failure(std::string message, int status) : std::runtime_error(std::move(message)), status_(status) {}
    int status() const noexcept { return status_; }

private:
    int status_;
};

// Exit status of a generic fatal report (a failure without a message of the program's own).
inline constexpr int FATAL_STATUS = 101;

// A generic fatal report: the underlying error's description alone, framed as an error.
inline Failure fatal(const std::string& description) { return Failure("error: " + description, FATAL_STATUS); }

// An I/O failure from the file layer: `description()` is the I/O error description, "<system
// message> (os error N)" or a fixed text such as "out of memory".
class IoError : public std::runtime_error {
public:
    explicit IoError(std::string description) : std::runtime_error(std::move(description)) {}
    const char* description() const noexcept { return what(); }
};

// "<system message> (os error N)" for an error number of the system: an errno value on POSIX
// systems, a system error code (GetLastError) on Windows. The message is the system's own (in
// English on Windows), without its line break.
std::string describe_os_error(int error_number);

// Errors that the programs find themselves and report in the system's words, each one the
// system's own error number for it.
enum class OsError {
    InvalidArgument,  // a name that cannot be one entry: EINVAL; Windows: ERROR_INVALID_NAME
    NotADirectory,    // ENOTDIR; Windows: ERROR_DIRECTORY
    IsADirectory,     // EISDIR; Windows: ERROR_DIRECTORY_NOT_SUPPORTED
    FileExists,       // EEXIST; Windows: ERROR_FILE_EXISTS
};
int os_error_number(OsError error) noexcept;
inline std::string describe_os_error(OsError error) { return describe_os_error(os_error_number(error)); }

inline constexpr const char* OUT_OF_MEMORY = "out of memory";
inline constexpr const char* WRITE_ZERO = "failed to write whole buffer";
// A regular file that ends before the size it had when it was opened: it was cut while being read.
inline constexpr const char* UNEXPECTED_EOF = "failed to fill whole buffer";

}  // namespace tolvane
