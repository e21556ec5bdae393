// The compiled-in catalogue: every type builds with its full interface and no remote call, the
// layouts the data classes compute match the record lengths, and threads may build one type at once.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>

#include "trace_capture.h"

namespace {

// No connection is needed: catalogue functions are built without a remote call. The handle is only
// stored (type 42 asks it for the partner's release and finds none).
const uint64_t kNoPartner = 1;

// Pairs an enumerator with its own spelling, so that the loop below can check the name a built
// function reports as well as its number.
struct TypeName {
    FunctionType type;
    const char* name;
};
// The # operator turns the argument into text exactly as it is written in the table, so number and
// name come from one token and cannot drift apart.
#define VX_TYPE(t)                                                                                                     \
    {                                                                                                                  \
        t, #t                                                                                                          \
    }
// The order is part of the check: the entry at index i must have the enumerator value i + 1.
// RSZ_X_VALUES_GET, for example, stands at index 41 and is type 42. A new type therefore goes at
// the place its value demands, and the count of 47 in the test below has to grow with it.
const TypeName kTypes[] = {
    VX_TYPE(BAPI_MDPROVIDER_GET_CATALOGS),
    VX_TYPE(BAPI_MDPROVIDER_GET_CUBES),
    VX_TYPE(BAPI_MDPROVIDER_GET_DIMENSIONS),
    VX_TYPE(BAPI_MDPROVIDER_GET_HIERARCHYS),
    VX_TYPE(BAPI_MDPROVIDER_GET_LEVELS),
    VX_TYPE(BAPI_MDPROVIDER_GET_MEASURES),
    VX_TYPE(BAPI_MDPROVIDER_GET_MEMBERS),
    VX_TYPE(BAPI_MDPROVIDER_GET_PROPERTIES),
    VX_TYPE(BAPI_MDPROVIDER_GET_VARIABLES),
    VX_TYPE(BAPI_MDPROVIDER_RESOLVE_NAMES),
    VX_TYPE(BAPI_MDPROVIDER_GET_KEY_DATE),
    VX_TYPE(BAPI_MDPROVIDER_SET_KEY_DATE),
    VX_TYPE(BAPI_MDDATASET_CHECK_SYNTAX),
    VX_TYPE(BAPI_MDDATASET_CREATE_OBJECT),
    VX_TYPE(BAPI_MDDATASET_DELETE_OBJECT),
    VX_TYPE(BAPI_MDDATASET_FIND_CELL),
    VX_TYPE(BAPI_MDDATASET_FIND_TUPLE),
    VX_TYPE(BAPI_MDDATASET_GET_AXIS_INFO),
    VX_TYPE(BAPI_MDDATASET_GET_AXIS_DATA),
    VX_TYPE(BAPI_MDDATASET_GET_CELL_DATA),
    VX_TYPE(BAPI_MDDATASET_SELECT_DATA),
    VX_TYPE(BAPI_MDDATASET_GET_FS_DATA),
    VX_TYPE(BAPI_MDDATASET_SET_COMMAND_TXT),
    VX_TYPE(BAPI_MDDATASET_GET_FLAT_DATA),
    VX_TYPE(BAPI_TDPROVIDER_GET_TABLES),
    VX_TYPE(BAPI_TDPROVIDER_GET_COLUMNS),
    VX_TYPE(BAPI_TDINFOSET_CREATE_OBJECT),
    VX_TYPE(BAPI_TDINFOSET_DELETE_OBJECT),
    VX_TYPE(BAPI_TDINFOSET_GET_DATA),
    VX_TYPE(BAPI_TDINFOSET_SELECT_DATA),
    VX_TYPE(BAPI_TDINFOSET_SET_COMMAND_TXT),
    VX_TYPE(BAPI_CUBE_GETLIST),
    VX_TYPE(BAPI_CUBE_GETDETAIL),
    VX_TYPE(BAPI_IOBJ_GETDETAIL),
    VX_TYPE(BAPI_ISOURCE_HI_T_GETDETAIL),
    VX_TYPE(SO_USER_LIST_READ),
    VX_TYPE(BAPI_USER_GET_DETAIL),
    VX_TYPE(PRGN_J2EE_GET_ROLES),
    VX_TYPE(RFC_READ_TABLE),
    VX_TYPE(DELIVERY_GET_INSTALLED_COMPS),
    VX_TYPE(RFC_ABAP_INSTALL_AND_RUN),
    VX_TYPE(RSZ_X_VALUES_GET),
    VX_TYPE(RSNDI_SHIE_STRUCTURE_GET3),
    VX_TYPE(RSR_MDX_CREATE_OBJECT),
    VX_TYPE(RSR_MDX_GET_AXIS_INFO),
    VX_TYPE(RSR_MDX_GET_AXIS_DATA),
    VX_TYPE(RSR_MDX_GET_CELL_DATA),
};
#undef VX_TYPE

// Returns the text the factory throws for a type, or an empty string when the build succeeds. An
// exception of another kind is not caught here and fails the calling test.
std::string Thrown(FunctionType type)
{
    try {
        CreateFunctionClassFactory(type, kNoPartner);
    } catch (const char* text) {
        // The return copies the characters into a std::string, so callers compare text and not
        // addresses.
        return text;
    }
    return "";
}

// The record of a structure or table parameter, found by its name.
const CBapiComplex* Complex(CBapiFunction& f, const char* name)
{
    // Tables are looked up first, then exports, then imports; a name that is both an export and an
    // import yields the export. The smart pointers here are local, so the raw pointer handed back
    // is for use while the caller still holds the function.
    WQFSmartPointer<CBapiTable> table = f.GetTableParam(name);
    if (table)
        return table.get();
    WQFSmartPointer<CBapiImpExp> param = f.GetExportParam(name);
    if (!param)
        param = f.GetImportParam(name);
    // A scalar has no record. Testing for it here is what makes the downcast below valid, and
    // callers get a null pointer both for a scalar and for an unknown name.
    if (!param || param->IsSimpleParam())
        return nullptr;
    return static_cast<CBapiStruct*>(param.get());
}

TEST(CatalogueTest, EveryTypeBuildsWithItsWholeInterface)
{
    // Guards the table itself: a type left out would otherwise go unchecked without any failure.
    ASSERT_EQ(47u, sizeof(kTypes) / sizeof(kTypes[0]));
    for (size_t i = 0; i < sizeof(kTypes) / sizeof(kTypes[0]); ++i) {
        const TypeName& t = kTypes[i];
        SCOPED_TRACE(t.name);
        // Values start at 1, so index 0 must hold type 1 and index 46 type 47. A gap or a swapped
        // pair stops the test here, before a wrong function is built.
        ASSERT_EQ(static_cast<int>(i) + 1, static_cast<int>(t.type));
        WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(t.type, kNoPartner);
        ASSERT_TRUE(f);
        EXPECT_STREQ(t.name, f->GetFunctionName());
        EXPECT_EQ(t.type, f->GetFunctionType());
        EXPECT_EQ(kNoPartner, f->GetConnection());
        // The field list belongs to interfaces read at run time. For a catalogue type it stays
        // empty, and the fields are reached through the parameters' own records instead.
        EXPECT_EQ(0, f->GetFieldCount());
        EXPECT_EQ(nullptr, f->GetFields());

        // The totals are counted again from the raw descriptions and compared at the end with the
        // counts the function reports.
        int nImports = 0, nExports = 0, nTables = 0;
        for (int s = 0; s < f->GetSParamCount(); ++s) {
            const SParameter& sp = f->GetSParams()[s];
            EXPECT_EQ(0u, sp.nReserved);
            (sp.nDirection == 0 ? nImports : nExports) += 1;
        }
        for (int c = 0; c < f->GetCParamCount(); ++c) {
            // A kind of 0 is a table and counts as one whatever its direction says. Only
            // structures are sorted into imports (direction 0) and exports, together with the
            // scalars above.
            const CParameter& cp = f->GetCParams()[c];
            SCOPED_TRACE(cp.name);
            if (cp.nKind == 0)
                ++nTables;
            else
                (cp.nDirection == 0 ? nImports : nExports) += 1;
            // Each layout the data classes compute ends exactly at the record length.
            const CBapiComplex* complex = Complex(*f, cp.name);
            ASSERT_NE(nullptr, complex);
            // This has to hold before the columns are walked, since a wrong field count would make
            // the length comparison and the loop meaningless.
            ASSERT_EQ(static_cast<int>(cp.nFieldCount), complex->GetFieldCount());
            EXPECT_EQ(static_cast<int>(cp.nLength), complex->GetTotalLength());
            for (int col = 0; col < complex->GetFieldCount(); ++col)
                EXPECT_EQ(col, complex->GetFieldInfo(col)->nColumn);
        }
        // A structure raises the import or export count just as a scalar does, while a table
        // raises neither.
        EXPECT_EQ(nImports, f->GetImportCount());
        EXPECT_EQ(nExports, f->GetExportCount());
        EXPECT_EQ(nTables, f->GetTableCount());
    }
}

// Valid types run from 1 to 47, so 0 and 48 are the nearest values outside on either side, and -1
// covers a negative number.
TEST(CatalogueTest, UnknownTypesAreRefused)
{
    // The refusal is also written as a debug block, which this test looks for at trace level 10.
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
    EXPECT_EQ("Unknown BAPI ID Requested!", Thrown(static_cast<FunctionType>(0)));
    EXPECT_EQ("Unknown BAPI ID Requested!", Thrown(static_cast<FunctionType>(48)));
    EXPECT_EQ("Unknown BAPI ID Requested!", Thrown(static_cast<FunctionType>(-1)));
    EXPECT_TRUE(vxtest::HasDebugBlock(trace.Take(), "CreateFunctionClassFactory", "Unknown BAPI function !"));
    // The level is set through a static call and outlasts the test, so it is put back to 1 for the
    // tests that follow.
    vxtest::TraceCapture::At(1);
}

TEST(CatalogueTest, ReturnStructureOfTheProviderBapis)
{
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_MDPROVIDER_GET_CATALOGS, kNoPartner);
    EXPECT_EQ(0, f->GetSParamCount());
    WQFSmartPointer<CBapiTable> catalogs = f->GetTableParam("CATALOGS");
    ASSERT_TRUE(catalogs);
    EXPECT_EQ(32, catalogs->GetLength());
    EXPECT_EQ(1, catalogs->GetFieldCount());

    const CBapiComplex* ret = Complex(*f, "RETURN");
    ASSERT_NE(nullptr, ret);
    // The fields follow one another without gaps except before ROW: PARAMETER ends at 470 + 32 =
    // 502, and the four-byte integer moves up to 504. The last field then ends at 538 + 10 = 548,
    // the record length checked below.
    const struct {
        const char* name;
        int nOffset, nType, nLength;
    } expected[] = {
        {"TYPE", 0, BTYPE_CHAR, 1},          {"ID", 1, BTYPE_CHAR, 20},           {"NUMBER", 21, BTYPE_CHAR, 3},
        {"MESSAGE", 24, BTYPE_CHAR, 220},    {"LOG_NO", 244, BTYPE_CHAR, 20},     {"LOG_MSG_NO", 264, BTYPE_CHAR, 6},
        {"MESSAGE_V1", 270, BTYPE_CHAR, 50}, {"MESSAGE_V2", 320, BTYPE_CHAR, 50}, {"MESSAGE_V3", 370, BTYPE_CHAR, 50},
        {"MESSAGE_V4", 420, BTYPE_CHAR, 50}, {"PARAMETER", 470, BTYPE_CHAR, 32},  {"ROW", 504, BTYPE_INT, 4},
        {"FIELD", 508, BTYPE_CHAR, 30},      {"SYSTEM", 538, BTYPE_CHAR, 10},
    };
    // The loop indexes both lists up to 14, so a different count has to stop the test first.
    ASSERT_EQ(14, ret->GetFieldCount());
    for (int i = 0; i < 14; ++i) {
        const BAPIFIELDINFO* info = ret->GetFieldInfo(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(expected[i].name, info->name);
        EXPECT_EQ(expected[i].nOffset, info->nOffset);
        EXPECT_EQ(expected[i].nType, info->nType);
        EXPECT_EQ(expected[i].nLength, info->nLength);
    }
    EXPECT_EQ(548, ret->GetTotalLength());

    // RETURN is a structure in this function, so a return value can be had at once. No call has
    // been made yet, which is why its type is still empty.
    WQFSmartPointer<CBapiReturn> value = f->GetFunctionReturnValue();
    ASSERT_TRUE(value);
    EXPECT_EQ(1, value->GetType().IsEmpty());
}

TEST(CatalogueTest, UserDetailHasItsReturnAsATable)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_USER_GET_DETAIL, kNoPartner);
    // The 24 complex parameters are made up of 19 tables and 5 export structures.
    EXPECT_EQ(24, f->GetCParamCount());
    EXPECT_EQ(19, f->GetTableCount());
    EXPECT_EQ(5, f->GetExportCount());
    EXPECT_TRUE(f->GetTableParam("RETURN"));
    // Drops what the build may have traced, so that the block found below can only come from the
    // request for the return value.
    trace.Take();
    // The return value is read from a structure. With RETURN present only as a table the function
    // hands back a null pointer and writes an error block, but does not throw.
    EXPECT_FALSE(f->GetFunctionReturnValue());
    EXPECT_TRUE(vxtest::HasErrorBlock(trace.Take(), "CBapiFunction::GetFunctionReturnValue", "Parameter Failure!"));
}

TEST(CatalogueTest, NotableLayouts)
{
    // These records pin down exact numbers. The test over all types compares a layout with the
    // length in its own description, and would pass if both were wrong together.
    WQFSmartPointer<CBapiFunction> detail = CreateFunctionClassFactory(BAPI_IOBJ_GETDETAIL, kNoPartner);
    const CBapiComplex* details = Complex(*detail, "DETAILS");
    ASSERT_NE(nullptr, details);
    EXPECT_EQ(88, details->GetFieldCount());
    EXPECT_EQ(886, details->GetTotalLength());

    WQFSmartPointer<CBapiFunction> read = CreateFunctionClassFactory(RFC_READ_TABLE, kNoPartner);
    WQFSmartPointer<CBapiTable> data = read->GetTableParam("DATA");
    ASSERT_TRUE(data);
    ASSERT_EQ(1, data->GetFieldCount());
    EXPECT_STREQ("WA", data->GetFieldInfo(0)->name);
    EXPECT_EQ(512, data->GetLength());

    // COORDINATES is an INT described with length 10: it starts aligned at 8 and the record is 20.
    WQFSmartPointer<CBapiFunction> axis = CreateFunctionClassFactory(RSR_MDX_GET_AXIS_INFO, kNoPartner);
    WQFSmartPointer<CBapiTable> info = axis->GetTableParam("AXIS_INFO");
    ASSERT_TRUE(info);
    EXPECT_EQ(20, info->GetLength());
    EXPECT_EQ(8, info->GetFieldInfo(2)->nOffset);
    EXPECT_EQ(BTYPE_INT, info->GetFieldInfo(2)->nType);
}

TEST(CatalogueTest, TablesCarryTheirAutoDeleteFlag)
{
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_MDPROVIDER_GET_MEMBERS, kNoPartner);
    // On a table the direction tells whether its rows are emptied before a call: 1 empties them, 0
    // keeps what the caller has filled in, as SELECTED_PROPERTIES and RESTRICTIONS need.
    const struct {
        const char* name;
        unsigned nDirection;
    } expected[] = {
        {"MEMBERS", 1}, {"OPTIONAL_PROPERTIES", 1}, {"SELECTED_PROPERTIES", 0}, {"RETURN", 1}, {"RESTRICTIONS", 0}};
    ASSERT_EQ(5, f->GetCParamCount());
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(expected[i].name, f->GetCParams()[i].name);
        EXPECT_EQ(expected[i].nDirection, f->GetCParams()[i].nDirection);
    }
}

TEST(CatalogueTest, ScalarImportsStartEmpty)
{
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_MDPROVIDER_GET_MEMBERS, kNoPartner);
    ASSERT_EQ(15, f->GetImportCount());
    // These two start as six zeros, not as empty text, whereas CAT_NAM below starts with no
    // characters at all.
    for (const char* name : {"START_ROW", "END_ROW"}) {
        WQFSmartPointer<CBapiImpExp> p = f->GetImportParam(name);
        ASSERT_TRUE(p);
        EXPECT_STREQ("000000", static_cast<const char*>(static_cast<CBapiSimple*>(p.get())->Value()));
    }
    WQFSmartPointer<CBapiImpExp> cat = f->GetImportParam("CAT_NAM");
    ASSERT_TRUE(cat);
    EXPECT_STREQ("", static_cast<const char*>(static_cast<CBapiSimple*>(cat.get())->Value()));

    WQFSmartPointer<CBapiFunction> read = CreateFunctionClassFactory(RFC_READ_TABLE, kNoPartner);
    WQFSmartPointer<CBapiImpExp> rows = read->GetImportParam("ROWCOUNT");
    ASSERT_TRUE(rows);
    // The cast picks the numeric conversion of the value; an integer import starts at 0.
    EXPECT_EQ(0, static_cast<int>(static_cast<CBapiSimple*>(rows.get())->Value()));
}

TEST(CatalogueTest, ValueTablesAreShortWhenThePartnerReleaseIsUnknown)
{
    // This is type 42, the one that asks the handle for the partner's release. With none to be
    // found it must still build, using the shorter records.
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(RSZ_X_VALUES_GET, kNoPartner);
    ASSERT_TRUE(f->GetTableParam("E_T_VALUES"));
    EXPECT_EQ(352, f->GetTableParam("E_T_VALUES")->GetLength());
    EXPECT_EQ(150, f->GetTableParam("E_T_ATRVALUES")->GetLength());
}

// Laying out writes offsets: every build must work on its own copy of the descriptions.
TEST(CatalogueTest, ThreadsBuildTheSameTypeAtOnce)
{
    // Built before any thread starts, so the expected offsets come from a build that nothing else
    // could disturb.
    WQFSmartPointer<CBapiFunction> reference = CreateFunctionClassFactory(BAPI_USER_GET_DETAIL, kNoPartner);
    std::vector<int> expected;
    const CBapiComplex* address = Complex(*reference, "ADDRESS");
    for (int i = 0; i < address->GetFieldCount(); ++i)
        expected.push_back(address->GetFieldInfo(i)->nOffset);
    // Anchors the reference to a known number; if it were laid out wrongly itself, the threads
    // could agree with it and prove nothing.
    ASSERT_EQ(1837, expected.back());  // BUILD_LONG, the last of 78 fields

    std::vector<std::thread> threads;
    // One slot per thread, sized in advance: each thread writes only its own element, so no lock
    // is needed.
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t) {
        // The index is captured by value because the loop changes it while the threads run. The
        // two vectors are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([t, &expected, &mismatches] {
            for (int round = 0; round < 10; ++round) {
                WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_USER_GET_DETAIL, kNoPartner);
                const CBapiComplex* a = Complex(*f, "ADDRESS");
                for (int i = 0; i < a->GetFieldCount(); ++i)
                    if (a->GetFieldInfo(i)->nOffset != expected[i])
                        ++mismatches[t];
            }
        });
    }
    // Joining comes before the counts are read, and a thread object destroyed while still joinable
    // would end the program.
    for (std::thread& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(0, m);
    // The compiled-in descriptions themselves are never laid out.
    EXPECT_EQ(nullptr, reference->GetFields());
}

}  // namespace
