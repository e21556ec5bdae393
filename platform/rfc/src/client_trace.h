// The runtime's own trace (TRACE=1): one file per process, one line per event of a traced
// connection. Callers never pass a password or ticket.
#ifndef VXRFC_CLIENT_TRACE_H
#define VXRFC_CLIENT_TRACE_H

#include <string>
#include <string_view>

namespace vxrfc {

// The trace file: $RFC_TRACE_DIR (or the working directory) / vxrfc_<pid>.trc.
std::string RuntimeTracePath();
void WriteRuntimeTrace(unsigned handle, std::string_view line);

}  // namespace vxrfc

#endif
