#include "program.hpp"

#include <windows.h>
#include <shellapi.h>

#include "wide.hpp"
#include "wildcards.hpp"

namespace tolvane {

std::vector<std::string> system_arguments(int, const char* const*) {
    // The narrow argv holds the arguments in the ANSI code page, with whatever it cannot show
    // replaced; the UTF-16 command line holds them as typed.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) throw std::bad_alloc();
    // cmd and PowerShell hand "*.bin" on as typed, leaving it to the program, as every Windows
    // program's runtime does, to turn it into the files it matches.
    std::vector<std::string> arguments;
    try {
        for (int i = 0; i < count; ++i) {
            std::string argument = windows::narrow(wide[i]);
            if (i == 0 || !is_valid_utf8(argument)) {
                arguments.push_back(std::move(argument));
                continue;
            }
            for (std::string& path : expand_wildcards(argument)) arguments.push_back(std::move(path));
        }
    } catch (...) {
        ::LocalFree(wide);
        throw;
    }
    ::LocalFree(wide);
    return arguments;
}

void treat_broken_pipe_as_write_error() noexcept {}

}  // namespace tolvane
