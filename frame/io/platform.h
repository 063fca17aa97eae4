#ifndef LINEWRIGHT_FRAME_IO_PLATFORM_H
#define LINEWRIGHT_FRAME_IO_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

/// Everything the suite asks of the operating system, and nothing else:
/// files opened in binary mode, reads and writes of whole blocks, whether two
/// open files are one, and the system's words for an error. Each call that
/// fails returns its failure value and leaves the error number in errno.
namespace linewright::platform {

using Handle = int;
inline constexpr Handle no_handle = -1;

/// Makes the process safe to run: descriptors 0, 1 and 2 that are closed
/// are given a stand-in, so that no file the program opens takes their place
/// and receives its messages: standard input one whose reads end at once,
/// standard output and error ones that take a few writes and keep them
/// (closed_descriptor() knows them again); and a write to a closed pipe or
/// past the file-size limit fails with its error number (EPIPE, EFBIG)
/// instead of killing the process, in whichever thread it is made. False
/// when the null device cannot be opened.
bool prepare_process();

/// Which standard descriptor (0, 1 or 2) that was closed when the process
/// started `handle` was opened on, by a name such as /dev/stdin, /dev/fd/1
/// or /proc/self/fd/2: what it reads or writes is no file at all. -1 when
/// it is none of them.
int closed_descriptor(Handle handle);

/// True when what goes to standard error lands right after what went to
/// standard output, so that a message would follow the banner on its line:
/// both are terminals, or both are one file, pipe or socket (by whatever
/// descriptor or name each was opened). On Windows, by the identity the
/// system gives a file or pipe; one it gives none counts as apart.
bool messages_follow_output();

/// The error number of a write that has just failed: errno, but EPIPE
/// whenever the failure was a pipe whose reader has gone (Windows's C runtime
/// gives that EINVAL or EPIPE, by what the system said).
int failed_write_error();

/// Ends the process as a write to a pipe whose reader has gone ends a
/// program that does not catch it: quietly, by SIGPIPE with its default
/// action, whatever the process inherited (a shell shows status 141).
/// Called once every other thread has ended. Returns, with 141 (128 and
/// SIGPIPE's number, as a shell shows it) for the process to exit with, only
/// where there is no such signal (Windows) or it could not be raised.
int end_as_broken_pipe();

/// Messages quote names for the system's shells: cmd.exe and PowerShell on
/// Windows, a POSIX shell elsewhere.
#if defined(_WIN32)
inline constexpr bool windows_shells = true;
#else
inline constexpr bool windows_shells = false;
#endif

/// Opens an existing file for binary reading. A directory opens on some
/// systems but can never be read: it fails here, with EISDIR.
Handle open_input(const char* name);

/// Opens the result for binary writing, creating it when it does not exist,
/// but without truncating it: the caller first makes sure it is not one of
/// the inputs, then calls truncate_result.
Handle open_result(const char* name);

/// Empties a result that is a regular file; other files (devices, pipes) are
/// left as they are.
bool truncate_result(Handle handle);

/// True when writing `result` would write over `input`, or into it: both
/// are the same regular file (by whatever name, link or hard link it was
/// opened), the same pipe or FIFO (/dev/fd/3 reopens the pipe of
/// descriptor 3), or block devices with the same device number. Terminals,
/// other character devices and sockets are never the same file in this
/// sense: what is written to them never becomes what is read, and a
/// terminal may well be both input and result.
bool same_file(Handle input, Handle result);

/// True when `a` and `b` are one pipe or FIFO, by whatever descriptor or
/// name each was opened. Windows gives a run no name of a pipe it holds.
bool same_pipe(Handle a, Handle b);

/// True when reading `a` and reading `b` take bytes from one stream: the
/// same pipe, FIFO, socket or character device, by whatever name each was
/// opened, or two terminals (/dev/tty is the same terminal as the
/// /dev/pts/N it stands for, under another device number). What one read
/// takes the other never sees, so such inputs must be read in one order.
/// Regular files and block devices are read at offsets of their own and are
/// never one stream. Windows gives a pipe no identity to compare: there any
/// two inputs that are not regular files count as one.
bool same_stream(Handle a, Handle b);

/// Reads at most `size` bytes; returns their number, 0 at end of input, or
/// -1.
std::int64_t read(Handle handle, std::uint8_t* buffer, std::size_t size);

/// When `handle` is a regular file: true, with its size. Such a file can be
/// read at offsets, and a read of it never waits for more data to come.
bool regular_file_size(Handle handle, std::uint64_t& size);

/// True when `handle` is a terminal.
bool is_terminal(Handle handle);

/// How many processors the process may run on.
unsigned processors();

/// The processors a run may take: 1 when the process may run on every
/// processor of the machine and all but one are busy now with other threads
/// that are ready to run (the other runs of a batch, say); else all it may
/// run on. A process pinned to some of them takes them all.
unsigned free_processors();

/// The size of a page of memory. The system copies a read into memory that
/// starts on a page faster than into memory a few bytes past one.
std::size_t page_size();

/// `size` bytes that start on a page, or null; given back by free_pages.
std::uint8_t* allocate_pages(std::size_t size);
void free_pages(std::uint8_t* memory);

/// Whether the process may have `count` (16 at most) more files open at
/// once now.
bool can_open_files(unsigned count);

/// About how many bytes a read of a pipe, socket or terminal would give at
/// once without waiting; 0 when it would wait or that cannot be told.
std::size_t bytes_ready(Handle handle);

/// A way to wake a thread that waits for input to arrive on a pipe or a
/// terminal, so that a run that ends early need not wait for more input.
struct Waker {
  Handle read_end = no_handle;
  Handle write_end = no_handle;
};

/// The files a waker keeps open, where the system has wakers.
inline constexpr unsigned waker_files = 2;

/// False where the system has no such way, or none can be made now.
bool make_waker(Waker& waker);
void wake(const Waker& waker);
void close_waker(Waker& waker);

/// Waits until `handle` has input (or its end, or an error) to read; false
/// when woken by `waker` first.
bool wait_readable(Handle handle, const Waker& waker);

/// Writes all `size` bytes; returns false when that failed.
bool write_all(Handle handle, const std::uint8_t* bytes, std::size_t size);

/// Writes every byte of `pieces`, in order, with as few calls as the system
/// allows; returns false when that failed.
bool write_all(Handle handle, std::span<const std::span<const std::uint8_t>> pieces);

bool close(Handle handle);

/// The system's words for an error number.
std::string error_text(int error_number);

/// The name by which standard input opens as a file ("/dev/stdin"), or
/// null where it has none.
const char* standard_input_name();

/// An anonymous file for data that does not fit in memory, in the folder
/// temporary_folder() names; it is gone when closed or when the process
/// ends. Null when none can be made.
std::FILE* open_temporary_file();

/// The folder open_temporary_file makes its files in, for messages; empty
/// when the system cannot say.
std::string temporary_folder();

} // namespace linewright::platform

#endif
