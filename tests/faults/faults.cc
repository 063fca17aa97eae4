// Faults for the end-to-end tests, put into a program with LD_PRELOAD and
// chosen by the environment:
//
//   LINEWRIGHT_FAULT_THREAD=N[:MS]  the N-th thread start (from 1) fails
//                                   with EAGAIN, MS milliseconds late
//   LINEWRIGHT_FAULT_READ_AT=N      a read of a file the program opened
//                                   gives the bytes up to offset N of it,
//                                   then fails with EIO, as a read that
//                                   reaches a bad sector does
//   LINEWRIGHT_FAULT_READ_MOST=N    every read gives N bytes at most
//   LINEWRIGHT_FAULT_WRITE_MOST=N   every write takes N bytes at most, as a
//                                   pipe or a signal may leave it
//   LINEWRIGHT_FAULT_PROBE=1        says "faults: on" on standard error
//                                   when these calls are the ones a program
//                                   makes (not so under a sanitizer)
//
// Only descriptors from 3 on are touched: the files the program opened.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using WritevFunction = ssize_t (*)(int, const iovec*, int);

long number_from(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : otherwise;
}

struct Faults {
  long thread_to_fail = 0;
  long thread_delay_ms = 0;
  long read_fails_at = -1;
  long read_most = 0;
  long write_most = 0;
  CreateFunction create = nullptr;
  ReadFunction read = nullptr;
  PreadFunction pread = nullptr;
  WriteFunction write = nullptr;
  WritevFunction writev = nullptr;

  Faults() {
    create = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    read = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    pread = reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, "pread"));
    write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    writev = reinterpret_cast<WritevFunction>(dlsym(RTLD_NEXT, "writev"));
    thread_to_fail = number_from("LINEWRIGHT_FAULT_THREAD", 0);
    if (const char* text = std::getenv("LINEWRIGHT_FAULT_THREAD"))
      if (const char* colon = std::strchr(text, ':'))
        thread_delay_ms = std::strtol(colon + 1, nullptr, 10);
    read_fails_at = number_from("LINEWRIGHT_FAULT_READ_AT", -1);
    read_most = number_from("LINEWRIGHT_FAULT_READ_MOST", 0);
    write_most = number_from("LINEWRIGHT_FAULT_WRITE_MOST", 0);
  }
};

Faults& faults() {
  static Faults instance;
  return instance;
}

std::atomic<long> threads_started{0};

// Bytes read so far from each descriptor that is not a regular file, whose
// offset the system does not keep.
constexpr int most_descriptors = 1024;
std::atomic<std::int64_t> stream_offsets[most_descriptors];

// Whether each descriptor is a regular file: 0 not yet known, 1 it is, 2
// it is not. The programs open each file once and keep it open to the end.
std::atomic<int> kinds[most_descriptors];

bool regular(int descriptor) {
  int kind = kinds[descriptor].load();
  if (kind == 0) {
    struct stat status {};
    kind = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) ? 1 : 2;
    kinds[descriptor] = kind;
  }
  return kind == 1;
}

// How many of `size` bytes at `offset` may be read, or -1 for the error.
ssize_t allowed(std::int64_t offset, size_t size) {
  const Faults& f = faults();
  if (f.read_most > 0 && size > static_cast<size_t>(f.read_most))
    size = static_cast<size_t>(f.read_most);
  if (f.read_fails_at < 0)
    return static_cast<ssize_t>(size);
  if (offset >= f.read_fails_at) {
    errno = EIO;
    return -1;
  }
  const auto left = static_cast<std::uint64_t>(f.read_fails_at - offset);
  return static_cast<ssize_t>(size < left ? size : left);
}

__attribute__((constructor)) void probe() {
  if (number_from("LINEWRIGHT_FAULT_PROBE", 0) == 0)
    return;
  // Under a sanitizer, its own interceptors are the calls a program makes:
  // the faults are on only where the calls found first are this library's.
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&probe), &self) == 0)
    return;
  for (const char* name : {"pthread_create", "read"}) {
    Dl_info found{};
    if (dladdr(dlsym(RTLD_DEFAULT, name), &found) == 0 || found.dli_fbase != self.dli_fbase)
      return;
  }
  (void)!write(2, "faults: on\n", 11);
}

} // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
  const Faults& f = faults();
  if (f.thread_to_fail > 0 && ++threads_started == f.thread_to_fail) {
    if (f.thread_delay_ms > 0) {
      const timespec pause{f.thread_delay_ms / 1000, (f.thread_delay_ms % 1000) * 1000000};
      nanosleep(&pause, nullptr);
    }
    return EAGAIN;
  }
  return f.create(thread, attributes, start, argument);
}

ssize_t read(int descriptor, void* buffer, size_t size) {
  const Faults& f = faults();
  if (descriptor < 3 || descriptor >= most_descriptors || (f.read_fails_at < 0 && f.read_most <= 0))
    return f.read(descriptor, buffer, size);
  const bool is_regular = regular(descriptor);
  const std::int64_t offset =
      is_regular ? lseek(descriptor, 0, SEEK_CUR) : stream_offsets[descriptor].load();
  const ssize_t n = allowed(offset, size);
  if (n <= 0 && size != 0)
    return n;
  const ssize_t got = f.read(descriptor, buffer, static_cast<size_t>(n));
  if (got > 0 && !is_regular)
    stream_offsets[descriptor] += got;
  return got;
}

ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) {
  const Faults& f = faults();
  if (descriptor < 3 || (f.read_fails_at < 0 && f.read_most <= 0))
    return f.pread(descriptor, buffer, size, offset);
  const ssize_t n = allowed(offset, size);
  if (n <= 0 && size != 0)
    return n;
  return f.pread(descriptor, buffer, static_cast<size_t>(n), offset);
}

ssize_t write(int descriptor, const void* bytes, size_t size) {
  const Faults& f = faults();
  if (descriptor >= 3 && f.write_most > 0 && size > static_cast<size_t>(f.write_most))
    size = static_cast<size_t>(f.write_most);
  return f.write(descriptor, bytes, size);
}

ssize_t writev(int descriptor, const iovec* vectors, int count) {
  const Faults& f = faults();
  if (descriptor < 3 || f.write_most <= 0)
    return f.writev(descriptor, vectors, count);
  // The first bytes of the vectors, as many as one write may take, in a
  // vector of their own.
  iovec taken[64];
  int made = 0;
  size_t left = static_cast<size_t>(f.write_most);
  for (int i = 0; i < count && made < 64 && left != 0; ++i) {
    const size_t size = vectors[i].iov_len < left ? vectors[i].iov_len : left;
    taken[made++] = {vectors[i].iov_base, size};
    left -= size;
  }
  return f.writev(descriptor, taken, made);
}

} // extern "C"
