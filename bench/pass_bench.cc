// Times a program's pass alone, in one thread, over inputs held in memory:
// no file is read or written while the clock runs. Beside it, memcpy of the
// same bytes into memory of their size, and in blocks of the pass's size
// into a buffer of its sink's size, which is what the pass itself cannot
// beat: it reads every byte and writes most of them into its sink. For
// bench/run.py; never installed.
//
//   pass_bench [--runs N] PROGRAM WORDS...
//
// The words are the program's own command words; the result file named in
// them gets the result of a first, untimed run, so that it can be compared
// with the program's. Prints one line:
//   pass_ms=... memcpy_ms=... block_copy_ms=... input_bytes=... result_bytes=...
// each time the best of N runs (7 unless told).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/run/command.h"
#include "frame/run/programs.h"
#include "frame/run/run.h"
#include "frame/text/edit_plan.h"
#include "mosket/mosket_pass.h"
#include "prunel/prunel_pass.h"
#include "tarvin/field_buffer.h"
#include "tarvin/tarvin_pass.h"
#include "tarvin/temporary_file_spill.h"
#include "wendar/wendar_pass.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using linewright::block_size;

// An input in memory, handed out a block at a time without a copy.
class MemoryFeed final : public linewright::BlockFeed {
public:
  explicit MemoryFeed(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> next_block() override {
    const std::size_t n = std::min(block_size, bytes_.size() - at_);
    const std::span<const std::uint8_t> block = bytes_.subspan(at_, n);
    at_ += n;
    return block;
  }

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Takes the sink's full buffers. Keeping them costs a copy that the pass
// does not make in a program, so only the first run keeps them; the others
// count the bytes and fold a few of each buffer into a sum, so that no
// compiler can leave out the stores that filled it.
class ResultWriter final : public linewright::Writer {
public:
  explicit ResultWriter(Bytes* kept) : kept_(kept) {}
  void write(const std::uint8_t* bytes, std::size_t size) override {
    if (size == 0)
      return;
    if (kept_ != nullptr)
      kept_->insert(kept_->end(), bytes, bytes + size);
    size_ += size;
    sum_ += std::size_t{bytes[0]} + bytes[size / 2] + bytes[size - 1];
  }
  std::size_t size() const { return size_; }
  std::size_t sum() const { return sum_; }

private:
  Bytes* kept_;
  std::size_t size_ = 0;
  std::size_t sum_ = 0;
};

// The sink's one buffer, handed to a writer whenever it is full.
class BufferOutlet final : public linewright::BlockOutlet {
public:
  BufferOutlet(linewright::Writer& writer, std::span<std::uint8_t> buffer)
      : writer_(writer), buffer_(buffer) {}
  std::span<std::uint8_t> first_buffer() override { return buffer_; }
  std::span<std::uint8_t> hand_over(std::size_t size) override {
    writer_.write(buffer_.data(), size);
    return buffer_;
  }

private:
  linewright::Writer& writer_;
  std::span<std::uint8_t> buffer_;
};

bool read_file(const char* name, Bytes& bytes) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr)
    return false;
  std::uint8_t buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) != 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool write_file(const char* name, const Bytes& bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr)
    return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// One run of the pass, of which the sink's writer sees the result.
class PassRun {
public:
  PassRun(const linewright::Program& program, const linewright::Command& command,
          const std::vector<Bytes>& inputs)
      : name_(program.name), command_(command), inputs_(inputs), plan_(command.edits),
        field_memory_(block_size), sink_memory_(block_size) {}

  void operator()(linewright::Writer& writer) {
    MemoryFeed a(inputs_[0]);
    linewright::ByteSource first(a);
    BufferOutlet outlet(writer, sink_memory_);
    linewright::ByteSink sink(outlet);
    if (name_ == "tarvin") {
      linewright::TemporaryFileSpill spill;
      linewright::FieldBuffer held(field_memory_, spill);
      linewright::tarvin_pass(first, sink, plan_, held);
    } else if (name_ == "mosket") {
      linewright::mosket_pass(first, sink, plan_);
    } else if (name_ == "prunel") {
      linewright::prunel_pass(first, sink, command_.first_column, command_.column_count);
    } else {
      MemoryFeed b(inputs_[1]);
      linewright::ByteSource second(b);
      linewright::wendar_pass(first, second, sink);
    }
    sink.flush();
  }

private:
  std::string_view name_;
  const linewright::Command& command_;
  const std::vector<Bytes>& inputs_;
  linewright::EditPlan plan_;
  Bytes field_memory_;
  Bytes sink_memory_;
};

template <typename Run> double best_ms(int runs, Run run) {
  double best = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = i == 0 ? took.count() : std::min(best, took.count());
  }
  return best;
}

int bench(int argc, char** argv) {
  int runs = 7;
  int at = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--runs") {
    runs = std::max(1, std::atoi(argv[2]));
    at = 3;
  }
  const auto known =
      std::find_if(linewright::programs.begin(), linewright::programs.end(),
                   [&](const linewright::Program& p) { return at < argc && p.name == argv[at]; });
  if (known == linewright::programs.end()) {
    std::fprintf(stderr, "usage: pass_bench [--runs N] tarvin|mosket|prunel|wendar WORDS...\n");
    return 2;
  }
  const std::optional<linewright::Command> command = linewright::accept_command(
      *known, std::span<const char* const>(argv + at + 1, static_cast<std::size_t>(argc - at - 1)));
  if (!command) {
    std::fprintf(stderr, "pass_bench: %s does not accept these words\n", argv[at]);
    return 2;
  }
  std::vector<Bytes> inputs(command->input_count);
  std::size_t input_bytes = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!read_file(command->inputs[i], inputs[i])) {
      std::fprintf(stderr, "pass_bench: cannot read %s\n", command->inputs[i]);
      return 1;
    }
    input_bytes += inputs[i].size();
  }

  PassRun pass(*known, *command, inputs);
  Bytes result;
  ResultWriter keeper(&result);
  pass(keeper);
  if (!write_file(command->result, result)) {
    std::fprintf(stderr, "pass_bench: cannot write %s\n", command->result);
    return 1;
  }
  std::size_t sum = 0;
  const double pass_ms = best_ms(runs, [&] {
    ResultWriter writer(nullptr);
    pass(writer);
    sum += writer.sum();
  });
  // memcpy into memory of the input's size, touched first, as a program
  // that holds its result in memory would copy; and into one block again
  // and again, as the pass writes into its sink's buffer.
  std::vector<Bytes> copies;
  for (const Bytes& input : inputs)
    copies.emplace_back(input.size(), std::uint8_t{1});
  const double memcpy_ms = best_ms(runs, [&] {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      std::memcpy(copies[i].data(), inputs[i].data(), inputs[i].size());
      sum += copies[i][inputs[i].size() / 2];
    }
  });
  Bytes buffer(block_size);
  const double blocks_ms = best_ms(runs, [&] {
    ResultWriter writer(nullptr);
    for (const Bytes& input : inputs)
      for (std::size_t from = 0; from < input.size(); from += block_size) {
        const std::size_t n = std::min(block_size, input.size() - from);
        std::memcpy(buffer.data(), input.data() + from, n);
        writer.write(buffer.data(), n);
      }
    sum += writer.sum();
  });
  std::printf("pass_ms=%.3f memcpy_ms=%.3f block_copy_ms=%.3f input_bytes=%llu "
              "result_bytes=%llu sum=%u\n",
              pass_ms, memcpy_ms, blocks_ms, static_cast<unsigned long long>(input_bytes),
              static_cast<unsigned long long>(result.size()), static_cast<unsigned>(sum % 1000));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  try {
    return bench(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pass_bench: %s\n", error.what());
    return 1;
  }
}
