// The compiled-in interfaces of the 47 catalogue function modules and the field lists of their
// structures and tables. Offsets are left 0: the layout is computed when a parameter is built.
#include "cbapifunc_catalog.h"

#include <cctype>

namespace {

// The element count of an array, worked out at compile time and cast to unsigned. It must be given
// the array itself: with a pointer, sizeof would measure the pointer and the count would be wrong
// without an error. The catalogue rows use it so that a line added to one of the lists is counted
// without a second edit.
#define COUNT_OF(a) (static_cast<unsigned>(sizeof(a) / sizeof((a)[0])))

// One parameter or field a line, as the catalogue lists them.
// clang-format off
// 1 BAPI_MDPROVIDER_GET_CATALOGS
const CParameter s_cParams1[] = {
    {"CATALOGS", 32, 1, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// A field row gives the name, the position within its own structure or table, a zero, the type,
// the length in bytes and another zero. The list is flat: the 15 rows are 1 for CATALOGS and then
// 14 for RETURN, in the order of s_cParams1. Positions start again at 0 where the next group
// begins, and the field counts in s_cParams1 tell how long each group is.
const BAPIFIELDINFO s_fields1[] = {
    // CATALOGS
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 2 BAPI_MDPROVIDER_GET_CUBES
const SParameter s_sParams2[] = {
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
    {"CUBE_TYPE", BTYPE_CHAR, 20, 0, 0},
};
// A row names a structure or table and gives its size in bytes, its number of field rows, a 1 for
// a result or 0 for an input, and a 1 for a single structure or 0 for a table. CUBES is 276
// because its ten lengths add up: 32 + 70 + 20 + 25 + 15 + 15 + 12 + 15 + 12 + 60.
const CParameter s_cParams2[] = {
    {"CUBES", 276, 10, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// The 14 lengths of RETURN add up to 546, yet its size is given as 548. The first eleven fields
// end at 502, and ROW, a four byte integer, has to start at a multiple of four, at 504. From there
// 504 + 4 + 30 + 10 gives 548. These rows are written out again in later lists, so a change of the
// layout has to be made in each copy and in the sizes.
const BAPIFIELDINFO s_fields2[] = {
    // CUBES
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"CUBE_NAM", 1, 0, BTYPE_CHAR, 70, 0},
    {"CUBE_TYPE", 2, 0, BTYPE_CHAR, 20, 0},
    {"CUBE_UID", 3, 0, BTYPE_CHAR, 25, 0},
    {"CREATED_ON", 4, 0, BTYPE_CHAR, 15, 0},
    {"LST_SCHEMA_UPD", 5, 0, BTYPE_CHAR, 15, 0},
    {"SCHEMA_UPD_BY", 6, 0, BTYPE_CHAR, 12, 0},
    {"LST_DATA_UPD", 7, 0, BTYPE_CHAR, 15, 0},
    {"DATA_UPD_BY", 8, 0, BTYPE_CHAR, 12, 0},
    {"DSCRPTN", 9, 0, BTYPE_CHAR, 60, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 3 BAPI_MDPROVIDER_GET_DIMENSIONS
const SParameter s_sParams3[] = {
    {"DIM_UNAM", BTYPE_CHAR, 32, 0, 0},
    {"DIM_NAM", BTYPE_CHAR, 30, 0, 0},
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
    {"ONLY_STRUCTURES", BTYPE_CHAR, 1, 0, 0},
};
// The eleven lengths of DIMENSIONS add up to 385 exactly. It has no integer field, so nothing is
// rounded to a multiple of four and an odd size is right. Whoever adds, removes or widens a field
// must correct the size and the count here along with the field row.
const CParameter s_cParams3[] = {
    {"DIMENSIONS", 385, 11, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// DIM_UNAM, DIM_NAM, CUBE_NAM and CAT_NAM have the same type and length here as in s_sParams3, so
// a value read from a result row fits the input of that name unchanged. DIM_ORDINAL, DIM_TYPE and
// DIM_CARDINALITY are BTYPE_NUM: digits kept as characters, one byte a digit, which need no
// alignment.
const BAPIFIELDINFO s_fields3[] = {
    // DIMENSIONS
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"CUBE_NAM", 1, 0, BTYPE_CHAR, 70, 0},
    {"DIM_NAM", 2, 0, BTYPE_CHAR, 30, 0},
    {"DIM_UNAM", 3, 0, BTYPE_CHAR, 32, 0},
    {"DIM_UID", 4, 0, BTYPE_CHAR, 25, 0},
    {"DIM_CAP", 5, 0, BTYPE_CHAR, 60, 0},
    {"DIM_ORDINAL", 6, 0, BTYPE_NUM, 4, 0},
    {"DIM_TYPE", 7, 0, BTYPE_NUM, 1, 0},
    {"DIM_CARDINALITY", 8, 0, BTYPE_NUM, 6, 0},
    {"DFLT_HRY", 9, 0, BTYPE_CHAR, 65, 0},
    {"DSCRPTN", 10, 0, BTYPE_CHAR, 60, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 4 BAPI_MDPROVIDER_GET_HIERARCHYS
const SParameter s_sParams4[] = {
    {"HRY_UNAM", BTYPE_CHAR, 65, 0, 0},
    {"HRY_NAM", BTYPE_CHAR, 41, 0, 0},
    {"DIM_UNAM", BTYPE_CHAR, 32, 0, 0},
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
};
// HIERARCHIES reaches 678 bytes through twelve fields. The two member names, DFLT_MEM and ALL_MEM,
// take 143 bytes each and so 286 of the total. The twelve rows come first in s_fields4 and the 14
// of RETURN follow them, 26 in all.
const CParameter s_cParams4[] = {
    {"HIERARCHIES", 678, 12, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// DIM_TYPE is BTYPE_CHAR in this list but BTYPE_NUM in s_fields3, with one byte in both. A name
// therefore does not settle the type across function modules, and code that converts a value has
// to take the type from the list of the call at hand.
const BAPIFIELDINFO s_fields4[] = {
    // HIERARCHIES
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"CUBE_NAM", 1, 0, BTYPE_CHAR, 70, 0},
    {"DIM_UNAM", 2, 0, BTYPE_CHAR, 32, 0},
    {"HRY_NAM", 3, 0, BTYPE_CHAR, 41, 0},
    {"HRY_UNAM", 4, 0, BTYPE_CHAR, 65, 0},
    {"HRY_UID", 5, 0, BTYPE_CHAR, 25, 0},
    {"HRY_CAP", 6, 0, BTYPE_CHAR, 60, 0},
    {"DIM_TYPE", 7, 0, BTYPE_CHAR, 1, 0},
    {"HRY_CARDINALITY", 8, 0, BTYPE_CHAR, 6, 0},
    {"DFLT_MEM", 9, 0, BTYPE_CHAR, 143, 0},
    {"ALL_MEM", 10, 0, BTYPE_CHAR, 143, 0},
    {"DSCRPTN", 11, 0, BTYPE_CHAR, 60, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 5 BAPI_MDPROVIDER_GET_LEVELS
const SParameter s_sParams5[] = {
    {"LVL_UNAM", BTYPE_CHAR, 108, 0, 0},
    {"LVL_NAM", BTYPE_CHAR, 108, 0, 0},
    {"HRY_UNAM", BTYPE_CHAR, 65, 0, 0},
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
    {"DIM_UNAM", BTYPE_CHAR, 32, 0, 0},
};
// The twelve lengths of LEVELS add up to 572. The first four, 32 + 70 + 32 + 65, make 199; the two
// level names of 108 bring it to 415, and the remaining six fields add 157.
const CParameter s_cParams5[] = {
    {"LEVELS", 572, 12, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// Offsets follow from the order and the lengths of the rows, so inserting a field moves those
// behind it. LVL_NUMBER, for example, starts at 500, the sum of the eight lengths before it, and
// LVL_CARDINALITY at 502. The position column has to be renumbered along with such an insertion.
const BAPIFIELDINFO s_fields5[] = {
    // LEVELS
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"CUBE_NAM", 1, 0, BTYPE_CHAR, 70, 0},
    {"DIM_UNAM", 2, 0, BTYPE_CHAR, 32, 0},
    {"HRY_UNAM", 3, 0, BTYPE_CHAR, 65, 0},
    {"LVL_NAM", 4, 0, BTYPE_CHAR, 108, 0},
    {"LVL_UNAM", 5, 0, BTYPE_CHAR, 108, 0},
    {"LVL_UID", 6, 0, BTYPE_CHAR, 25, 0},
    {"LVL_CAP", 7, 0, BTYPE_CHAR, 60, 0},
    {"LVL_NUMBER", 8, 0, BTYPE_NUM, 2, 0},
    {"LVL_CARDINALITY", 9, 0, BTYPE_NUM, 6, 0},
    {"LVL_TYPE", 10, 0, BTYPE_NUM, 4, 0},
    {"DSCRPTN", 11, 0, BTYPE_CHAR, 60, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 6 BAPI_MDPROVIDER_GET_MEASURES
const SParameter s_sParams6[] = {
    {"MES_UNAM", BTYPE_CHAR, 143, 0, 0},
    {"MES_NAM", BTYPE_CHAR, 30, 0, 0},
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
    {"ONLY_STRUCTURES", BTYPE_CHAR, 1, 0, 0},
};
// Two result tables share this entry. The counts 12, 6 and 14 split the 32 rows of s_fields6: rows
// 0 to 11 are MEASURES, 12 to 17 AGGR_EXCEPTIONAL and 18 to 31 RETURN. A wrong count would shift
// the groups that come after it.
const CParameter s_cParams6[] = {
    {"MEASURES", 489, 12, 1, 0},
    {"AGGR_EXCEPTIONAL", 283, 6, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// CAT_NAM, CUBE_NAM, MES_UNAM and MES_AGGREGATOR occur in both tables, and at different positions:
// MES_UNAM is field 3 of MEASURES but field 2 of AGGR_EXCEPTIONAL. A field name is meant within
// its own table, so a search over the whole list would stop at the wrong one.
const BAPIFIELDINFO s_fields6[] = {
    // MEASURES
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"CUBE_NAM", 1, 0, BTYPE_CHAR, 70, 0},
    {"MES_NAM", 2, 0, BTYPE_CHAR, 30, 0},
    {"MES_UNAM", 3, 0, BTYPE_CHAR, 143, 0},
    {"MES_CAP", 4, 0, BTYPE_CHAR, 60, 0},
    {"MES_UID", 5, 0, BTYPE_CHAR, 25, 0},
    {"MES_AGGREGATOR", 6, 0, BTYPE_NUM, 3, 0},
    {"DATA_TYPE", 7, 0, BTYPE_CHAR, 4, 0},
    {"NUM_PREC", 8, 0, BTYPE_CHAR, 1, 0},
    {"NUM_SCALE", 9, 0, BTYPE_CHAR, 1, 0},
    {"MES_UNITS", 10, 0, BTYPE_CHAR, 60, 0},
    {"DSCRPTN", 11, 0, BTYPE_CHAR, 60, 0},
    // AGGR_EXCEPTIONAL
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"CUBE_NAM", 1, 0, BTYPE_CHAR, 70, 0},
    {"MES_UNAM", 2, 0, BTYPE_CHAR, 143, 0},
    {"MES_AGGREGATOR", 3, 0, BTYPE_NUM, 3, 0},
    {"MES_AGGR_EXCEPTIONAL", 4, 0, BTYPE_NUM, 3, 0},
    {"MES_AGGR_REF_DIM", 5, 0, BTYPE_CHAR, 32, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 7 BAPI_MDPROVIDER_GET_MEMBERS
const SParameter s_sParams7[] = {
    {"MEM_UNAM", BTYPE_CHAR, 143, 0, 0},
    {"MEM_CAP", BTYPE_CHAR, 60, 0, 0},
    {"MEM_TYPE", BTYPE_CHAR, 2, 0, 0},
    {"TREEOP", BTYPE_CHAR, 2, 0, 0},
    {"ALL_PROPERTIES", BTYPE_CHAR, 1, 0, 0},
    {"MEM_NAM", BTYPE_CHAR, 64, 0, 0},
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
    {"DIM_UNAM", BTYPE_CHAR, 32, 0, 0},
    {"HRY_UNAM", BTYPE_CHAR, 65, 0, 0},
    {"LVL_UNAM", BTYPE_CHAR, 108, 0, 0},
    {"LVL_NUMBER", BTYPE_CHAR, 2, 0, 0},
    {"START_ROW", BTYPE_NUM, 6, 0, 0},
    {"END_ROW", BTYPE_NUM, 6, 0, 0},
    {"SET_NAME", BTYPE_CHAR, 70, 0, 0},
};
// SELECTED_PROPERTIES and RESTRICTIONS have 0 in the fourth column: they are tables that the
// caller fills and sends, beside the scalar inputs of s_sParams7. MEMBERS, OPTIONAL_PROPERTIES and
// RETURN come back. A RESTRICTIONS row takes 30 + 1 + 2 + 64 + 64 = 161 bytes.
const CParameter s_cParams7[] = {
    {"MEMBERS", 513, 11, 1, 0},
    {"OPTIONAL_PROPERTIES", 96, 3, 1, 0},
    {"SELECTED_PROPERTIES", 30, 1, 0, 0},
    {"RETURN", 548, 14, 1, 1},
    {"RESTRICTIONS", 161, 5, 0, 0},
};
// RETURN is not the last group here, as RESTRICTIONS follows it. It starts at row 11 + 3 + 1 = 15,
// counted from 0, and ends at row 28. Code must find it through the counts of s_cParams7 and not
// by taking the last 14 rows.
const BAPIFIELDINFO s_fields7[] = {
    // MEMBERS
    {"LVL_NUMBER", 0, 0, BTYPE_NUM, 2, 0},
    {"MEM_NAM", 1, 0, BTYPE_CHAR, 64, 0},
    {"MEM_UNAM", 2, 0, BTYPE_CHAR, 143, 0},
    {"MEM_TYPE", 3, 0, BTYPE_CHAR, 2, 0},
    {"MEM_UID", 4, 0, BTYPE_CHAR, 25, 0},
    {"MEM_CAP", 5, 0, BTYPE_CHAR, 60, 0},
    {"MEM_ORDINAL", 6, 0, BTYPE_NUM, 6, 0},
    {"CHILDREN", 7, 0, BTYPE_NUM, 6, 0},
    {"PARENT_LVL", 8, 0, BTYPE_NUM, 2, 0},
    {"PARENT_UNAM", 9, 0, BTYPE_CHAR, 143, 0},
    {"DSCRPTN", 10, 0, BTYPE_CHAR, 60, 0},
    // OPTIONAL_PROPERTIES
    {"MEM_ORDINAL", 0, 0, BTYPE_NUM, 6, 0},
    {"PRPTY_NAM", 1, 0, BTYPE_CHAR, 30, 0},
    {"PRPTY_VAL", 2, 0, BTYPE_CHAR, 60, 0},
    // SELECTED_PROPERTIES
    {"PRPTY_NAM", 0, 0, BTYPE_CHAR, 30, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
    // RESTRICTIONS
    {"PRPTY_NAM", 0, 0, BTYPE_CHAR, 30, 0},
    {"SIGN", 1, 0, BTYPE_CHAR, 1, 0},
    {"OPTION", 2, 0, BTYPE_CHAR, 2, 0},
    {"LOW", 3, 0, BTYPE_CHAR, 64, 0},
    {"HIGH", 4, 0, BTYPE_CHAR, 64, 0},
};

// 8 BAPI_MDPROVIDER_GET_PROPERTIES
const SParameter s_sParams8[] = {
    {"PRPTY_TYPE", BTYPE_NUM, 1, 0, 0},
    {"PRPTY_NAM", BTYPE_CHAR, 30, 0, 0},
    {"MEM_UNAM", BTYPE_CHAR, 143, 0, 0},
    {"LVL_UNAM", BTYPE_CHAR, 108, 0, 0},
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
    {"DIM_UNAM", BTYPE_CHAR, 32, 0, 0},
    {"HRY_UNAM", BTYPE_CHAR, 65, 0, 0},
};
// PROPERTIES has fifteen fields of 613 bytes together. The six names that place a property,
// CAT_NAM to MEM_UNAM, take 450 of them, the type and name of the property 31, and the seven
// fields from PRPTY_CAP on the other 132.
const CParameter s_cParams8[] = {
    {"PROPERTIES", 613, 15, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// The eight inputs of s_sParams8 appear again as the first eight fields of PROPERTIES, in another
// order but with the same types and lengths. A change to one of these lengths therefore belongs in
// both lists, and in the 613 of s_cParams8.
const BAPIFIELDINFO s_fields8[] = {
    // PROPERTIES
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"CUBE_NAM", 1, 0, BTYPE_CHAR, 70, 0},
    {"DIM_UNAM", 2, 0, BTYPE_CHAR, 32, 0},
    {"HRY_UNAM", 3, 0, BTYPE_CHAR, 65, 0},
    {"LVL_UNAM", 4, 0, BTYPE_CHAR, 108, 0},
    {"MEM_UNAM", 5, 0, BTYPE_CHAR, 143, 0},
    {"PRPTY_TYPE", 6, 0, BTYPE_NUM, 1, 0},
    {"PRPTY_NAM", 7, 0, BTYPE_CHAR, 30, 0},
    {"PRPTY_CAP", 8, 0, BTYPE_CHAR, 60, 0},
    {"DATA_TYPE", 9, 0, BTYPE_CHAR, 4, 0},
    {"CHR_MAX_LEN", 10, 0, BTYPE_CHAR, 3, 0},
    {"CHR_OCT_LEN", 11, 0, BTYPE_CHAR, 3, 0},
    {"NUM_PREC", 12, 0, BTYPE_CHAR, 1, 0},
    {"NUM_SCALE", 13, 0, BTYPE_CHAR, 1, 0},
    {"DSCRPTN", 14, 0, BTYPE_CHAR, 60, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 9 BAPI_MDPROVIDER_GET_VARIABLES
const SParameter s_sParams9[] = {
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
};
// VARIABLES is the widest table of the BAPI_MDPROVIDER entries: 19 fields and 777 bytes. Together
// with RETURN the entry needs 33 field rows.
const CParameter s_cParams9[] = {
    {"VARIABLES", 777, 19, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// The defaults come in pairs, a value of 143 bytes and a caption of 60 for each end of the range,
// so these four fields take 406 of the 777 bytes. VAR_NAM is much shorter than the other names of
// the table, at 10 bytes, so a longer name cannot be carried in it.
const BAPIFIELDINFO s_fields9[] = {
    // VARIABLES
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"CUBE_NAM", 1, 0, BTYPE_CHAR, 70, 0},
    {"VAR_NAM", 2, 0, BTYPE_CHAR, 10, 0},
    {"VAR_CAP", 3, 0, BTYPE_CHAR, 60, 0},
    {"VAR_UID", 4, 0, BTYPE_CHAR, 25, 0},
    {"VAR_ORDINAL", 5, 0, BTYPE_NUM, 6, 0},
    {"VAR_TYPE", 6, 0, BTYPE_NUM, 1, 0},
    {"DATA_TYPE", 7, 0, BTYPE_CHAR, 4, 0},
    {"CHR_MAX_LEN", 8, 0, BTYPE_CHAR, 3, 0},
    {"VAR_PROC_TYPE", 9, 0, BTYPE_NUM, 1, 0},
    {"VAR_SELC_TYPE", 10, 0, BTYPE_NUM, 1, 0},
    {"VAR_ENTRY_TYPE", 11, 0, BTYPE_NUM, 1, 0},
    {"REF_DIM", 12, 0, BTYPE_CHAR, 32, 0},
    {"REF_HRY", 13, 0, BTYPE_CHAR, 65, 0},
    {"DFLT_LOW", 14, 0, BTYPE_CHAR, 143, 0},
    {"DFLT_HIGH", 15, 0, BTYPE_CHAR, 143, 0},
    {"DFLT_LOW_CAP", 16, 0, BTYPE_CHAR, 60, 0},
    {"DFLT_HIGH_CAP", 17, 0, BTYPE_CHAR, 60, 0},
    {"DSCRPTN", 18, 0, BTYPE_CHAR, 60, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 10 BAPI_MDPROVIDER_RESOLVE_NAMES
const SParameter s_sParams10[] = {
    {"CUBE_NAM", BTYPE_CHAR, 70, 0, 0},
};
// The eight lengths of OBJECTS add up as 2 + 143 + 30 + 30 + 3 + 8 + 60 + 30 = 306. CUBE_NAM is
// the single scalar input of this entry, so the objects come back for a whole cube and the call
// offers no narrower choice.
const CParameter s_cParams10[] = {
    {"OBJECTS", 306, 8, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// DATETO is BTYPE_DATE: eight digits kept as characters, year first. It starts at byte 208,
// straight after VERSION, and like the other character types it leaves no gap. RETURN begins at
// row 8 of the 22.
const BAPIFIELDINFO s_fields10[] = {
    // OBJECTS
    {"OBJ_TYPE", 0, 0, BTYPE_NUM, 2, 0},
    {"OBJ_UNAM", 1, 0, BTYPE_CHAR, 143, 0},
    {"IOBJNM", 2, 0, BTYPE_CHAR, 30, 0},
    {"HIENM", 3, 0, BTYPE_CHAR, 30, 0},
    {"VERSION", 4, 0, BTYPE_CHAR, 3, 0},
    {"DATETO", 5, 0, BTYPE_DATE, 8, 0},
    {"NODENAME", 6, 0, BTYPE_CHAR, 60, 0},
    {"NIOBJNM", 7, 0, BTYPE_CHAR, 30, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 11 BAPI_MDPROVIDER_GET_KEY_DATE
const SParameter s_sParams11[] = {
    {"KEY_DATE", BTYPE_DATE, 8, 1, 0},
};
// The only composite is RETURN. The date itself is the scalar of s_sParams11, which has 1 in its
// fourth column because it is the result of the call.
const CParameter s_cParams11[] = {
    {"RETURN", 548, 14, 1, 1},
};
// With no table beside it, RETURN takes the whole list, so row numbers and field positions are the
// same here. The lists of entries 12, 13, 15 and 28 have the same 14 rows, but each is an array of
// its own, and an edit here does not reach them.
const BAPIFIELDINFO s_fields11[] = {
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 12 BAPI_MDPROVIDER_SET_KEY_DATE
const SParameter s_sParams12[] = {
    {"KEY_DATE", BTYPE_DATE, 8, 0, 0},
};
// Compared with entry 11 only the direction of KEY_DATE differs: 0 here, where the caller sends
// the date, and 1 there, where it comes back. Swapping the two flags would make one entry ask for
// a value that the server is to supply.
const CParameter s_cParams12[] = {
    {"RETURN", 548, 14, 1, 1},
};
// KEY_DATE has no row in this list. A scalar parameter states its type and length in its own row
// of s_sParams12, and the field rows describe structures and tables only.
const BAPIFIELDINFO s_fields12[] = {
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 13 BAPI_MDDATASET_CHECK_SYNTAX
const SParameter s_sParams13[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
};
// The outcome of the syntax check has to be read from RETURN, because the entry declares no other
// result: DATASETID is an input, with 0 in the fourth column.
const CParameter s_cParams13[] = {
    {"RETURN", 548, 14, 1, 1},
};
// The offsets of the leading fields follow from the lengths: TYPE at 0, ID at 1, NUMBER at 21,
// MESSAGE at 24 and LOG_NO at 244. The names and numbers are BTYPE_CHAR, so the values are text of
// fixed width and need to be cut or trimmed by length.
const BAPIFIELDINFO s_fields13[] = {
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 14 BAPI_MDDATASET_CREATE_OBJECT
const SParameter s_sParams14[] = {
    {"DATASETID", BTYPE_CHAR, 4, 1, 0},
};
// COMMAND_TEXT is a table sent to the server, with one field of 75 characters a row. A longer
// command has to be spread over several rows: 200 characters, for example, need three. DATASETID
// is a result here, which the later calls on the same object take as an input.
const CParameter s_cParams14[] = {
    {"COMMAND_TEXT", 75, 1, 0, 0},
    {"RETURN", 548, 14, 1, 1},
};
// LINE is the one field of COMMAND_TEXT and RETURN follows at row 1, so two rows in succession
// have position 0. That is correct, as the position counts within a table and not within the list.
const BAPIFIELDINFO s_fields14[] = {
    // COMMAND_TEXT
    {"LINE", 0, 0, BTYPE_CHAR, 75, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 15 BAPI_MDDATASET_DELETE_OBJECT
const SParameter s_sParams15[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
};
// DATASETID is sent here with 0 in its fourth column, while s_sParams14 has it with 1. Type and
// length are equal, four characters, so the value received from the create call can be passed on
// as it is.
const CParameter s_cParams15[] = {
    {"RETURN", 548, 14, 1, 1},
};
// The four message variables follow one another without a gap, at 270, 320, 370 and 420, each of
// 50 characters, and PARAMETER comes at 470. The gap of two bytes comes only after PARAMETER,
// where ROW needs its alignment.
const BAPIFIELDINFO s_fields15[] = {
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 16 BAPI_MDDATASET_FIND_CELL
const SParameter s_sParams16[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
    {"START_CELL", BTYPE_CHAR, 6, 0, 0},
    {"CELL", BTYPE_CHAR, 6, 1, 0},
};
// MEMBERS has a single field, so its size of 143 is just the length of MEM_UNAM. The position
// found comes back in the scalar CELL, as six characters like START_CELL, so it can serve as the
// start of a following search.
const CParameter s_cParams16[] = {
    {"MEMBERS", 143, 1, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// MEM_UNAM has the 143 bytes that it has in s_fields7 too, so a member name read with entry 7 fits
// into a row of MEMBERS without being cut.
const BAPIFIELDINFO s_fields16[] = {
    // MEMBERS
    {"MEM_UNAM", 0, 0, BTYPE_CHAR, 143, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 17 BAPI_MDDATASET_FIND_TUPLE
const SParameter s_sParams17[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
    {"START_ORDINAL", BTYPE_NUM, 6, 0, 0},
    {"AXIS", BTYPE_NUM, 3, 0, 0},
    {"TUPLE", BTYPE_NUM, 6, 1, 0},
};
// The two composites are the same as in entry 16; what differs is in the scalars. The search works
// on one AXIS, and TUPLE and START_ORDINAL are BTYPE_NUM with six digits, where CELL and
// START_CELL of entry 16 are BTYPE_CHAR with six characters.
const CParameter s_cParams17[] = {
    {"MEMBERS", 143, 1, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// The rows repeat s_fields16 one for one: MEM_UNAM and then RETURN. The entries keep separate
// arrays nonetheless, so widening the member name means changing both lists and the 143 in both
// parameter lists.
const BAPIFIELDINFO s_fields17[] = {
    // MEMBERS
    {"MEM_UNAM", 0, 0, BTYPE_CHAR, 143, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 18 BAPI_MDDATASET_GET_AXIS_INFO
const SParameter s_sParams18[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
};
// Five result tables describe the axes before RETURN, with 3, 4, 4, 3 and 4 fields. That puts
// RETURN at row 18 of the 32. The sizes are small and easily checked: DIM_PRPTYS has 2 + 30 + 4 +
// 3 = 39, AXIS_LEVELS 3 + 2 + 2 + 108 = 115.
const CParameter s_cParams18[] = {
    {"FLTCOLINFO", 13, 3, 1, 0},
    {"DIM_PRPTYS", 39, 4, 1, 0},
    {"AXIS_LEVELS", 115, 4, 1, 0},
    {"AXIS_INFO", 12, 3, 1, 0},
    {"AXIS_DIMENSIONS", 40, 4, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// The tables are tied together by short keys. DIM_KEY stands in AXIS_DIMENSIONS and AXIS_LEVELS,
// LVL_KEY in AXIS_LEVELS and DIM_PRPTYS, two characters in each case. The axis number is called
// AXIS in two of the tables and I_AXIS in AXIS_LEVELS, so a lookup by one name does not serve for
// all three.
const BAPIFIELDINFO s_fields18[] = {
    // FLTCOLINFO
    {"COL_ORDINAL", 0, 0, BTYPE_CHAR, 6, 0},
    {"DATA_TYPE", 1, 0, BTYPE_CHAR, 4, 0},
    {"CHR_MAX_LEN", 2, 0, BTYPE_CHAR, 3, 0},
    // DIM_PRPTYS
    {"LVL_KEY", 0, 0, BTYPE_CHAR, 2, 0},
    {"PRPTY_NAM", 1, 0, BTYPE_CHAR, 30, 0},
    {"DATA_TYPE", 2, 0, BTYPE_CHAR, 4, 0},
    {"CHR_MAX_LEN", 3, 0, BTYPE_CHAR, 3, 0},
    // AXIS_LEVELS
    {"I_AXIS", 0, 0, BTYPE_CHAR, 3, 0},
    {"DIM_KEY", 1, 0, BTYPE_CHAR, 2, 0},
    {"LVL_KEY", 2, 0, BTYPE_CHAR, 2, 0},
    {"LVL_UNAM", 3, 0, BTYPE_CHAR, 108, 0},
    // AXIS_INFO
    {"AXIS", 0, 0, BTYPE_CHAR, 3, 0},
    {"DIMS", 1, 0, BTYPE_CHAR, 3, 0},
    {"COORDINATES", 2, 0, BTYPE_CHAR, 6, 0},
    // AXIS_DIMENSIONS
    {"AXIS", 0, 0, BTYPE_CHAR, 3, 0},
    {"DIM_UNAM", 1, 0, BTYPE_CHAR, 32, 0},
    {"DIM_KEY", 2, 0, BTYPE_CHAR, 2, 0},
    {"DIM_PRPTY_COUNT", 3, 0, BTYPE_CHAR, 3, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 19 BAPI_MDDATASET_GET_AXIS_DATA
const SParameter s_sParams19[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
    {"AXIS", BTYPE_NUM, 3, 0, 0},
    {"START_TUPLE", BTYPE_NUM, 6, 0, 0},
    {"END_TUPLE", BTYPE_NUM, 6, 0, 0},
};
// A row of MNDTRY_PRPTYS takes 6 + 2 + 143 + 60 + 108 + 2 + 6 + 1 + 1 = 329 bytes. The rows wanted
// are chosen by AXIS and the range from START_TUPLE to END_TUPLE, whose fields have six digits, so
// a range cannot go beyond tuple 999999.
const CParameter s_cParams19[] = {
    {"OPTION_PRPTYS_VALS", 152, 3, 1, 0},
    {"OPTION_PRPTYS_KEYS", 35, 3, 1, 0},
    {"MNDTRY_PRPTYS", 329, 9, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// An optional property is spread over two tables. OPTION_PRPTYS_VALS holds the value with the
// tuple and a PRPTY_KEY, but no property name; the name is in OPTION_PRPTYS_KEYS under the same
// key of three characters. A reader has to join the two to know what a value means.
const BAPIFIELDINFO s_fields19[] = {
    // OPTION_PRPTYS_VALS
    {"TUPLE_ORDINAL", 0, 0, BTYPE_CHAR, 6, 0},
    {"PRPTY_KEY", 1, 0, BTYPE_CHAR, 3, 0},
    {"PRPTY_VAL", 2, 0, BTYPE_CHAR, 143, 0},
    // OPTION_PRPTYS_KEYS
    {"DIM_KEY", 0, 0, BTYPE_CHAR, 2, 0},
    {"PRPTY_NAM", 1, 0, BTYPE_CHAR, 30, 0},
    {"PRPTY_KEY", 2, 0, BTYPE_CHAR, 3, 0},
    // MNDTRY_PRPTYS
    {"TUPLE_ORDINAL", 0, 0, BTYPE_CHAR, 6, 0},
    {"DIM_KEY", 1, 0, BTYPE_CHAR, 2, 0},
    {"MEM_UNAM", 2, 0, BTYPE_CHAR, 143, 0},
    {"MEM_CAP", 3, 0, BTYPE_CHAR, 60, 0},
    {"LVL_UNAM", 4, 0, BTYPE_CHAR, 108, 0},
    {"LVL_NUMBER", 5, 0, BTYPE_CHAR, 2, 0},
    {"CHILDREN", 6, 0, BTYPE_CHAR, 6, 0},
    {"DRILLED_DOWN", 7, 0, BTYPE_CHAR, 1, 0},
    {"PARENT_SAME_AS_PREV", 8, 0, BTYPE_CHAR, 1, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 20 BAPI_MDDATASET_GET_CELL_DATA
const SParameter s_sParams20[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
    {"START_CELL", BTYPE_NUM, 6, 0, 0},
    {"END_CELL", BTYPE_NUM, 6, 0, 0},
};
// CELL_DATA has eleven fields of 89 bytes together, and CELL_PROPS three: 30 + 6 + 143 = 179. Both
// are results for the cells from START_CELL to END_CELL, and both have a CELL_ORDINAL that tells
// which cell a row belongs to.
const CParameter s_cParams20[] = {
    {"CELL_DATA", 89, 11, 1, 0},
    {"CELL_PROPS", 179, 3, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// CELL_ORDINAL has six bytes in both tables but not the same type: BTYPE_CHAR as the first field
// of CELL_DATA, BTYPE_NUM as the second of CELL_PROPS. To match the rows of the two, compare the
// numbers and not the raw bytes, since the padding may differ.
const BAPIFIELDINFO s_fields20[] = {
    // CELL_DATA
    {"CELL_ORDINAL", 0, 0, BTYPE_CHAR, 6, 0},
    {"VALUE", 1, 0, BTYPE_CHAR, 22, 0},
    {"FORMATTED_VALUE", 2, 0, BTYPE_CHAR, 40, 0},
    {"VALUE_TYPE", 3, 0, BTYPE_CHAR, 1, 0},
    {"CURRENCY", 4, 0, BTYPE_CHAR, 5, 0},
    {"UNIT", 5, 0, BTYPE_CHAR, 3, 0},
    {"MWKZ", 6, 0, BTYPE_CHAR, 1, 0},
    {"NUM_SCALE", 7, 0, BTYPE_CHAR, 1, 0},
    {"NUM_PREC", 8, 0, BTYPE_CHAR, 1, 0},
    {"CELL_STATUS", 9, 0, BTYPE_CHAR, 1, 0},
    {"BACK_COLOR", 10, 0, BTYPE_CHAR, 8, 0},
    // CELL_PROPS
    {"PRPTY_NAM", 0, 0, BTYPE_CHAR, 30, 0},
    {"CELL_ORDINAL", 1, 0, BTYPE_NUM, 6, 0},
    {"PRPTY_VALUE", 2, 0, BTYPE_CHAR, 143, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 21 BAPI_MDDATASET_SELECT_DATA
const SParameter s_sParams21[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
    {"EXPLAINABLE", BTYPE_CHAR, 1, 0, 0},
    {"SUPPRESS_EMPTY_CELLS", BTYPE_CHAR, 1, 0, 0},
    {"USE_SCALING_FACTORS", BTYPE_CHAR, 1, 0, 0},
};
// The three tables before RETURN are results of the selection. TRACE takes 1 + 3 + 100 = 104 bytes
// a row, while CMD_PARAMS and CMD have one field each, so their sizes, 70 and 4, are simply the
// lengths of CMD_PARAM1 and CMD_ID.
const CParameter s_cParams21[] = {
    {"TRACE", 104, 3, 1, 0},
    {"CMD_PARAMS", 70, 1, 1, 0},
    {"CMD", 4, 1, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// Position 0 occurs four times in these 19 rows, once for each group of 3, 1, 1 and 14 fields.
// CMD_PARAMS is row 3 and CMD row 4. Taking the two single rows for one table of two fields would
// give an offset of 70 to a field that starts at 0.
const BAPIFIELDINFO s_fields21[] = {
    // TRACE
    {"MSG_TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"MSGNR", 1, 0, BTYPE_CHAR, 3, 0},
    {"TXT", 2, 0, BTYPE_CHAR, 100, 0},
    // CMD_PARAMS
    {"CMD_PARAM1", 0, 0, BTYPE_CHAR, 70, 0},
    // CMD
    {"CMD_ID", 0, 0, BTYPE_CHAR, 4, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 22 BAPI_MDDATASET_GET_FS_DATA
const SParameter s_sParams22[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
    {"START_ROW", BTYPE_CHAR, 6, 0, 0},
    {"END_ROW", BTYPE_CHAR, 6, 0, 0},
};
// A row of DATA is 6 + 6 + 143 + 4 + 1 = 160 bytes and holds one value with its column and row
// number. The range is asked for by START_ROW and END_ROW, which are BTYPE_CHAR in this entry.
const CParameter s_cParams22[] = {
    {"DATA", 160, 5, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// COLUMN and ROW of the DATA table are text here, while s_fields24 has them as BTYPE_NUM. ROW also
// occurs in RETURN, there as a four byte integer. The name alone therefore leads to two fields of
// different type and length within this one list. DATA in turn is both the table and one of its
// fields.
const BAPIFIELDINFO s_fields22[] = {
    // DATA
    {"COLUMN", 0, 0, BTYPE_CHAR, 6, 0},
    {"ROW", 1, 0, BTYPE_CHAR, 6, 0},
    {"DATA", 2, 0, BTYPE_CHAR, 143, 0},
    {"VALUE_DATA_TYPE", 3, 0, BTYPE_CHAR, 4, 0},
    {"CELL_STATUS", 4, 0, BTYPE_CHAR, 1, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 23 BAPI_MDDATASET_SET_COMMAND_TXT
const SParameter s_sParams23[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
};
// The shape is that of entry 14, but here DATASETID is an input: the text is set for an object
// that exists already, so the number has to come from an earlier call. COMMAND_TEXT has 0 in the
// fourth column because the caller fills it.
const CParameter s_cParams23[] = {
    {"COMMAND_TEXT", 75, 1, 0, 0},
    {"RETURN", 548, 14, 1, 1},
};
// LINE has 75 characters here as in the lists of entries 14, 27, 31 and 44. Code that cuts a
// command into lines can use one width for the five calls; if one of the lengths were changed, the
// cutting would have to follow.
const BAPIFIELDINFO s_fields23[] = {
    // COMMAND_TEXT
    {"LINE", 0, 0, BTYPE_CHAR, 75, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 24 BAPI_MDDATASET_GET_FLAT_DATA
const SParameter s_sParams24[] = {
    {"DATASETID", BTYPE_CHAR, 4, 0, 0},
    {"START_ROW", BTYPE_NUM, 6, 0, 0},
    {"END_ROW", BTYPE_NUM, 6, 0, 0},
};
// HEADER and DATA have the same layout of five fields and 160 bytes. They are told apart by their
// place: HEADER has rows 0 to 4 of s_fields24, DATA rows 5 to 9 and RETURN the last 14.
const CParameter s_cParams24[] = {
    {"HEADER", 160, 5, 1, 0},
    {"DATA", 160, 5, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// The first ten rows are the same five written twice, once for each table. A change to one half
// without the other would make the two tables differ, which code reading both in one way would not
// expect. COLUMN and ROW are digits here, at offsets 0 and 6, and the value starts at 12.
const BAPIFIELDINFO s_fields24[] = {
    // HEADER
    {"COLUMN", 0, 0, BTYPE_NUM, 6, 0},
    {"ROW", 1, 0, BTYPE_NUM, 6, 0},
    {"DATA", 2, 0, BTYPE_CHAR, 143, 0},
    {"VALUE_DATA_TYPE", 3, 0, BTYPE_CHAR, 4, 0},
    {"CELL_STATUS", 4, 0, BTYPE_CHAR, 1, 0},
    // DATA
    {"COLUMN", 0, 0, BTYPE_NUM, 6, 0},
    {"ROW", 1, 0, BTYPE_NUM, 6, 0},
    {"DATA", 2, 0, BTYPE_CHAR, 143, 0},
    {"VALUE_DATA_TYPE", 3, 0, BTYPE_CHAR, 4, 0},
    {"CELL_STATUS", 4, 0, BTYPE_CHAR, 1, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 25 BAPI_TDPROVIDER_GET_TABLES
const SParameter s_sParams25[] = {
    {"TAB_TYP", BTYPE_CHAR, 20, 0, 0},
    {"TAB_NAM", BTYPE_CHAR, 24, 0, 0},
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
};
// The seven lengths of TABLE make 32 + 24 + 20 + 25 + 63 + 15 + 15 = 194. TAB_TYP, TAB_NAM and
// CAT_NAM serve as inputs too, with the same lengths as in the result.
const CParameter s_cParams25[] = {
    {"TABLE", 194, 7, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// DSCRPTN has 63 bytes in this table, where the lists of the BAPI_MDPROVIDER entries that have the
// field give it 60. A buffer made for those would be three bytes short here. The two fields after
// it start at 164 and 179.
const BAPIFIELDINFO s_fields25[] = {
    // TABLE
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"TAB_NAM", 1, 0, BTYPE_CHAR, 24, 0},
    {"TAB_TYP", 2, 0, BTYPE_CHAR, 20, 0},
    {"TAB_UID", 3, 0, BTYPE_CHAR, 25, 0},
    {"DSCRPTN", 4, 0, BTYPE_CHAR, 63, 0},
    {"CREATED_ON", 5, 0, BTYPE_CHAR, 15, 0},
    {"MODIFIED_ON", 6, 0, BTYPE_CHAR, 15, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 26 BAPI_TDPROVIDER_GET_COLUMNS
const SParameter s_sParams26[] = {
    {"TAB_NAM", BTYPE_CHAR, 24, 0, 0},
    {"COL_NAM", BTYPE_CHAR, 70, 0, 0},
    {"CAT_NAM", BTYPE_CHAR, 32, 0, 0},
};
// COLUMNS takes 298 bytes in 16 fields. The first four names and keys need 151, COL_DFLT and
// DSCRPTN another 60 each, and the ten small fields the remaining 27.
const CParameter s_cParams26[] = {
    {"COLUMNS", 298, 16, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// COL_ORDINAL and COL_FLAGS are BTYPE_CHAR here and BTYPE_NUM in s_fields29. Their lengths agree,
// six bytes each, so the offsets and the 298 bytes of COLUMNS are the same in both entries and
// only the way the values are read differs.
const BAPIFIELDINFO s_fields26[] = {
    // COLUMNS
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"TAB_NAM", 1, 0, BTYPE_CHAR, 24, 0},
    {"COL_NAM", 2, 0, BTYPE_CHAR, 70, 0},
    {"COL_UID", 3, 0, BTYPE_CHAR, 25, 0},
    {"COL_ORDINAL", 4, 0, BTYPE_CHAR, 6, 0},
    {"COL_HASDFLT", 5, 0, BTYPE_CHAR, 1, 0},
    {"COL_DFLT", 6, 0, BTYPE_CHAR, 60, 0},
    {"COL_FLAGS", 7, 0, BTYPE_CHAR, 6, 0},
    {"IS_NULLABLE", 8, 0, BTYPE_CHAR, 1, 0},
    {"DATA_TYPE", 9, 0, BTYPE_CHAR, 4, 0},
    {"CHR_MAX_LEN", 10, 0, BTYPE_CHAR, 3, 0},
    {"CHR_OCT_LEN", 11, 0, BTYPE_CHAR, 3, 0},
    {"NUM_PREC", 12, 0, BTYPE_CHAR, 1, 0},
    {"NUM_SCALE", 13, 0, BTYPE_CHAR, 1, 0},
    {"DATETIME_PREC", 14, 0, BTYPE_CHAR, 1, 0},
    {"DSCRPTN", 15, 0, BTYPE_CHAR, 60, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 27 BAPI_TDINFOSET_CREATE_OBJECT
const SParameter s_sParams27[] = {
    {"INFOSETID", BTYPE_CHAR, 4, 1, 0},
};
// INFOSETID comes back from this call, four characters long, and is needed as the input of entries
// 28 to 31. COMMAND_TEXT is sent in rows of 75 characters, as for entry 14.
const CParameter s_cParams27[] = {
    {"COMMAND_TEXT", 75, 1, 0, 0},
    {"RETURN", 548, 14, 1, 1},
};
// Name, order, type and length agree row by row with s_fields14; the calls differ in the scalar,
// INFOSETID in place of DATASETID. The byte after LINE does not belong to TYPE: each group has its
// own memory layout, which starts at offset 0.
const BAPIFIELDINFO s_fields27[] = {
    // COMMAND_TEXT
    {"LINE", 0, 0, BTYPE_CHAR, 75, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 28 BAPI_TDINFOSET_DELETE_OBJECT
const SParameter s_sParams28[] = {
    {"INFOSETID", BTYPE_CHAR, 4, 0, 0},
};
// INFOSETID is an input here, with the type and length it has as the result of entry 27. The call
// gives nothing back but RETURN, so whether the object was deleted has to be learnt there.
const CParameter s_cParams28[] = {
    {"RETURN", 548, 14, 1, 1},
};
// Five entries, 11, 12, 13, 15 and this one, have RETURN as their whole field list. The array has
// to be there even so: without its 14 rows nothing would describe the structure that s_cParams28
// announces with a count of 14.
const BAPIFIELDINFO s_fields28[] = {
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 29 BAPI_TDINFOSET_GET_DATA
const SParameter s_sParams29[] = {
    {"INFOSETID", BTYPE_CHAR, 4, 0, 0},
    {"START_LINE", BTYPE_NUM, 6, 0, 0},
    {"END_LINE", BTYPE_NUM, 6, 0, 0},
};
// Column descriptions and values come back in one call: COLUMNS with 298 bytes a row and DATA with
// 6 + 6 + 255 + 3 = 270. START_LINE and END_LINE have six digits, like LINE_ORDINAL in DATA.
const CParameter s_cParams29[] = {
    {"COLUMNS", 298, 16, 1, 0},
    {"DATA", 270, 4, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// A row of DATA holds one value, not a whole line: LINE_ORDINAL and COL_ORDINAL say where it
// belongs. A line of 10 columns can thus need up to 10 rows. COL_ORDINAL has the same type and
// length in COLUMNS, so the description of a value can be found through it. COL_VALUE has a fixed
// width of 255, with the length beside it in VALUE_LENGTH.
const BAPIFIELDINFO s_fields29[] = {
    // COLUMNS
    {"CAT_NAM", 0, 0, BTYPE_CHAR, 32, 0},
    {"TAB_NAM", 1, 0, BTYPE_CHAR, 24, 0},
    {"COL_NAM", 2, 0, BTYPE_CHAR, 70, 0},
    {"COL_UID", 3, 0, BTYPE_CHAR, 25, 0},
    {"COL_ORDINAL", 4, 0, BTYPE_NUM, 6, 0},
    {"COL_HASDFLT", 5, 0, BTYPE_CHAR, 1, 0},
    {"COL_DFLT", 6, 0, BTYPE_CHAR, 60, 0},
    {"COL_FLAGS", 7, 0, BTYPE_NUM, 6, 0},
    {"IS_NULLABLE", 8, 0, BTYPE_CHAR, 1, 0},
    {"DATA_TYPE", 9, 0, BTYPE_CHAR, 4, 0},
    {"CHR_MAX_LEN", 10, 0, BTYPE_CHAR, 3, 0},
    {"CHR_OCT_LEN", 11, 0, BTYPE_CHAR, 3, 0},
    {"NUM_PREC", 12, 0, BTYPE_CHAR, 1, 0},
    {"NUM_SCALE", 13, 0, BTYPE_CHAR, 1, 0},
    {"DATETIME_PREC", 14, 0, BTYPE_CHAR, 1, 0},
    {"DSCRPTN", 15, 0, BTYPE_CHAR, 60, 0},
    // DATA
    {"LINE_ORDINAL", 0, 0, BTYPE_NUM, 6, 0},
    {"COL_ORDINAL", 1, 0, BTYPE_NUM, 6, 0},
    {"COL_VALUE", 2, 0, BTYPE_CHAR, 255, 0},
    {"VALUE_LENGTH", 3, 0, BTYPE_NUM, 3, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 30 BAPI_TDINFOSET_SELECT_DATA
const SParameter s_sParams30[] = {
    {"INFOSETID", BTYPE_CHAR, 4, 0, 0},
};
// The four composites repeat those of entry 21 in order, size and direction. The scalars do not:
// s_sParams21 has three one-character switches beside the identifier, and this call has INFOSETID
// alone.
const CParameter s_cParams30[] = {
    {"TRACE", 104, 3, 1, 0},
    {"CMD_PARAMS", 70, 1, 1, 0},
    {"CMD", 4, 1, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// Since the 19 rows match s_fields21, one routine can read the results of both calls. TXT starts
// at offset 4 of TRACE, behind the message type and a message number of three characters.
const BAPIFIELDINFO s_fields30[] = {
    // TRACE
    {"MSG_TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"MSGNR", 1, 0, BTYPE_CHAR, 3, 0},
    {"TXT", 2, 0, BTYPE_CHAR, 100, 0},
    // CMD_PARAMS
    {"CMD_PARAM1", 0, 0, BTYPE_CHAR, 70, 0},
    // CMD
    {"CMD_ID", 0, 0, BTYPE_CHAR, 4, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 31 BAPI_TDINFOSET_SET_COMMAND_TXT
const SParameter s_sParams31[] = {
    {"INFOSETID", BTYPE_CHAR, 4, 0, 0},
};
// INFOSETID and the text are both inputs, so the object must have been made with entry 27 before.
// RETURN is the single result, a structure and not a table, as its last column is 1.
const CParameter s_cParams31[] = {
    {"COMMAND_TEXT", 75, 1, 0, 0},
    {"RETURN", 548, 14, 1, 1},
};
// The row for LINE and the size of 75 in s_cParams31 state the same width twice. For a table of
// one character field the two must be equal, and they have to be changed together.
const BAPIFIELDINFO s_fields31[] = {
    // COMMAND_TEXT
    {"LINE", 0, 0, BTYPE_CHAR, 75, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 32 BAPI_CUBE_GETLIST
const SParameter s_sParams32[] = {
    {"OBJVERS", BTYPE_CHAR, 1, 0, 0},
    {"CUBETYPE", BTYPE_CHAR, 1, 0, 0},
};
// RETURN stands first in this entry, so its fields are rows 0 to 13 and the tables follow.
// SELINFOCUBE and SELTEXTLONG are filled by the caller and have 0 in the fourth column;
// INFOCUBELIST is the result.
const CParameter s_cParams32[] = {
    {"RETURN", 548, 14, 1, 1},
    {"SELINFOCUBE", 63, 4, 0, 0},
    {"SELTEXTLONG", 123, 4, 0, 0},
    {"INFOCUBELIST", 126, 7, 1, 0},
};
// The two selection tables are ranges as RFC interfaces use them: SIGN and OPTION, then a low and
// a high bound. The bounds are as long as the field they are compared with, 30 for INFOCUBE and 60
// for TEXTLONG, which gives 1 + 2 + 30 + 30 = 63 and 1 + 2 + 60 + 60 = 123 bytes.
const BAPIFIELDINFO s_fields32[] = {
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
    // SELINFOCUBE
    {"SIGN", 0, 0, BTYPE_CHAR, 1, 0},
    {"OPTION", 1, 0, BTYPE_CHAR, 2, 0},
    {"INFOCUBELOW", 2, 0, BTYPE_CHAR, 30, 0},
    {"INFOCUBEHIGH", 3, 0, BTYPE_CHAR, 30, 0},
    // SELTEXTLONG
    {"SIGN", 0, 0, BTYPE_CHAR, 1, 0},
    {"OPTION", 1, 0, BTYPE_CHAR, 2, 0},
    {"TEXTLONGLOW", 2, 0, BTYPE_CHAR, 60, 0},
    {"TEXTLONGHIGH", 3, 0, BTYPE_CHAR, 60, 0},
    // INFOCUBELIST
    {"INFOCUBE", 0, 0, BTYPE_CHAR, 30, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"TEXTLONG", 2, 0, BTYPE_CHAR, 60, 0},
    {"OBJSTAT", 3, 0, BTYPE_CHAR, 3, 0},
    {"ACTIVFL", 4, 0, BTYPE_CHAR, 1, 0},
    {"INFOAREA", 5, 0, BTYPE_CHAR, 30, 0},
    {"CUBETYPE", 6, 0, BTYPE_CHAR, 1, 0},
};

// 33 BAPI_CUBE_GETDETAIL
const SParameter s_sParams33[] = {
    {"OBJVERS", BTYPE_CHAR, 1, 0, 0},
    {"INFOCUBE", BTYPE_CHAR, 30, 0, 0},
};
// The forty fields of DETAILS have 367 bytes, but the structure takes 372. Two bytes are left free
// before PARTMAXCNT, an integer that moves from 282 to 284, and the last field then ends at 369.
// As the structure contains an integer, its size is also rounded up to a multiple of four, 372.
const CParameter s_cParams33[] = {
    {"DETAILS", 372, 40, 1, 1},
    {"RETURN", 548, 14, 1, 1},
    {"DIMENSIONS", 125, 6, 1, 0},
    {"INFOOBJECTS", 69, 6, 1, 0},
    {"DIMENSIONINFOOBJECTS", 96, 6, 1, 0},
};
// BTYPE_BCD values are packed decimals and start at any byte: CONTTIMESTMP lies at 100 and
// TIMESTMP at 329 without a gap before it. Of the types in DETAILS only BTYPE_INT moves a field.
// After its 40 rows come 14 for RETURN and three tables of 6, which makes 72.
const BAPIFIELDINFO s_fields33[] = {
    // DETAILS
    {"INFOCUBE", 0, 0, BTYPE_CHAR, 30, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"TEXTLONG", 2, 0, BTYPE_CHAR, 60, 0},
    {"OBJSTAT", 3, 0, BTYPE_CHAR, 3, 0},
    {"CONTREL", 4, 0, BTYPE_CHAR, 6, 0},
    {"CONTTIMESTMP", 5, 0, BTYPE_BCD, 8, 0},
    {"OWNER", 6, 0, BTYPE_CHAR, 12, 0},
    {"ACTIVFL", 7, 0, BTYPE_CHAR, 1, 0},
    {"BWAPPL", 8, 0, BTYPE_CHAR, 10, 0},
    {"INFOAREA", 9, 0, BTYPE_CHAR, 30, 0},
    {"NCUMTIM", 10, 0, BTYPE_CHAR, 30, 0},
    {"CUBETYPE", 11, 0, BTYPE_CHAR, 1, 0},
    {"BASICCUBE", 12, 0, BTYPE_CHAR, 30, 0},
    {"SLOGSYS", 13, 0, BTYPE_CHAR, 10, 0},
    {"PARTTIM", 14, 0, BTYPE_CHAR, 30, 0},
    {"PARTVL_FROM", 15, 0, BTYPE_CHAR, 10, 0},
    {"PARTVL_TO", 16, 0, BTYPE_CHAR, 10, 0},
    {"PARTMAXCNT", 17, 0, BTYPE_INT, 4, 0},
    {"DIMESIZCAT", 18, 0, BTYPE_CHAR, 2, 0},
    {"DIMEDATCLS", 19, 0, BTYPE_CHAR, 5, 0},
    {"CUBESIZCAT", 20, 0, BTYPE_CHAR, 2, 0},
    {"CUBEDATCLS", 21, 0, BTYPE_CHAR, 5, 0},
    {"BWSTATISTICS", 22, 0, BTYPE_CHAR, 1, 0},
    {"BWSTATWHM", 23, 0, BTYPE_CHAR, 1, 0},
    {"AUTOQUALOKFL", 24, 0, BTYPE_CHAR, 1, 0},
    {"AUTOROLLUPFL", 25, 0, BTYPE_CHAR, 1, 0},
    {"AUTOCOMPRFL", 26, 0, BTYPE_CHAR, 1, 0},
    {"CLEAR_INDEX", 27, 0, BTYPE_CHAR, 1, 0},
    {"DELTA_INDEX", 28, 0, BTYPE_CHAR, 1, 0},
    {"REBUILD_STAT", 29, 0, BTYPE_CHAR, 1, 0},
    {"DELTA_STAT", 30, 0, BTYPE_CHAR, 1, 0},
    {"PERCENTAGE", 31, 0, BTYPE_NUM, 3, 0},
    {"NULLCOMP", 32, 0, BTYPE_CHAR, 1, 0},
    {"REFUPDATE", 33, 0, BTYPE_CHAR, 1, 0},
    {"READMODE", 34, 0, BTYPE_CHAR, 1, 0},
    {"TSTPNM", 35, 0, BTYPE_CHAR, 12, 0},
    {"TIMESTMP", 36, 0, BTYPE_BCD, 8, 0},
    {"ISOURCE", 37, 0, BTYPE_CHAR, 30, 0},
    {"UNIQUE_SOURCE", 38, 0, BTYPE_CHAR, 1, 0},
    {"TRANSACT", 39, 0, BTYPE_CHAR, 1, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
    // DIMENSIONS
    {"INFOCUBE", 0, 0, BTYPE_CHAR, 30, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"DIMENSION", 2, 0, BTYPE_CHAR, 30, 0},
    {"TEXTLONG", 3, 0, BTYPE_CHAR, 60, 0},
    {"IOBJTP", 4, 0, BTYPE_CHAR, 3, 0},
    {"LINITFL", 5, 0, BTYPE_CHAR, 1, 0},
    // INFOOBJECTS
    {"INFOCUBE", 0, 0, BTYPE_CHAR, 30, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"POSIT", 2, 0, BTYPE_NUM, 4, 0},
    {"INFOOBJECT", 3, 0, BTYPE_CHAR, 30, 0},
    {"IOBJTP", 4, 0, BTYPE_CHAR, 3, 0},
    {"ATRNAVFL", 5, 0, BTYPE_CHAR, 1, 0},
    // DIMENSIONINFOOBJECTS
    {"INFOCUBE", 0, 0, BTYPE_CHAR, 30, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"DIMENSION", 2, 0, BTYPE_CHAR, 30, 0},
    {"POSIT", 3, 0, BTYPE_NUM, 4, 0},
    {"INFOOBJECT", 4, 0, BTYPE_CHAR, 30, 0},
    {"ATRNAVFL", 5, 0, BTYPE_CHAR, 1, 0},
};

// 34 BAPI_IOBJ_GETDETAIL
const SParameter s_sParams34[] = {
    {"VERSION", BTYPE_CHAR, 1, 0, 0},
    {"INFOOBJECT", BTYPE_CHAR, 30, 0, 0},
};
// DETAILS is a single structure of 886 bytes. It has 88 fields but no BTYPE_INT, so the size is
// the plain sum and is not rounded, although 886 is no multiple of four. The six tables after
// RETURN have 6, 5, 7, 2, 2 and 5 fields.
const CParameter s_cParams34[] = {
    {"DETAILS", 886, 88, 1, 1},
    {"RETURN", 548, 14, 1, 1},
    {"ATTRIBUTES", 70, 6, 1, 0},
    {"COMPOUNDS", 66, 5, 1, 0},
    {"NAVIGATIONATTRIBUTES", 172, 7, 1, 0},
    {"ATRNAVINFOPROVIDER", 60, 2, 1, 0},
    {"HIERARCHYCHARACTERISTICS", 60, 2, 1, 0},
    {"ELIMINATION", 102, 5, 1, 0},
};
// The list has 129 rows: 88 for DETAILS, 14 for RETURN and 27 for the six tables. TYPE means two
// different things in it: in DETAILS it is field 2 with three characters, in RETURN field 0 with
// one. INTLEN, OUTPUTLEN and LENG are six digits in characters, so they must be converted before
// one can calculate with them.
const BAPIFIELDINFO s_fields34[] = {
    // DETAILS
    {"INFOOBJECT", 0, 0, BTYPE_CHAR, 30, 0},
    {"VERSION", 1, 0, BTYPE_CHAR, 1, 0},
    {"TYPE", 2, 0, BTYPE_CHAR, 3, 0},
    {"OBJSTAT", 3, 0, BTYPE_CHAR, 3, 0},
    {"ACTIVFL", 4, 0, BTYPE_CHAR, 1, 0},
    {"FIELDNM", 5, 0, BTYPE_CHAR, 30, 0},
    {"CONTREL", 6, 0, BTYPE_CHAR, 6, 0},
    {"ATRONLYFL", 7, 0, BTYPE_CHAR, 1, 0},
    {"LOGSYS", 8, 0, BTYPE_CHAR, 10, 0},
    {"OWNER", 9, 0, BTYPE_CHAR, 12, 0},
    {"TSTPNM", 10, 0, BTYPE_CHAR, 12, 0},
    {"TIMESTMP", 11, 0, BTYPE_BCD, 8, 0},
    {"TEXTSHORT", 12, 0, BTYPE_CHAR, 20, 0},
    {"TEXTLONG", 13, 0, BTYPE_CHAR, 60, 0},
    {"CHACONST", 14, 0, BTYPE_CHAR, 60, 0},
    {"CHAPRSNT", 15, 0, BTYPE_CHAR, 1, 0},
    {"CHANAV", 16, 0, BTYPE_CHAR, 1, 0},
    {"CHASEL", 17, 0, BTYPE_CHAR, 1, 0},
    {"CHABASNM", 18, 0, BTYPE_CHAR, 30, 0},
    {"NOVALFL", 19, 0, BTYPE_CHAR, 1, 0},
    {"BCHREFFL", 20, 0, BTYPE_CHAR, 1, 0},
    {"CMPSTA", 21, 0, BTYPE_CHAR, 1, 0},
    {"ATTRIBFL", 22, 0, BTYPE_CHAR, 1, 0},
    {"TIMDEPFL", 23, 0, BTYPE_CHAR, 1, 0},
    {"NOLANGU", 24, 0, BTYPE_CHAR, 1, 0},
    {"TXTSHFL", 25, 0, BTYPE_CHAR, 1, 0},
    {"TXTMDFL", 26, 0, BTYPE_CHAR, 1, 0},
    {"TXTLGFL", 27, 0, BTYPE_CHAR, 1, 0},
    {"DBROUTID", 28, 0, BTYPE_CHAR, 25, 0},
    {"HIETABFL", 29, 0, BTYPE_CHAR, 1, 0},
    {"HIEVERFL", 30, 0, BTYPE_CHAR, 1, 0},
    {"HIENMTFL", 31, 0, BTYPE_CHAR, 1, 0},
    {"HIENDTFL", 32, 0, BTYPE_CHAR, 1, 0},
    {"HIEINTFL", 33, 0, BTYPE_CHAR, 1, 0},
    {"DATATP", 34, 0, BTYPE_CHAR, 4, 0},
    {"INTLEN", 35, 0, BTYPE_NUM, 6, 0},
    {"CONVEXIT", 36, 0, BTYPE_CHAR, 5, 0},
    {"FVALEX", 37, 0, BTYPE_CHAR, 1, 0},
    {"LOWERCASE", 38, 0, BTYPE_CHAR, 1, 0},
    {"KYFTP", 39, 0, BTYPE_CHAR, 3, 0},
    {"NCUMFL", 40, 0, BTYPE_CHAR, 1, 0},
    {"FIXCUKY", 41, 0, BTYPE_CHAR, 5, 0},
    {"FIXUNIT", 42, 0, BTYPE_CHAR, 3, 0},
    {"AGGRGEN", 43, 0, BTYPE_CHAR, 3, 0},
    {"AGGREXC", 44, 0, BTYPE_CHAR, 3, 0},
    {"AGGRCHA", 45, 0, BTYPE_CHAR, 30, 0},
    {"KYFDECIM", 46, 0, BTYPE_CHAR, 1, 0},
    {"KYFPRSNT", 47, 0, BTYPE_CHAR, 1, 0},
    {"KYFNAV", 48, 0, BTYPE_CHAR, 1, 0},
    {"UNINM", 49, 0, BTYPE_CHAR, 30, 0},
    {"CHKTAB", 50, 0, BTYPE_CHAR, 30, 0},
    {"DKFTP", 51, 0, BTYPE_CHAR, 1, 0},
    {"UNITP", 52, 0, BTYPE_CHAR, 3, 0},
    {"PROTECFL", 53, 0, BTYPE_CHAR, 1, 0},
    {"CONTTIMESTMP", 54, 0, BTYPE_BCD, 8, 0},
    {"BWAPPL", 55, 0, BTYPE_CHAR, 10, 0},
    {"AUTHRELFL", 56, 0, BTYPE_CHAR, 1, 0},
    {"BDSFL", 57, 0, BTYPE_CHAR, 1, 0},
    {"ODSFL", 58, 0, BTYPE_CHAR, 1, 0},
    {"DEFMEMBER", 59, 0, BTYPE_CHAR, 60, 0},
    {"TXTDEF", 60, 0, BTYPE_CHAR, 1, 0},
    {"GISTP", 61, 0, BTYPE_NUM, 1, 0},
    {"GISATTRINM", 62, 0, BTYPE_CHAR, 30, 0},
    {"APPLNM", 63, 0, BTYPE_CHAR, 30, 0},
    {"TXTTIMFL", 64, 0, BTYPE_CHAR, 1, 0},
    {"TXTTABFL", 65, 0, BTYPE_CHAR, 1, 0},
    {"IOBJROUT", 66, 0, BTYPE_CHAR, 25, 0},
    {"NUMBRANR", 67, 0, BTYPE_CHAR, 7, 0},
    {"CNVSTATE", 68, 0, BTYPE_CHAR, 1, 0},
    {"SIDCONVERT", 69, 0, BTYPE_CHAR, 1, 0},
    {"SIDMONFL", 70, 0, BTYPE_CHAR, 1, 0},
    {"OUTPUTLEN", 71, 0, BTYPE_NUM, 6, 0},
    {"IOBJSIZCAT", 72, 0, BTYPE_CHAR, 2, 0},
    {"IOBJDATCLS", 73, 0, BTYPE_CHAR, 5, 0},
    {"CHNTAB", 74, 0, BTYPE_CHAR, 30, 0},
    {"CHTTAB", 75, 0, BTYPE_CHAR, 30, 0},
    {"TXTTAB", 76, 0, BTYPE_CHAR, 30, 0},
    {"HIETAB", 77, 0, BTYPE_CHAR, 30, 0},
    {"HINTAB", 78, 0, BTYPE_CHAR, 30, 0},
    {"F4QUERYEXEC", 79, 0, BTYPE_CHAR, 1, 0},
    {"MASTERAUTHFL", 80, 0, BTYPE_CHAR, 1, 0},
    {"INFOAREA", 81, 0, BTYPE_CHAR, 30, 0},
    {"EXPDSOURCEFL", 82, 0, BTYPE_CHAR, 1, 0},
    {"HIESIGNCH", 83, 0, BTYPE_CHAR, 1, 0},
    {"CHECKODS", 84, 0, BTYPE_CHAR, 30, 0},
    {"PACKFL", 85, 0, BTYPE_CHAR, 1, 0},
    {"AUTHFIELD", 86, 0, BTYPE_CHAR, 10, 0},
    {"LENG", 87, 0, BTYPE_NUM, 6, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
    // ATTRIBUTES
    {"CHABASNM", 0, 0, BTYPE_CHAR, 30, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"ATTRINM", 2, 0, BTYPE_CHAR, 30, 0},
    {"POSIT", 3, 0, BTYPE_NUM, 4, 0},
    {"ATTRITP", 4, 0, BTYPE_CHAR, 3, 0},
    {"F4ORDER", 5, 0, BTYPE_NUM, 2, 0},
    // COMPOUNDS
    {"INFOOBJECT", 0, 0, BTYPE_CHAR, 30, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"POSIT", 2, 0, BTYPE_NUM, 4, 0},
    {"IOBJCMP", 3, 0, BTYPE_CHAR, 30, 0},
    {"CMPTP", 4, 0, BTYPE_CHAR, 1, 0},
    // NAVIGATIONATTRIBUTES
    {"CHANM", 0, 0, BTYPE_CHAR, 30, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"ATTRINM", 2, 0, BTYPE_CHAR, 30, 0},
    {"ATRNAVNM", 3, 0, BTYPE_CHAR, 30, 0},
    {"TXTSH", 4, 0, BTYPE_CHAR, 20, 0},
    {"TXTLG", 5, 0, BTYPE_CHAR, 60, 0},
    {"TXTFROMCHAFL", 6, 0, BTYPE_CHAR, 1, 0},
    // ATRNAVINFOPROVIDER
    {"INFOOBJECT", 0, 0, BTYPE_CHAR, 30, 0},
    {"ATRNAVNM", 1, 0, BTYPE_CHAR, 30, 0},
    // HIERARCHYCHARACTERISTICS
    {"CHABASNM", 0, 0, BTYPE_CHAR, 30, 0},
    {"IOBJNM", 1, 0, BTYPE_CHAR, 30, 0},
    // ELIMINATION
    {"INFOOBJECT", 0, 0, BTYPE_CHAR, 30, 0},
    {"POSIT", 1, 0, BTYPE_NUM, 4, 0},
    {"IOBJNM1", 2, 0, BTYPE_CHAR, 30, 0},
    {"IOBJNM2", 3, 0, BTYPE_CHAR, 30, 0},
    {"BOOLEOP", 4, 0, BTYPE_CHAR, 8, 0},
};

// 35 BAPI_ISOURCE_HI_T_GETDETAIL
const SParameter s_sParams35[] = {
    {"HIERARCHYID", BTYPE_CHAR, 25, 0, 0},
    {"INFOSOURCE", BTYPE_CHAR, 30, 1, 0},
    {"SOURCESYSTEM", BTYPE_CHAR, 10, 1, 0},
    {"HIERARCHYNAME", BTYPE_CHAR, 30, 1, 0},
    {"HIERARCHYVERSION", BTYPE_CHAR, 3, 1, 0},
    {"DATETO", BTYPE_DATE, 8, 1, 0},
    {"DATEFROM", BTYPE_DATE, 8, 1, 0},
    {"TEXTSHORT", BTYPE_CHAR, 20, 1, 0},
    {"TEXTMEDIUM", BTYPE_CHAR, 40, 1, 0},
    {"TEXTLONG", BTYPE_CHAR, 60, 1, 0},
    {"SORTED", BTYPE_CHAR, 1, 1, 0},
    {"INTERVAL", BTYPE_CHAR, 1, 1, 0},
    {"TIMEDEPENDENT", BTYPE_CHAR, 1, 1, 0},
    {"MODIFICATIONDATE", BTYPE_DATE, 8, 1, 0},
    {"MODIFICATIONTIME", BTYPE_TIME, 6, 1, 0},
};
// HIERARCHYID is the one scalar sent; the other fourteen of s_sParams35 have 1 in the fourth
// column and come back. The details of the hierarchy thus arrive as single values, while the table
// TRANSTRUCTUREFIELDS, 274 bytes a row, lists the fields.
const CParameter s_cParams35[] = {
    {"RETURN", 548, 14, 1, 1},
    {"TRANSTRUCTUREFIELDS", 274, 16, 1, 0},
};
// RETURN has rows 0 to 13 and the table rows 14 to 29. In the table POSITION, INTLEN, LENG and
// DECIMALS are BTYPE_NUM, so the 16 lengths add up without a gap: the text fields end at 124, the
// names and the data type at 220, and UNIFIELDNM fills the last 30 bytes to 274.
const BAPIFIELDINFO s_fields35[] = {
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
    // TRANSTRUCTUREFIELDS
    {"POSITION", 0, 0, BTYPE_NUM, 4, 0},
    {"TEXTSHORT", 1, 0, BTYPE_CHAR, 20, 0},
    {"TEXTMEDIUM", 2, 0, BTYPE_CHAR, 40, 0},
    {"TEXTLONG", 3, 0, BTYPE_CHAR, 60, 0},
    {"MANDATORY", 4, 0, BTYPE_CHAR, 1, 0},
    {"SELECTABLE", 5, 0, BTYPE_CHAR, 1, 0},
    {"INFOOBJECT", 6, 0, BTYPE_CHAR, 30, 0},
    {"FIELDNM", 7, 0, BTYPE_CHAR, 30, 0},
    {"DTELNM", 8, 0, BTYPE_CHAR, 30, 0},
    {"DATATYPE", 9, 0, BTYPE_CHAR, 4, 0},
    {"INTLEN", 10, 0, BTYPE_NUM, 6, 0},
    {"LENG", 11, 0, BTYPE_NUM, 6, 0},
    {"INTTYPE", 12, 0, BTYPE_CHAR, 1, 0},
    {"CONVEXIT", 13, 0, BTYPE_CHAR, 5, 0},
    {"DECIMALS", 14, 0, BTYPE_NUM, 6, 0},
    {"UNIFIELDNM", 15, 0, BTYPE_CHAR, 30, 0},
};

// 36 SO_USER_LIST_READ
const SParameter s_sParams36[] = {
    {"USER_GENERIC_NAME", BTYPE_CHAR, 12, 0, 0},
};
// This entry has no RETURN, so there is no structure in which the function module could report a
// message. A caller that looks for RETURN in the results of a call has to allow for its absence.
// The seven lengths make 12 + 12 + 10 + 3 + 2 + 12 + 35 = 86.
const CParameter s_cParams36[] = {
    {"USER_DISPLAY_TAB", 86, 7, 1, 0},
};
// USRYR and USRNO are BTYPE_CHAR although a number may stand in them, so they are read as text
// with their fixed widths of 2 and 12. With one table in the entry, the row number equals the
// position.
const BAPIFIELDINFO s_fields36[] = {
    // USER_DISPLAY_TAB
    {"SAPNAM", 0, 0, BTYPE_CHAR, 12, 0},
    {"USRNAM", 1, 0, BTYPE_CHAR, 12, 0},
    {"OCSNAM", 2, 0, BTYPE_CHAR, 10, 0},
    {"USRTP", 3, 0, BTYPE_CHAR, 3, 0},
    {"USRYR", 4, 0, BTYPE_CHAR, 2, 0},
    {"USRNO", 5, 0, BTYPE_CHAR, 12, 0},
    {"ADRNAME", 6, 0, BTYPE_CHAR, 35, 0},
};

// 37 BAPI_USER_GET_DETAIL
const SParameter s_sParams37[] = {
    {"USERNAME", BTYPE_CHAR, 12, 0, 0},
};
// The first five rows are single structures and the other nineteen are tables. RETURN is one of
// the tables here, with 0 in the last column, where entries 1 to 35 have it as a structure. It can
// hold several messages, and code that reads it as a structure would not fit. PARAMETER1 and
// PARAMETER differ only in the length of PARVA: 20 + 40 + 60 = 120 against 20 + 18 + 60 = 98.
const CParameter s_cParams37[] = {
    {"LOGONDATA", 62, 9, 1, 1},
    {"DEFAULTS", 69, 11, 1, 1},
    {"ADDRESS", 1857, 78, 1, 1},
    {"COMPANY", 42, 1, 1, 1},
    {"SNC", 256, 2, 1, 1},
    {"RETURN", 548, 14, 1, 0},
    {"PROFILES", 74, 4, 1, 0},
    {"PARAMETER1", 120, 3, 1, 0},
    {"PARAMETER", 98, 3, 1, 0},
    {"GROUPS", 12, 1, 1, 0},
    {"ADDX400", 919, 33, 1, 0},
    {"ADDURI", 2190, 16, 1, 0},
    {"ADDTTX", 43, 9, 1, 0},
    {"ADDTLX", 43, 9, 1, 0},
    {"ADDTEL", 113, 12, 1, 0},
    {"ADDSSF", 2362, 19, 1, 0},
    {"ADDSMTP", 271, 10, 1, 0},
    {"ADDRML", 34, 10, 1, 0},
    {"ADDRFC", 40, 7, 1, 0},
    {"ADDPRT", 11, 6, 1, 0},
    {"ADDPAG", 107, 12, 1, 0},
    {"ADDFAX", 114, 13, 1, 0},
    {"ADDCOMREM", 60, 6, 1, 0},
    {"ACTIVITYGROUPS", 127, 5, 1, 0},
};
// The longest list, with 293 rows for 24 composites. BCODE is BTYPE_BYTE: eight raw bytes that are
// not text and may include a zero byte, so string functions would cut it short. Long values are
// spread over numbered parts, as in ADDURI, where eight parts of 250 and one of 48 give 2048 bytes
// that must be joined in order. ERRORFLAG and CONSNUMBER come back in many of the tables, at
// changing positions.
const BAPIFIELDINFO s_fields37[] = {
    // LOGONDATA
    {"GLTGV", 0, 0, BTYPE_DATE, 8, 0},
    {"GLTGB", 1, 0, BTYPE_DATE, 8, 0},
    {"USTYP", 2, 0, BTYPE_CHAR, 1, 0},
    {"CLASS", 3, 0, BTYPE_CHAR, 12, 0},
    {"ACCNT", 4, 0, BTYPE_CHAR, 12, 0},
    {"TZONE", 5, 0, BTYPE_CHAR, 6, 0},
    {"LTIME", 6, 0, BTYPE_TIME, 6, 0},
    {"BCODE", 7, 0, BTYPE_BYTE, 8, 0},
    {"CODVN", 8, 0, BTYPE_CHAR, 1, 0},
    // DEFAULTS
    {"STCOD", 0, 0, BTYPE_CHAR, 20, 0},
    {"SPLD", 1, 0, BTYPE_CHAR, 4, 0},
    {"SPLG", 2, 0, BTYPE_CHAR, 1, 0},
    {"SPDB", 3, 0, BTYPE_CHAR, 1, 0},
    {"SPDA", 4, 0, BTYPE_CHAR, 1, 0},
    {"DATFM", 5, 0, BTYPE_CHAR, 1, 0},
    {"DCPFM", 6, 0, BTYPE_CHAR, 1, 0},
    {"LANGU", 7, 0, BTYPE_CHAR, 1, 0},
    {"CATTKENNZ", 8, 0, BTYPE_CHAR, 1, 0},
    {"KOSTL", 9, 0, BTYPE_CHAR, 8, 0},
    {"START_MENU", 10, 0, BTYPE_CHAR, 30, 0},
    // ADDRESS
    {"PERS_NO", 0, 0, BTYPE_CHAR, 10, 0},
    {"ADDR_NO", 1, 0, BTYPE_CHAR, 10, 0},
    {"TITLE_P", 2, 0, BTYPE_CHAR, 30, 0},
    {"FIRSTNAME", 3, 0, BTYPE_CHAR, 40, 0},
    {"LASTNAME", 4, 0, BTYPE_CHAR, 40, 0},
    {"BIRTH_NAME", 5, 0, BTYPE_CHAR, 40, 0},
    {"MIDDLENAME", 6, 0, BTYPE_CHAR, 40, 0},
    {"SECONDNAME", 7, 0, BTYPE_CHAR, 40, 0},
    {"FULLNAME", 8, 0, BTYPE_CHAR, 80, 0},
    {"FULLNAME_X", 9, 0, BTYPE_CHAR, 1, 0},
    {"TITLE_ACA1", 10, 0, BTYPE_CHAR, 20, 0},
    {"TITLE_ACA2", 11, 0, BTYPE_CHAR, 20, 0},
    {"PREFIX1", 12, 0, BTYPE_CHAR, 20, 0},
    {"PREFIX2", 13, 0, BTYPE_CHAR, 20, 0},
    {"TITLE_SPPL", 14, 0, BTYPE_CHAR, 20, 0},
    {"NICKNAME", 15, 0, BTYPE_CHAR, 40, 0},
    {"INITIALS", 16, 0, BTYPE_CHAR, 10, 0},
    {"NAMEFORMAT", 17, 0, BTYPE_CHAR, 2, 0},
    {"NAMCOUNTRY", 18, 0, BTYPE_CHAR, 3, 0},
    {"LANGU_P", 19, 0, BTYPE_CHAR, 1, 0},
    {"LANGUP_ISO", 20, 0, BTYPE_CHAR, 2, 0},
    {"SORT1_P", 21, 0, BTYPE_CHAR, 20, 0},
    {"SORT2_P", 22, 0, BTYPE_CHAR, 20, 0},
    {"DEPARTMENT", 23, 0, BTYPE_CHAR, 40, 0},
    {"FUNCTION", 24, 0, BTYPE_CHAR, 40, 0},
    {"BUILDING_P", 25, 0, BTYPE_CHAR, 10, 0},
    {"FLOOR_P", 26, 0, BTYPE_CHAR, 10, 0},
    {"ROOM_NO_P", 27, 0, BTYPE_CHAR, 10, 0},
    {"INITS_SIG", 28, 0, BTYPE_CHAR, 10, 0},
    {"INHOUSE_ML", 29, 0, BTYPE_CHAR, 10, 0},
    {"COMM_TYPE", 30, 0, BTYPE_CHAR, 3, 0},
    {"TITLE", 31, 0, BTYPE_CHAR, 30, 0},
    {"NAME", 32, 0, BTYPE_CHAR, 40, 0},
    {"NAME_2", 33, 0, BTYPE_CHAR, 40, 0},
    {"NAME_3", 34, 0, BTYPE_CHAR, 40, 0},
    {"NAME_4", 35, 0, BTYPE_CHAR, 40, 0},
    {"C_O_NAME", 36, 0, BTYPE_CHAR, 40, 0},
    {"CITY", 37, 0, BTYPE_CHAR, 40, 0},
    {"DISTRICT", 38, 0, BTYPE_CHAR, 40, 0},
    {"CITY_NO", 39, 0, BTYPE_CHAR, 12, 0},
    {"DISTRCT_NO", 40, 0, BTYPE_CHAR, 8, 0},
    {"CHCKSTATUS", 41, 0, BTYPE_CHAR, 1, 0},
    {"POSTL_COD1", 42, 0, BTYPE_CHAR, 10, 0},
    {"POSTL_COD2", 43, 0, BTYPE_CHAR, 10, 0},
    {"POSTL_COD3", 44, 0, BTYPE_CHAR, 10, 0},
    {"PO_BOX", 45, 0, BTYPE_CHAR, 10, 0},
    {"PO_BOX_CIT", 46, 0, BTYPE_CHAR, 40, 0},
    {"PBOXCIT_NO", 47, 0, BTYPE_CHAR, 12, 0},
    {"DELIV_DIS", 48, 0, BTYPE_CHAR, 15, 0},
    {"TRANSPZONE", 49, 0, BTYPE_CHAR, 10, 0},
    {"STREET", 50, 0, BTYPE_CHAR, 60, 0},
    {"STREET_NO", 51, 0, BTYPE_CHAR, 12, 0},
    {"STR_ABBR", 52, 0, BTYPE_CHAR, 2, 0},
    {"HOUSE_NO", 53, 0, BTYPE_CHAR, 10, 0},
    {"HOUSE_NO2", 54, 0, BTYPE_CHAR, 10, 0},
    {"STR_SUPPL1", 55, 0, BTYPE_CHAR, 40, 0},
    {"STR_SUPPL2", 56, 0, BTYPE_CHAR, 40, 0},
    {"STR_SUPPL3", 57, 0, BTYPE_CHAR, 40, 0},
    {"LOCATION", 58, 0, BTYPE_CHAR, 40, 0},
    {"BUILDING", 59, 0, BTYPE_CHAR, 10, 0},
    {"FLOOR", 60, 0, BTYPE_CHAR, 10, 0},
    {"ROOM_NO", 61, 0, BTYPE_CHAR, 10, 0},
    {"COUNTRY", 62, 0, BTYPE_CHAR, 3, 0},
    {"COUNTRYISO", 63, 0, BTYPE_CHAR, 2, 0},
    {"LANGU", 64, 0, BTYPE_CHAR, 1, 0},
    {"LANGU_ISO", 65, 0, BTYPE_CHAR, 2, 0},
    {"REGION", 66, 0, BTYPE_CHAR, 3, 0},
    {"SORT1", 67, 0, BTYPE_CHAR, 20, 0},
    {"SORT2", 68, 0, BTYPE_CHAR, 20, 0},
    {"TIME_ZONE", 69, 0, BTYPE_CHAR, 6, 0},
    {"TAXJURCODE", 70, 0, BTYPE_CHAR, 15, 0},
    {"ADR_NOTES", 71, 0, BTYPE_CHAR, 50, 0},
    {"TEL1_NUMBR", 72, 0, BTYPE_CHAR, 30, 0},
    {"TEL1_EXT", 73, 0, BTYPE_CHAR, 10, 0},
    {"FAX_NUMBER", 74, 0, BTYPE_CHAR, 30, 0},
    {"FAX_EXTENS", 75, 0, BTYPE_CHAR, 10, 0},
    {"E_MAIL", 76, 0, BTYPE_CHAR, 241, 0},
    {"BUILD_LONG", 77, 0, BTYPE_CHAR, 20, 0},
    // COMPANY
    {"COMPANY", 0, 0, BTYPE_CHAR, 42, 0},
    // SNC
    {"GUIFLAG", 0, 0, BTYPE_CHAR, 1, 0},
    {"PNAME", 1, 0, BTYPE_CHAR, 255, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
    // PROFILES
    {"BAPIPROF", 0, 0, BTYPE_CHAR, 12, 0},
    {"BAPIPTEXT", 1, 0, BTYPE_CHAR, 60, 0},
    {"BAPITYPE", 2, 0, BTYPE_CHAR, 1, 0},
    {"BAPIAKTPS", 3, 0, BTYPE_CHAR, 1, 0},
    // PARAMETER1
    {"PARID", 0, 0, BTYPE_CHAR, 20, 0},
    {"PARVA", 1, 0, BTYPE_CHAR, 40, 0},
    {"PARTXT", 2, 0, BTYPE_CHAR, 60, 0},
    // PARAMETER
    {"PARID", 0, 0, BTYPE_CHAR, 20, 0},
    {"PARVA", 1, 0, BTYPE_CHAR, 18, 0},
    {"PARTXT", 2, 0, BTYPE_CHAR, 60, 0},
    // GROUPS
    {"USERGROUP", 0, 0, BTYPE_CHAR, 12, 0},
    // ADDX400
    {"STD_NO", 0, 0, BTYPE_CHAR, 1, 0},
    {"COUNTRY", 1, 0, BTYPE_CHAR, 3, 0},
    {"COUNTRYISO", 2, 0, BTYPE_CHAR, 2, 0},
    {"ADM_DOM", 3, 0, BTYPE_CHAR, 16, 0},
    {"PRIV_DOM", 4, 0, BTYPE_CHAR, 16, 0},
    {"ORGANIZATN", 5, 0, BTYPE_CHAR, 64, 0},
    {"ORG_UNIT_1", 6, 0, BTYPE_CHAR, 32, 0},
    {"ORG_UNIT_2", 7, 0, BTYPE_CHAR, 32, 0},
    {"ORG_UNIT_3", 8, 0, BTYPE_CHAR, 32, 0},
    {"ORG_UNIT_4", 9, 0, BTYPE_CHAR, 32, 0},
    {"LASTNAME", 10, 0, BTYPE_CHAR, 40, 0},
    {"FIRSTNAME", 11, 0, BTYPE_CHAR, 16, 0},
    {"INITIALS", 12, 0, BTYPE_CHAR, 5, 0},
    {"GENERATION", 13, 0, BTYPE_CHAR, 3, 0},
    {"X_121_ADDR", 14, 0, BTYPE_CHAR, 15, 0},
    {"TERM_ID", 15, 0, BTYPE_CHAR, 24, 0},
    {"TERM_TYPE", 16, 0, BTYPE_CHAR, 1, 0},
    {"UANID", 17, 0, BTYPE_CHAR, 32, 0},
    {"DDA_TYPE1", 18, 0, BTYPE_CHAR, 8, 0},
    {"DDA_VALUE1", 19, 0, BTYPE_CHAR, 128, 0},
    {"DDA_TYPE2", 20, 0, BTYPE_CHAR, 8, 0},
    {"DDA_VALUE2", 21, 0, BTYPE_CHAR, 128, 0},
    {"DDA_TYPE3", 22, 0, BTYPE_CHAR, 8, 0},
    {"DDA_VALUE3", 23, 0, BTYPE_CHAR, 128, 0},
    {"DDA_TYPE4", 24, 0, BTYPE_CHAR, 8, 0},
    {"DDA_VALUE4", 25, 0, BTYPE_CHAR, 128, 0},
    {"STD_RECIP", 26, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 27, 0, BTYPE_CHAR, 1, 0},
    {"TXT_ENCODE", 28, 0, BTYPE_CHAR, 1, 0},
    {"TNEF", 29, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 30, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 31, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 32, 0, BTYPE_CHAR, 1, 0},
    // ADDURI
    {"STD_NO", 0, 0, BTYPE_CHAR, 1, 0},
    {"URI_TYPE", 1, 0, BTYPE_CHAR, 3, 0},
    {"URI", 2, 0, BTYPE_CHAR, 132, 0},
    {"STD_RECIP", 3, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 4, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 5, 0, BTYPE_NUM, 3, 0},
    {"URI_PART1", 6, 0, BTYPE_CHAR, 250, 0},
    {"URI_PART2", 7, 0, BTYPE_CHAR, 250, 0},
    {"URI_PART3", 8, 0, BTYPE_CHAR, 250, 0},
    {"URI_PART4", 9, 0, BTYPE_CHAR, 250, 0},
    {"URI_PART5", 10, 0, BTYPE_CHAR, 250, 0},
    {"URI_PART6", 11, 0, BTYPE_CHAR, 250, 0},
    {"URI_PART7", 12, 0, BTYPE_CHAR, 250, 0},
    {"URI_PART8", 13, 0, BTYPE_CHAR, 250, 0},
    {"URI_PART9", 14, 0, BTYPE_CHAR, 48, 0},
    {"ERRORFLAG", 15, 0, BTYPE_CHAR, 1, 0},
    // ADDTTX
    {"COUNTRY", 0, 0, BTYPE_CHAR, 3, 0},
    {"COUNTRYISO", 1, 0, BTYPE_CHAR, 2, 0},
    {"STD_NO", 2, 0, BTYPE_CHAR, 1, 0},
    {"TELETEX", 3, 0, BTYPE_CHAR, 30, 0},
    {"STD_RECIP", 4, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 5, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 6, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 7, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 8, 0, BTYPE_CHAR, 1, 0},
    // ADDTLX
    {"COUNTRY", 0, 0, BTYPE_CHAR, 3, 0},
    {"COUNTRYISO", 1, 0, BTYPE_CHAR, 2, 0},
    {"STD_NO", 2, 0, BTYPE_CHAR, 1, 0},
    {"TELEX_NO", 3, 0, BTYPE_CHAR, 30, 0},
    {"STD_RECIP", 4, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 5, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 6, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 7, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 8, 0, BTYPE_CHAR, 1, 0},
    // ADDTEL
    {"COUNTRY", 0, 0, BTYPE_CHAR, 3, 0},
    {"COUNTRYISO", 1, 0, BTYPE_CHAR, 2, 0},
    {"STD_NO", 2, 0, BTYPE_CHAR, 1, 0},
    {"TELEPHONE", 3, 0, BTYPE_CHAR, 30, 0},
    {"EXTENSION", 4, 0, BTYPE_CHAR, 10, 0},
    {"TEL_NO", 5, 0, BTYPE_CHAR, 30, 0},
    {"CALLER_NO", 6, 0, BTYPE_CHAR, 30, 0},
    {"STD_RECIP", 7, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 8, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 9, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 10, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 11, 0, BTYPE_CHAR, 1, 0},
    // ADDSSF
    {"STD_NO", 0, 0, BTYPE_CHAR, 1, 0},
    {"DUMMY", 1, 0, BTYPE_CHAR, 1, 0},
    {"STD_RECIP", 2, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 3, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 4, 0, BTYPE_NUM, 3, 0},
    {"RFCDEST", 5, 0, BTYPE_CHAR, 32, 0},
    {"SSFIDSHORT", 6, 0, BTYPE_CHAR, 132, 0},
    {"SSF_NS", 7, 0, BTYPE_CHAR, 10, 0},
    {"SSF_PROF", 8, 0, BTYPE_CHAR, 132, 0},
    {"SSFIDPART1", 9, 0, BTYPE_CHAR, 250, 0},
    {"SSFIDPART2", 10, 0, BTYPE_CHAR, 250, 0},
    {"SSFIDPART3", 11, 0, BTYPE_CHAR, 250, 0},
    {"SSFIDPART4", 12, 0, BTYPE_CHAR, 250, 0},
    {"SSFIDPART5", 13, 0, BTYPE_CHAR, 250, 0},
    {"SSFIDPART6", 14, 0, BTYPE_CHAR, 250, 0},
    {"SSFIDPART7", 15, 0, BTYPE_CHAR, 250, 0},
    {"SSFIDPART8", 16, 0, BTYPE_CHAR, 250, 0},
    {"SSFIDPART9", 17, 0, BTYPE_CHAR, 48, 0},
    {"ERRORFLAG", 18, 0, BTYPE_CHAR, 1, 0},
    // ADDSMTP
    {"STD_NO", 0, 0, BTYPE_CHAR, 1, 0},
    {"E_MAIL", 1, 0, BTYPE_CHAR, 241, 0},
    {"EMAIL_SRCH", 2, 0, BTYPE_CHAR, 20, 0},
    {"STD_RECIP", 3, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 4, 0, BTYPE_CHAR, 1, 0},
    {"ENCODE", 5, 0, BTYPE_CHAR, 1, 0},
    {"TNEF", 6, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 7, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 8, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 9, 0, BTYPE_CHAR, 1, 0},
    // ADDRML
    {"STD_NO", 0, 0, BTYPE_CHAR, 1, 0},
    {"SYMB_DEST", 1, 0, BTYPE_CHAR, 10, 0},
    {"REC_TYPE", 2, 0, BTYPE_CHAR, 1, 0},
    {"R_MAIL_CLT", 3, 0, BTYPE_CHAR, 3, 0},
    {"R_MAIL", 4, 0, BTYPE_CHAR, 12, 0},
    {"STD_RECIP", 5, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 6, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 7, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 8, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 9, 0, BTYPE_CHAR, 1, 0},
    // ADDRFC
    {"STD_NO", 0, 0, BTYPE_CHAR, 1, 0},
    {"LOG_DEST", 1, 0, BTYPE_CHAR, 32, 0},
    {"STD_RECIP", 2, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 3, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 4, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 5, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 6, 0, BTYPE_CHAR, 1, 0},
    // ADDPRT
    {"STD_NO", 0, 0, BTYPE_CHAR, 1, 0},
    {"PRINT_DEST", 1, 0, BTYPE_CHAR, 4, 0},
    {"STD_RECIP", 2, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 3, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 4, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 5, 0, BTYPE_CHAR, 1, 0},
    // ADDPAG
    {"COUNTRY", 0, 0, BTYPE_CHAR, 3, 0},
    {"COUNTRYISO", 1, 0, BTYPE_CHAR, 2, 0},
    {"STD_NO", 2, 0, BTYPE_CHAR, 1, 0},
    {"PAGER_TYPE", 3, 0, BTYPE_CHAR, 4, 0},
    {"PAGER", 4, 0, BTYPE_CHAR, 30, 0},
    {"PAGER_NO", 5, 0, BTYPE_CHAR, 30, 0},
    {"CALLER_NO", 6, 0, BTYPE_CHAR, 30, 0},
    {"STD_RECIP", 7, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 8, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 9, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 10, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 11, 0, BTYPE_CHAR, 1, 0},
    // ADDFAX
    {"COUNTRY", 0, 0, BTYPE_CHAR, 3, 0},
    {"COUNTRYISO", 1, 0, BTYPE_CHAR, 2, 0},
    {"STD_NO", 2, 0, BTYPE_CHAR, 1, 0},
    {"FAX", 3, 0, BTYPE_CHAR, 30, 0},
    {"EXTENSION", 4, 0, BTYPE_CHAR, 10, 0},
    {"FAX_NO", 5, 0, BTYPE_CHAR, 30, 0},
    {"SENDER_NO", 6, 0, BTYPE_CHAR, 30, 0},
    {"FAX_GROUP", 7, 0, BTYPE_CHAR, 1, 0},
    {"STD_RECIP", 8, 0, BTYPE_CHAR, 1, 0},
    {"R_3_USER", 9, 0, BTYPE_CHAR, 1, 0},
    {"HOME_FLAG", 10, 0, BTYPE_CHAR, 1, 0},
    {"CONSNUMBER", 11, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 12, 0, BTYPE_CHAR, 1, 0},
    // ADDCOMREM
    {"COMM_TYPE", 0, 0, BTYPE_CHAR, 3, 0},
    {"LANGU", 1, 0, BTYPE_CHAR, 1, 0},
    {"LANGU_ISO", 2, 0, BTYPE_CHAR, 2, 0},
    {"COMM_NOTES", 3, 0, BTYPE_CHAR, 50, 0},
    {"CONSNUMBER", 4, 0, BTYPE_NUM, 3, 0},
    {"ERRORFLAG", 5, 0, BTYPE_CHAR, 1, 0},
    // ACTIVITYGROUPS
    {"AGR_NAME", 0, 0, BTYPE_CHAR, 30, 0},
    {"FROM_DAT", 1, 0, BTYPE_DATE, 8, 0},
    {"TO_DAT", 2, 0, BTYPE_DATE, 8, 0},
    {"AGR_TEXT", 3, 0, BTYPE_CHAR, 80, 0},
    {"ORG_FLAG", 4, 0, BTYPE_CHAR, 1, 0},
};

// 38 PRGN_J2EE_GET_ROLES
const SParameter s_sParams38[] = {
    {"IF_REPLACE_DERIVED", BTYPE_CHAR, 1, 0, 0},
    {"IF_J2EE_ONLY", BTYPE_CHAR, 1, 0, 0},
    {"IF_LAISO", BTYPE_CHAR, 2, 0, 0},
};
// The messages have the name ET_RETURN here and come as a table, so a search for a parameter
// called RETURN does not find them. The layout is the usual one of 14 fields and 548 bytes, and
// the row can be read like those of RETURN.
const CParameter s_cParams38[] = {
    {"ET_AGR", 114, 6, 1, 0},
    {"ET_COLL_AGR", 60, 2, 1, 0},
    {"ET_RETURN", 548, 14, 1, 0},
};
// The four flags of ET_AGR are the last four of its 114 bytes, at 110 to 113. COLL_AGR and
// CHILD_AGR in the second table are 30 bytes long, as is AGR_NAME, so the two names of a pair can
// be looked up in ET_AGR. ET_RETURN begins at row 8.
const BAPIFIELDINFO s_fields38[] = {
    // ET_AGR
    {"AGR_NAME", 0, 0, BTYPE_CHAR, 30, 0},
    {"TEXT", 1, 0, BTYPE_CHAR, 80, 0},
    {"FLAG_COLL", 2, 0, BTYPE_CHAR, 1, 0},
    {"FLAG_ROOT", 3, 0, BTYPE_CHAR, 1, 0},
    {"FLAG_DERIVED", 4, 0, BTYPE_CHAR, 1, 0},
    {"FLAG_J2EE", 5, 0, BTYPE_CHAR, 1, 0},
    // ET_COLL_AGR
    {"COLL_AGR", 0, 0, BTYPE_CHAR, 30, 0},
    {"CHILD_AGR", 1, 0, BTYPE_CHAR, 30, 0},
    // ET_RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 39 RFC_READ_TABLE
const SParameter s_sParams39[] = {
    {"QUERY_TABLE", BTYPE_CHAR, 30, 0, 0},
    {"DELIMITER", BTYPE_CHAR, 1, 0, 0},
    {"NO_DATA", BTYPE_CHAR, 1, 0, 0},
    {"ROWSKIPS", BTYPE_INT, 4, 0, 0},
    {"ROWCOUNT", BTYPE_INT, 4, 0, 0},
};
// No field of a result row is described here, because DATA has the form of one text of 512
// characters whatever table was asked for. FIELDS says how to cut it. The columns wanted must fit
// into these 512 characters together. OPTIONS has lines of 72 characters, so a longer condition
// takes several rows.
const CParameter s_cParams39[] = {
    {"OPTIONS", 72, 1, 0, 0},
    {"FIELDS", 103, 5, 1, 0},
    {"DATA", 512, 1, 1, 0},
};
// OFFSET and LENGTH place a column within WA: with 30 and 10 the value is in characters 30 to 39,
// counted from 0. Both are six digits in BTYPE_NUM and must be converted first. The texts in
// OPTIONS have a field of their own called TEXT, not LINE as in COMMAND_TEXT.
const BAPIFIELDINFO s_fields39[] = {
    // OPTIONS
    {"TEXT", 0, 0, BTYPE_CHAR, 72, 0},
    // FIELDS
    {"FIELDNAME", 0, 0, BTYPE_CHAR, 30, 0},
    {"OFFSET", 1, 0, BTYPE_NUM, 6, 0},
    {"LENGTH", 2, 0, BTYPE_NUM, 6, 0},
    {"TYPE", 3, 0, BTYPE_CHAR, 1, 0},
    {"FIELDTEXT", 4, 0, BTYPE_CHAR, 60, 0},
    // DATA
    {"WA", 0, 0, BTYPE_CHAR, 512, 0},
};

// 40 DELIVERY_GET_INSTALLED_COMPS
const SParameter s_sParams40[] = {
    {"IV_LANGUAGE", BTYPE_CHAR, 1, 0, 0},
    {"IV_BUFFERED", BTYPE_CHAR, 1, 0, 0},
};
// One table and no RETURN: a failure of this call can show itself only through the RFC layer. The
// size is 30 + 10 + 10 + 1 + 1 + 80 = 132 bytes for the six fields.
const CParameter s_cParams40[] = {
    {"TT_COMPTAB", 132, 6, 1, 0},
};
const BAPIFIELDINFO s_fields40[] = {
    // TT_COMPTAB
    {"COMPONENT", 0, 0, BTYPE_CHAR, 30, 0},
    {"RELEASE", 1, 0, BTYPE_CHAR, 10, 0},
    {"EXTRELEASE", 2, 0, BTYPE_CHAR, 10, 0},
    {"COMP_TYPE", 3, 0, BTYPE_CHAR, 1, 0},
    {"EXTRELEASE", 4, 0, BTYPE_CHAR, 1, 0},
    {"COMP_TYPE", 5, 0, BTYPE_CHAR, 80, 0},
};

// 41 RFC_ABAP_INSTALL_AND_RUN
const SParameter s_sParams41[] = {
    {"MODE", BTYPE_CHAR, 1, 0, 0},
    {"PROGRAMNAME", BTYPE_CHAR, 40, 0, 0},
    {"ERRORMESSAGE", BTYPE_CHAR, 50, 1, 0},
};
// There is no RETURN; the scalar ERRORMESSAGE comes back with up to 50 characters. Lines of
// PROGRAM have 72 characters, three fewer than those of COMMAND_TEXT, so text cut to 75 for the
// command calls would not fit here.
const CParameter s_cParams41[] = {
    {"PROGRAM", 72, 1, 0, 0},
    {"WRITES", 256, 1, 0, 0},
};
// Each table has one character field, so both rows have position 0 and the sizes 72 and 256 in
// s_cParams41 equal the field lengths. The names differ, LINE and ZEILE, so the two cannot be
// addressed by one name.
const BAPIFIELDINFO s_fields41[] = {
    // PROGRAM
    {"LINE", 0, 0, BTYPE_CHAR, 72, 0},
    // WRITES
    {"ZEILE", 0, 0, BTYPE_CHAR, 256, 0},
};

// 42 RSZ_X_VALUES_GET (long fields)
const SParameter s_sParams42[] = {
    {"E_SUBRC", BTYPE_INT, 4, 1, 0},
};
// The wide form of the interface. E_T_VALUES has five fields of 250 characters and two short ones,
// 1250 + 10 + 12 = 1272, and E_T_ATRVALUES 250 + 30 + 250 = 530. The first four tables are the
// same in the short form. Which form applies is chosen by the bLongValues argument of
// GetCatalogueEntry.
const CParameter s_cParams42Long[] = {
    {"I_T_PARAMS", 78, 9, 0, 0},
    {"E_T_PARAMS", 4, 1, 1, 0},
    {"I_T_ATTRINM", 30, 1, 0, 0},
    {"I_T_SELOPT", 173, 5, 0, 0},
    {"E_T_VALUES", 1272, 7, 1, 0},
    {"E_T_ATRVALUES", 530, 3, 1, 0},
};
// The 26 rows split into 9, 1, 1, 5, 7 and 3. I_T_PARAMS passes its settings as a table even
// though they are single values, and its lengths make 30 + 8 + 1 + 1 + 1 + 1 + 30 + 4 + 2 = 78.
// The bounds in I_T_SELOPT keep 70 characters in both forms, shorter than the 250 of a CHAVL read
// here.
const BAPIFIELDINFO s_fields42Long[] = {
    // I_T_PARAMS
    {"CHANM", 0, 0, BTYPE_CHAR, 30, 0},
    {"DATE", 1, 0, BTYPE_DATE, 8, 0},
    {"READ_ALL_ATR", 2, 0, BTYPE_CHAR, 1, 0},
    {"ONLY_AUTH", 3, 0, BTYPE_CHAR, 1, 0},
    {"ONLY_FACTS", 4, 0, BTYPE_CHAR, 1, 0},
    {"ONLY_INFOCUBE", 5, 0, BTYPE_CHAR, 1, 0},
    {"INFOCUBE", 6, 0, BTYPE_CHAR, 30, 0},
    {"HANDLE", 7, 0, BTYPE_NUM, 4, 0},
    {"CONTEXT", 8, 0, BTYPE_NUM, 2, 0},
    // E_T_PARAMS
    {"LINES_OMITTED", 0, 0, BTYPE_NUM, 4, 0},
    // I_T_ATTRINM
    {"ATTRINM", 0, 0, BTYPE_CHAR, 30, 0},
    // I_T_SELOPT
    {"IOBJNM", 0, 0, BTYPE_CHAR, 30, 0},
    {"SIGN", 1, 0, BTYPE_CHAR, 1, 0},
    {"OPTION", 2, 0, BTYPE_CHAR, 2, 0},
    {"LOW", 3, 0, BTYPE_CHAR, 70, 0},
    {"HIGH", 4, 0, BTYPE_CHAR, 70, 0},
    // E_T_VALUES
    {"CHAVL", 0, 0, BTYPE_CHAR, 250, 0},
    {"CHAVL_EXT", 1, 0, BTYPE_CHAR, 250, 0},
    {"CHAVL_NC", 2, 0, BTYPE_CHAR, 250, 0},
    {"TEXT", 3, 0, BTYPE_CHAR, 250, 0},
    {"ICONID", 4, 0, BTYPE_CHAR, 10, 0},
    {"CHAVL_EXT_NC", 5, 0, BTYPE_CHAR, 250, 0},
    {"NODEID", 6, 0, BTYPE_CHAR, 12, 0},
    // E_T_ATRVALUES
    {"CHAVL", 0, 0, BTYPE_CHAR, 250, 0},
    {"IOBJNM", 1, 0, BTYPE_CHAR, 30, 0},
    {"VALUE", 2, 0, BTYPE_CHAR, 250, 0},
};

// 42 RSZ_X_VALUES_GET (short fields)
const CParameter s_cParams42Short[] = {
    {"I_T_PARAMS", 78, 9, 0, 0},
    {"E_T_PARAMS", 4, 1, 1, 0},
    {"I_T_ATTRINM", 30, 1, 0, 0},
    {"I_T_SELOPT", 173, 5, 0, 0},
    {"E_T_VALUES", 352, 7, 1, 0},
    {"E_T_ATRVALUES", 150, 3, 1, 0},
};
// The same names, types and positions as s_fields42Long, so code that goes by name or position
// works with both forms. Seven lengths differ: in E_T_VALUES the five long fields have 60 or 70
// characters, which gives 60 + 70 + 60 + 70 + 10 + 70 + 12 = 352, and in E_T_ATRVALUES the two
// values have 60, which gives 150. Keep the order equal in both when a field is added.
const BAPIFIELDINFO s_fields42Short[] = {
    // I_T_PARAMS
    {"CHANM", 0, 0, BTYPE_CHAR, 30, 0},
    {"DATE", 1, 0, BTYPE_DATE, 8, 0},
    {"READ_ALL_ATR", 2, 0, BTYPE_CHAR, 1, 0},
    {"ONLY_AUTH", 3, 0, BTYPE_CHAR, 1, 0},
    {"ONLY_FACTS", 4, 0, BTYPE_CHAR, 1, 0},
    {"ONLY_INFOCUBE", 5, 0, BTYPE_CHAR, 1, 0},
    {"INFOCUBE", 6, 0, BTYPE_CHAR, 30, 0},
    {"HANDLE", 7, 0, BTYPE_NUM, 4, 0},
    {"CONTEXT", 8, 0, BTYPE_NUM, 2, 0},
    // E_T_PARAMS
    {"LINES_OMITTED", 0, 0, BTYPE_NUM, 4, 0},
    // I_T_ATTRINM
    {"ATTRINM", 0, 0, BTYPE_CHAR, 30, 0},
    // I_T_SELOPT
    {"IOBJNM", 0, 0, BTYPE_CHAR, 30, 0},
    {"SIGN", 1, 0, BTYPE_CHAR, 1, 0},
    {"OPTION", 2, 0, BTYPE_CHAR, 2, 0},
    {"LOW", 3, 0, BTYPE_CHAR, 70, 0},
    {"HIGH", 4, 0, BTYPE_CHAR, 70, 0},
    // E_T_VALUES
    {"CHAVL", 0, 0, BTYPE_CHAR, 60, 0},
    {"CHAVL_EXT", 1, 0, BTYPE_CHAR, 70, 0},
    {"CHAVL_NC", 2, 0, BTYPE_CHAR, 60, 0},
    {"TEXT", 3, 0, BTYPE_CHAR, 70, 0},
    {"ICONID", 4, 0, BTYPE_CHAR, 10, 0},
    {"CHAVL_EXT_NC", 5, 0, BTYPE_CHAR, 70, 0},
    {"NODEID", 6, 0, BTYPE_CHAR, 12, 0},
    // E_T_ATRVALUES
    {"CHAVL", 0, 0, BTYPE_CHAR, 60, 0},
    {"IOBJNM", 1, 0, BTYPE_CHAR, 30, 0},
    {"VALUE", 2, 0, BTYPE_CHAR, 60, 0},
};

// 43 RSNDI_SHIE_STRUCTURE_GET3
const SParameter s_sParams43[] = {
    {"I_NO_NODENM_TABLE", BTYPE_CHAR, 1, 0, 0},
    {"E_SUBRC", BTYPE_INT, 4, 1, 0},
};
// The first four composites are structures and the other nine are tables, as the last column says.
// In the fourth column only E_S_HIEDIR has 1, so go by the columns and not by the prefix of a
// name. The result code comes back in the scalar E_SUBRC, an integer, and there is no RETURN;
// messages have their own table E_T_MESSAGE with other fields.
const CParameter s_cParams43[] = {
    {"E_S_HIEDIR", 134, 12, 1, 1},
    {"I_S_HIEKEY", 26, 2, 0, 1},
    {"I_S_HIESEL", 72, 5, 0, 1},
    {"I_S_SUBTREESEL", 98, 3, 0, 1},
    {"E_T_HIEDIRT", 147, 6, 0, 0},
    {"E_T_HIERINTVL", 154, 5, 0, 0},
    {"E_T_HIERSTRUC", 168, 13, 0, 0},
    {"E_T_LEVEL", 149, 7, 0, 0},
    {"E_T_MESSAGE", 600, 14, 0, 0},
    {"E_T_MHIERNODE", 58, 3, 0, 0},
    {"E_T_NODEATTR", 98, 3, 0, 0},
    {"E_T_NODENAMES", 99, 4, 0, 0},
    {"E_T_THIERNODE", 179, 7, 0, 0},
};
// The tables hang together by HIEID and NODEID. HIEID has 25 characters throughout, NODEID eight
// digits, and PARENTID, CHILDID and NEXTID in E_T_HIERSTRUC have the form of a NODEID, so they can
// point to other rows of the same table. NODENAME, however, has 60 characters there and in
// I_S_SUBTREESEL, but 32 in E_T_MHIERNODE and E_T_THIERNODE, so a comparison across them has to
// allow for the shorter field.
const BAPIFIELDINFO s_fields43[] = {
    // E_S_HIEDIR
    {"HIEID", 0, 0, BTYPE_CHAR, 25, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"HIENM", 2, 0, BTYPE_CHAR, 30, 0},
    {"VERSION", 3, 0, BTYPE_CHAR, 3, 0},
    {"DATETO", 4, 0, BTYPE_DATE, 8, 0},
    {"IOBJNM", 5, 0, BTYPE_CHAR, 30, 0},
    {"DATEFROM", 6, 0, BTYPE_DATE, 8, 0},
    {"LOGSYS", 7, 0, BTYPE_CHAR, 10, 0},
    {"STARTLEVEL", 8, 0, BTYPE_NUM, 2, 0},
    {"NODEPOSITION", 9, 0, BTYPE_CHAR, 1, 0},
    {"TIMESTMP", 10, 0, BTYPE_BCD, 8, 0},
    {"ROOTID", 11, 0, BTYPE_NUM, 8, 0},
    // I_S_HIEKEY
    {"HIEID", 0, 0, BTYPE_CHAR, 25, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    // I_S_HIESEL
    {"OBJVERS", 0, 0, BTYPE_CHAR, 1, 0},
    {"HIENM", 1, 0, BTYPE_CHAR, 30, 0},
    {"VERSION", 2, 0, BTYPE_CHAR, 3, 0},
    {"DATETO", 3, 0, BTYPE_DATE, 8, 0},
    {"IOBJNM", 4, 0, BTYPE_CHAR, 30, 0},
    // I_S_SUBTREESEL
    {"NODENAME", 0, 0, BTYPE_CHAR, 60, 0},
    {"IOBJNM", 1, 0, BTYPE_CHAR, 30, 0},
    {"DATETO", 2, 0, BTYPE_DATE, 8, 0},
    // E_T_HIEDIRT
    {"LANGU", 0, 0, BTYPE_CHAR, 1, 0},
    {"HIEID", 1, 0, BTYPE_CHAR, 25, 0},
    {"OBJVERS", 2, 0, BTYPE_CHAR, 1, 0},
    {"TXTSH", 3, 0, BTYPE_CHAR, 20, 0},
    {"TXTMD", 4, 0, BTYPE_CHAR, 40, 0},
    {"TXTLG", 5, 0, BTYPE_CHAR, 60, 0},
    // E_T_HIERINTVL
    {"HIEID", 0, 0, BTYPE_CHAR, 25, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"NODEID", 2, 0, BTYPE_NUM, 8, 0},
    {"LEAFFROM", 3, 0, BTYPE_CHAR, 60, 0},
    {"LEAFTO", 4, 0, BTYPE_CHAR, 60, 0},
    // E_T_HIERSTRUC
    {"HIEID", 0, 0, BTYPE_CHAR, 25, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"NODEID", 2, 0, BTYPE_NUM, 8, 0},
    {"IOBJNM", 3, 0, BTYPE_CHAR, 30, 0},
    {"NODENAME", 4, 0, BTYPE_CHAR, 60, 0},
    {"TLEVEL", 5, 0, BTYPE_NUM, 2, 0},
    {"LINK", 6, 0, BTYPE_CHAR, 1, 0},
    {"PARENTID", 7, 0, BTYPE_NUM, 8, 0},
    {"CHILDID", 8, 0, BTYPE_NUM, 8, 0},
    {"NEXTID", 9, 0, BTYPE_NUM, 8, 0},
    {"DATEFROM", 10, 0, BTYPE_DATE, 8, 0},
    {"DATETO", 11, 0, BTYPE_DATE, 8, 0},
    {"INTERVL", 12, 0, BTYPE_CHAR, 1, 0},
    // E_T_LEVEL
    {"HIEID", 0, 0, BTYPE_CHAR, 25, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"LANGU", 2, 0, BTYPE_CHAR, 1, 0},
    {"TLEVEL", 3, 0, BTYPE_NUM, 2, 0},
    {"TXTSH", 4, 0, BTYPE_CHAR, 20, 0},
    {"TXTMD", 5, 0, BTYPE_CHAR, 40, 0},
    {"TXTLG", 6, 0, BTYPE_CHAR, 60, 0},
    // E_T_MESSAGE
    {"MSGTY", 0, 0, BTYPE_CHAR, 1, 0},
    {"MSGID", 1, 0, BTYPE_CHAR, 20, 0},
    {"MSGNO", 2, 0, BTYPE_NUM, 3, 0},
    {"MSGV1", 3, 0, BTYPE_CHAR, 50, 0},
    {"MSGV2", 4, 0, BTYPE_CHAR, 50, 0},
    {"MSGV3", 5, 0, BTYPE_CHAR, 50, 0},
    {"MSGV4", 6, 0, BTYPE_CHAR, 50, 0},
    {"ALTEXT", 7, 0, BTYPE_CHAR, 28, 0},
    {"USEREXITP", 8, 0, BTYPE_CHAR, 40, 0},
    {"USEREXITF", 9, 0, BTYPE_CHAR, 30, 0},
    {"DETLEVEL", 10, 0, BTYPE_CHAR, 1, 0},
    {"PROBCLASS", 11, 0, BTYPE_CHAR, 1, 0},
    {"ALSORT", 12, 0, BTYPE_CHAR, 3, 0},
    {"MSGTXTP", 13, 0, BTYPE_CHAR, 273, 0},
    // E_T_MHIERNODE
    {"HIEID", 0, 0, BTYPE_CHAR, 25, 0},
    {"OBJVERS", 1, 0, BTYPE_CHAR, 1, 0},
    {"NODENAME", 2, 0, BTYPE_CHAR, 32, 0},
    // E_T_NODEATTR
    {"NODEID", 0, 0, BTYPE_NUM, 8, 0},
    {"ATTRIBUT", 1, 0, BTYPE_CHAR, 30, 0},
    {"VALUE", 2, 0, BTYPE_CHAR, 60, 0},
    // E_T_NODENAMES
    {"NODEID", 0, 0, BTYPE_NUM, 8, 0},
    {"IOBJNM", 1, 0, BTYPE_CHAR, 30, 0},
    {"FROMTO", 2, 0, BTYPE_CHAR, 1, 0},
    {"CHAVALUE", 3, 0, BTYPE_CHAR, 60, 0},
    // E_T_THIERNODE
    {"LANGU", 0, 0, BTYPE_CHAR, 1, 0},
    {"HIEID", 1, 0, BTYPE_CHAR, 25, 0},
    {"OBJVERS", 2, 0, BTYPE_CHAR, 1, 0},
    {"NODENAME", 3, 0, BTYPE_CHAR, 32, 0},
    {"TXTSH", 4, 0, BTYPE_CHAR, 20, 0},
    {"TXTMD", 5, 0, BTYPE_CHAR, 40, 0},
    {"TXTLG", 6, 0, BTYPE_CHAR, 60, 0},
};

// 44 RSR_MDX_CREATE_OBJECT
const SParameter s_sParams44[] = {
    {"DATASETID", BTYPE_NUM, 4, 1, 0},
};
// The composites are those of entry 14; the difference lies in DATASETID, which is BTYPE_NUM here
// and BTYPE_CHAR there, with four bytes in both. The value belongs with entries 45 to 47, whose
// DATASETID inputs are BTYPE_NUM as well.
const CParameter s_cParams44[] = {
    {"COMMAND_TEXT", 75, 1, 0, 0},
    {"RETURN", 548, 14, 1, 1},
};
// The command is again cut into rows of 75 characters, so the text table prepared for entry 14 can
// be used for this call without change. RETURN fills rows 1 to 14.
const BAPIFIELDINFO s_fields44[] = {
    // COMMAND_TEXT
    {"LINE", 0, 0, BTYPE_CHAR, 75, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// 45 RSR_MDX_GET_AXIS_INFO
const SParameter s_sParams45[] = {
    {"DATASETID", BTYPE_NUM, 4, 0, 0},
};
// Beside the tables known from entry 18 there is a second single structure, STATISTIC, with one
// field of 25 bytes. It follows RETURN, so RETURN is not the last group of the list. FLTCOLINFO,
// DIM_PRPTYS, AXIS_LEVELS and AXIS_DIMENSIONS have the sizes that they have in entry 18.
const CParameter s_cParams45[] = {
    {"FLTCOLINFO", 13, 3, 1, 0},
    {"DIM_PRPTYS", 39, 4, 1, 0},
    {"AXIS_LEVELS", 115, 4, 1, 0},
    {"AXIS_INFO", 20, 3, 1, 0},
    {"AXIS_DIMENSIONS", 40, 4, 1, 0},
    {"RETURN", 548, 14, 1, 1},
    {"STATISTIC", 25, 1, 1, 1},
};
// The ordinals and keys that are BTYPE_CHAR in s_fields18 are BTYPE_NUM in this list, for instance
// COL_ORDINAL, DIM_KEY and LVL_KEY. Their widths are unchanged. ID occurs twice with different
// meaning and length: 20 characters as field 1 of RETURN and 25 as the only field of STATISTIC.
const BAPIFIELDINFO s_fields45[] = {
    // FLTCOLINFO
    {"COL_ORDINAL", 0, 0, BTYPE_NUM, 6, 0},
    {"DATA_TYPE", 1, 0, BTYPE_CHAR, 4, 0},
    {"CHR_MAX_LEN", 2, 0, BTYPE_CHAR, 3, 0},
    // DIM_PRPTYS
    {"LVL_KEY", 0, 0, BTYPE_NUM, 2, 0},
    {"PRPTY_NAM", 1, 0, BTYPE_CHAR, 30, 0},
    {"DATA_TYPE", 2, 0, BTYPE_CHAR, 4, 0},
    {"CHR_MAX_LEN", 3, 0, BTYPE_CHAR, 3, 0},
    // AXIS_LEVELS
    {"I_AXIS", 0, 0, BTYPE_NUM, 3, 0},
    {"DIM_KEY", 1, 0, BTYPE_NUM, 2, 0},
    {"LVL_KEY", 2, 0, BTYPE_NUM, 2, 0},
    {"LVL_UNAM", 3, 0, BTYPE_CHAR, 108, 0},
    // AXIS_INFO
    {"AXIS", 0, 0, BTYPE_NUM, 3, 0},
    {"DIMS", 1, 0, BTYPE_NUM, 3, 0},
    {"COORDINATES", 2, 0, BTYPE_INT, 10, 0},
    // AXIS_DIMENSIONS
    {"AXIS", 0, 0, BTYPE_NUM, 3, 0},
    {"DIM_UNAM", 1, 0, BTYPE_CHAR, 32, 0},
    {"DIM_KEY", 2, 0, BTYPE_NUM, 2, 0},
    {"DIM_PRPTY_COUNT", 3, 0, BTYPE_NUM, 3, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
    // STATISTIC
    {"ID", 0, 0, BTYPE_CHAR, 25, 0},
};

// 46 RSR_MDX_GET_AXIS_DATA
const SParameter s_sParams46[] = {
    {"DATASETID", BTYPE_NUM, 4, 0, 0},
    {"AXIS", BTYPE_NUM, 3, 0, 0},
    {"START_TUPLE", BTYPE_INT, 4, 0, 0},
    {"END_TUPLE", BTYPE_INT, 4, 0, 0},
};
// START_TUPLE, END_TUPLE and TUPLE_ORDINAL are four byte integers here and no longer six digits,
// so tuple numbers may go beyond 999999. The sizes change with it: MNDTRY_PRPTYS has 327 bytes of
// fields, and because of the integer it is rounded up to 328, one byte less than the 329 of entry
// 19.
const CParameter s_cParams46[] = {
    {"OPTION_PRPTYS_VALS", 152, 3, 1, 0},
    {"OPTION_PRPTYS_KEYS", 35, 3, 1, 0},
    {"MNDTRY_PRPTYS", 328, 9, 1, 0},
    {"RETURN", 548, 14, 1, 1},
    {"STATISTIC", 25, 1, 1, 1},
};
// OPTION_PRPTYS_VALS stays at 152 bytes as in entry 19, though for another reason: there 6 + 3 +
// 143 makes 152, here 4 + 3 + 143 makes 150 and is rounded up to a multiple of four. The offsets
// differ, PRPTY_VAL being at 9 there and at 7 here, so equal sizes must not be taken for equal
// layouts.
const BAPIFIELDINFO s_fields46[] = {
    // OPTION_PRPTYS_VALS
    {"TUPLE_ORDINAL", 0, 0, BTYPE_INT, 4, 0},
    {"PRPTY_KEY", 1, 0, BTYPE_NUM, 3, 0},
    {"PRPTY_VAL", 2, 0, BTYPE_CHAR, 143, 0},
    // OPTION_PRPTYS_KEYS
    {"DIM_KEY", 0, 0, BTYPE_NUM, 2, 0},
    {"PRPTY_NAM", 1, 0, BTYPE_CHAR, 30, 0},
    {"PRPTY_KEY", 2, 0, BTYPE_NUM, 3, 0},
    // MNDTRY_PRPTYS
    {"TUPLE_ORDINAL", 0, 0, BTYPE_INT, 4, 0},
    {"DIM_KEY", 1, 0, BTYPE_NUM, 2, 0},
    {"MEM_UNAM", 2, 0, BTYPE_CHAR, 143, 0},
    {"MEM_CAP", 3, 0, BTYPE_CHAR, 60, 0},
    {"LVL_UNAM", 4, 0, BTYPE_CHAR, 108, 0},
    {"LVL_NUMBER", 5, 0, BTYPE_NUM, 2, 0},
    {"CHILDREN", 6, 0, BTYPE_NUM, 6, 0},
    {"DRILLED_DOWN", 7, 0, BTYPE_CHAR, 1, 0},
    {"PARENT_SAME_AS_PREV", 8, 0, BTYPE_CHAR, 1, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
    // STATISTIC
    {"ID", 0, 0, BTYPE_CHAR, 25, 0},
};

// 47 RSR_MDX_GET_CELL_DATA
const SParameter s_sParams47[] = {
    {"DATASETID", BTYPE_NUM, 4, 0, 0},
    {"START_CELL", BTYPE_INT, 4, 0, 0},
    {"END_CELL", BTYPE_INT, 4, 0, 0},
};
// Both cell tables contain an integer, so their sizes are multiples of four. CELL_DATA has 87
// bytes of fields and is rounded to 88. In CELL_PROPS the integer moves from 30 to 32, the value
// then runs from 36 to 179, and the size becomes 180. CELL_PROP_NAMES has no integer and keeps its
// plain 30.
const CParameter s_cParams47[] = {
    {"CELL_DATA", 88, 11, 1, 0},
    {"CELL_PROPS", 180, 3, 1, 0},
    {"CELL_PROP_NAMES", 30, 1, 1, 0},
    {"RETURN", 548, 14, 1, 1},
};
// CELL_ORDINAL is BTYPE_INT in both CELL_DATA and CELL_PROPS, so here the rows can be matched by
// comparing the integers, unlike in s_fields20. The amount itself is still text: VALUE has 22
// characters and FORMATTED_VALUE 40. PRPTY_NAM occurs in two tables, each time as field 0 with 30
// characters. RETURN starts at row 15 of the 29.
const BAPIFIELDINFO s_fields47[] = {
    // CELL_DATA
    {"CELL_ORDINAL", 0, 0, BTYPE_INT, 4, 0},
    {"VALUE", 1, 0, BTYPE_CHAR, 22, 0},
    {"FORMATTED_VALUE", 2, 0, BTYPE_CHAR, 40, 0},
    {"VALUE_TYPE", 3, 0, BTYPE_CHAR, 1, 0},
    {"CURRENCY", 4, 0, BTYPE_CHAR, 5, 0},
    {"UNIT", 5, 0, BTYPE_CHAR, 3, 0},
    {"MWKZ", 6, 0, BTYPE_CHAR, 1, 0},
    {"NUM_SCALE", 7, 0, BTYPE_CHAR, 1, 0},
    {"NUM_PREC", 8, 0, BTYPE_CHAR, 1, 0},
    {"CELL_STATUS", 9, 0, BTYPE_CHAR, 1, 0},
    {"BACK_COLOR", 10, 0, BTYPE_CHAR, 8, 0},
    // CELL_PROPS
    {"PRPTY_NAM", 0, 0, BTYPE_CHAR, 30, 0},
    {"CELL_ORDINAL", 1, 0, BTYPE_INT, 4, 0},
    {"PRPTY_VALUE", 2, 0, BTYPE_CHAR, 143, 0},
    // CELL_PROP_NAMES
    {"PRPTY_NAM", 0, 0, BTYPE_CHAR, 30, 0},
    // RETURN
    {"TYPE", 0, 0, BTYPE_CHAR, 1, 0},
    {"ID", 1, 0, BTYPE_CHAR, 20, 0},
    {"NUMBER", 2, 0, BTYPE_CHAR, 3, 0},
    {"MESSAGE", 3, 0, BTYPE_CHAR, 220, 0},
    {"LOG_NO", 4, 0, BTYPE_CHAR, 20, 0},
    {"LOG_MSG_NO", 5, 0, BTYPE_CHAR, 6, 0},
    {"MESSAGE_V1", 6, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V2", 7, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V3", 8, 0, BTYPE_CHAR, 50, 0},
    {"MESSAGE_V4", 9, 0, BTYPE_CHAR, 50, 0},
    {"PARAMETER", 10, 0, BTYPE_CHAR, 32, 0},
    {"ROW", 11, 0, BTYPE_INT, 4, 0},
    {"FIELD", 12, 0, BTYPE_CHAR, 30, 0},
    {"SYSTEM", 13, 0, BTYPE_CHAR, 10, 0},
};

// The index of a row is the type number that GetCatalogueEntry is given, so the order is part of
// the interface: a row inserted in the middle would shift the types behind it. A row has the name
// and then three lists with their counts, for scalars, composites and fields. Entry 1 takes no
// scalars and therefore has a null list with count 0. Slot 0 is empty so that the types can start
// at 1, and slot 42 points to the long form.
const CBapiCatalogueEntry s_catalogue[] = {
    {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"BAPI_MDPROVIDER_GET_CATALOGS", nullptr, 0, s_cParams1, COUNT_OF(s_cParams1), s_fields1, COUNT_OF(s_fields1)},
    {"BAPI_MDPROVIDER_GET_CUBES", s_sParams2, COUNT_OF(s_sParams2), s_cParams2, COUNT_OF(s_cParams2), s_fields2, COUNT_OF(s_fields2)},
    {"BAPI_MDPROVIDER_GET_DIMENSIONS", s_sParams3, COUNT_OF(s_sParams3), s_cParams3, COUNT_OF(s_cParams3), s_fields3, COUNT_OF(s_fields3)},
    {"BAPI_MDPROVIDER_GET_HIERARCHYS", s_sParams4, COUNT_OF(s_sParams4), s_cParams4, COUNT_OF(s_cParams4), s_fields4, COUNT_OF(s_fields4)},
    {"BAPI_MDPROVIDER_GET_LEVELS", s_sParams5, COUNT_OF(s_sParams5), s_cParams5, COUNT_OF(s_cParams5), s_fields5, COUNT_OF(s_fields5)},
    {"BAPI_MDPROVIDER_GET_MEASURES", s_sParams6, COUNT_OF(s_sParams6), s_cParams6, COUNT_OF(s_cParams6), s_fields6, COUNT_OF(s_fields6)},
    {"BAPI_MDPROVIDER_GET_MEMBERS", s_sParams7, COUNT_OF(s_sParams7), s_cParams7, COUNT_OF(s_cParams7), s_fields7, COUNT_OF(s_fields7)},
    {"BAPI_MDPROVIDER_GET_PROPERTIES", s_sParams8, COUNT_OF(s_sParams8), s_cParams8, COUNT_OF(s_cParams8), s_fields8, COUNT_OF(s_fields8)},
    {"BAPI_MDPROVIDER_GET_VARIABLES", s_sParams9, COUNT_OF(s_sParams9), s_cParams9, COUNT_OF(s_cParams9), s_fields9, COUNT_OF(s_fields9)},
    {"BAPI_MDPROVIDER_RESOLVE_NAMES", s_sParams10, COUNT_OF(s_sParams10), s_cParams10, COUNT_OF(s_cParams10), s_fields10, COUNT_OF(s_fields10)},
    {"BAPI_MDPROVIDER_GET_KEY_DATE", s_sParams11, COUNT_OF(s_sParams11), s_cParams11, COUNT_OF(s_cParams11), s_fields11, COUNT_OF(s_fields11)},
    {"BAPI_MDPROVIDER_SET_KEY_DATE", s_sParams12, COUNT_OF(s_sParams12), s_cParams12, COUNT_OF(s_cParams12), s_fields12, COUNT_OF(s_fields12)},
    {"BAPI_MDDATASET_CHECK_SYNTAX", s_sParams13, COUNT_OF(s_sParams13), s_cParams13, COUNT_OF(s_cParams13), s_fields13, COUNT_OF(s_fields13)},
    {"BAPI_MDDATASET_CREATE_OBJECT", s_sParams14, COUNT_OF(s_sParams14), s_cParams14, COUNT_OF(s_cParams14), s_fields14, COUNT_OF(s_fields14)},
    {"BAPI_MDDATASET_DELETE_OBJECT", s_sParams15, COUNT_OF(s_sParams15), s_cParams15, COUNT_OF(s_cParams15), s_fields15, COUNT_OF(s_fields15)},
    {"BAPI_MDDATASET_FIND_CELL", s_sParams16, COUNT_OF(s_sParams16), s_cParams16, COUNT_OF(s_cParams16), s_fields16, COUNT_OF(s_fields16)},
    {"BAPI_MDDATASET_FIND_TUPLE", s_sParams17, COUNT_OF(s_sParams17), s_cParams17, COUNT_OF(s_cParams17), s_fields17, COUNT_OF(s_fields17)},
    {"BAPI_MDDATASET_GET_AXIS_INFO", s_sParams18, COUNT_OF(s_sParams18), s_cParams18, COUNT_OF(s_cParams18), s_fields18, COUNT_OF(s_fields18)},
    {"BAPI_MDDATASET_GET_AXIS_DATA", s_sParams19, COUNT_OF(s_sParams19), s_cParams19, COUNT_OF(s_cParams19), s_fields19, COUNT_OF(s_fields19)},
    {"BAPI_MDDATASET_GET_CELL_DATA", s_sParams20, COUNT_OF(s_sParams20), s_cParams20, COUNT_OF(s_cParams20), s_fields20, COUNT_OF(s_fields20)},
    {"BAPI_MDDATASET_SELECT_DATA", s_sParams21, COUNT_OF(s_sParams21), s_cParams21, COUNT_OF(s_cParams21), s_fields21, COUNT_OF(s_fields21)},
    {"BAPI_MDDATASET_GET_FS_DATA", s_sParams22, COUNT_OF(s_sParams22), s_cParams22, COUNT_OF(s_cParams22), s_fields22, COUNT_OF(s_fields22)},
    {"BAPI_MDDATASET_SET_COMMAND_TXT", s_sParams23, COUNT_OF(s_sParams23), s_cParams23, COUNT_OF(s_cParams23), s_fields23, COUNT_OF(s_fields23)},
    {"BAPI_MDDATASET_GET_FLAT_DATA", s_sParams24, COUNT_OF(s_sParams24), s_cParams24, COUNT_OF(s_cParams24), s_fields24, COUNT_OF(s_fields24)},
    {"BAPI_TDPROVIDER_GET_TABLES", s_sParams25, COUNT_OF(s_sParams25), s_cParams25, COUNT_OF(s_cParams25), s_fields25, COUNT_OF(s_fields25)},
    {"BAPI_TDPROVIDER_GET_COLUMNS", s_sParams26, COUNT_OF(s_sParams26), s_cParams26, COUNT_OF(s_cParams26), s_fields26, COUNT_OF(s_fields26)},
    {"BAPI_TDINFOSET_CREATE_OBJECT", s_sParams27, COUNT_OF(s_sParams27), s_cParams27, COUNT_OF(s_cParams27), s_fields27, COUNT_OF(s_fields27)},
    {"BAPI_TDINFOSET_DELETE_OBJECT", s_sParams28, COUNT_OF(s_sParams28), s_cParams28, COUNT_OF(s_cParams28), s_fields28, COUNT_OF(s_fields28)},
    {"BAPI_TDINFOSET_GET_DATA", s_sParams29, COUNT_OF(s_sParams29), s_cParams29, COUNT_OF(s_cParams29), s_fields29, COUNT_OF(s_fields29)},
    {"BAPI_TDINFOSET_SELECT_DATA", s_sParams30, COUNT_OF(s_sParams30), s_cParams30, COUNT_OF(s_cParams30), s_fields30, COUNT_OF(s_fields30)},
    {"BAPI_TDINFOSET_SET_COMMAND_TXT", s_sParams31, COUNT_OF(s_sParams31), s_cParams31, COUNT_OF(s_cParams31), s_fields31, COUNT_OF(s_fields31)},
    {"BAPI_CUBE_GETLIST", s_sParams32, COUNT_OF(s_sParams32), s_cParams32, COUNT_OF(s_cParams32), s_fields32, COUNT_OF(s_fields32)},
    {"BAPI_CUBE_GETDETAIL", s_sParams33, COUNT_OF(s_sParams33), s_cParams33, COUNT_OF(s_cParams33), s_fields33, COUNT_OF(s_fields33)},
    {"BAPI_IOBJ_GETDETAIL", s_sParams34, COUNT_OF(s_sParams34), s_cParams34, COUNT_OF(s_cParams34), s_fields34, COUNT_OF(s_fields34)},
    {"BAPI_ISOURCE_HI_T_GETDETAIL", s_sParams35, COUNT_OF(s_sParams35), s_cParams35, COUNT_OF(s_cParams35), s_fields35, COUNT_OF(s_fields35)},
    {"SO_USER_LIST_READ", s_sParams36, COUNT_OF(s_sParams36), s_cParams36, COUNT_OF(s_cParams36), s_fields36, COUNT_OF(s_fields36)},
    {"BAPI_USER_GET_DETAIL", s_sParams37, COUNT_OF(s_sParams37), s_cParams37, COUNT_OF(s_cParams37), s_fields37, COUNT_OF(s_fields37)},
    {"PRGN_J2EE_GET_ROLES", s_sParams38, COUNT_OF(s_sParams38), s_cParams38, COUNT_OF(s_cParams38), s_fields38, COUNT_OF(s_fields38)},
    {"RFC_READ_TABLE", s_sParams39, COUNT_OF(s_sParams39), s_cParams39, COUNT_OF(s_cParams39), s_fields39, COUNT_OF(s_fields39)},
    {"DELIVERY_GET_INSTALLED_COMPS", s_sParams40, COUNT_OF(s_sParams40), s_cParams40, COUNT_OF(s_cParams40), s_fields40, COUNT_OF(s_fields40)},
    {"RFC_ABAP_INSTALL_AND_RUN", s_sParams41, COUNT_OF(s_sParams41), s_cParams41, COUNT_OF(s_cParams41), s_fields41, COUNT_OF(s_fields41)},
    {"RSZ_X_VALUES_GET", s_sParams42, COUNT_OF(s_sParams42), s_cParams42Long, COUNT_OF(s_cParams42Long), s_fields42Long, COUNT_OF(s_fields42Long)},
    {"RSNDI_SHIE_STRUCTURE_GET3", s_sParams43, COUNT_OF(s_sParams43), s_cParams43, COUNT_OF(s_cParams43), s_fields43, COUNT_OF(s_fields43)},
    {"RSR_MDX_CREATE_OBJECT", s_sParams44, COUNT_OF(s_sParams44), s_cParams44, COUNT_OF(s_cParams44), s_fields44, COUNT_OF(s_fields44)},
    {"RSR_MDX_GET_AXIS_INFO", s_sParams45, COUNT_OF(s_sParams45), s_cParams45, COUNT_OF(s_cParams45), s_fields45, COUNT_OF(s_fields45)},
    {"RSR_MDX_GET_AXIS_DATA", s_sParams46, COUNT_OF(s_sParams46), s_cParams46, COUNT_OF(s_cParams46), s_fields46, COUNT_OF(s_fields46)},
    {"RSR_MDX_GET_CELL_DATA", s_sParams47, COUNT_OF(s_sParams47), s_cParams47, COUNT_OF(s_cParams47), s_fields47, COUNT_OF(s_fields47)},
};
// clang-format on

#undef COUNT_OF

// The size is 48 and includes the empty slot 0, so the highest valid type is one less, 47.
const unsigned kCatalogueSize = static_cast<unsigned>(sizeof(s_catalogue) / sizeof(s_catalogue[0]));
// Stops the build when a row is added or lost. It compares the number only; two rows in exchanged
// order would pass, so the order has to be checked against the type numbers by hand.
static_assert(sizeof(s_catalogue) / sizeof(s_catalogue[0]) == 48, "47 types and the unused slot 0");

// Stands outside the table because type 42 has just one slot. Name and scalar list are shared with
// the long form; composites and fields are its own. The sizes are written out with sizeof since
// COUNT_OF is undefined by now, and the 1 is the number of rows in s_sParams42, which must be
// raised by hand if that list grows.
const CBapiCatalogueEntry s_valuesShort = {
    "RSZ_X_VALUES_GET",
    s_sParams42,
    1,
    s_cParams42Short,
    static_cast<unsigned>(sizeof(s_cParams42Short) / sizeof(s_cParams42Short[0])),
    s_fields42Short,
    static_cast<unsigned>(sizeof(s_fields42Short) / sizeof(s_fields42Short[0]))};

}  // namespace

// Finds the interface for a type number, with null for a number outside 1 to 47. The entries are
// constants with static lifetime, so the pointer stays valid for the whole run and must not be
// freed. bLongValues matters for RSZ_X_VALUES_GET alone; IsLongValuesRelease below derives such a
// flag from a release text.
const CBapiCatalogueEntry* GetCatalogueEntry(int type, bool bLongValues)
{
    // Values below 1 are sorted out first, which covers slot 0 and makes the cast harmless: only
    // positive numbers reach the unsigned comparison. Type 47 passes, 48 gives null.
    if (type < 1 || static_cast<unsigned>(type) >= kCatalogueSize)
        return nullptr;
    // This test must come before the table access, because slot 42 has the long form and would be
    // returned for older releases as well.
    if (type == RSZ_X_VALUES_GET && !bLongValues)
        return &s_valuesShort;
    return &s_catalogue[type];
}

// Tells whether a release text means 740 or later, by putting its digits together into one number
// and passing over the dots between them. Both "740" and "7.40" give 740 and so true, while "7.31"
// gives 731 and false. The text needs its three digits: "7.4" is read as 74. Text without a
// number, such as an empty one, gives false.
bool IsLongValuesRelease(const char* release)
{
    // An unknown release counts as an old one, so the caller gets the short form.
    if (release == nullptr)
        return false;
    const char* p = release;
    // Only blanks are skipped, so a text padded on the left is still read; a tab or a letter in
    // front ends the loop below at once, with the answer false.
    while (*p == ' ')
        ++p;
    // Nine digits are at most 999999999, which fits even where long has 32 bits. The digit limit
    // of the loop is what keeps the multiplication from overflowing.
    long value = 0;
    // Counts the digits taken, for two purposes: it limits the length of the number and tells a
    // leading dot from one between digits.
    int digits = 0;
    // Stops at the end of the text or after nine digits, whichever comes first. Dots do not count
    // towards the limit.
    for (; *p != '\0' && digits < 9; ++p) {
        // The cast is needed because isdigit is undefined for negative values, which a character
        // above 127 has where char is signed.
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            // Moves the digits read so far one place to the left and adds the new one: for "7.40"
            // the value goes 7, 74, 740, and the dot in between leaves it as it is.
            value = value * 10 + (*p - '0');
            ++digits;
        } else if (*p != '.' || digits == 0) {
            // Reached by a character that is neither digit nor dot, or by a dot before the first
            // digit. What was read so far stands, so "740 SP2" still gives 740, while ".740" ends
            // with no digit at all.
            break;
        }
    }
    // The comparison is numeric and includes 740 itself. Comparing the texts instead would go
    // wrong with dots and leading blanks.
    return digits > 0 && value >= 740;
}
