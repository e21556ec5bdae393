// list_program.h - the sandbox's interpreter for temporary reports: a small subset of the
// report language that only produces list output. Nothing of a program is ever executed on the
// machine; statements outside the subset are refused by a check of the whole program before
// anything runs.
//
// The subset:
//   REPORT name [NO STANDARD PAGE HEADING] [LINE-SIZE n].   (n from 1 to 255; default 80)
//   WRITE [/] [operand].      operand: 'literal' or `literal` ('' and `` for the quote itself),
//                             or one of SY-DATUM (DD.MM.YYYY), SY-UZEIT (HH:MM:SS), SY-UNAME
//                             (12 characters) and SY-SYSID (8 characters); / starts a new line
//   SKIP [n].                 ends the line, then n (default 1, at most 1000) empty lines
//   ULINE.                    ends the line, then a line of - as wide as the list
//   NEW-LINE.                 ends the line unless it is empty
//   A line beginning with * is a comment, and so is the rest of a line after ".
//   Chains: WRITE: 'a', / 'b'.  repeats the words before the colon for each part.
// Keywords and system fields are not case-sensitive; a statement ends with a period and may
// span lines; a literal must close on its line. Successive outputs on one line are separated
// by a blank; an output that does not fit the rest of the line starts a new one, and one wider
// than the list is cut. There is no page header.
#ifndef VXSANDBOX_LIST_PROGRAM_H
#define VXSANDBOX_LIST_PROGRAM_H

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace vxsandbox {

struct ListProgramContext {
  std::string user;                           // SY-UNAME
  std::string systemId;                       // SY-SYSID
  std::chrono::system_clock::time_point now;  // SY-DATUM and SY-UZEIT, in UTC
};

struct ListProgramResult {
  std::vector<std::string> lines;  // the list; empty when the program was refused
  std::string error;               // "" or "Line n: what is wrong", at most 50 characters
};

constexpr size_t kMaxListLines = 100000;

// A moment's calendar date and time of day in UTC, without the process's locale or time zone.
std::tm UtcTime(std::chrono::system_clock::time_point when);

ListProgramResult RunListProgram(const std::vector<std::string>& source, const ListProgramContext& context);

}  // namespace vxsandbox

#endif
