// Turns manifest/ into the C++ of build_application_context, so that the
// shell runs with nothing read from disk. Everything that can be checked here
// is checked here: a bad manifest fails the build, not the program's start.
//
//   generate_context <manifest-dir> <endpoint> <pubkey-file> <icon-png> <output.cpp>
//
// The output is rewritten only when its text changes, so an unchanged
// manifest recompiles nothing.

#include <cstdio>
#include <exception>
#include <filesystem>

#include "context_writer.h"
#include "grant.h"
#include "identity.h"
#include "updater.h"
#include "window_icon.h"
#include "windows.h"

int main(int argc, char** argv) {
  using namespace quorvell::tools;
  namespace fs = std::filesystem;
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <manifest-dir> <endpoint> <pubkey-file> <icon-png> <output.cpp>\n", argv[0]);
    return 2;
  }
  try {
    const fs::path dir = argv[1];
    const IdentityFile identity = read_identity(dir);
    const std::vector<quorvell::shell::WindowConfig> windows = read_windows(dir);
    const Updater updater = read_updater(dir, argv[2], argv[3]);
    const Grant grant = read_grant(dir, windows);
    const std::string icon = read_icon(argv[4]);
    write_if_changed(argv[5], generate(identity, windows, updater, grant, icon));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "generate_context: %s\n", error.what());
    return 1;
  }
  return 0;
}
