// The process locale a test program runs in. A JVM sets the locale of its whole process from LANG
// when it starts, and the library must give the same results in it as in "C": the number-conversion
// tests therefore run a second time with VXTEST_LOCALE=de_DE.UTF-8, a locale with a decimal comma
// (vorlinkex_in_second_locale in tests/CMakeLists.txt).
#ifndef VXTESTS_SUPPORT_TEST_LOCALE_H
#define VXTESTS_SUPPORT_TEST_LOCALE_H

namespace vxtest {

// Sets the process locale to the one VXTEST_LOCALE names, as a JVM does with LANG; nothing when it
// is unset. A locale that is missing, or one without a decimal comma, ends the program with a message
// saying how to get it: such a run would prove nothing, so it must never pass.
// Linking tests/support/test_locale.cc calls this before the first test; child scenarios, which run
// before that, call it themselves.
void ApplyTestLocale();

}  // namespace vxtest

#endif
