#include "run.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "file_stream.h"
#include "io_error.h"
#include "platform.h"

namespace linewright {

namespace {

void report(const Program& program, const IoError& error) {
  std::fprintf(stderr, "%.*s: %s: %s\n", static_cast<int>(program.name.size()), program.name.data(),
               error.what(), error.reason().c_str());
}

IoError system_error(const char* action, const char* name) {
  return IoError(action, quoted(name), platform::error_text(errno));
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
      throw system_error("open", command.inputs[i]);
  }
  // The result is opened without truncation so that it can first be checked
  // against the inputs: writing over an input would lose its data.
  files.result = platform::open_result(command.result);
  if (files.result == platform::no_handle)
    throw system_error("create", command.result);
  for (std::size_t i = 0; i < command.input_count; ++i)
    if (platform::same_regular_file(files.inputs[i], files.result))
      throw IoError("create", quoted(command.result),
                    "it is the same file as input " + quoted(command.inputs[i]));
  if (!platform::truncate_result(files.result))
    throw system_error("create", command.result);
}

void run_pass(const Command& command, OpenFiles& files, Pass pass) {
  std::vector<std::uint8_t> memory((command.input_count + 1) * block_size);
  std::vector<FileReader> readers;
  std::vector<ByteSource> sources;
  readers.reserve(command.input_count);
  sources.reserve(command.input_count);
  for (std::size_t i = 0; i < command.input_count; ++i) {
    readers.emplace_back(files.inputs[i], command.inputs[i]);
    sources.emplace_back(readers.back(),
                         std::span<std::uint8_t>(memory.data() + i * block_size, block_size));
  }
  FileWriter writer(files.result, command.result);
  ByteSink sink(writer, std::span<std::uint8_t>(memory.data() + command.input_count * block_size,
                                                block_size));
  pass(command, sources, sink);
  sink.flush();
}

int execute(const Program& program, const Command& command, Pass pass) {
  OpenFiles files;
  try {
    open_files(command, files);
    run_pass(command, files, pass);
    for (platform::Handle& input : files.inputs)
      OpenFiles::close_quietly(input);
    const platform::Handle result = files.result;
    files.result = platform::no_handle;
    if (!platform::close(result))
      throw system_error("close", command.result);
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
// write them is still a failure of the run. `earlier` is the reason an
// earlier flush failed, if one did.
int finish(const Program& program, int status, int earlier) {
  const int error_number = earlier != 0 ? earlier : flush_standard_output();
  if (error_number != 0) {
    std::fprintf(stderr, "%.*s: cannot write standard output: %s\n",
                 static_cast<int>(program.name.size()), program.name.data(),
                 platform::error_text(error_number).c_str());
    return 255;
  }
  return status;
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

int run_program(const Program& program, int argc, const char* const* argv, Pass pass) {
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
  return finish(program, execute(program, *command, pass), banner_error);
}

} // namespace linewright
