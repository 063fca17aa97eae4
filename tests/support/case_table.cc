/*
 * Turns a program's table of cases into commands, input bytes and expected bytes. read_cases cuts
 * each row at its bars into four trimmed fields, whose middle two are either command words and one
 * input or two inputs. Command words pass through the program's own argument check, while inputs
 * and results go through unescape. Any of these steps may throw, and read_cases adds the path and
 * line number.
 */
#include "tests/support/case_table.h"

#include <fstream>
#include <stdexcept>

#include "frame/run/programs.h"

namespace linewright::test {

namespace {

// Strips spaces alone, so a tab at a field's edge stays. A space that belongs to the bytes there
// must be written \040.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// The views point into the caller's line, which must outlive them. A bar always separates, so a
// bar byte is written \174; "a||b" gives three fields, the middle one empty.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t bar; (bar = line.find('|')) != std::string_view::npos;) {
    fields.push_back(trim(line.substr(0, bar)));
    line.remove_prefix(bar + 1);
  }
  fields.push_back(trim(line));
  return fields;
}

// The words as a shell splits them: blanks between words, 'quotes' around
// blanks that belong to one.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '\'') {
      quoted = !quoted;
      // Set by the quote itself, so that '' yields an empty word.
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word)
        words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word)
    words.push_back(word);
  return words;
}

Command command_of(std::string_view program, const std::vector<std::string>& words) {
  std::vector<const char*> all;
  for (const std::string& word : words)
    all.push_back(word.c_str());
  // The file names only fill the places the argument check expects.
  const Program& row = program_named(program);
  const std::vector<const char*> files = row.rule == ArgumentRule::two_inputs
                                             ? std::vector<const char*>{"a", "b", "out"}
                                             : std::vector<const char*>{"in", "out"};
  all.insert(all.end(), files.begin(), files.end());
  const std::optional<Command> command = accept_command(row, all);
  if (!command)
    throw std::runtime_error("the words are not accepted");
  return *command;
}

} // namespace

std::string unescape(std::string_view format) {
  std::string bytes;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%')
      throw std::runtime_error("a % byte must be written \\045");
    if (c != '\\') {
      bytes.push_back(c);
      continue;
    }
    if (++i == format.size())
      throw std::runtime_error("a lone backslash at the end");
    const char e = format[i];
    if (e >= '0' && e <= '7') {
      int value = 0;
      std::size_t digits = 0;
      for (; digits < 3 && i < format.size() && format[i] >= '0' && format[i] <= '7'; ++digits)
        value = value * 8 + (format[i++] - '0');
      // The digit loop stops one past the last digit, and the outer loop steps on again. In \0451
      // three digits give 37, a percent sign, and the 1 is then read as a plain byte.
      --i;
      bytes.push_back(static_cast<char>(value));
    } else if (e == 'r') {
      bytes.push_back('\r');
    } else if (e == 'n') {
      bytes.push_back('\n');
    } else if (e == 't') {
      bytes.push_back('\t');
    } else if (e == '\\') {
      bytes.push_back('\\');
    } else {
      throw std::runtime_error(std::string("an unknown escape \\") + e);
    }
  }
  return bytes;
}

std::vector<Case> read_cases(std::string_view program) {
  const std::string path = std::string(LINEWRIGHT_CASES_DIR "/").append(program) + ".cases";
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::runtime_error("cannot open " + path);
  std::vector<Case> cases;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Only a # in the first column starts a comment; after a space it is part of a case.
    if (trim(line).empty() || line.front() == '#')
      continue;
    try {
      const std::vector<std::string_view> fields = fields_of(line);
      if (fields.size() != 4)
        throw std::runtime_error("four fields are needed");
      Case c;
      c.name = fields[0];
      if (program_named(program).rule == ArgumentRule::two_inputs) {
        c.command = command_of(program, {});
        c.inputs = {unescape(fields[1]), unescape(fields[2])};
      } else {
        c.command = command_of(program, words_of(fields[1]));
        c.inputs = {unescape(fields[2])};
      }
      c.result = unescape(fields[3]);
      cases.push_back(std::move(c));
    } catch (const std::runtime_error& error) {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": " + error.what());
    }
  }
  // A table without cases would let a test that loops over them pass without checking anything.
  if (cases.empty())
    throw std::runtime_error(path + ": no cases");
  return cases;
}

} // namespace linewright::test
