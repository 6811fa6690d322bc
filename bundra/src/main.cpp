#include "program.hpp"

int main(int argc, char** argv) {
    return tolvane::run_program(argc, argv, [](const std::vector<std::string>&) { return 0; });
}
