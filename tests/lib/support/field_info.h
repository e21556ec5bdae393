// Field descriptions written the way the catalogue writes them.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_FIELD_INFO_H
#define VORLINKEX_TESTS_LIB_SUPPORT_FIELD_INFO_H

#include <cstring>

#include <vorlinkex/cbapicomp.h>

namespace vxtest {

// A description with its name, column, type and sizes; the offset is 0 unless given.
inline BAPIFIELDINFO Field(const char* name, int column, BAPI_TYPE type, int length, int decimals = 0,
                           int offset = 0)
{
    BAPIFIELDINFO f;
    memset(&f, 0, sizeof(f));
    strncpy(f.name, name, sizeof(f.name) - 1);
    f.nColumn = column;
    f.nOffset = offset;
    f.nType = type;
    f.nLength = length;
    f.nDecimals = decimals;
    return f;
}

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_FIELD_INFO_H
