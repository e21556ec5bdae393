// Bytes as the tests write them down: two upper-case hex digits each, one blank between.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_HEX_TEXT_H
#define VORLINKEX_TESTS_LIB_SUPPORT_HEX_TEXT_H

#include <cstdio>
#include <string>
#include <vector>

namespace vxtest {

inline std::string Hex(const std::vector<unsigned char>& b)
{
    std::string s;
    char part[4];
    for (unsigned char c : b) {
        snprintf(part, sizeof(part), s.empty() ? "%02X" : " %02X", c);
        s += part;
    }
    return s;
}

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_HEX_TEXT_H
