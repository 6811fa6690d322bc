// tolvane: looks at and checks the files that quantara, bundra and cindrel write.
#include "driver.hpp"

int main(int argc, char** argv) { return tolvane::tool::run_main(argc, argv); }
