// Reply regions: what the shell writes is what the page side reads, across
// growth and reuse, and anything but a region that can only grow is refused.
#include "shell/reply_region.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace quorvell::shell {
namespace {

std::string read_back(int fd, std::size_t length) {
  std::optional<MappedReply> mapped = MappedReply::map(fd, length);
  if (!mapped) return "<unmapped>";
  return std::string(mapped->bytes().data(), mapped->bytes().size());
}

TEST(ReplyRegion, CarriesRepliesAcrossGrowthAndReuse) {
  const int fd = create_reply_region();
  ASSERT_GE(fd, 0);
  const std::string large(3'000'000, 'x');  // past the first growth step
  const std::string texts[] = {R"({"ok":true,"value":"0.2.3"})", large + "end", "short again"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    ASSERT_TRUE(write_reply_region(fd, text));
    EXPECT_EQ(read_back(fd, text.size()), text);
  }
  EXPECT_EQ(read_back(fd, 5), "short");
  EXPECT_EQ(read_back(fd, 64ul << 20), "<unmapped>");  // beyond the region
  EXPECT_EQ(read_back(fd, 0), "<unmapped>");
  close(fd);
}

TEST(ReplyRegion, RefusesWhatMayShrinkOrIsNoRegion) {
  const int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
  const int sealable = memfd_create("sealable", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  std::FILE* plain_file = std::tmpfile();
  const int plain = fileno(plain_file);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  for (const int fd : {unsealed, sealable, plain, pipe_ends[0], -1}) {
    SCOPED_TRACE(fd);
    EXPECT_FALSE(write_reply_region(fd, "text"));
    EXPECT_FALSE(MappedReply::map(fd, 1));
  }
  const int region = create_reply_region();
  EXPECT_FALSE(write_reply_region(region, ""));
  close(region);
  close(unsealed);
  close(sealable);
  std::fclose(plain_file);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace quorvell::shell
