// Peak memory of one `evaluate_notebook` call on large generated notebooks,
// set beside the budget of 4 × (argument + reply) + 16 MiB. Prints figures
// only; judging them is left to whoever reads them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "lib/command.h"
#include "notebook_generator.h"

namespace {

constexpr std::uint64_t seed = 0x5eed'2024;
constexpr std::size_t mebibyte = 1024 * 1024;

// A field of /proc/self/status in kB, as bytes.
std::optional<std::size_t> status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) {
      return static_cast<std::size_t>(std::stoull(line.substr(field.size() + 1))) * 1024;
    }
  }
  return std::nullopt;
}

// Lowers the high-water mark to the current RSS, so that each case is measured
// on its own rather than under the peak of the one before.
bool reset_peak() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  clear_refs.flush();
  return static_cast<bool>(clear_refs);
}

void probe(std::size_t lines, std::size_t variables) {
  std::string arguments =
      quorvell::bench::command_arguments(quorvell::bench::generate_notebook(lines, variables, seed));
  const bool reset = reset_peak();
  const std::size_t before = status_bytes("VmHWM").value_or(0);
  const auto reply = quorvell::evaluate_notebook_command(arguments);
  const std::size_t after = status_bytes("VmHWM").value_or(0);

  const std::size_t reply_size = reply ? reply->size() : reply.error().size();
  const std::size_t growth = after > before ? after - before : 0;
  const std::size_t limit = 4 * (arguments.size() + reply_size) + 16 * mebibyte;
  std::printf("%zu lines, %zu variables: %s\n", lines, variables, reply ? "reply" : "REJECTED");
  std::printf("  argument      %12zu bytes\n", arguments.size());
  std::printf("  reply         %12zu bytes\n", reply_size);
  std::printf("  peak growth   %12zu bytes (%.1f MiB)%s\n", growth, static_cast<double>(growth) / mebibyte,
              reset ? "" : "  [peak not reset: figure may be low]");
  std::printf("  limit         %12zu bytes (%.1f MiB)\n", limit, static_cast<double>(limit) / mebibyte);
}

// Each case runs in a child of its own: memory that the allocator keeps after
// one case would otherwise hide part of the next one's growth.
void probe_in_child(std::size_t lines, std::size_t variables) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    probe(lines, variables);
    std::fflush(stdout);
    _exit(0);
  }
  if (child < 0) {
    probe(lines, variables);
    return;
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("%zu lines, %zu variables: probe ended abnormally (status %d)\n", lines, variables, status);
  }
}

}  // namespace

int main() {
  probe_in_child(10'000, 1'000);
  probe_in_child(100'000, 100);
  return 0;
}
