// quantara: converts one picture to a 16-colour ".pix" picture for the Tolvane OS.
#include "program.hpp"
#include "quantara/run.hpp"

int main(int argc, char** argv) { return tolvane::run_program(argc, argv, quantara::run_quantara); }
