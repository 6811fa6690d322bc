// cindrel <output.prg> <rom2000.bin> [rom4000.bin ...]: merge ROM dumps into one ".prg" load file.
#include "combine.hpp"
#include "program.hpp"

int main(int argc, char** argv) { return tolvane::run_program(argc, argv, cindrel::run_cindrel); }
