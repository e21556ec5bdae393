// How the client API spells the names of function modules, parameters and fields.
#ifndef VORLINKEX_CLIENT_NAMES_H
#define VORLINKEX_CLIENT_NAMES_H

#include <string>
#include <string_view>

namespace vorlinkex {
namespace detail {

// Interfaces write their names in upper case; callers may not. ASCII only, whatever the locale.
inline std::string UpperName(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

}  // namespace detail
}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_NAMES_H
