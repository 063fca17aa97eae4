#ifndef LINEWRIGHT_FRAME_LINE_PASS_H
#define LINEWRIGHT_FRAME_LINE_PASS_H

#include <utility>

#include "frame/byte_sink.h"
#include "frame/byte_source.h"

namespace linewright {

/// The most workers a line pass is edited by.
inline constexpr unsigned most_line_workers = 4;

/// A pass that edits every line on its own: just after an LF it is in the
/// state it starts the input in, and the end-of-file marker ends it
/// wherever the marker stands. Such a pass may be run on stretches of whole
/// lines, one after another or several at once, in place of the whole
/// input.
class LinePass {
public:
  virtual ~LinePass() = default;
  /// Edits `input` into `result` with the state of worker `worker`, which
  /// is below the number of workers the pass was made for; one worker's
  /// edits come one after another. When `last`, the input ends where
  /// `input` does. Otherwise `input` ends just after an LF, or where
  /// reading failed, and its end is no end of input: nothing is written
  /// for it.
  virtual void edit(unsigned worker, ByteSource& input, ByteSink& result, bool last) = 0;
};

/// A line pass that calls `edit(worker, input, result, last)`.
template <typename Edit> class LinePassOf final : public LinePass {
public:
  explicit LinePassOf(Edit edit) : edit_(std::move(edit)) {}
  void edit(unsigned worker, ByteSource& input, ByteSink& result, bool last) override {
    edit_(worker, input, result, last);
  }

private:
  Edit edit_;
};

/// Runs a line pass over a whole input.
class LineRunner {
public:
  virtual ~LineRunner() = default;
  /// How many workers' states the pass needs.
  virtual unsigned workers() const = 0;
  /// Edits all of `input` into `result`, with the result, the error thrown
  /// and what is written before it exactly as pass.edit(0, input, result,
  /// true) gives.
  virtual void run(LinePass& pass, ByteSource& input, ByteSink& result) = 0;
};

/// The whole input in one edit, in the caller's thread.
class LinesInOrder final : public LineRunner {
public:
  unsigned workers() const override { return 1; }
  void run(LinePass& pass, ByteSource& input, ByteSink& result) override {
    pass.edit(0, input, result, true);
  }
};

} // namespace linewright

#endif
