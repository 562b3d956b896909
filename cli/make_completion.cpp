// Writes the bash completion of mirelva-cli from the options table, at build
// time: make_completion TEMPLATE OUTPUT.
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream script;
  script << in.rdbuf();
  std::ofstream out(argv[2]);
  out << mirelva::cli::BashCompletion(script.str());
  return in && out ? 0 : 1;
}
