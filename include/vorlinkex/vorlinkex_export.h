// The one export macro of libvorlinkex. The library is built with hidden visibility: only what carries
// VORLINKEX_API is reachable by callers.
#ifndef VORLINKEX_VORLINKEX_EXPORT_H
#define VORLINKEX_VORLINKEX_EXPORT_H

#if defined(_WIN32)
#if defined(VORLINKEX_BUILDING)
#define VORLINKEX_API __declspec(dllexport)
#else
#define VORLINKEX_API __declspec(dllimport)
#endif
#else
#define VORLINKEX_API __attribute__((visibility("default")))
#endif

// Lets the compiler check printf-style arguments (format is parameter f, arguments start at a).
#if defined(__GNUC__)
#define VORLINKEX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VORLINKEX_PRINTF(f, a)
#endif

#endif  // VORLINKEX_VORLINKEX_EXPORT_H
