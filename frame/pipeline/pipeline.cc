#include "frame/pipeline/pipeline.h"

#include <algorithm>
#include <optional>

#include "frame/pipeline/check.h"

namespace linewright {

Pipeline::Pipeline(std::span<Reader* const> readers, Writer& writer, const Plan& plan,
                   const std::optional<Sizes>& test_sizes, std::span<std::uint8_t> memory,
                   std::size_t page)
    : plan_(plan), test_sizes_(test_sizes), page_(std::max<std::size_t>(page, 1)), memory_(memory),
      input_count_(readers.size()), results_(writer, run_, inputs_) {
  LINEWRIGHT_CHECK(input_count_ >= 1 && input_count_ <= most_inputs);
  for (std::size_t i = 0; i < input_count_; ++i)
    inputs_[i].read_from(*readers[i]);
  lay_out();
}

void Pipeline::lay_out() {
  Sizes sizes = test_sizes_ ? *test_sizes_ : sizes_for(plan_);
  sizes.depth = std::clamp<std::size_t>(sizes.depth, 1, most_blocks);
  sizes.results = std::clamp<std::size_t>(sizes.results, 1, most_results);
  sizes.block = std::max<std::size_t>(sizes.block, 1);
  sizes.result = std::max<std::size_t>(sizes.result, 1);
  const std::size_t ring = sizes.depth * sizes.block;
  for (std::size_t i = 0; i < input_count_; ++i)
    inputs_[i].lay_out(memory_.subspan(i * ring, ring), sizes.block, sizes.depth, page_);
  results_.lay_out(memory_.subspan(input_count_ * ring, sizes.results * sizes.result), sizes.result,
                   sizes.results);
}

void Pipeline::lower() {
  plan_ = lowered(plan_);
  lay_out();
}

Pipeline::~Pipeline() { stop(); }

namespace {

bool start_thread(std::thread& thread, auto&&... arguments) {
  try {
    thread = std::thread(arguments...);
  } catch (const std::exception&) { // std::system_error, or no memory for it
    return false;
  }
  return true;
}

// How input `input` is read on `plan` for `intake`: the one place that
// decides it.
InputRing::Reading reading_for(const Plan& plan, const Intake& intake, std::size_t input) {
  // Blocks of whole lines are cut only for editors side by side, and only
  // there may a block with no LF be a job of its own.
  const bool whole_lines = intake.lines && plan.editors >= 2;
  return {.on_thread = plan.read_ahead,
          .whole_lines = whole_lines,
          .any_byte = whole_lines && intake.starts == JobStart::any_byte,
          .ends_at_marker = intake.lines || ((intake.ends_at_marker >> input) & 1U) != 0};
}

} // namespace

bool Pipeline::start_reading_and_writing() {
  bool started = !plan_.write_behind || start_thread(writer_, &ResultPool::write_behind, &results_);
  for (std::size_t i = 0; i < input_count_ && started && plan_.read_ahead; ++i) {
    // Where the system gives no way to wake a reader that may wait long
    // for input, the pass reads it in its own thread.
    started = inputs_[i].make_wakeable() &&
              start_thread(readers_[i], &InputRing::read_ahead, &inputs_[i]);
  }
  if (!started) {
    stop();
    run_.stopping = false;
  }
  return started;
}

Plan Pipeline::start(const Intake& intake) {
  LINEWRIGHT_CHECK(!intake_ && !run_.begun);
  LINEWRIGHT_CHECK(!intake.lines || input_count_ == 1);
  intake_ = intake;
  // A pass reads its inputs itself, in the caller's thread: no editors,
  // and no block is cut for them.
  if (!intake.lines && plan_.editors >= 2)
    lower();
  // No threads at all when the reader or the writer cannot start: the
  // editors need them.
  if ((plan_.read_ahead || plan_.write_behind) && !start_reading_and_writing())
    while (plan_ != Plan{})
      lower();
  if (plan_.editors >= 2) {
    unsigned started = 1;
    while (started < plan_.editors &&
           start_thread(editors_[started], &Pipeline::edit_jobs, this, started))
      ++started;
    if (started < plan_.editors) {
      // The editors that started end; the reader and the writer go on.
      stop_editors();
      run_.editors_stopping = false;
      lower();
    }
  }
  for (std::size_t i = 0; i < input_count_; ++i)
    inputs_[i].read_as(reading_for(plan_, intake, i));
  results_.write_on_thread(plan_.write_behind);
  return plan_;
}

void Pipeline::stop_editors() {
  run_.editors_stopping = true;
  inputs_[0].notify_all();
  join_editors();
}

void Pipeline::join_editors() {
  for (std::thread& editor : editors_)
    if (editor.joinable())
      editor.join();
}

void Pipeline::notify_everyone() {
  results_.notify_all();
  for (InputRing& input : inputs_)
    input.notify_all();
}

void Pipeline::stop() {
  run_.stopping = true;
  results_.notify_all();
  InputRing::wake_all(inputs_);
  join_editors();
  for (std::size_t i = 0; i < most_inputs; ++i) {
    if (readers_[i].joinable())
      readers_[i].join();
    inputs_[i].close_waker();
  }
  if (writer_.joinable())
    writer_.join();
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
  InputRing::JobSource source_feed(inputs_[0], first, position);
  ByteSource source(source_feed);
  write_job(editor, job, [&](ByteSink& sink) { (*edit_)(editor, source, sink); });
}

void Pipeline::edit_jobs(unsigned editor) {
  while (const std::optional<InputRing::Job> job = inputs_[0].take_job())
    edit_job(editor, job->number, job->first, job->position);
}

void Pipeline::run_lines(LineEdit edit) {
  LINEWRIGHT_CHECK(intake_ && intake_->lines && !run_.begun);
  edit_.emplace(edit);
  run_.begun = true;
  notify_everyone();
  const bool side_by_side = plan_.editors >= 2;
  if (side_by_side) {
    // The caller edits jobs as the other editors do, until every job is
    // taken; they end their own.
    edit_jobs(0);
    join_editors();
  } else {
    edit_job(0, 0, 0, 0);
  }
  finish_run(side_by_side);
}

void Pipeline::run_pass(InputsPass pass) {
  LINEWRIGHT_CHECK(intake_ && !intake_->lines && !run_.begun);
  run_.begun = true;
  notify_everyone();
  std::array<std::optional<InputRing::JobSource>, most_inputs> feeds;
  for (std::size_t i = 0; i < input_count_; ++i)
    feeds[i].emplace(inputs_[i], 0);
  std::array<ByteSource, most_inputs> sources{ByteSource(*feeds[0]),
                                              ByteSource(*feeds[input_count_ - 1])};
  write_job(0, 0, [&](ByteSink& sink) {
    pass(std::span<ByteSource>(sources.data(), input_count_), sink);
  });
  finish_run(false);
}

void Pipeline::finish_run(bool every_job) {
  results_.finish(every_job ? inputs_[0].jobs_found() : 1);
}

} // namespace linewright
