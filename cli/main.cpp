// zan: ZAN's command-line program for batch optics, exports and checks.
#include <iostream>

#include "cli/zan_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  return zan::cli::RunZan(words, {std::cout, std::cerr});
}
