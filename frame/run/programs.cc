/*
 * Keeps the fixed table of programs, with the texts each one prints and the rule its arguments are
 * tested by, and looks a row up by the program's name.
 */
#include "frame/run/programs.h"

#include <algorithm>
#include <cstdlib>

#ifndef LINEWRIGHT_VERSION
#error "LINEWRIGHT_VERSION is set by the build"
#endif

namespace linewright {

// Starts with the line break that the titles leave out at their end, and ends without one, so
// whatever is printed next must bring its own.
const std::string_view notice_line =
    "\nlinewright " LINEWRIGHT_VERSION " (c) 2026 the linewright authors";

namespace {

// Texts are printed exactly as they stand: a blank or missing leading "\n" shows in the output, as
// with prunel's title, which starts without one.
const Program rows[] = {
    {"tarvin", "\nQuorrel",
     "\nUsage: tarvin [column] [number of columns to insert or delete] [input] [output]",
     "\nThis program inserts or deletes comma delimited columns from a file.",
     ArgumentRule::edit_pairs},
    {"mosket", "\nMirrowen",
     "\nUsage: mosket [column] [number of columns to insert or delete] [input] [output]",
     "\nThis program inserts or deletes columns from a file.", ArgumentRule::edit_pairs},
    {"prunel", "Saldrin",
     "\nUsage: prunel [column] [columns to extract] [input file] [result file]",
     "\nThis program extracts a specific set of columns to another file.",
     ArgumentRule::column_range},
    {"wendar", "Ebberlin", "\nUsage: wendar [input file A] [input file B] [result file]",
     "\nThis program concats two files so they appear side by side.", ArgumentRule::two_inputs},
};

} // namespace

const std::span<const Program> programs = rows;

// Compares whole names, case included. The reference points into the static table, so it stays
// valid after the call.
const Program& program_named(std::string_view name) {
  const auto found = std::find_if(programs.begin(), programs.end(),
                                  [name](const Program& p) { return p.name == name; });
  // An unknown name ends the process, since there is no row to refer to.
  if (found == programs.end())
    std::abort();
  return *found;
}

} // namespace linewright
