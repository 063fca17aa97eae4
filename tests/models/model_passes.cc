/*
 * Plain byte-at-a-time models of four passes, each taking whole inputs in memory and returning the
 * whole result. A pass pulls bytes from a ByteStream until end of input or an end-of-file marker
 * and collects output in a Result. In tarvin and mosket, update() gives each unit, a field or a
 * byte, its position, and apply_edit_list() then writes insertions and says whether the unit is
 * dropped.
 */
#include "tests/models/model_passes.h"

#include <utility>

#include "frame/text/position_counter.h"

namespace linewright::model {

namespace {

constexpr int end_of_input = -1;

// Read byte: a byte value 0 to 255, or end of input, again and again once
// reached.
class ByteStream {
public:
  // Holds a reference, so the bytes must outlive the stream.
  explicit ByteStream(const Bytes& bytes) : bytes_(bytes) {}
  int read() { return next_ < bytes_.size() ? bytes_[next_++] : end_of_input; }

private:
  const Bytes& bytes_;
  std::size_t next_ = 0;
};

// Write byte.
class Result {
public:
  void write(int byte) { bytes_.push_back(static_cast<std::uint8_t>(byte)); }
  // The edit step writes its insertions here.
  Bytes& edits_sink() { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  // Moves the bytes out, so it must be the last call on a Result.
  Bytes bytes() { return std::move(bytes_); }

private:
  Bytes bytes_;
};

} // namespace

// Runs through the whole list even after a deletion matches: insertions at a dropped position are
// still written, in list order, ahead of the unit.
bool apply_edit_list(const EditList& edits, Position position, std::uint8_t insertion_byte,
                     Bytes& result) {
  bool dropped = false;
  for (const EditPair& pair : edits) {
    if (pair.count < 0) {
      if (pair.column <= position && position < pair.bound())
        dropped = true;
    } else if (pair.column == position) {
      result.insert(result.end(), static_cast<std::size_t>(pair.count), insertion_byte);
    }
  }
  return dropped;
}

namespace {

// Update counter with the last byte of a unit, or end of input.
Position update(Position& counter, int last) {
  // The first unit of a line is 1 and the one ending it is 0: "a,b\r\n" gives 1 for "a,", 0 for
  // "b\r" and 0 again for the lone "\n".
  counter = (last == carriage_return || last == line_feed) ? 0 : counter + 1;
  return counter;
}

} // namespace

Bytes tarvin(const Bytes& input, const EditList& edits, std::size_t limit) {
  ByteStream in(input);
  Result out;
  Position counter = 0;
  for (;;) {
    Bytes field;
    bool quote_open = false;
    int quote = ' ';
    int byte;
    for (;;) {
      byte = in.read();
      if (byte == end_of_input)
        break;
      field.push_back(static_cast<std::uint8_t>(byte));
      if (!quote_open && (byte == '"' || byte == '\'')) {
        quote_open = true;
        quote = byte;
      } else if (quote_open && byte == quote) {
        quote_open = false;
      }
      // A line end or the marker closes the field even inside an open quote; only a comma is
      // shielded by it.
      if (byte == carriage_return || byte == line_feed || byte == end_of_file_marker ||
          (byte == ',' && !quote_open))
        break;
    }
    const Position position = update(counter, byte);
    if (!apply_edit_list(edits, position, ',', out.edits_sink()))
      for (std::uint8_t b : field)
        out.write(b);
    // Tested after a whole field, so the result may run past the limit.
    if (byte == end_of_input || byte == end_of_file_marker || out.size() > limit)
      return out.bytes();
  }
}

Bytes mosket(const Bytes& input, const EditList& edits, std::size_t limit) {
  ByteStream in(input);
  Result out;
  Position counter = 0;
  for (;;) {
    const int byte = in.read();
    const Position position = update(counter, byte);
    const bool dropped = apply_edit_list(edits, position, ' ', out.edits_sink());
    // Unlike tarvin, which keeps the marker as part of its field, this never writes it.
    if (!dropped && byte != end_of_input && byte != end_of_file_marker)
      out.write(byte);
    if (byte == end_of_input || byte == end_of_file_marker || out.size() > limit)
      return out.bytes();
  }
}

Bytes prunel(const Bytes& input, Number first_column, Number column_count) {
  ByteStream in(input);
  Result out;
  Position counter = 0;
  // The range is half open: first column 3 and count 2 give bound 5, so "abcdef" yields "cd".
  const Number bound = wrap_number(first_column + column_count);
  for (;;) {
    const int byte = in.read();
    if (byte == carriage_return || byte == line_feed) {
      counter = 0;
      out.write(byte);
    } else {
      ++counter;
    }
    if (first_column <= counter && counter < bound && byte != end_of_input &&
        byte != end_of_file_marker)
      out.write(byte);
    if (byte == end_of_input || byte == end_of_file_marker)
      return out.bytes();
  }
}

Bytes wendar(const Bytes& a, const Bytes& b) {
  ByteStream in_a(a);
  ByteStream in_b(b);
  Result out;
  for (;;) {
    for (;;) {
      const int byte = in_a.read();
      if (byte != carriage_return && byte != line_feed && byte != end_of_file_marker &&
          byte != end_of_input)
        out.write(byte);
      if (byte == line_feed || byte == end_of_file_marker || byte == end_of_input)
        break;
    }
    int byte;
    for (;;) {
      byte = in_b.read();
      if (byte != end_of_file_marker && byte != end_of_input)
        out.write(byte);
      if (byte == line_feed || byte == end_of_file_marker || byte == end_of_input)
        break;
    }
    // Only the second input ends the pass: "1\n2\n3\n" with "x\n" gives "1x\n2".
    if (byte == end_of_file_marker || byte == end_of_input)
      return out.bytes();
  }
}

} // namespace linewright::model
