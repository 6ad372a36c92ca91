#include "utils/StandardStreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace corvane::utils {
namespace {

// The streams write through the C library's stdout and stderr: what a host prints with stdio and
// what the engine prints come out in the order they were written, and an error line needs no flush.
TEST(StandardStreamsTest, WritesKeepTheirOrderWithTheHostsStdio) {
  testing::internal::CaptureStdout();
  std::printf("host 1, ");
  standardOutput() << "engine " << 2 << ", ";
  std::printf("host 3");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "host 1, engine 2, host 3");

  testing::internal::CaptureStderr();
  std::fputs("host: ", stderr);
  standardError() << "failed " << 7;
  std::fputs(".", stderr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "host: failed 7.");
}

}  // namespace
}  // namespace corvane::utils
