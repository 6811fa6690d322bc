/*
 * Hands the command line to run_program, with bundra::run as the work.
 */
#include "packer.hpp"
#include "program.hpp"

int main(int argc, char** argv) { return tolvane::run_program(argc, argv, bundra::run); }
