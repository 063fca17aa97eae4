#include "frame/io/platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

// The system under the suite on Linux and the other POSIX systems.
namespace linewright::platform {

namespace {

// The standard descriptors that were closed when the process started, and
// the pipe that stands in the place of each.
std::array<bool, 3> closed_at_start{};
std::array<struct stat, 3> stand_ins{};

bool same_node(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Handle open_file(const char* name, int flags) {
  Handle handle;
  do
    handle = ::open(name, flags | O_CLOEXEC, 0666);
  while (handle < 0 && errno == EINTR);
  return handle;
}

bool status_of(Handle a, Handle b, struct stat& status_a, struct stat& status_b) {
  return ::fstat(a, &status_a) == 0 && ::fstat(b, &status_b) == 0;
}

// Puts a pipe of its own on the closed standard descriptor `descriptor`
// (/dev/null until then), so that a name that reaches it can be told from
// /dev/null's. Standard input's pipe has no writer: a read ends at once. An
// output's keeps its reader here, unread, and a write that would fill it
// fails rather than wait (a banner and a message are far smaller than a
// pipe holds). Where no pipe can be had, /dev/null stays.
void stand_in(int descriptor) {
  int ends[2];
  if (::pipe(ends) != 0)
    return;
  const int kept = descriptor == 0 ? ends[0] : ends[1];
  const int other = descriptor == 0 ? ends[1] : ends[0];
  if (descriptor != 0)
    ::fcntl(kept, F_SETFL, ::fcntl(kept, F_GETFL) | O_NONBLOCK);
  ::fcntl(other, F_SETFD, FD_CLOEXEC);
  const auto at = static_cast<std::size_t>(descriptor);
  if (::dup2(kept, descriptor) == descriptor && ::fstat(descriptor, &stand_ins[at]) == 0)
    closed_at_start[at] = true;
  ::close(kept);
  if (descriptor == 0 || !closed_at_start[at])
    ::close(other);
}

} // namespace

bool prepare_process() {
  bool closed[3] = {false, false, false};
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free descriptor is taken: this one.
    const int null = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (null != descriptor) {
      if (null >= 0)
        ::close(null);
      return false;
    }
    closed[descriptor] = true;
  }
  // Only now, with 0, 1 and 2 all taken, may a pipe's ends land elsewhere.
  for (int descriptor = 0; descriptor <= 2; ++descriptor)
    if (closed[descriptor])
      stand_in(descriptor);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  return true;
}

int closed_descriptor(Handle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISFIFO(status.st_mode))
    return -1;
  for (std::size_t descriptor = 0; descriptor < stand_ins.size(); ++descriptor)
    if (closed_at_start[descriptor] && same_node(stand_ins[descriptor], status))
      return static_cast<int>(descriptor);
  return -1;
}

int failed_write_error() { return errno; }

bool messages_follow_output() {
  struct stat output {};
  struct stat error {};
  if (!status_of(1, 2, output, error))
    return false;
  if (::isatty(1) != 0 && ::isatty(2) != 0) {
#if defined(__linux__)
    // /dev/tty stands for the process's own terminal, most likely the other.
    const dev_t own_terminal = makedev(5, 0);
    if (output.st_rdev == own_terminal || error.st_rdev == own_terminal)
      return true;
#endif
    return output.st_rdev == error.st_rdev;
  }
  // `> log 2>&1` and `2>&1 | tee` give both descriptors one file or pipe.
  return same_node(output, error);
}

int end_as_broken_pipe() {
  // The disposition inherited or set by prepare_process, and a mask that
  // may block the signal, give way to the default action: the process ends
  // as the kernel would have ended it at the write.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGPIPE, &default_action, nullptr);
  sigset_t pipe_signal;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
  ::raise(SIGPIPE);
  return 128 + SIGPIPE;
}

Handle open_input(const char* name) {
  const Handle handle = open_file(name, O_RDONLY);
  if (handle < 0)
    return handle;
  // A directory opens for reading on most systems, yet every read of it
  // fails: it is refused now, before the result is touched.
  struct stat status {};
  if (::fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(handle);
    errno = EISDIR;
    return no_handle;
  }
  return handle;
}

Handle open_result(const char* name) { return open_file(name, O_WRONLY | O_CREAT); }

bool truncate_result(Handle handle) {
  struct stat status {};
  return ::fstat(handle, &status) == 0 && (!S_ISREG(status.st_mode) || ::ftruncate(handle, 0) == 0);
}

bool same_file(Handle input, Handle result) {
  struct stat status_a {};
  struct stat status_b {};
  if (!status_of(input, result, status_a, status_b))
    return false;
  // Two nodes of one block device reach the same data.
  if (S_ISBLK(status_a.st_mode) && S_ISBLK(status_b.st_mode))
    return status_a.st_rdev == status_b.st_rdev;
  return (S_ISREG(status_b.st_mode) || S_ISFIFO(status_b.st_mode)) && same_node(status_a, status_b);
}

bool same_pipe(Handle a, Handle b) {
  struct stat status_a {};
  struct stat status_b {};
  return status_of(a, b, status_a, status_b) && S_ISFIFO(status_a.st_mode) &&
         S_ISFIFO(status_b.st_mode) && same_node(status_a, status_b);
}

bool same_stream(Handle a, Handle b) {
  struct stat status_a {};
  struct stat status_b {};
  if (!status_of(a, b, status_a, status_b))
    return false;
  const auto offsets = [](const struct stat& status) {
    return S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
  };
  if (offsets(status_a) || offsets(status_b))
    return false;
  if (::isatty(a) != 0 && ::isatty(b) != 0)
    return true;
  // Two nodes of one character device reach the same stream.
  if (S_ISCHR(status_a.st_mode) && S_ISCHR(status_b.st_mode))
    return status_a.st_rdev == status_b.st_rdev;
  return same_node(status_a, status_b);
}

std::int64_t read(Handle handle, std::uint8_t* buffer, std::size_t size) {
  ssize_t n;
  do
    n = ::read(handle, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

bool regular_file_size(Handle handle, std::uint64_t& size) {
  struct stat status {};
  const bool regular = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
  size = regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  return regular;
}

bool is_terminal(Handle handle) { return ::isatty(handle) != 0; }

unsigned processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

unsigned free_processors() {
  const unsigned mine = processors();
#if defined(__linux__)
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (mine < 2 || online < 1 || mine < static_cast<unsigned long>(online))
    return mine;
  // The fourth field of /proc/loadavg counts the threads ready to run now,
  // on every processor, this one among them.
  const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return mine;
  char text[128];
  const ssize_t size = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (size <= 0)
    return mine;
  text[size] = '\0';
  long running = 0; // "0.50 0.40 0.30 3/512 1234": the 3
  if (std::sscanf(text, "%*s %*s %*s %ld", &running) != 1)
    return mine;
  // All or one: counting only the processors not busy now gained nothing,
  // and the first runs of a batch find most free either way
  // (bench/FIGURES.md, many runs at once).
  return running - 1 >= online - 1 ? 1u : mine;
#else
  return mine;
#endif
}

std::size_t page_size() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

std::uint8_t* allocate_pages(std::size_t size) {
  void* memory = nullptr;
  if (::posix_memalign(&memory, page_size(), size != 0 ? size : 1) != 0)
    return nullptr;
  return static_cast<std::uint8_t*>(memory);
}

void free_pages(std::uint8_t* memory) { std::free(memory); }

std::size_t bytes_ready(Handle handle) {
  int count = 0;
  if (::ioctl(handle, FIONREAD, &count) == 0)
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  // A device that cannot count: a byte, at least, when a read would not
  // wait.
  pollfd wait{handle, POLLIN, 0};
  while (::poll(&wait, 1, 0) < 0)
    if (errno != EINTR)
      return 0;
  return (wait.revents & POLLIN) != 0 ? 1 : 0;
}

bool can_open_files(unsigned count) {
  // Asked of the system itself, limit and open descriptors both: a copy of
  // standard input (open, or /dev/null) for each, all closed again.
  std::array<int, 16> copies{};
  unsigned made = 0;
  while (made < count && made < copies.size()) {
    copies[made] = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (copies[made] < 0)
      break;
    ++made;
  }
  const bool can = made == count;
  for (unsigned i = 0; i < made; ++i)
    ::close(copies[i]);
  return can;
}

bool make_waker(Waker& waker) {
  int ends[2];
  if (::pipe(ends) != 0)
    return false;
  for (const int end : ends)
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
  waker = {ends[0], ends[1]};
  return true;
}

void wake(const Waker& waker) {
  const char byte = 0;
  while (::write(waker.write_end, &byte, 1) < 0 && errno == EINTR) {
  }
}

void close_waker(Waker& waker) {
  for (const Handle end : {waker.read_end, waker.write_end})
    if (end != no_handle)
      ::close(end);
  waker = {};
}

bool wait_readable(Handle handle, const Waker& waker) {
  pollfd waits[2] = {{handle, POLLIN, 0}, {waker.read_end, POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return true; // the read itself will tell what is wrong
    }
    if (waits[1].revents != 0)
      return false;
    if (waits[0].revents != 0)
      return true;
  }
}

bool write_all(Handle handle, std::span<const std::span<const std::uint8_t>> pieces) {
  // No fewer than the result buffers a pipeline may gather into one write
  // (Pipeline::most_results), so that a gather is one call of the system
  // unless the system takes it in part.
  constexpr std::size_t most = 16;
  std::size_t first_written = 0;
  while (!pieces.empty()) {
    iovec vectors[most];
    const std::size_t count = std::min(pieces.size(), most);
    std::size_t asked = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::span<const std::uint8_t> rest = pieces[i].subspan(i == 0 ? first_written : 0);
      vectors[i] = {const_cast<std::uint8_t*>(rest.data()), rest.size()};
      asked += rest.size();
    }
    const ssize_t written = ::writev(handle, vectors, static_cast<int>(count));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (written == 0 && asked != 0) {
      errno = ENOSPC;
      return false;
    }
    // Whole pieces written, then how much of the next one.
    auto left = static_cast<std::size_t>(written);
    std::size_t done = 0;
    while (done < count && left >= vectors[done].iov_len)
      left -= vectors[done++].iov_len;
    first_written = done == 0 ? first_written + left : left;
    pieces = pieces.subspan(done);
  }
  return true;
}

bool write_all(Handle handle, const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> piece(bytes, size);
  return write_all(handle, std::span(&piece, 1));
}

bool close(Handle handle) { return ::close(handle) == 0; }

std::string error_text(int error_number) { return std::strerror(error_number); }

const char* standard_input_name() { return "/dev/stdin"; }

std::FILE* open_temporary_file() { return std::tmpfile(); }

// The C library's tmpfile() makes its file in P_tmpdir: glibc and musl look
// at no TMPDIR for it.
std::string temporary_folder() {
#if defined(P_tmpdir)
  return P_tmpdir;
#else
  return "/tmp";
#endif
}

} // namespace linewright::platform
