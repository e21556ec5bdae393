// Converters kept per thread by charset name. Internal to the library.
#ifndef WQF_SRC_CONVERTERCACHE_H
#define WQF_SRC_CONVERTERCACHE_H

#include <wqf/I18NString.h>

namespace wqf {

// The calling thread's converter for encoding, opened on first use; throws WQFException as the
// I18NConverter constructor does. Valid until the thread's next call.
const I18NConverter& cachedConverter(const char* encoding);

}  // namespace wqf

#endif  // WQF_SRC_CONVERTERCACHE_H
