#include "frame/run.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "frame/file_stream.h"
#include "frame/io_error.h"
#include "frame/platform.h"

namespace linewright {

namespace {

// One line on standard error. When standard output is the same screen, the
// banner has left the cursor at the end of its notice line: the message
// starts on a line of its own.
void report_line(const Program& program, const std::string& text) {
  std::fprintf(stderr, "%s%.*s: %s\n", platform::messages_share_the_screen() ? "\n" : "",
               static_cast<int>(program.name.size()), program.name.data(), text.c_str());
}

void report(const Program& program, const IoError& error) {
  report_line(program, std::string(error.what()).append(": ").append(error.reason()));
}

// `error_number` is taken at the failing call, before anything else runs.
IoError system_error(const char* action, const char* name, int error_number) {
  return IoError(action, quoted(name), platform::error_text(error_number));
}

// Owns the files of one run, closing whatever is still open on the way out.
struct OpenFiles {
  std::array<platform::Handle, 2> inputs{platform::no_handle, platform::no_handle};
  platform::Handle result = platform::no_handle;

  OpenFiles() = default;
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles() {
    for (platform::Handle& input : inputs)
      close_quietly(input);
    close_quietly(result);
  }

  static void close_quietly(platform::Handle& handle) {
    if (handle != platform::no_handle)
      platform::close(handle);
    handle = platform::no_handle;
  }
};

void open_files(const Command& command, OpenFiles& files) {
  for (std::size_t i = 0; i < command.input_count; ++i) {
    files.inputs[i] = platform::open_input(command.inputs[i]);
    if (files.inputs[i] == platform::no_handle)
      throw system_error("open", command.inputs[i], errno);
  }
  // The result is opened without truncation so that it can first be checked
  // against the inputs: writing over an input would lose its data.
  files.result = platform::open_result(command.result);
  if (files.result == platform::no_handle)
    throw system_error("create", command.result, errno);
  for (std::size_t i = 0; i < command.input_count; ++i)
    if (platform::same_file(files.inputs[i], files.result))
      throw IoError("create", quoted(command.result),
                    "it is the same file as input " + quoted(command.inputs[i]));
  if (!platform::truncate_result(files.result))
    throw system_error("create", command.result, errno);
}

// The run's memory: a block for each input, one for the result and the
// pass's own. It comes from malloc: the nothrow operator new throws and
// catches inside, and when memory is short there may be none left even for
// the exception, which ends the process.
struct RunMemory {
  struct Free {
    void operator()(std::uint8_t* memory) const { std::free(memory); }
  };
  std::size_t input_count;
  std::size_t work_size;
  std::unique_ptr<std::uint8_t, Free> bytes;

  RunMemory(std::size_t inputs, std::size_t work)
      : input_count(inputs), work_size(work),
        bytes(static_cast<std::uint8_t*>(std::malloc((inputs + 1) * block_size + work))) {}

  std::span<std::uint8_t> input(std::size_t i) const {
    return {bytes.get() + i * block_size, block_size};
  }
  std::span<std::uint8_t> result() const { return input(input_count); }
  std::span<std::uint8_t> work() const {
    return {bytes.get() + (input_count + 1) * block_size, work_size};
  }
};

void run_pass(const Command& command, const OpenFiles& files, const RunMemory& memory, Pass pass) {
  // Fixed arrays, so that no source moves away from its reader. A second
  // input that the program does not have is never read.
  std::array<FileReader, 2> readers{FileReader(files.inputs[0], command.inputs[0]),
                                    FileReader(files.inputs[1], command.inputs[1])};
  std::array<ByteSource, 2> sources{ByteSource(readers[0], memory.input(0)),
                                    ByteSource(readers[1], memory.input(command.input_count - 1))};
  FileWriter writer(files.result, command.result);
  ByteSink sink(writer, memory.result());
  try {
    pass(command, std::span<ByteSource>(sources.data(), command.input_count), sink, memory.work());
  } catch (const IoError&) {
    // A read failed: the result keeps what the pass made of the bytes read
    // before it. After a failed write nothing more is written.
    if (!sink.failed()) {
      try {
        sink.flush();
      } catch (const IoError&) { // NOLINT(bugprone-empty-catch): the first failure is reported
      }
    }
    throw;
  }
  sink.flush();
}

int execute(const Program& program, const Command& command, Pass pass, std::size_t work_size) {
  const RunMemory memory(command.input_count, work_size);
  if (!memory.bytes) {
    report_line(program, "out of memory");
    return 255;
  }
  OpenFiles files;
  try {
    open_files(command, files);
    run_pass(command, files, memory, pass);
    for (platform::Handle& input : files.inputs)
      OpenFiles::close_quietly(input);
    const platform::Handle result = files.result;
    files.result = platform::no_handle;
    if (!platform::close(result))
      throw system_error("close", command.result, errno);
  } catch (const IoError& error) {
    report(program, error);
    return 255;
  }
  return 0;
}

void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Pushes out what standard output holds; returns 0, or why it failed.
int flush_standard_output() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return 0;
  return errno != 0 ? errno : EIO;
}

// Standard output carries only the banner and the usage text; a failure to
// write them is still a failure of the run, reported unless the run has
// reported one of its own. `earlier` is the reason an earlier flush failed,
// if one did.
int finish(const Program& program, int status, int earlier) {
  const int error_number = earlier != 0 ? earlier : flush_standard_output();
  if (error_number == 0)
    return status;
  if (status == 0)
    report_line(program, "cannot write standard output: " + platform::error_text(error_number));
  return 255;
}

int run(const Program& program, int argc, const char* const* argv, Pass pass,
        std::size_t work_size) {
  if (!platform::prepare_process()) {
    report_line(program, "cannot open '/dev/null' for a closed standard descriptor");
    return 255;
  }
  print_banner(program);
  // The banner comes before anything else, messages on standard error too.
  const int banner_error = flush_standard_output();
  const std::span<const char* const> words(argv + 1,
                                           argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  const std::optional<Command> command = accept_command(program, words);
  if (!command) {
    print_usage(program);
    return finish(program, 0, banner_error);
  }
  return finish(program, execute(program, *command, pass, work_size), banner_error);
}

} // namespace

void print_banner(const Program& program) {
  print_text(program.title);
  print_text(notice_line);
}

void print_usage(const Program& program) {
  print_text(program.usage);
  print_text(program.description);
}

int run_program(const Program& program, int argc, const char* const* argv, Pass pass,
                std::size_t work_size) noexcept {
  try {
    return run(program, argc, argv, pass, work_size);
  } catch (const std::bad_alloc&) {
    // A message's own text could not be made.
    std::fprintf(stderr, "%.*s: out of memory\n", static_cast<int>(program.name.size()),
                 program.name.data());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.name.size()), program.name.data(),
                 error.what());
  }
  return 255;
}

} // namespace linewright
