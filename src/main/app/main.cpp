#include "selvo/program_entry.hpp"
#include "selvo/settings.hpp"

int main(int argc, char** argv) { selvo::run_program(selvo::command_line(argc, argv), selvo::build_settings()); }
