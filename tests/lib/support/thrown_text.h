// What a step throws, for tests that check the library's exact texts.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_THROWN_TEXT_H
#define VORLINKEX_TESTS_LIB_SUPPORT_THROWN_TEXT_H

#include <functional>
#include <string>

#include <wqf/WQFThrowable.h>

namespace vxtest {

// The bare text fn throws; nullptr when it returns.
inline const char* ThrownText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const char* text) {
        return text;
    }
    return nullptr;
}

// The text of the assertion fn fails; empty when it returns.
inline std::string AssertText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const WQFAssertError& e) {
        return e.getText();
    }
    return "";
}

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_THROWN_TEXT_H
