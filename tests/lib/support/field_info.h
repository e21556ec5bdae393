// Field descriptions written the way the catalogue writes them.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_FIELD_INFO_H
#define VORLINKEX_TESTS_LIB_SUPPORT_FIELD_INFO_H

#include <cstring>
#include <vector>

#include <vorlinkex/cbapicomp.h>

namespace vxtest {

// A description with its name, column, type and sizes; the offset is 0 unless given.
inline BAPIFIELDINFO Field(const char* name, int column, BAPI_TYPE type, int length, int decimals = 0, int offset = 0)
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

// The RETURN structure (548 bytes, ROW at 504) as the catalogue describes it, offsets not filled in.
inline std::vector<BAPIFIELDINFO> ReturnFields()
{
    return {
        Field("TYPE", 0, BTYPE_CHAR, 1),        Field("ID", 1, BTYPE_CHAR, 20),
        Field("NUMBER", 2, BTYPE_CHAR, 3),      Field("MESSAGE", 3, BTYPE_CHAR, 220),
        Field("LOG_NO", 4, BTYPE_CHAR, 20),     Field("LOG_MSG_NO", 5, BTYPE_CHAR, 6),
        Field("MESSAGE_V1", 6, BTYPE_CHAR, 50), Field("MESSAGE_V2", 7, BTYPE_CHAR, 50),
        Field("MESSAGE_V3", 8, BTYPE_CHAR, 50), Field("MESSAGE_V4", 9, BTYPE_CHAR, 50),
        Field("PARAMETER", 10, BTYPE_CHAR, 32), Field("ROW", 11, BTYPE_INT, 4),
        Field("FIELD", 12, BTYPE_CHAR, 30),     Field("SYSTEM", 13, BTYPE_CHAR, 10),
    };
}

}  // namespace vxtest

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_FIELD_INFO_H
