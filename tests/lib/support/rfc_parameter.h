// Parameters of the function modules that in-process partners register.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_RFC_PARAMETER_H
#define VORLINKEX_TESTS_LIB_SUPPORT_RFC_PARAMETER_H

#include <cstdint>
#include <memory>

#include <rfc/server.h>

namespace vxtest {

inline rfc::Parameter Scalar(const char* name, rfc::Direction direction, rfc::FieldType type, uint32_t length)
{
    rfc::Parameter p;
    p.name = name;
    p.direction = direction;
    p.type = type;
    p.length = length;
    return p;
}

// A structure or a table: its length is its layout's.
inline rfc::Parameter Complex(const char* name, rfc::Direction direction, std::shared_ptr<const rfc::Layout> layout)
{
    rfc::Parameter p;
    p.name = name;
    p.direction = direction;
    p.layout = std::move(layout);
    p.length = p.layout->length();
    return p;
}

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_RFC_PARAMETER_H
