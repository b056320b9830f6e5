#pragma once

// The benchmark's report: the goals first, then where the time goes.

#include <vector>

#include "round_trips.h"
#include "start_up.h"

namespace quorvell::bench {

void print_report(const StartResults& starts, const RoundTrips& trips, const std::vector<Notebook>& notebooks);

}  // namespace quorvell::bench
