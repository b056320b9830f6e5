#pragma once

namespace quorvell {

// Keeps freed memory in the process for the next evaluation instead of
// returning it to the system. A reply of many megabytes written into fresh
// pages costs more in page faults than the whole evaluation; the program is
// long-lived and evaluates the same notebook again and again as the user
// types. Call once at start-up, before any allocation of note.
void keep_freed_memory_for_reuse();

}  // namespace quorvell
