// Descriptions of a function module's interface, shared by the compiled-in catalogue, discovery, the
// interface cache file and the dump, and the numbers of the compiled-in function modules.
#ifndef VORLINKEX_CBAPICATALOG_H
#define VORLINKEX_CBAPICATALOG_H

#include <vorlinkex/cbapicomp.h>
#include <vorlinkex/cbapidata.h>

// One scalar parameter. The cache file checks sizeof against its version field, so the layout is fixed.
struct SParameter {
    const char* name;
    BAPI_TYPE nType;
    unsigned nLength;
    unsigned nDirection;  // 0 import, 1 export
    unsigned nReserved;   // always 0
};

// One structure or table parameter; its nFieldCount field descriptions follow those of the parameters
// before it in one BAPIFIELDINFO array.
struct CParameter {
    const char* name;
    unsigned nLength;  // record length, row length of a table
    unsigned nFieldCount;
    unsigned nDirection;  // structure: 0 import, 1 export; table: its auto-delete flag
    unsigned nKind;       // 0 table, 1 structure
};

static_assert(sizeof(SParameter) == 24, "SParameter is 24 bytes in the cache file header");
static_assert(sizeof(CParameter) == 24, "CParameter is 24 bytes in the cache file header");

// The function modules whose interfaces are compiled in. 0 is not a catalogue entry: it marks a
// function whose interface was discovered at run time.
enum FunctionType {
    BAPI_MDPROVIDER_GET_CATALOGS = 1,
    BAPI_MDPROVIDER_GET_CUBES = 2,
    BAPI_MDPROVIDER_GET_DIMENSIONS = 3,
    BAPI_MDPROVIDER_GET_HIERARCHYS = 4,
    BAPI_MDPROVIDER_GET_LEVELS = 5,
    BAPI_MDPROVIDER_GET_MEASURES = 6,
    BAPI_MDPROVIDER_GET_MEMBERS = 7,
    BAPI_MDPROVIDER_GET_PROPERTIES = 8,
    BAPI_MDPROVIDER_GET_VARIABLES = 9,
    BAPI_MDPROVIDER_RESOLVE_NAMES = 10,
    BAPI_MDPROVIDER_GET_KEY_DATE = 11,
    BAPI_MDPROVIDER_SET_KEY_DATE = 12,
    BAPI_MDDATASET_CHECK_SYNTAX = 13,
    BAPI_MDDATASET_CREATE_OBJECT = 14,
    BAPI_MDDATASET_DELETE_OBJECT = 15,
    BAPI_MDDATASET_FIND_CELL = 16,
    BAPI_MDDATASET_FIND_TUPLE = 17,
    BAPI_MDDATASET_GET_AXIS_INFO = 18,
    BAPI_MDDATASET_GET_AXIS_DATA = 19,
    BAPI_MDDATASET_GET_CELL_DATA = 20,
    BAPI_MDDATASET_SELECT_DATA = 21,
    BAPI_MDDATASET_GET_FS_DATA = 22,
    BAPI_MDDATASET_SET_COMMAND_TXT = 23,
    BAPI_MDDATASET_GET_FLAT_DATA = 24,
    BAPI_TDPROVIDER_GET_TABLES = 25,
    BAPI_TDPROVIDER_GET_COLUMNS = 26,
    BAPI_TDINFOSET_CREATE_OBJECT = 27,
    BAPI_TDINFOSET_DELETE_OBJECT = 28,
    BAPI_TDINFOSET_GET_DATA = 29,
    BAPI_TDINFOSET_SELECT_DATA = 30,
    BAPI_TDINFOSET_SET_COMMAND_TXT = 31,
    BAPI_CUBE_GETLIST = 32,
    BAPI_CUBE_GETDETAIL = 33,
    BAPI_IOBJ_GETDETAIL = 34,
    BAPI_ISOURCE_HI_T_GETDETAIL = 35,
    SO_USER_LIST_READ = 36,
    BAPI_USER_GET_DETAIL = 37,
    PRGN_J2EE_GET_ROLES = 38,
    RFC_READ_TABLE = 39,
    DELIVERY_GET_INSTALLED_COMPS = 40,
    RFC_ABAP_INSTALL_AND_RUN = 41,
    RSZ_X_VALUES_GET = 42,
    RSNDI_SHIE_STRUCTURE_GET3 = 43,
    RSR_MDX_CREATE_OBJECT = 44,
    RSR_MDX_GET_AXIS_INFO = 45,
    RSR_MDX_GET_AXIS_DATA = 46,
    RSR_MDX_GET_CELL_DATA = 47,
};

#endif  // VORLINKEX_CBAPICATALOG_H
