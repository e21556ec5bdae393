/*
 * Switches the process to the locale that VXTEST_LOCALE names, from a googletest global
 * environment which a namespace-scope initializer registers, so the switch happens once main runs
 * the tests and not while statics are built.
 */
#include "support/test_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace vxtest {

void ApplyTestLocale() {
  const char* name = std::getenv("VXTEST_LOCALE");
  if (name == nullptr || *name == '\0') return;
  if (std::setlocale(LC_ALL, name) == nullptr) {
    std::fprintf(stderr,
                 "The locale %s is not available, so the tests that must run in it cannot.\n"
                 "Run scripts/bootstrap: it installs Debian's locales package and generates the locale\n"
                 "(by hand: apt-get install locales && localedef -i de_DE -f UTF-8 de_DE.UTF-8).\n",
                 name);
    std::exit(1);
  }
  // A successful setlocale proves just that the locale exists: VXTEST_LOCALE=C gets this far and
  // is turned away here.
  if (std::strcmp(std::localeconv()->decimal_point, ".") == 0) {
    std::fprintf(stderr, "The locale %s writes numbers with a decimal point: it tests nothing here.\n", name);
    std::exit(1);
  }
}

namespace {

// googletest owns the registered object and deletes it, so nothing here may.
class TestLocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ApplyTestLocale(); }
};

::testing::Environment* const g_testLocale = ::testing::AddGlobalTestEnvironment(new TestLocaleEnvironment);

}  // namespace
}  // namespace vxtest
