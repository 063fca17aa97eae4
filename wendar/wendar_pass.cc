#include "wendar/wendar_pass.h"

#include "frame/text/byte_scanner.h"
#include "frame/text/position_counter.h"
#include "wendar/joined_lines.h"

namespace linewright {

namespace {

// Where the pass stands in one input: the block being read, the next byte
// to handle, and the scan for the bytes that matter.
template <std::uint8_t... Bytes> class Cursor {
public:
  explicit Cursor(ByteSource& source) : source_(source) {}

  /// Makes sure there are bytes to handle; false once the input is
  /// exhausted, and from then on.
  bool ready() {
    if (next_ != scanner_.end())
      return true;
    const std::span<const std::uint8_t> block = source_.next_block();
    if (block.empty())
      return false;
    scanner_.reset(block.data(), block.data() + block.size());
    next_ = block.data();
    return true;
  }

  /// The next byte that matters, or the block's end; `next()` stays put.
  const std::uint8_t* find() { return scanner_.next(); }
  const std::uint8_t* next() const { return next_; }
  const std::uint8_t* end() const { return scanner_.end(); }
  void move_to(const std::uint8_t* next) { next_ = next; }

  /// The bytes from next() to the block's end, without reading a block.
  std::ptrdiff_t left() const { return scanner_.end() - next_; }

  /// Goes on from `next`, in the same block, the bytes before it handled
  /// otherwise.
  void restart(const std::uint8_t* next) {
    scanner_.reset(next, scanner_.end());
    next_ = next;
  }

private:
  ByteSource& source_;
  ByteScanner<Bytes...> scanner_;
  /// The next byte to handle, in the scanner's block. Between calls the
  /// scanner stands at it: find() gives the first byte that matters from
  /// next_ on, and the pass moves next_ just past it, to the block's end,
  /// or ends there.
  const std::uint8_t* next_ = nullptr;
};

template <typename Cursor>
void write_between(ByteSink& result, const Cursor& cursor, const std::uint8_t* end) {
  result.write_in_block(cursor.next(), static_cast<std::size_t>(end - cursor.next()), cursor.end());
}

template <typename CursorA> void copy_line_of_a(CursorA& a, ByteSink& result) {
  while (a.ready()) {
    const std::uint8_t* at = a.find();
    write_between(result, a, at);
    if (at == a.end()) {
      a.move_to(at);
      continue;
    }
    a.move_to(at + 1);
    if (*at != carriage_return)
      return;
  }
}

// Returns false when the line ended with the end-of-file marker or end of
// input, which ends the pass.
template <typename CursorB> bool copy_line_of_b(CursorB& b, ByteSink& result) {
  while (b.ready()) {
    const std::uint8_t* at = b.find();
    if (at == b.end()) {
      write_between(result, b, at);
      b.move_to(at);
      continue;
    }
    if (*at == end_of_file_marker) {
      write_between(result, b, at);
      return false;
    }
    write_between(result, b, at + 1);
    b.move_to(at + 1);
    return true;
  }
  return false;
}

} // namespace

void wendar_pass(ByteSource& a, ByteSource& b, ByteSink& result) {
  Cursor<carriage_return, line_feed, end_of_file_marker> cursor_a(a);
  Cursor<line_feed, end_of_file_marker> cursor_b(b);
  do {
    // Where both stand at a line's start with bytes enough in their
    // blocks, many lines at once; a block is read only as a line needs it.
    bool a_written = false;
    if (cursor_a.left() >= join_reach && cursor_b.left() >= join_reach) {
      const JoinStop stop =
          join_lines(cursor_a.next(), cursor_a.end(), cursor_b.next(), cursor_b.end(), result);
      cursor_a.restart(stop.a);
      cursor_b.restart(stop.b);
      a_written = stop.a_written;
    }
    if (!a_written)
      copy_line_of_a(cursor_a, result);
  } while (copy_line_of_b(cursor_b, result));
}

} // namespace linewright
