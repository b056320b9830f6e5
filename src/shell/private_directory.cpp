#include "shell/private_directory.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvell::shell {

void make_private_directory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    g_warning("cannot create the page data directory %s: %s", path.c_str(), g_strerror(errno));
    return;
  }
  // Tightened through a descriptor of the directory itself: a link put in
  // its place is not followed to somewhere else.
  const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  bool tightened = directory >= 0 && fstat(directory, &info) == 0;
  if (tightened && (info.st_mode & 077) != 0) tightened = fchmod(directory, info.st_mode & 0700) == 0;
  const int error = errno;
  if (directory >= 0) close(directory);
  if (!tightened) g_warning("cannot make the page data directory %s private: %s", path.c_str(), g_strerror(error));
}

}  // namespace quorvell::shell
