#include "frame/pipeline/pipeline.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "frame/pipeline/run_state.h"
#include "frame/text/dos_text.h"

namespace linewright {

namespace {

// The byte after the last LF of the `size` bytes at `bytes`, as an offset,
// or 0 when there is none. A block's last line is short beside the block:
// the search from its end is short too, but a block inside a line longer
// than a block is searched whole, eight bytes a step (a byte a step, the
// reader took longer over it than over its read).
std::size_t after_last_line_feed(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t line_feeds = ones * line_feed;
  std::size_t i = size;
  while (i >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i - 8, 8);
    word ^= line_feeds; // an LF is a zero byte now
    if (((word - ones) & ~word & (ones << 7)) != 0)
      break;
    i -= 8;
  }
  for (; i != 0; --i)
    if (bytes[i - 1] == line_feed)
      return i;
  return 0;
}

// Where in its line the byte after the `size` bytes at `bytes` is, none
// of them an LF, when the first of them is at `position`: the bytes since
// the last CR, or all of them.
std::int64_t position_after(const std::uint8_t* bytes, std::size_t size, std::int64_t position) {
  const std::uint8_t* const end = bytes + size;
  const std::uint8_t* after = bytes;
  while (const void* found =
             std::memchr(after, carriage_return, static_cast<std::size_t>(end - after)))
    after = static_cast<const std::uint8_t*>(found) + 1;
  return (after == bytes ? position : 0) + (end - after);
}

} // namespace

// A job's blocks, in order, as its pass reads them. Each block is given
// back when the next is asked for.
class Pipeline::JobSource final : public BlockFeed {
public:
  JobSource(Pipeline& pipeline, Input& input, std::uint64_t first, std::int64_t position = 0)
      : pipeline_(pipeline), input_(input), next_(first), position_(position) {}
  JobSource(const JobSource&) = delete;
  JobSource& operator=(const JobSource&) = delete;
  ~JobSource() override { give_back(); }

  std::span<const std::uint8_t> next_block() override {
    give_back();
    if (ended_) {
      if (error_)
        std::rethrow_exception(error_);
      return {};
    }
    Lock lock(input_.mutex);
    while (input_.read <= next_) {
      pipeline_.run_.failure.throw_if_failed();
      if (pipeline_.reads_on_threads_)
        input_.read_in.wait(lock);
      else
        pipeline_.read_block(input_, lock);
    }
    // A run that has failed ends every job at once.
    pipeline_.run_.failure.throw_if_failed();
    holding_ = true;
    const Block& block = pipeline_.block(input_, next_++);
    if (block.size == 0) {
      // An empty block ends its job at once: the pass asks no more.
      lock.unlock();
      give_back();
      if (error_)
        std::rethrow_exception(error_);
      return {};
    }
    return {pipeline_.block_memory(input_, next_ - 1) + block.start, block.size};
  }

  bool input_ended() const override { return ended_input_; }
  std::int64_t line_position() const override { return position_; }

private:
  // Gives the block held back; its job ends with it unless it goes on
  // into the next. The reader is woken once the lock is let go: woken with
  // the lock held, it would wait for it at once.
  void give_back() {
    if (!holding_)
      return;
    {
      const std::lock_guard lock(input_.mutex);
      Block& held = pipeline_.block(input_, next_ - 1);
      if (!held.continues || held.size == 0) {
        ended_ = true;
        ended_input_ = held.last;
        error_ = held.error;
      }
      held.full = false;
      holding_ = false;
    }
    input_.freed.notify_all();
  }

  Pipeline& pipeline_;
  Input& input_;
  std::uint64_t next_;
  std::int64_t position_;
  bool holding_ = false;
  bool ended_ = false;
  bool ended_input_ = false;
  std::exception_ptr error_;
};

Pipeline::Pipeline(std::span<Reader* const> readers, Writer& writer, const Plan& plan,
                   const Sizes& sizes, std::span<std::uint8_t> memory, std::size_t page)
    : plan_(plan), page_(std::max<std::size_t>(page, 1)), input_count_(readers.size()),
      memory_(memory), results_(writer, run_, &Pipeline::tell_inputs_of_failure, this) {
  for (std::size_t i = 0; i < input_count_; ++i)
    inputs_[i].reader = readers[i];
  lay_out(sizes);
}

void Pipeline::lay_out(const Sizes& sizes) {
  sizes_ = sizes;
  sizes_.depth = std::clamp<std::size_t>(sizes_.depth, 1, most_blocks);
  sizes_.results = std::clamp<std::size_t>(sizes_.results, 1, most_results);
  sizes_.block = std::max<std::size_t>(sizes_.block, 1);
  sizes_.result = std::max<std::size_t>(sizes_.result, 1);
  for (std::size_t i = 0; i < input_count_; ++i)
    inputs_[i].memory =
        memory_.subspan(i * sizes_.depth * sizes_.block, sizes_.depth * sizes_.block);
  results_.lay_out(
      memory_.subspan(input_count_ * sizes_.depth * sizes_.block, sizes_.results * sizes_.result),
      sizes_.result, sizes_.results);
}

Pipeline::~Pipeline() { stop(); }

Plan Pipeline::start() {
  const auto start_thread = [](std::thread& thread, auto&&... arguments) {
    try {
      thread = std::thread(arguments...);
    } catch (const std::exception&) { // std::system_error, or no memory for it
      return false;
    }
    return true;
  };
  const Plan asked = plan_;
  if (plan_.overlap) {
    bool started = start_thread(writer_thread_, &ResultPool::write_behind, &results_);
    for (std::size_t i = 0; i < input_count_ && started; ++i) {
      Input& input = inputs_[i];
      // A reader that may wait long for input must be wakeable; where the
      // system gives no way, the pass reads it in its own thread.
      started = (!input.reader->may_wait() || platform::make_waker(input.waker)) &&
                start_thread(input.thread, &Pipeline::read_on_thread, this, std::ref(input));
    }
    if (!started) {
      stop();
      run_.stopping = false;
      // No threads at all: the editors need the reader and the writer.
      plan_ = lowered(lowered(plan_));
    }
  }
  if (plan_.editors >= 2) {
    unsigned started = 1;
    while (started < plan_.editors &&
           start_thread(editors_[started], &Pipeline::edit_jobs, this, started))
      ++started;
    if (started < plan_.editors) {
      // The editors that started end; the reader and the writer go on.
      stop_editors();
      run_.editors_stopping = false;
      plan_ = lowered(plan_);
    }
  }
  // A lowered plan takes its own sizes, which the memory holds: the run
  // writes as that plan always does (without editors, in buffers of one
  // thread's size), and a failed write and a failed read come in the same
  // order.
  if (plan_ != asked)
    if (const Sizes sizes = sizes_for(plan_); memory_size(input_count_, sizes) <= memory_.size())
      lay_out(sizes);
  reads_on_threads_ = plan_.overlap;
  results_.write_on_thread(plan_.overlap);
  cut_ = plan_.editors >= 2;
  return plan_;
}

void Pipeline::stop_editors() {
  run_.editors_stopping = true;
  notify_input(inputs_[0]);
  for (std::thread& editor : editors_)
    if (editor.joinable())
      editor.join();
}

void Pipeline::notify_input(Input& input) {
  // A waiter looked at the flags under the lock, and waits, or has seen
  // them: taking the lock once is enough for it to be told.
  { const std::lock_guard lock(input.mutex); }
  input.read_in.notify_all();
  input.job_ready.notify_all();
  input.freed.notify_all();
}

void Pipeline::notify_everyone() {
  results_.notify_all();
  for (Input& input : inputs_)
    notify_input(input);
}

void Pipeline::tell_inputs_of_failure(void* pipeline) {
  auto& self = *static_cast<Pipeline*>(pipeline);
  for (Input& input : self.inputs_)
    notify_input(input);
  self.wake_readers();
}

void Pipeline::stop() {
  run_.stopping = true;
  notify_everyone();
  wake_readers();
  for (std::thread& editor : editors_)
    if (editor.joinable())
      editor.join();
  for (Input& input : inputs_) {
    if (input.thread.joinable())
      input.thread.join();
    platform::close_waker(input.waker);
  }
  if (writer_thread_.joinable())
    writer_thread_.join();
}

bool Pipeline::fill(Input& input, std::uint8_t* memory, std::size_t& size, std::size_t room,
                    std::exception_ptr& error) {
  Reader& reader = *input.reader;
  const bool waits = reads_on_threads_ && reader.may_wait();
  const bool scans = cut_ || (waits && input.ends_at_marker);
  const std::size_t start = size;
  // A read of a pipe gives what is there when it reads, a line or a byte
  // from a slow writer: the block takes more reads while more is there, so
  // that a hand-over costs no more than a read. Bytes known to be there
  // are not asked about again. In the pass's own thread, one read is a
  // block, as the pass would read it.
  std::size_t there = 0;
  for (;;) {
    // A pipe or a terminal may keep the thread waiting for input long after
    // the pass has ended (at a Ctrl-Z, say): the wait can be woken.
    if (waits && size == start && !reader.wait_readable(input.waker))
      return false;
    std::size_t n = 0;
    try {
      n = reader.read(memory + size, room - size);
    } catch (...) {
      error = std::current_exception();
      return true;
    }
    if (n == 0) {
      // Nothing is read after an end of input: a terminal would wait for
      // more.
      input.at_end = true;
      return true;
    }
    // The end-of-file marker ends the reading at once: editors side by side
    // must not edit a line after it, and a terminal's or a shared pipe's
    // bytes after it are left for whoever reads them next.
    if (scans) {
      if (const void* marker = std::memchr(memory + size, end_of_file_marker, n)) {
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(marker) - memory) + 1;
        input.at_end = true;
        return true;
      }
    }
    size += n;
    if (size == room || !reads_on_threads_)
      return true;
    if (waits) {
      there = there > n ? there - n : reader.ready();
      if (there == 0)
        return true;
    }
  }
}

std::size_t Pipeline::read_start(const std::uint8_t* base, std::size_t carry) const {
  const std::size_t past = (reinterpret_cast<std::uintptr_t>(base) + carry) % page_;
  const std::size_t start = past == 0 ? 0 : page_ - past;
  return start + carry < sizes_.block ? start : 0;
}

bool Pipeline::read_block(Input& input, Lock& lock) {
  const std::uint64_t number = input.read;
  Block& block = this->block(input, number);
  input.freed.wait(lock, [&] { return run_.stopping || run_.failure.failed() || !block.full; });
  if (run_.stopping || run_.failure.failed() || input.ended)
    return false;
  lock.unlock();
  // The start of a line that the block before cut off comes first, just
  // before a page, so that the read lands on one: the system copies into
  // memory a few bytes past a page several times slower. A block keeps
  // room to read in, or starts where it may.
  std::size_t size = input.carry;
  std::uint8_t* const base = block_memory(input, number);
  const std::size_t start = read_start(base, size);
  std::uint8_t* const memory = base + start;
  if (size != 0) {
    const Block& before = this->block(input, number - 1);
    std::memmove(memory, block_memory(input, number - 1) + before.start + before.size, size);
  }
  std::exception_ptr error;
  bool woken = false;
  if (!input.at_end)
    woken = !fill(input, memory, size, sizes_.block - start, error);
  const bool last = input.at_end;
  std::size_t cut = size;
  bool continues = !last && !error;
  // Where in its line the next block starts, for jobs that start anywhere.
  std::int64_t position = 0;
  if (cut_ && continues) {
    // Whole lines for the editors; a block with no LF is part of a line
    // longer than a block, whose job goes on into the next.
    if (const std::size_t after = after_last_line_feed(memory, size); after != 0) {
      cut = after;
      continues = false;
    } else if (any_byte_) {
      continues = false;
      position = position_after(memory, size, input.position);
    }
  }
  lock.lock();
  if (woken)
    return false;
  input.carry = size - cut;
  block.start = start;
  block.size = cut;
  block.full = true;
  block.last = last;
  block.error = error;
  const bool new_job = !input.continues;
  if (new_job) {
    input.job_heads[input.jobs++ % most_blocks] = {number, input.position};
  }
  input.position = position;
  block.continues = continues;
  input.continues = continues;
  ++input.read;
  if (last || error)
    input.ended = true;
  // One idle editor takes a new job; a job that waits for its next block
  // (a long line's) is woken itself.
  notify_unlocked(lock, [&] {
    input.read_in.notify_all();
    if (input.ended)
      input.job_ready.notify_all();
    else if (new_job)
      input.job_ready.notify_one();
  });
  return true;
}

void Pipeline::read_on_thread(Input& input) {
  Lock lock(input.mutex);
  input.freed.wait(lock, [this] { return run_.stopping || run_.begun; });
  while (!input.ended && read_block(input, lock)) {
  }
}

void Pipeline::wake_readers() {
  for (Input& input : inputs_)
    if (input.waker.write_end != platform::no_handle)
      platform::wake(input.waker);
}

template <typename Edit>
void Pipeline::write_job(unsigned editor, std::uint64_t job, const Edit& edit) {
  std::optional<ResultPool::JobOutlet> outlet;
  try {
    outlet.emplace(results_, editor, job);
  } catch (...) {
    return; // the run has failed, and says why: nothing more is written
  }
  ByteSink sink(*outlet);
  std::exception_ptr error;
  try {
    edit(sink);
  } catch (...) {
    error = std::current_exception();
  }
  // What the edit wrote before it ended, or failed, goes out in turn,
  // then its error; after a failed write, nothing does.
  outlet->finish(sink.failed() ? 0 : sink.take_buffered(), error);
}

void Pipeline::edit_job(unsigned editor, std::uint64_t job, std::uint64_t first,
                        std::int64_t position) {
  JobSource source_feed(*this, inputs_[0], first, position);
  ByteSource source(source_feed);
  write_job(editor, job, [&](ByteSink& sink) { edit_(edit_context_, editor, source, sink); });
}

void Pipeline::edit_jobs(unsigned editor) {
  Input& input = inputs_[0];
  Lock lock(input.mutex);
  for (;;) {
    input.job_ready.wait(lock, [&] {
      return run_.stopping || run_.editors_stopping || run_.failure.failed() ||
             (run_.begun && (input.taken < input.jobs || input.ended));
    });
    if (run_.stopping || run_.editors_stopping || run_.failure.failed() ||
        input.taken == input.jobs)
      return;
    const std::uint64_t job = input.taken++;
    const JobHead head = input.job_heads[job % most_blocks];
    lock.unlock();
    edit_job(editor, job, head.block, head.position);
    lock.lock();
  }
}

void Pipeline::run_lines(LineEdit edit, void* editors, JobStart starts) {
  edit_ = edit;
  edit_context_ = editors;
  any_byte_ = cut_ && starts == JobStart::any_byte;
  // A line program's input ends at the marker.
  inputs_[0].ends_at_marker = true;
  run_.begun = true;
  notify_everyone();
  if (cut_) {
    // The caller edits jobs as the other editors do, until every job is
    // taken; they end their own.
    edit_jobs(0);
    for (std::thread& thread : editors_)
      if (thread.joinable())
        thread.join();
  } else {
    edit_job(0, 0, 0, 0);
  }
  finish_run(cut_);
}

void Pipeline::run_pass(InputsPass pass, void* context, unsigned ends_at_marker) {
  // A pass reads its inputs itself: editors that a plan gave it end, and no
  // block is cut for them.
  stop_editors();
  cut_ = false;
  for (std::size_t i = 0; i < input_count_; ++i)
    inputs_[i].ends_at_marker = ((ends_at_marker >> i) & 1U) != 0;
  run_.begun = true;
  notify_everyone();
  std::array<std::optional<JobSource>, most_inputs> feeds;
  for (std::size_t i = 0; i < input_count_; ++i)
    feeds[i].emplace(*this, inputs_[i], 0);
  std::array<ByteSource, most_inputs> sources{ByteSource(*feeds[0]),
                                              ByteSource(*feeds[input_count_ - 1])};
  write_job(0, 0, [&](ByteSink& sink) {
    pass(context, std::span<ByteSource>(sources.data(), input_count_), sink);
  });
  finish_run(false);
}

void Pipeline::finish_run(bool every_job) {
  std::uint64_t jobs = 1;
  if (every_job) {
    const std::lock_guard lock(inputs_[0].mutex);
    jobs = inputs_[0].jobs;
  }
  results_.finish(jobs);
}

} // namespace linewright
