#include "frame/io/platform.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace linewright {
namespace {

// Which inputs share one stream decides whether a run may read them on
// threads of their own.
TEST(SameStream, OnlyOnePipeOrDeviceByTwoHandles) {
  int first[2];
  int second[2];
  ASSERT_EQ(::pipe(first), 0);
  ASSERT_EQ(::pipe(second), 0);
  const int again = ::dup(first[0]);
  char name[] = "/tmp/linewright-same-stream-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  const int file_again = ::open(name, O_RDONLY);
  const int zero = ::open("/dev/zero", O_RDONLY);
  const int zero_again = ::open("/dev/zero", O_RDONLY);

  EXPECT_TRUE(platform::same_stream(first[0], again));
  EXPECT_TRUE(platform::same_stream(zero, zero_again));
  EXPECT_FALSE(platform::same_stream(first[0], second[0]));
  EXPECT_FALSE(platform::same_stream(file, file_again));
  EXPECT_FALSE(platform::same_stream(first[0], file));

  for (const int handle :
       {first[0], first[1], second[0], second[1], again, file, file_again, zero, zero_again})
    ::close(handle);
  std::remove(name);
}

// Editors side by side keep a temporary file each: a run asks first whether
// the limit of open files leaves room for them all.
TEST(CanOpenFiles, AsManyAsTheLimitLeavesAndNoMore) {
  const int first_free = ::dup(0);
  ASSERT_GE(first_free, 0);
  ::close(first_free);
  if (::fcntl(first_free + 1, F_GETFD) != -1)
    GTEST_SKIP() << "descriptors open above the lowest free one";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit two_more = saved;
  two_more.rlim_cur = static_cast<rlim_t>(first_free) + 2;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &two_more), 0);

  const bool two = platform::can_open_files(2);
  const bool three = platform::can_open_files(3);
  const int after = ::dup(0);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_TRUE(two);
  EXPECT_FALSE(three);
  EXPECT_EQ(after, first_free); // every copy it made is closed again
  ::close(after);
}

} // namespace
} // namespace linewright
#endif
