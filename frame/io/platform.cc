#include "frame/io/platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace linewright::platform {

#if defined(_WIN32)

bool prepare_process() { return true; }

namespace {

// Whether two open handles are one file or pipe, by the identity that
// GetFileInformationByHandleEx gives it (FileIdInfo: the volume and a
// 128-bit index). It asks only for the handle, not for a right to read its
// attributes, which the standard handles of `> log 2>&1` may lack; a handle
// that has no such identity counts as apart.
bool same_identity(Handle a, Handle b) {
  FILE_ID_INFO info_a{};
  FILE_ID_INFO info_b{};
  const auto file_a = reinterpret_cast<HANDLE>(::_get_osfhandle(a));
  const auto file_b = reinterpret_cast<HANDLE>(::_get_osfhandle(b));
  if (!::GetFileInformationByHandleEx(file_a, FileIdInfo, &info_a, sizeof info_a) ||
      !::GetFileInformationByHandleEx(file_b, FileIdInfo, &info_b, sizeof info_b))
    return false;
  return info_a.VolumeSerialNumber == info_b.VolumeSerialNumber &&
         std::memcmp(&info_a.FileId, &info_b.FileId, sizeof info_a.FileId) == 0;
}

} // namespace

bool messages_follow_output() {
  return (::_isatty(1) != 0 && ::_isatty(2) != 0) || same_identity(1, 2);
}

int failed_write_error() {
  // A pipe whose reader has closed it: "the pipe is being closed", "the
  // pipe has been ended", or (Wine's word for it) "no process is on the
  // other end of the pipe".
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED
             ? EPIPE
             : errno;
}

// Windows has no SIGPIPE: the status a POSIX shell shows for it.
int end_as_broken_pipe() { return 128 + 13; }

Handle open_input(const char* name) { return ::_open(name, _O_RDONLY | _O_BINARY); }

Handle open_result(const char* name) {
  return ::_open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool truncate_result(Handle handle) {
  struct _stat64 status {};
  if (::_fstat64(handle, &status) != 0)
    return false;
  if ((status.st_mode & _S_IFMT) != _S_IFREG)
    return true;
  return ::_chsize_s(handle, 0) == 0;
}

bool same_file(Handle input, Handle result) {
  // Windows has no block devices that a name opens here: only files.
  struct _stat64 status {};
  if (::_fstat64(result, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
    return false;
  return same_identity(input, result);
}

bool same_stream(Handle a, Handle b) {
  struct _stat64 status_a {};
  struct _stat64 status_b {};
  if (::_fstat64(a, &status_a) != 0 || ::_fstat64(b, &status_b) != 0)
    return false;
  return (status_a.st_mode & _S_IFMT) != _S_IFREG && (status_b.st_mode & _S_IFMT) != _S_IFREG;
}

std::int64_t read(Handle handle, std::uint8_t* buffer, std::size_t size) {
  // _read and _write count in an unsigned int and answer in an int: 1 GiB
  // a call keeps both in range.
  const unsigned int chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(size);
  return ::_read(handle, buffer, chunk);
}

bool regular_file_size(Handle handle, std::uint64_t& size) {
  struct _stat64 status {};
  if (::_fstat64(handle, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
    return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool is_terminal(Handle handle) { return ::_isatty(handle) != 0; }

unsigned processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
    return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1)
    ++count;
  return count;
}

std::size_t page_size() {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  return system.dwPageSize != 0 ? system.dwPageSize : 4096;
}

// The C library here has no aligned_alloc, and its aligned blocks go back
// through a call of their own.
std::uint8_t* allocate_pages(std::size_t size) {
  return static_cast<std::uint8_t*>(::_aligned_malloc(size != 0 ? size : 1, page_size()));
}

void free_pages(std::uint8_t* memory) { ::_aligned_free(memory); }

unsigned free_processors() { return processors(); }

// Pipes and terminals are read in the pass's own thread here.
std::size_t bytes_ready(Handle) { return 0; }
// The system gives a process handles far beyond what a run opens.
bool can_open_files(unsigned) { return true; }

bool make_waker(Waker&) { return false; }
void wake(const Waker&) {}
void close_waker(Waker&) {}
bool wait_readable(Handle, const Waker&) { return true; }

bool write_all(Handle handle, const std::uint8_t* bytes, std::size_t size) {
  while (size != 0) {
    const unsigned int chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(size);
    const int written = ::_write(handle, bytes, chunk);
    if (written <= 0) {
      errno = written == 0 ? ENOSPC : failed_write_error();
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool write_all(Handle handle, std::span<const std::span<const std::uint8_t>> pieces) {
  for (const std::span<const std::uint8_t> piece : pieces)
    if (!write_all(handle, piece.data(), piece.size()))
      return false;
  return true;
}

bool close(Handle handle) { return ::_close(handle) == 0; }

#else

bool prepare_process() {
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
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  return true;
}

int failed_write_error() { return errno; }

bool messages_follow_output() {
  if (::isatty(1) != 0 && ::isatty(2) != 0)
    return true;
  // `> log 2>&1` and `2>&1 | tee` give both descriptors one file or pipe.
  struct stat output {};
  struct stat error {};
  if (::fstat(1, &output) != 0 || ::fstat(2, &error) != 0)
    return false;
  return output.st_dev == error.st_dev && output.st_ino == error.st_ino;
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
  Handle handle;
  do
    handle = ::open(name, O_RDONLY | O_CLOEXEC);
  while (handle < 0 && errno == EINTR);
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

Handle open_result(const char* name) {
  Handle handle;
  do
    handle = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  while (handle < 0 && errno == EINTR);
  return handle;
}

bool truncate_result(Handle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0)
    return false;
  if (!S_ISREG(status.st_mode))
    return true;
  return ::ftruncate(handle, 0) == 0;
}

bool same_file(Handle input, Handle result) {
  struct stat status_a {};
  struct stat status_b {};
  if (::fstat(input, &status_a) != 0 || ::fstat(result, &status_b) != 0)
    return false;
  if (S_ISREG(status_b.st_mode))
    return status_a.st_dev == status_b.st_dev && status_a.st_ino == status_b.st_ino;
  // Two nodes of one block device reach the same data.
  return S_ISBLK(status_a.st_mode) && S_ISBLK(status_b.st_mode) &&
         status_a.st_rdev == status_b.st_rdev;
}

bool same_stream(Handle a, Handle b) {
  struct stat status_a {};
  struct stat status_b {};
  if (::fstat(a, &status_a) != 0 || ::fstat(b, &status_b) != 0)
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
  return status_a.st_dev == status_b.st_dev && status_a.st_ino == status_b.st_ino;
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
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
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
  const char* field = text;
  for (int blanks = 0; blanks < 3 && field != nullptr; ++blanks)
    if ((field = std::strchr(field, ' ')) != nullptr)
      ++field;
  if (field == nullptr)
    return mine;
  const long others = std::strtol(field, nullptr, 10) - 1;
  return others >= online - 1 ? 1u : mine;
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
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  waker.read_end = ends[0];
  waker.write_end = ends[1];
  return true;
}

void wake(const Waker& waker) {
  const char byte = 0;
  while (::write(waker.write_end, &byte, 1) < 0 && errno == EINTR) {
  }
}

void close_waker(Waker& waker) {
  for (Handle* end : {&waker.read_end, &waker.write_end}) {
    if (*end != no_handle)
      ::close(*end);
    *end = no_handle;
  }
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

bool write_all(Handle handle, const std::uint8_t* bytes, std::size_t size) {
  while (size != 0) {
    const ssize_t written = ::write(handle, bytes, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool write_all(Handle handle, std::span<const std::span<const std::uint8_t>> pieces) {
  // No fewer than the result buffers a pipeline may gather into one write
  // (Pipeline::most_results), so that a gather is one call of the system
  // unless the system takes it in part.
  constexpr std::size_t most = 16;
  while (!pieces.empty()) {
    iovec vectors[most];
    const std::size_t count = std::min(pieces.size(), most);
    for (std::size_t i = 0; i < count; ++i)
      vectors[i] = {const_cast<std::uint8_t*>(pieces[i].data()), pieces[i].size()};
    ssize_t written = ::writev(handle, vectors, static_cast<int>(count));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    // Whole pieces written, then the rest of one written in part.
    std::size_t done = 0;
    while (done < count && static_cast<std::size_t>(written) >= pieces[done].size())
      written -= static_cast<ssize_t>(pieces[done++].size());
    if (done < count && written > 0) {
      const std::span<const std::uint8_t> rest =
          pieces[done].subspan(static_cast<std::size_t>(written));
      if (!write_all(handle, rest.data(), rest.size()))
        return false;
      ++done;
    }
    pieces = pieces.subspan(done);
  }
  return true;
}

bool close(Handle handle) { return ::close(handle) == 0; }

#endif

std::string error_text(int error_number) { return std::strerror(error_number); }

#if defined(_WIN32)

// Windows gives a redirected standard input no name that opens it.
const char* standard_input_name() { return nullptr; }

std::FILE* open_temporary_file() {
  // The C library's tmpfile() would write to the root of the drive; the
  // user's temporary folder is the place, and the file goes when closed.
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || ::GetTempFileNameA(folder, "lw", 0, name) == 0) {
    errno = ENOENT;
    return nullptr;
  }
  const int handle = ::_open(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY);
  if (handle < 0)
    return nullptr;
  std::FILE* file = ::_fdopen(handle, "w+b");
  if (file == nullptr)
    ::_close(handle);
  return file;
}

std::string temporary_folder() {
  char folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH)
    return {};
  std::string text(folder, length);
  if (text.size() > 1 && (text.back() == '\\' || text.back() == '/') &&
      text[text.size() - 2] != ':')
    text.pop_back();
  return text;
}

#else

const char* standard_input_name() { return "/dev/stdin"; }

std::FILE* open_temporary_file() { return std::tmpfile(); }

// The C library's tmpfile() makes its file in P_tmpdir: glibc and musl look
// at no TMPDIR for it (glibc opens "/tmp" with O_TMPFILE whatever TMPDIR
// says).
std::string temporary_folder() {
#if defined(P_tmpdir)
  return P_tmpdir;
#else
  return "/tmp";
#endif
}

#endif

} // namespace linewright::platform
