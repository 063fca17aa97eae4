#include "frame/io/platform.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace linewright {
namespace {

// Reads into the run's memory land on a page only if it starts on one; the
// Windows build takes it from a call of its own.
TEST(AllocatePages, StartsOnAPage) {
  const std::size_t page = platform::page_size();
  ASSERT_EQ(page & (page - 1), 0u) << page;
  for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{3} << 20}) {
    std::uint8_t* memory = platform::allocate_pages(size);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % page, 0u) << size;
    memory[size - 1] = 1;
    platform::free_pages(memory);
  }
}

// A result that is one of the inputs is refused before it is truncated: the
// check must know one file by two names and two handles, and tell two files
// apart, on every system.
TEST(SameFile, OneFileByTwoNamesAndNotTwoFiles) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "linewright-same-file";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string one = (folder / "one.csv").string();
  const std::string two = (folder / "two.csv").string();
  for (const std::string& name : {one, two})
    if (std::FILE* file = std::fopen(name.c_str(), "wb")) {
      std::fputs("a,b\r\n", file);
      std::fclose(file);
    }
  const std::string one_again = (folder / "." / "one.csv").string();

  const platform::Handle input = platform::open_input(one.c_str());
  const platform::Handle same = platform::open_result(one_again.c_str());
  const platform::Handle other = platform::open_result(two.c_str());
  ASSERT_GE(input, 0);
  ASSERT_GE(same, 0);
  ASSERT_GE(other, 0);
  EXPECT_TRUE(platform::same_file(input, same));
  EXPECT_FALSE(platform::same_file(input, other));
  for (const platform::Handle handle : {input, same, other})
    platform::close(handle);
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace linewright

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

// A result that reopens an input's pipe (/dev/fd/3 for the input on 3)
// would keep that input from ever ending: one pipe is one file. A device
// named twice, /dev/null as both, is no such thing.
TEST(SameFile, OnePipeByItsTwoEndsButNeverADevice) {
  int first[2];
  int second[2];
  ASSERT_EQ(::pipe(first), 0);
  ASSERT_EQ(::pipe(second), 0);
  const int null = ::open("/dev/null", O_RDONLY);
  const int null_again = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  ASSERT_GE(null_again, 0);

  EXPECT_TRUE(platform::same_file(first[0], first[1]));
  EXPECT_TRUE(platform::same_pipe(first[0], first[1]));
  EXPECT_FALSE(platform::same_file(first[0], second[1]));
  EXPECT_FALSE(platform::same_pipe(first[0], second[1]));
  EXPECT_FALSE(platform::same_file(null, null_again));
  EXPECT_FALSE(platform::same_pipe(null, null_again));
  // Only a pipe that stands in for a closed standard descriptor is one.
  EXPECT_EQ(platform::closed_descriptor(first[0]), -1);

  for (const int handle : {first[0], first[1], second[0], second[1], null, null_again})
    ::close(handle);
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
