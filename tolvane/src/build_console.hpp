// How a build speaks: its lines, and on a terminal one progress line below them, rewritten in place.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::tool {

// Seconds with two decimals: "1.25 s".
std::string seconds_text(double seconds);

// "[done/total]".
std::string count_text(std::size_t done, std::size_t total);

// The console of a build: lines above, and on a terminal one progress line below them, rewritten
// in place.
class BuildConsole {
public:
    BuildConsole();
    bool terminal() const noexcept { return terminal_; }

    void out(const std::string& line);
    void err(const std::string& line);
    void progress(const std::string& text);
    void end_progress();

private:
    void write(const std::string& text);
    void clear();
    void redraw();

    bool terminal_;
    std::string shown_;
};

}  // namespace tolvane::tool
