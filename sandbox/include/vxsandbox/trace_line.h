// The sandbox's trace sink: each line is written whole, under one lock and with one write, and
// control characters and backslashes in it are escaped, so that a user name or a module name
// a peer chose can neither break a line nor forge one.
#ifndef VXSANDBOX_TRACE_LINE_H
#define VXSANDBOX_TRACE_LINE_H

#include <string>
#include <string_view>

namespace vxsandbox {

// "\n" becomes "\x0a", "\" becomes "\\"; everything else stays.
std::string EscapeTraceLine(std::string_view line);

// Writes the escaped line and a newline to fd in one piece; lines of several threads never mix.
void WriteTraceLine(int fd, std::string_view line);

}  // namespace vxsandbox

#endif
