#pragma once

// How many launches the opener makes in a burst: at most `count` in any
// span of `window_us` microseconds, so that a page calling in a loop cannot
// start a handler for each call.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace quorvell::shell {

class LaunchBudget {
 public:
  LaunchBudget(std::size_t count, std::int64_t window_us) : count_(count), window_us_(window_us) {}

  // Whether a launch at `now_us` (a monotonic clock) is within the budget;
  // one that is counts against it.
  bool take(std::int64_t now_us) {
    while (!recent_.empty() && recent_.front() <= now_us - window_us_) recent_.pop_front();
    if (recent_.size() >= count_) return false;
    recent_.push_back(now_us);
    return true;
  }

 private:
  std::size_t count_;
  std::int64_t window_us_;
  std::deque<std::int64_t> recent_;
};

}  // namespace quorvell::shell
