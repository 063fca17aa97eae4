#include "frame/run/run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "frame/io/file_stream.h"
#include "frame/io/io_error.h"
#include "frame/io/platform.h"

namespace linewright {

namespace {

// The exit statuses of a run, beside 0: a file that could not be opened or
// created, so that nothing was written (a batch goes on with the next file);
// and any later failure, or one of standard output. A reader of the result
// or of standard output that has gone is no failure worth a message: the
// process ends as SIGPIPE ends it.
constexpr int not_started = 1;
constexpr int failed = 255;
/// Not an exit status: finish() ends the process by SIGPIPE for it.
constexpr int reader_gone = -1;

// One line on standard error. When it lands right after standard output
// (one screen, one log file, one pipe), the banner has left the line at the
// end of its notice line: the message starts on a line of its own.
void report_line(const Program& program, const std::string& text) {
  std::fprintf(stderr, "%s%.*s: %s\n", platform::messages_follow_output() ? "\n" : "",
               static_cast<int>(program.name.size()), program.name.data(), text.c_str());
}

void report(const Program& program, const IoError& error) {
  report_line(program, std::string(error.what()).append(": ").append(error.reason()));
}

/// Owns the files of one run, closing whatever is still open on the way out,
/// the inputs before the result, in the order a run that ends well closes
/// them. A handle is no_handle once closed or handed on, and never closed
/// twice.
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

// A name that reaches a standard descriptor closed when the run started
// reads or writes no file: it is refused as one that does not open, and
// closed again.
void refuse_closed_descriptor(platform::Handle& handle, const char* action, const char* name) {
  static constexpr const char* standard[] = {"standard input", "standard output", "standard error"};
  const int descriptor = platform::closed_descriptor(handle);
  if (descriptor < 0)
    return;
  OpenFiles::close_quietly(handle);
  throw IoError(action, quoted(name),
                std::string(standard[descriptor]) + " (descriptor " + std::to_string(descriptor) +
                    ") is closed",
                EBADF);
}

void open_inputs(const Command& command, OpenFiles& files) {
  for (std::size_t i = 0; i < command.input_count; ++i) {
    files.inputs[i] = platform::open_input(command.inputs[i]);
    if (files.inputs[i] == platform::no_handle) {
      // errno first: making the exception may change it.
      const int error = errno;
      throw input_open_error(command.inputs[i], error);
    }
    refuse_closed_descriptor(files.inputs[i], "open", command.inputs[i]);
  }
}

void create_result(const Command& command, OpenFiles& files) {
  // The result is opened without truncation so that it can first be checked
  // against the inputs: writing over an input would lose its data, and
  // writing into an input's pipe would never let the input end.
  files.result = platform::open_result(command.result);
  if (files.result == platform::no_handle)
    throw_file_error("create", command.result);
  refuse_closed_descriptor(files.result, "create", command.result);
  for (std::size_t i = 0; i < command.input_count; ++i)
    if (platform::same_file(files.inputs[i], files.result))
      throw IoError("create", quoted(command.result),
                    "it is the same file as input " + quoted(command.inputs[i]));
  // Nothing reads standard input unless it is an input: its pipe would fill
  // and the run wait on it for ever.
  if (platform::same_pipe(0, files.result))
    throw IoError("create", quoted(command.result),
                  "it is the pipe of standard input, which nothing reads");
  if (!platform::truncate_result(files.result))
    throw_file_error("create", command.result);
}

bool is_regular(platform::Handle handle) {
  std::uint64_t size = 0;
  return handle != platform::no_handle && platform::regular_file_size(handle, size);
}

// The files a run with `plan` keeps open beside its inputs and result: a
// waker for each input read ahead that may wait for input, and the
// editors', which they share.
unsigned files_kept(const Plan& plan, const Command& command, const OpenFiles& files,
                    const Runner& runner) {
  unsigned count = runner.editor_files;
  if (plan.read_ahead)
    for (std::size_t i = 0; i < command.input_count; ++i)
      if (!is_regular(files.inputs[i]))
        count += platform::waker_files;
  return count;
}

// The facts a run's plan is made from.
RunFacts look_at_inputs(const Command& command, const OpenFiles& files, const Runner& runner) {
  RunFacts facts;
  facts.inputs = command.input_count;
  facts.lines = runner.intake.lines;
  for (std::size_t i = 0; i < command.input_count; ++i) {
    std::uint64_t size = 0;
    if (platform::regular_file_size(files.inputs[i], size))
      facts.size += size;
    else
      facts.streams = true;
    facts.terminal = facts.terminal || platform::is_terminal(files.inputs[i]);
  }
  facts.one_stream =
      command.input_count == 2 && platform::same_stream(files.inputs[0], files.inputs[1]);
  // Processors that other runs keep busy (a batch through xargs -P, say)
  // are not the run's to take: threads that wait for them cost more than
  // they give (bench/FIGURES.md, many runs at once).
  facts.processors = platform::free_processors();
  facts.threads = LINEWRIGHT_THREADS != 0;
  facts.light_write = runner.light_write != nullptr && runner.light_write(command);
  return facts;
}

// The run's memory, for the pipeline and for each editor. It starts on a
// page, so that reads into the pipeline's blocks land on one. It comes from
// the system's allocator, not the nothrow operator new: that throws and
// catches inside, and when memory is short there may be none left even for
// the exception, which ends the process.
/// The memory taken for a plan is what any lower plan needs, or more: a plan
/// lowered after the memory is taken (here, for files, or in
/// Pipeline::start()) runs in it. So a lowered() plan has no more editors,
/// and Pipeline::memory_size() of its sizes_for() is no more, than the plan
/// it lowers.
struct RunMemory {
  struct Free {
    void operator()(std::uint8_t* memory) const { platform::free_pages(memory); }
  };
  std::size_t pipeline_size;
  std::size_t editors_size;
  std::unique_ptr<std::uint8_t, Free> bytes;

  /// Memory for `plan`, which holds any lower plan's too.
  RunMemory(std::size_t inputs, const Plan& plan, std::size_t editor_memory)
      : pipeline_size(Pipeline::memory_size(inputs, plan)),
        editors_size(editor_memory * std::max(plan.editors, 1u)),
        bytes(platform::allocate_pages(pipeline_size + editors_size)) {}

  std::span<std::uint8_t> pipeline() const { return {bytes.get(), pipeline_size}; }
  std::span<std::uint8_t> editors() const { return {bytes.get() + pipeline_size, editors_size}; }
};

/// Runs an accepted command line on its open inputs, in the order its
/// statuses rest on: the run's memory is taken before the result is
/// created, so that a failure up to then leaves every file as it was (a
/// result that cannot be created: not_started; no memory: failed); once
/// the result is created, every failure is `failed`. The plan made here
/// only goes down. Every thread of the run has ended before anything is
/// reported.
int execute(const Program& program, const Command& command, OpenFiles& files,
            const Runner& runner) {
  bool started = false; // the result is created
  try {
    Plan plan = plan_run(look_at_inputs(command, files, runner));
    std::optional<RunMemory> memory(std::in_place, command.input_count, plan, runner.editor_memory);
    // Short of memory, the run goes on without editors, then without
    // threads, before it gives up.
    while (!memory->bytes && plan != Plan{}) {
      plan = lowered(plan);
      memory.emplace(command.input_count, plan, runner.editor_memory);
    }
    if (!memory->bytes) {
      report_line(program, "out of memory");
      return failed;
    }
    create_result(command, files);
    started = true;
    // The editors keep their files open (tarvin's temporary file for a
    // field longer than a block), one set between them as one thread keeps
    // it, and a pipe read ahead keeps a waker open beside them: short of
    // descriptors for them all, the run goes without threads, and needs
    // what one thread needs.
    while (plan != Plan{} && runner.editor_files != 0 &&
           !platform::can_open_files(files_kept(plan, command, files, runner)))
      plan = lowered(plan);
    {
      // Fixed arrays, so that no reader moves away from the pipeline.
      std::array<FileReader, 2> readers{
          FileReader(files.inputs[0], command.inputs[0], is_regular(files.inputs[0])),
          FileReader(files.inputs[1], command.inputs[1], is_regular(files.inputs[1]))};
      const std::array<Reader*, 2> reading{&readers[0], &readers[1]};
      FileWriter writer(files.result, command.result);
      Pipeline pipeline(std::span(reading.data(), command.input_count), writer, plan,
                        memory->pipeline());
      plan = pipeline.start(runner.intake);
      runner.run(command, pipeline, std::max(plan.editors, 1u), memory->editors());
    }
    for (platform::Handle& input : files.inputs)
      OpenFiles::close_quietly(input);
    const platform::Handle result = files.result;
    files.result = platform::no_handle;
    if (!platform::close(result))
      throw_file_error("close", command.result);
  } catch (const IoError& error) {
    // By now every thread of the run has ended, the writer's too, and
    // handed its failure here: only this thread reports, or ends the
    // process for a reader that has gone.
    if (started && error.error_number() == EPIPE)
      return reader_gone;
    report(program, error);
    return started ? failed : not_started;
  }
  return 0;
}

void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Pushes out what standard output holds; returns 0, or why it failed.
int flush_standard_output() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return 0;
  return errno != 0 ? platform::failed_write_error() : EIO;
}

// Standard output carries only the banner and the usage text; a failure to
// write them is still a failure of the run, reported unless the run has
// reported one of its own, whose status stands. Its reader gone, the run
// ends as when the result's reader has gone. `earlier` is the reason an
// earlier flush failed, if one did.
int finish(const Program& program, int status, int earlier) {
  const int error_number = earlier != 0 ? earlier : flush_standard_output();
  if (status == 0 && error_number == EPIPE)
    status = reader_gone;
  if (status == reader_gone)
    return platform::end_as_broken_pipe();
  if (error_number == 0 || status != 0)
    return status;
  report_line(program, "cannot write standard output: " + platform::error_text(error_number));
  return failed;
}

int run(const Program& program, int argc, const char* const* argv, const Runner& runner) {
  if (!platform::prepare_process()) {
    report_line(program, "cannot open '/dev/null' for a closed standard descriptor");
    return failed;
  }
  const std::span<const char* const> words(argv + 1,
                                           argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  const std::optional<Command> command = accept_command(program, words);
  // The inputs are opened before the banner, so that standard output can be
  // checked against them before anything is written; a failure to open one
  // is reported after the banner, as every message is.
  OpenFiles files;
  std::optional<IoError> not_opened;
  if (command) {
    try {
      open_inputs(*command, files);
    } catch (const IoError& error) {
      not_opened = error;
    }
    // Standard output that is an input would have the banner written into
    // it: every input that opened is checked, whether or not another did.
    for (std::size_t i = 0; i < command->input_count; ++i)
      if (files.inputs[i] != platform::no_handle && platform::same_file(files.inputs[i], 1)) {
        report_line(program, "cannot write standard output: it is the same file as input " +
                                 quoted(command->inputs[i]));
        return not_started;
      }
  }
  print_banner(program);
  // The banner comes before anything else, messages on standard error too.
  const int banner_error = flush_standard_output();
  if (!command) {
    print_usage(program);
    return finish(program, 0, banner_error);
  }
  if (not_opened) {
    report(program, *not_opened);
    return finish(program, not_started, banner_error);
  }
  return finish(program, execute(program, *command, files, runner), banner_error);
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

int run_program(const Program& program, int argc, const char* const* argv,
                const Runner& runner) noexcept {
  try {
    return run(program, argc, argv, runner);
  } catch (const std::bad_alloc&) {
    // A message's own text could not be made.
    std::fprintf(stderr, "%.*s: out of memory\n", static_cast<int>(program.name.size()),
                 program.name.data());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.name.size()), program.name.data(),
                 error.what());
  }
  return failed;
}

} // namespace linewright
