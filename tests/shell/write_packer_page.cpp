// Writes the packer's test page into the directory named, for the build to
// pack and compile.

#include <cstdio>

#include "packer_page.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_packer_page <directory>\n", stderr);
    return 2;
  }
  quorvell::testing::write_packer_page(argv[1]);
  return 0;
}
