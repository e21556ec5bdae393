// The trace blocks now live in cbapitrace_blocks.h; this name stays for the sources that include it.
#include "cbapitrace_blocks.h"
