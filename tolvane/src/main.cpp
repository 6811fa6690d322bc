// tolvane: looks at and checks the files that quantara, bundra and cindrel write.
#include "driver.hpp"
#include "program.hpp"

int main(int argc, char** argv) { return tolvane::run_program(argc, argv, tolvane::tool::run_tolvane); }
