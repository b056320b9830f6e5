#include "lib/startup.h"

int main() { quorvell::run(); }
