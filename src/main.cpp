/*
 * Runs the program, then ends the process with its exit code.
 */
#include "lib/startup.h"

int main() { quorvell::end_process(quorvell::run()); }
