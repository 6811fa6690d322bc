#include "program.hpp"

#include <windows.h>
#include <shellapi.h>

#include "wide.hpp"

namespace tolvane {

std::vector<std::string> system_arguments(int, const char* const*) {
    // The narrow argv holds the arguments in the ANSI code page, with whatever it cannot show
    // replaced; the UTF-16 command line holds them as typed.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) throw std::bad_alloc();
    std::vector<std::string> arguments;
    try {
        for (int i = 0; i < count; ++i) arguments.push_back(windows::narrow(wide[i]));
    } catch (...) {
        ::LocalFree(wide);
        throw;
    }
    ::LocalFree(wide);
    return arguments;
}

void treat_broken_pipe_as_write_error() noexcept {}

}  // namespace tolvane
