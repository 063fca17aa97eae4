#include "frame/run.h"

#include <algorithm>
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
#if LINEWRIGHT_THREADS
#include "frame/line_jobs.h"
#include "frame/read_ahead.h"
#include "frame/write_behind.h"
#endif

namespace linewright {

namespace {

// Reading ahead of the pass and writing behind it, on threads of their own,
// is for inputs of many blocks: below this size a run reads and writes in
// the pass's own thread, and a tiny input costs no thread's start.
constexpr std::uint64_t small_input = std::uint64_t{1} << 20;

#if LINEWRIGHT_THREADS
constexpr bool overlapped_io = true;
// The rings, chosen on 128 MiB inputs in memory (medians of 9 runs, ratios
// to cat of the same input). Blocks of 256 KiB beat 32, 64 and 128 KiB
// (mosket 3 2: 1.37 against 2.0, 1.71 and 1.76), and 512 KiB or 1 MiB gave
// no more. Four blocks a ring beat two (1.37 against 1.5 to 2.1, noisy),
// eight no better. One reader beat two or four at different offsets
// (prunel 2 3: 0.93 against 0.98 and 1.5; mosket 1.37 against 1.43 and
// 1.94): the pass, not the reading, sets the pace here. For the same
// reason, waking a reader or the writer only for half a ring at a time cut
// mosket 3 2's futex calls from 1873 to 613 and its time not at all.
constexpr ReadAhead::Shape read_shape{block_size, 4, 1};
constexpr std::size_t write_depth = 4;
constexpr std::size_t ring_size = block_size * 4;
// Editing stretches of whole lines on several workers, for a program of
// one input whose lines are edited each on its own. Chosen on the 128 MiB
// CSV in memory (medians of 9 to 11 runs, ratios to cat): with 128 KiB
// stretches and 256 KiB of result memory each, tarvin 2 1 took 0.91 to
// 1.01 with 4 workers and 8 slots, 0.95 with 3, 1.05 with 2, against about
// 1.8 in one thread; with 50 insertion pairs, 1.08 to 1.15 with 4 workers,
// 1.50 with 3 and 1.82 with 2. 5 or 6 slots gave no more. mosket 3 2 went
// from 1.12 to 0.97, prunel 2 3 from 0.78 to 0.56.
constexpr LineJobs::Shape line_shape{std::size_t{128} * 1024, std::size_t{256} * 1024, 4, 8};
// The reader and the writer keep a processor busy each, and the thread that
// cuts the stretches much of one. tarvin 2 1, against one thread: 2 workers
// on 4 processors 1.20 against 1.92, on 5 1.03 against 1.82; 1 worker is
// slower (2.05 against 1.92 on 4 processors, 2.07 against 1.88 on 3).
unsigned line_workers(unsigned processors) {
  return processors < 4 ? 0 : std::min(line_shape.workers, processors - 2);
}
#else
constexpr bool overlapped_io = false;
constexpr std::size_t ring_size = block_size;
#endif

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

void open_inputs(const Command& command, OpenFiles& files) {
  for (std::size_t i = 0; i < command.input_count; ++i) {
    files.inputs[i] = platform::open_input(command.inputs[i]);
    if (files.inputs[i] == platform::no_handle)
      throw input_open_error(command.inputs[i], errno);
  }
}

void create_result(const Command& command, OpenFiles& files) {
  // The result is opened without truncation so that it can first be checked
  // against the inputs: writing over an input would lose its data.
  files.result = platform::open_result(command.result);
  if (files.result == platform::no_handle)
    throw file_error("create", command.result, errno);
  for (std::size_t i = 0; i < command.input_count; ++i)
    if (platform::same_file(files.inputs[i], files.result))
      throw IoError("create", quoted(command.result),
                    "it is the same file as input " + quoted(command.inputs[i]));
  if (!platform::truncate_result(files.result))
    throw file_error("create", command.result, errno);
}

// What the inputs of a run are: whether each is a regular file, and whether
// the run is worth reading ahead and writing behind.
struct Inputs {
  std::array<bool, 2> regular{};
  bool overlap = false;
  unsigned line_workers = 0; // when the program's lines may be edited apart
};

// The run's memory: a region for each input, one for the result, the
// pass's own for each of its workers' states, and the stretches of lines
// the workers edit. Read ahead and written behind, a region is a ring of
// blocks; otherwise it is one block. It comes from malloc: the nothrow
// operator new throws and catches inside, and when memory is short there
// may be none left even for the exception, which ends the process.
struct RunMemory {
  struct Free {
    void operator()(std::uint8_t* memory) const { std::free(memory); }
  };
  std::size_t input_count;
  std::size_t region;
  std::size_t work_each; // for one state
  std::size_t work_size;
  std::size_t lines_size;
  std::unique_ptr<std::uint8_t, Free> bytes;

  RunMemory(std::size_t inputs, const Inputs& shape, std::size_t work)
      : input_count(inputs), region(shape.overlap ? ring_size : block_size), work_each(work),
        work_size(work * std::max(shape.line_workers, 1u)), lines_size(lines_memory(shape)),
        bytes(static_cast<std::uint8_t*>(
            std::malloc((inputs + 1) * region + work_size + lines_size))) {}

  std::span<std::uint8_t> input(std::size_t i) const { return {bytes.get() + i * region, region}; }
  std::span<std::uint8_t> result() const { return input(input_count); }
  /// The pass's memory for `states` states.
  std::span<std::uint8_t> work(unsigned states) const {
    return {bytes.get() + (input_count + 1) * region, work_each * states};
  }
  std::span<std::uint8_t> lines() const {
    return {bytes.get() + (input_count + 1) * region + work_size, lines_size};
  }

  static std::size_t lines_memory(const Inputs& shape) {
#if LINEWRIGHT_THREADS
    if (shape.line_workers != 0)
      return LineJobs::memory_size(line_shape);
#endif
    (void)shape;
    return 0;
  }
};

Inputs look_at_inputs(const Command& command, const OpenFiles& files) {
  Inputs inputs;
  std::uint64_t total = 0;
  bool any_stream = false;
  for (std::size_t i = 0; i < command.input_count; ++i) {
    std::uint64_t size = 0;
    inputs.regular[i] = platform::regular_file_size(files.inputs[i], size);
    total += size;
    any_stream = any_stream || !inputs.regular[i];
  }
  // Two inputs that are one stream (a pipe named twice, say) are read in
  // the pass's own thread, in the pass's order: read ahead, each input's
  // thread would take whatever bytes came when it read, and the result
  // would hang on the timing.
  const bool one_stream =
      command.input_count == 2 && platform::same_stream(files.inputs[0], files.inputs[1]);
  const unsigned processors = platform::processors();
  inputs.overlap =
      overlapped_io && processors >= 2 && !one_stream && (any_stream || total > small_input);
#if LINEWRIGHT_THREADS
  if (inputs.overlap && command.input_count == 1)
    inputs.line_workers = line_workers(processors);
#endif
  return inputs;
}

#if LINEWRIGHT_THREADS
// The threaded stages of a run, when it has them. When one cannot start,
// none runs, and the run reads and writes in the pass's own thread, as a
// small one does.
struct Stages {
  std::array<std::optional<ReadAhead>, 2> reads;
  std::optional<WriteBehind> write;

  Stages(const Command& command, const RunMemory& memory, std::span<FileReader> readers,
         Writer& writer) {
    bool started = true;
    for (std::size_t i = 0; i < command.input_count && started; ++i)
      started = reads[i].emplace(readers[i], memory.input(i), read_shape).start();
    if (started)
      started = write.emplace(writer, memory.result(), block_size, write_depth).start();
    if (!started) {
      write.reset();
      for (std::optional<ReadAhead>& read : reads)
        read.reset();
    }
  }
};
#endif

void run_pass(const Command& command, const OpenFiles& files, const Inputs& inputs,
              const RunMemory& memory, Pass pass) {
  // Fixed arrays, so that no source moves away from its reader. A second
  // input that the program does not have is never read.
  std::array<FileReader, 2> readers{
      FileReader(files.inputs[0], command.inputs[0], inputs.regular[0]),
      FileReader(files.inputs[1], command.inputs[1], inputs.regular[1])};
  FileWriter writer(files.result, command.result);
  // Read ahead and written behind when the run is worth it and its threads
  // start; otherwise in the pass's own thread.
  std::array<BlockFeed*, 2> feeds{};
  BlockOutlet* outlet = nullptr;
#if LINEWRIGHT_THREADS
  std::optional<Stages> stages;
  if (inputs.overlap)
    stages.emplace(command, memory, readers, writer);
  if (stages && stages->write) {
    for (std::size_t i = 0; i < command.input_count; ++i)
      feeds[i] = &*stages->reads[i];
    outlet = &*stages->write;
  }
#endif
  auto source = [&](std::size_t i) {
    return feeds[i] != nullptr ? ByteSource(*feeds[i])
                               : ByteSource(readers[i], memory.input(i).first(block_size));
  };
  std::array<ByteSource, 2> sources{source(0), source(command.input_count - 1)};
  ByteSink sink =
      outlet != nullptr ? ByteSink(*outlet) : ByteSink(writer, memory.result().first(block_size));
  LinesInOrder in_order;
  LineRunner* lines = &in_order;
#if LINEWRIGHT_THREADS
  std::optional<LineJobs> jobs;
  if (outlet != nullptr && inputs.line_workers != 0) {
    LineJobs::Shape shape = line_shape;
    shape.workers = inputs.line_workers;
    if (jobs.emplace(memory.lines(), shape).start())
      lines = &*jobs;
    else
      jobs.reset();
  }
#endif
  try {
    pass(command, std::span<ByteSource>(sources.data(), command.input_count), sink,
         memory.work(lines->workers()), *lines);
  } catch (const IoError&) {
    // A read failed: the result keeps what the pass made of the bytes read
    // before it. A failed write of an earlier buffer comes first, as it does
    // when each write is waited for; after a failed write nothing more is
    // written.
    if (!sink.failed()) {
      sink.drain();
      try {
        sink.finish();
      } catch (const IoError&) { // NOLINT(bugprone-empty-catch): the read failed first
      }
    }
    throw;
  }
  sink.finish();
}

int execute(const Program& program, const Command& command, Pass pass, std::size_t work_size) {
  OpenFiles files;
  try {
    open_inputs(command, files);
    Inputs inputs = look_at_inputs(command, files);
    std::optional<RunMemory> memory(std::in_place, command.input_count, inputs, work_size);
    if (!memory->bytes && inputs.line_workers != 0) {
      // Short of memory for the workers, the run goes on without them.
      inputs.line_workers = 0;
      memory.emplace(command.input_count, inputs, work_size);
    }
    if (!memory->bytes) {
      report_line(program, "out of memory");
      return 255;
    }
    create_result(command, files);
    run_pass(command, files, inputs, *memory, pass);
    for (platform::Handle& input : files.inputs)
      OpenFiles::close_quietly(input);
    const platform::Handle result = files.result;
    files.result = platform::no_handle;
    if (!platform::close(result))
      throw file_error("close", command.result, errno);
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
