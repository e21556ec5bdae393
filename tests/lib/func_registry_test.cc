// The parameter registry of a function object: additions, lookups, the RETURN view, preconditions
// and the reference count.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>

#include "support/thrown_text.h"
#include "trace_capture.h"

namespace {

using vxtest::AssertText;

// Both description arrays are empty, so the parameter counts start at zero and a test sees just
// what it adds itself. Type 0 lies outside the catalogue's range of 1 to 47.
WQFSmartPointer<CBapiFunction> MakeEmpty(const char* name = "Z_VX_REGISTRY")
{
    return WQFSmartPointer<CBapiFunction>(
        new CBapiFunction(1, name, NULL, 0, NULL, 0, NULL, static_cast<FunctionType>(0)));
}

// Returned as the base type because the import and export lists share it. Each call makes a new
// object, so two calls with the same name give two distinct parameters.
WQFSmartPointer<CBapiImpExp> MakeChar(const char* name, int length)
{
    return WQFSmartPointer<CBapiImpExp>(new CBapiSimple(name, BTYPE_CHAR, length, 0, 0));
}

// A duplicate is recognised by object identity, not by name: the second add of p returns 0 and
// leaves the count at 1, while another MATNR object raises it to 2.
TEST(RegistryTest, TheSameObjectIsAddedOnceButNamesAreNotChecked)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    WQFSmartPointer<CBapiFunction> f = MakeEmpty();
    WQFSmartPointer<CBapiImpExp> p = MakeChar("MATNR", 18);
    EXPECT_EQ(1, f->AddImportParam(p));
    // Empties the capture, so the text taken after the refused add holds that add's output alone.
    trace.Take();
    EXPECT_EQ(0, f->AddImportParam(p));
    const std::string text = trace.Take();
    EXPECT_NE(std::string::npos, text.find(">>> Error: AddImportParam\n"));
    EXPECT_NE(std::string::npos, text.find("    Function : Z_VX_REGISTRY\n"));
    EXPECT_NE(std::string::npos, text.find("    Couldn't add parameter MATNR to parameter list !\n"));
    EXPECT_EQ(1, f->GetImportCount());

    EXPECT_EQ(1, f->AddImportParam(MakeChar("MATNR", 18)));
    EXPECT_EQ(2, f->GetImportCount());
    // The first of equal names is found.
    EXPECT_EQ(p.get(), f->GetImportParam("MATNR").get());

    // Tables follow the same identity rule in a list of their own, and the refusal names the table
    // list instead of the parameter list.
    WQFSmartPointer<CBapiTable> t(new CBapiTable("LINES", 0, 0));
    EXPECT_EQ(1, f->AddTableParam(t));
    trace.Take();
    EXPECT_EQ(0, f->AddTableParam(t));
    EXPECT_NE(std::string::npos, trace.Take().find("    Couldn't add parameter LINES to table list !\n"));
}

TEST(RegistryTest, AdditionsAreTracedAtTheHighestLevelOnly)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(9999);
    WQFSmartPointer<CBapiFunction> f = MakeEmpty();
    trace.Take();
    EXPECT_EQ(1, f->AddExportParam(MakeChar("EV_TEXT", 4)));
    const std::string text = trace.Take();
    EXPECT_NE(std::string::npos, text.find(">>> Info: AddExportParam\n"));
    EXPECT_NE(std::string::npos, text.find("    Parameter 'EV_TEXT' added to 'Z_VX_REGISTRY'\n"));
    // The capture is shared: this changes the level for the reference already held in trace. At
    // 9998, one below the threshold, the addition still returns 1 but writes no info block.
    vxtest::TraceCapture::At(9998);
    EXPECT_EQ(1, f->AddExportParam(MakeChar("EV_MORE", 4)));
    EXPECT_EQ(std::string::npos, trace.Take().find(">>> Info: AddExportParam"));
    // Puts the shared level back so that later tests don't inherit it.
    vxtest::TraceCapture::At(1);
}

TEST(RegistryTest, LookupsCompareWholeNamesExactly)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_MDPROVIDER_GET_CUBES, 1);
    EXPECT_TRUE(f->GetExportParam("RETURN"));
    trace.Take();
    // Case counts, and a miss gives an empty pointer plus a trace message, not an exception.
    EXPECT_FALSE(f->GetExportParam("return"));
    EXPECT_NE(std::string::npos, trace.Take().find("    Parameter 'return' not found !\n"));
    EXPECT_FALSE(f->GetExportParam("RETUR"));
    // CUBE_NAM is the full name. With RETUR above and CUBE_NAME below, this rules out prefix
    // matches in both directions: neither a shortened nor a lengthened name is found.
    EXPECT_TRUE(f->GetImportParam("CUBE_NAM"));
    EXPECT_FALSE(f->GetImportParam("CUBE_NAME"));
    // RETURN exists, but as an export parameter; the import lookup doesn't search the export list.
    EXPECT_FALSE(f->GetImportParam("RETURN"));
    EXPECT_TRUE(f->GetTableParam("CUBES"));
    EXPECT_FALSE(f->GetTableParam("cubes"));
    EXPECT_EQ(nullptr, f->GetStringParam("RETURN"));  // a structure has no string
    // An absent name gives the same null as a structure, so a caller can't tell the two cases
    // apart from the result.
    EXPECT_EQ(nullptr, f->GetStringParam("NONE"));
    vxtest::TraceCapture::At(1);
}

// The expected strings are the asserted expressions themselves, so renaming a checked argument in
// the library changes the text compared here.
TEST(RegistryTest, NullNamesViolateThePreconditions)
{
    WQFSmartPointer<CBapiFunction> f = MakeEmpty();
    EXPECT_EQ("WQF_ASSERT(strParamName != NULL);", AssertText([&] { f->GetImportParam(NULL); }));
    EXPECT_EQ("WQF_ASSERT(strParamName != NULL);", AssertText([&] { f->GetExportParam(NULL); }));
    EXPECT_EQ("WQF_ASSERT(strParamName != NULL);", AssertText([&] { f->GetStringParam(NULL); }));
    EXPECT_EQ("WQF_ASSERT(strTableName != NULL);", AssertText([&] { f->GetTableParam(NULL); }));
    EXPECT_EQ("WQF_ASSERT(param.get() != NULL);",
              AssertText([&] { f->AddImportParam(WQFSmartPointer<CBapiImpExp>()); }));
    EXPECT_EQ("WQF_ASSERT(table.get() != NULL);", AssertText([&] { f->AddTableParam(WQFSmartPointer<CBapiTable>()); }));
}

TEST(RegistryTest, ReturnViewNeedsAReturnStructure)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(1);
    // The name matches but the parameter is a one-character scalar, which has no fields for a
    // return view to read.
    const SParameter scalarReturn[] = {{"RETURN", BTYPE_CHAR, 1, 1, 0}};
    // The type passed is one whose catalogue entry has a RETURN structure. The view is refused all
    // the same, so the registered parameter decides, not the function type.
    WQFSmartPointer<CBapiFunction> scalar(
        new CBapiFunction(1, "Z_VX_SCALAR_RETURN", scalarReturn, 1, NULL, 0, NULL, BAPI_MDPROVIDER_GET_CUBES));
    trace.Take();
    EXPECT_FALSE(scalar->GetFunctionReturnValue());
    EXPECT_TRUE(vxtest::HasErrorBlock(trace.Take(), "CBapiFunction::GetFunctionReturnValue", "Parameter Failure!"));

    WQFSmartPointer<CBapiFunction> none = MakeEmpty();
    EXPECT_FALSE(none->GetFunctionReturnValue());
    EXPECT_TRUE(vxtest::HasErrorBlock(trace.Take(), "CBapiFunction::GetFunctionReturnValue", "Parameter Failure!"));

    // The view follows the structure it was last pointed at.
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_MDDATASET_CHECK_SYNTAX, 1);
    // The value is written through the view and read back through the export parameter. Finding
    // "E" there shows that both work on the same record, with no copying back.
    WQFSmartPointer<CBapiReturn> ret = f->GetFunctionReturnValue();
    ASSERT_TRUE(ret);
    CBapiString type("E");
    ret->SetType(type);
    WQFSmartPointer<CBapiImpExp> structure = f->GetExportParam("RETURN");
    EXPECT_STREQ("E", static_cast<const char*>(static_cast<CBapiStruct*>(structure.get())->FieldValue("TYPE")));
}

// Only kinds 0 (table) and 1 (structure) build a parameter; the fields of any other kind are
// passed over, so the next parameter still gets its own.
TEST(RegistryTest, DescriptionsOfAnUnknownKindBuildNothing)
{
    const CParameter complexes[] = {{"ODD", 4, 1, 1, 7}, {"ROWS", 10, 1, 1, 0}};
    // One flat array serves all parameters in order, each taking as many entries as its field
    // count. ODD uses up X at index 0, so ROWS starts at index 1 with LINE; without that step ROWS
    // would get X.
    const BAPIFIELDINFO fields[] = {{"X", 0, 0, BTYPE_CHAR, 4, 0}, {"LINE", 0, 0, BTYPE_CHAR, 10, 0}};
    WQFSmartPointer<CBapiFunction> f(
        new CBapiFunction(1, "Z_VX_KINDS", NULL, 0, complexes, 2, fields, static_cast<FunctionType>(0)));
    EXPECT_EQ(0, f->GetImportCount());
    EXPECT_EQ(0, f->GetExportCount());
    ASSERT_EQ(1, f->GetTableCount());
    WQFSmartPointer<CBapiTable> rows = f->GetTableParam("ROWS");
    ASSERT_TRUE(rows);
    ASSERT_EQ(1, rows->GetFieldCount());
    EXPECT_STREQ("LINE", rows->GetFieldInfo(0)->name);
}

// Each thread's closure holds one reference, and each pass takes and drops two more: 4 threads
// times 2000 passes make 16000 pairs. An update lost between threads would leave the final count
// wrong or free the object early.
TEST(RegistryTest, ReferencesMayBeTakenAndDroppedOnSeveralThreads)
{
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_MDPROVIDER_GET_MEMBERS, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([f] {
            for (int i = 0; i < 2000; ++i) {
                WQFSmartPointer<CBapiFunction> copy = f;
                WQFSmartPointer<CBapiFunction> another(copy);
            }
        });
    }
    // The count means something only after every thread has ended and released its captured
    // reference.
    for (std::thread& t : threads)
        t.join();
    // Only the test's own reference is left.
    EXPECT_EQ(2, f->addReference());
    // Balances the manual increment, leaving f's own reference to release the object at the end of
    // the test.
    EXPECT_EQ(1, f->removeReference());
}

}  // namespace
