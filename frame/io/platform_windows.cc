#include "frame/io/platform.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

// The system under the suite on Windows, through its C runtime and the
// Win32 calls that runtime lacks.
namespace linewright::platform {

bool prepare_process() { return true; }

// No name opens a standard descriptor here.
int closed_descriptor(Handle) { return -1; }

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

bool same_pipe(Handle, Handle) { return false; }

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

std::string error_text(int error_number) { return std::strerror(error_number); }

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
  // GetTempFileNameA has made the file; _O_TEMPORARY deletes it once
  // opened, and nothing else would if the open fails.
  const int handle = ::_open(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY);
  if (handle < 0) {
    const int error = errno;
    ::DeleteFileA(name);
    errno = error;
    return nullptr;
  }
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

} // namespace linewright::platform
