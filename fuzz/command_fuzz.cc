// The command-line handling: number conversion against an independent
// reading of the rule, the acceptance rule and the edit list of every
// program, and the compiled edit plan against the rule it compiles.

#include <string>
#include <vector>

#include "frame/run/command.h"
#include "frame/text/edit_plan.h"
#include "frame/text/number.h"
#include "tests/models/model_passes.h"

namespace {

using namespace linewright;

// The trap ends the process abnormally, which libFuzzer reports together with the input that led
// there.
[[noreturn]] void finding() { __builtin_trap(); }

// Convert number, read straight from the rule: white space, a sign, digits,
// and only the value modulo 2^16 in the end.
Number reference_number(const std::string& word) {
  std::size_t i = 0;
  while (i < word.size() && std::string(" \t\n\v\f\r").find(word[i]) != std::string::npos &&
         word[i] != '\0')
    ++i;
  int sign = 1;
  if (i < word.size() && (word[i] == '+' || word[i] == '-'))
    sign = word[i++] == '-' ? -1 : 1;
  // Reducing after each digit keeps the value below 65536, so a word of any length cannot
  // overflow, and the remainder is the same as if it were taken once at the end.
  long long value = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
    value = (value * 10 + (word[i] - '0')) % 65536;
  // A remainder in C++ keeps the sign of its dividend, hence the added 65536: "-3" gives -3, then
  // 65533, which the return turns back into -3.
  value = (sign * value % 65536 + 65536) % 65536;
  return static_cast<Number>(value >= 32768 ? value - 65536 : value);
}

void check_edit_plan(const EditList& edits) {
  const EditPlan plan(edits);
  // The stride is 1 up to position 64 and then grows with p, to 2 at 64 and 3 at 128: the plan's
  // table of 64 steps is checked in full, the breakpoints behind it by samples.
  for (Position p = 0; p <= 32800; p += 1 + p / 64) {
    model::Bytes inserted;
    const bool dropped = model::apply_edit_list(edits, p, '+', inserted);
    const std::uint64_t inserts = inserted.size();
    const EditStep step = plan.at(p);
    // An end at or before p would keep a caller that goes from step to step on the same spot.
    if (step.inserts != inserts || step.dropped != dropped || step.end <= p)
      finding();
    if (plan.idle(p) != (inserts == 0 && !dropped))
      finding();
    if (p >= plan.idle_from() && !plan.idle(p))
      finding();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is the command words, separated by NUL bytes.
  std::vector<std::string> storage(1);
  // The limit of 130 words lies above the 102 at which an edit list is full, so lists that are cut
  // off are tried too.
  for (std::size_t i = 0; i < size && storage.size() < 130; ++i) {
    if (data[i] == 0)
      storage.emplace_back();
    else
      storage.back().push_back(static_cast<char>(data[i]));
  }
  // The storage starts with one empty word, so a single NUL byte gives two empty words; only an
  // input of no bytes stands for no words at all.
  if (size == 0)
    storage.clear();
  // Pointers are taken once the storage has stopped growing, as another emplace_back could move
  // the strings.
  std::vector<const char*> words;
  for (const std::string& word : storage)
    words.push_back(word.c_str());

  for (const std::string& word : storage)
    if (convert_number(word) != reference_number(word))
      finding();

  const std::size_t k = words.size();
  for (const Program& program : programs) {
    const std::optional<Command> command = accept_command(program, words);
    bool expected = false;
    switch (program.rule) {
    case ArgumentRule::edit_pairs:
    case ArgumentRule::column_range:
      // The count is tested first, so both words exist when they are read. What matters is the
      // converted value: "65536" is refused just as "0" is.
      expected = k >= 4 && reference_number(storage[0]) != 0 && reference_number(storage[1]) != 0;
      break;
    case ArgumentRule::two_inputs:
      expected = k >= 3;
      break;
    }
    if (command.has_value() != expected)
      finding();
    if (!command)
      continue;
    if (program.rule == ArgumentRule::edit_pairs) {
      // The last two words are the input and the result; of those before them at most 100 count,
      // in pairs. Seven words give m = 5 and two pairs, and the fifth word is left over.
      const std::size_t m = std::min<std::size_t>(k - 2, 100);
      if (command->edits.size() != m / 2 || command->inputs[0] != words[k - 2] ||
          command->result != words[k - 1])
        finding();
      std::size_t i = 0;
      for (const EditPair& pair : command->edits) {
        if (pair.column != reference_number(storage[i]) ||
            pair.count != reference_number(storage[i + 1]))
          finding();
        i += 2;
      }
      check_edit_plan(command->edits);
    } else if (program.rule == ArgumentRule::column_range) {
      if (command->inputs[0] != words[2] || command->result != words[3])
        finding();
    } else if (command->inputs[0] != words[0] || command->inputs[1] != words[1] ||
               command->result != words[2]) {
      // Here the first three words are taken in order, and further words make no difference.
      finding();
    }
  }
  return 0;
}
