// The compiled-in catalogue held against the sandbox's repository, which was transcribed on its own:
// every one of the 47 types is built from the catalogue and discovered from the sandbox, and the two
// interfaces must agree in parameters, directions, kinds, record lengths, fields and offsets. Run on
// a non-Unicode and a Unicode sandbox, and for the two variants of RSZ_X_VALUES_GET.
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <rfc/rfc.h>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapiperf.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/cbapitrace.h>

#include "../support/test_locale.h"
#include "func_partner.h"
#include "support/child_process.h"
#include "support/sandbox_partner.h"
#include "support/temp_dir.h"
#include "trace_capture.h"

namespace {

using vxtest::SandboxPartner;

// The laid-out record of a structure or table parameter.
const CBapiComplex* ComplexOf(CBapiFunction& f, const CParameter& cp)
{
    if (cp.nKind == 0) {
        WQFSmartPointer<CBapiTable> t = f.GetTableParam(cp.name);
        return t.get();
    }
    WQFSmartPointer<CBapiImpExp> p = cp.nDirection == 0 ? f.GetImportParam(cp.name) : f.GetExportParam(cp.name);
    if (!p || p->IsSimpleParam())
        return nullptr;
    return static_cast<CBapiStruct*>(p.get());
}

// Deliberate: a record of the catalogue may name two fields alike (TT_COMPTAB of
// DELIVERY_GET_INSTALLED_COMPS repeats EXTRELEASE and COMP_TYPE); a dictionary needs unique names,
// so the sandbox calls the repeat NAME_2. Only the name differs; type, length and offset must agree.
bool IsRenamedRepeat(const CBapiComplex& catalogue, int column, const std::string& sandboxName)
{
    const std::string name = catalogue.GetFieldInfo(column)->name;
    if (sandboxName != name + "_2")
        return false;
    for (int earlier = 0; earlier < column; ++earlier)
        if (name == catalogue.GetFieldInfo(earlier)->name)
            return true;
    return false;
}

// Every difference between the catalogue's interface and the discovered one, one line each.
std::vector<std::string> Compare(CBapiFunction& catalogue, CBapiFunction& discovered)
{
    std::vector<std::string> diffs;
    auto diff = [&diffs](const std::string& where, const std::string& what, long mine, long theirs) {
        std::ostringstream s;
        s << where << ": " << what << " catalogue " << mine << ", sandbox " << theirs;
        diffs.push_back(s.str());
    };

    std::map<std::string, const SParameter*> scalars;
    for (int i = 0; i < discovered.GetSParamCount(); ++i)
        scalars[discovered.GetSParams()[i].name] = &discovered.GetSParams()[i];
    for (int i = 0; i < catalogue.GetSParamCount(); ++i) {
        const SParameter& mine = catalogue.GetSParams()[i];
        auto it = scalars.find(mine.name);
        if (it == scalars.end()) {
            diffs.push_back(std::string(mine.name) + ": scalar missing in the sandbox");
            continue;
        }
        const SParameter& theirs = *it->second;
        if (mine.nType != theirs.nType)
            diff(mine.name, "type", mine.nType, theirs.nType);
        if (mine.nLength != theirs.nLength)
            diff(mine.name, "length", mine.nLength, theirs.nLength);
        if (mine.nDirection != theirs.nDirection)
            diff(mine.name, "direction", mine.nDirection, theirs.nDirection);
        scalars.erase(it);
    }
    for (const auto& extra : scalars)
        diffs.push_back(extra.first + ": scalar only in the sandbox");

    std::map<std::string, const CParameter*> complexes;
    for (int i = 0; i < discovered.GetCParamCount(); ++i)
        complexes[discovered.GetCParams()[i].name] = &discovered.GetCParams()[i];
    for (int i = 0; i < catalogue.GetCParamCount(); ++i) {
        const CParameter& mine = catalogue.GetCParams()[i];
        auto it = complexes.find(mine.name);
        if (it == complexes.end()) {
            diffs.push_back(std::string(mine.name) + ": complex parameter missing in the sandbox");
            continue;
        }
        const CParameter& theirs = *it->second;
        complexes.erase(it);
        if (mine.nKind != theirs.nKind) {
            diff(mine.name, "kind", mine.nKind, theirs.nKind);
            continue;
        }
        // Deliberate: a table's direction holds the catalogue's auto-delete flag, which discovery
        // never sets; only structures carry a direction on both sides.
        if (mine.nKind == 1 && mine.nDirection != theirs.nDirection)
            diff(mine.name, "direction", mine.nDirection, theirs.nDirection);
        if (mine.nLength != theirs.nLength)
            diff(mine.name, "record length", mine.nLength, theirs.nLength);
        if (mine.nFieldCount != theirs.nFieldCount) {
            diff(mine.name, "field count", mine.nFieldCount, theirs.nFieldCount);
            continue;
        }
        const CBapiComplex* a = ComplexOf(catalogue, mine);
        const CBapiComplex* b = ComplexOf(discovered, theirs);
        if (a == nullptr || b == nullptr) {
            diffs.push_back(std::string(mine.name) + ": parameter object missing");
            continue;
        }
        for (int col = 0; col < a->GetFieldCount(); ++col) {
            const BAPIFIELDINFO* fa = a->GetFieldInfo(col);
            const BAPIFIELDINFO* fb = b->GetFieldInfo(col);
            if (fa == nullptr || fb == nullptr) {
                diffs.push_back(std::string(mine.name) + ": field " + std::to_string(col) + " missing");
                continue;
            }
            const std::string where = std::string(mine.name) + "-" + fa->name;
            if (std::string(fa->name) != fb->name && !IsRenamedRepeat(*a, col, fb->name))
                diffs.push_back(where + ": sandbox names column " + std::to_string(col) + " " + fb->name);
            if (fa->nType != fb->nType)
                diff(where, "type", fa->nType, fb->nType);
            if (fa->nLength != fb->nLength)
                diff(where, "length", fa->nLength, fb->nLength);
            if (fa->nOffset != fb->nOffset)
                diff(where, "offset", fa->nOffset, fb->nOffset);
            if (fa->nDecimals != fb->nDecimals)
                diff(where, "decimals", fa->nDecimals, fb->nDecimals);
        }
    }
    for (const auto& extra : complexes)
        diffs.push_back(extra.first + ": complex parameter only in the sandbox");
    return diffs;
}

class CatalogueAgainstSandboxTest : public ::testing::TestWithParam<bool> {};

TEST_P(CatalogueAgainstSandboxTest, AllTypesAgree)
{
    vxtest::TraceCapture::At(1);
    SandboxPartner partner(GetParam(), "740");
    ASSERT_NE(0u, partner.handle());
    int nCompared = 0;
    for (int type = 1; type <= 47; ++type) {
        WQFSmartPointer<CBapiFunction> catalogue =
            CreateFunctionClassFactory(static_cast<FunctionType>(type), partner.handle());
        SCOPED_TRACE(catalogue->GetFunctionName());
        WQFSmartPointer<CBapiFunction> discovered;
        try {
            discovered = new CBapiFunction(partner.handle(), catalogue->GetFunctionName());
        } catch (const char* text) {
            ADD_FAILURE() << "discovery failed: " << text;
            continue;
        }
        for (const std::string& d : Compare(*catalogue, *discovered))
            ADD_FAILURE() << d;
        ++nCompared;
    }
    EXPECT_EQ(47, nCompared);
}

// Every record of the catalogue goes to the runtime at the length the library lays it out to: the
// record type is installed, and the runtime sends each structure and table of every type without
// refusing its length. The call names a module the sandbox does not have, so nothing runs there.
TEST(CatalogueRecordsTest, RuntimeTakesEveryRecordAtItsLength)
{
    vxtest::TraceCapture::At(1);
    SandboxPartner partner(false, "740");
    ASSERT_NE(0u, partner.handle());
    for (int type = 1; type <= 47; ++type) {
        WQFSmartPointer<CBapiFunction> f =
            CreateFunctionClassFactory(static_cast<FunctionType>(type), partner.handle());
        SCOPED_TRACE(f->GetFunctionName());
        std::vector<RFC_PARAMETER> structures;
        std::vector<RFC_TABLE> tables;
        for (int i = 0; i < f->GetCParamCount(); ++i) {
            const CParameter& cp = f->GetCParams()[i];
            const CBapiComplex* record = ComplexOf(*f, cp);
            ASSERT_NE(nullptr, record) << cp.name;
            // Deliberate: TT_COMPTAB of DELIVERY_GET_INSTALLED_COMPS names two fields alike, which
            // the runtime refuses to install; its rows travel as bytes.
            if (std::string(cp.name) == "TT_COMPTAB") {
                EXPECT_EQ(static_cast<unsigned>(CBapiComplex::TYPE_NOT_INSTALLED), record->GetTypeHandle());
                continue;
            }
            EXPECT_NE(static_cast<unsigned>(CBapiComplex::TYPE_NOT_INSTALLED), record->GetTypeHandle()) << cp.name;
            if (cp.nKind == 0) {
                tables.emplace_back();
                static_cast<const CBapiTable*>(record)->FillTableStruct(&tables.back());
            } else {
                structures.emplace_back();
                static_cast<const CBapiStruct*>(record)->FillParamStruct(&structures.back());
            }
        }
        structures.push_back(RFC_PARAMETER{});
        tables.push_back(RFC_TABLE{});
        const char* exception = nullptr;
        const RFC_RC rc =
            RfcCallReceive(partner.handle(), "Z_VX_NOT_THERE", structures.data(), nullptr, tables.data(), &exception);
        RFC_ERROR_INFO_EX error;
        RfcLastErrorEx(&error);
        // Only the partner's answer: a record the runtime refused would not have left.
        EXPECT_EQ(RFC_SYS_EXCEPTION, rc) << error.message;
        EXPECT_STREQ("RFC_FUNCTION_NOT_FOUND", error.key) << error.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CatalogueAgainstSandboxTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unicode" : "NonUnicode";
                         });

// The value tables of RSZ_X_VALUES_GET have 250-character fields from release 740 on.
TEST(ValueTablesTest, VariantFollowsThePartnerRelease)
{
    vxtest::TraceCapture::At(1);
    const struct {
        const char* release;
        int nValues;
        int nAttributeValues;
    } cases[] = {{"740", 1272, 530}, {"750", 1272, 530}, {"816", 1272, 530}, {"731", 352, 150}, {"700", 352, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        SandboxPartner partner(false, c.release);
        WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(RSZ_X_VALUES_GET, partner.handle());
        EXPECT_EQ(c.nValues, f->GetTableParam("E_T_VALUES")->GetLength());
        EXPECT_EQ(c.nAttributeValues, f->GetTableParam("E_T_ATRVALUES")->GetLength());
        WQFSmartPointer<CBapiFunction> discovered(new CBapiFunction(partner.handle(), "RSZ_X_VALUES_GET"));
        for (const std::string& d : Compare(*f, *discovered))
            ADD_FAILURE() << d;
    }
}

// A discovered function called on the sandbox, with time keeping at 2 or 3 (fixed per process, so
// in a child): the discovery is measured and the call lands in the statistics block, written here
// at the end for both levels. A discovery that fails is counted too.
VXTEST_CHILD_SCENARIO(discover_and_call)
{
    vxtest::ApplyTestLocale();
    SandboxPartner partner(false, "740");
    try {
        WQFSmartPointer<CBapiFunction> missing(new CBapiFunction(partner.handle(), "Z_VX_NO_SUCH_MODULE"));
        std::printf("MISSING=found\n");
    } catch (...) {
        std::printf("MISSING=refused\n");
    }
    {
        WQFSmartPointer<CBapiFunction> f(new CBapiFunction(partner.handle(), "STFC_CONNECTION"));
        WQFSmartPointer<CBapiImpExp> text = f->GetImportParam("REQUTEXT");
        static_cast<CBapiSimple*>(text.get())->Value() = "hello sandbox";
        char* exception = NULL;
        f->CallReceive(exception, 1);
        WQFSmartPointer<CBapiImpExp> echo = f->GetExportParam("ECHOTEXT");
        std::printf("ECHO=%s\n", static_cast<const char*>(static_cast<CBapiSimple*>(echo.get())->Value()));
    }
    CBapiTrace::GetInstance()->WriteCallStatistic();
    std::printf("%s", vxtest::ReadFile(CBapiTrace::GetInstance()->GetFilePath()).c_str());
    return 0;
}

TEST(DiscoveredCallTest, IsMeasuredAndCounted)
{
    for (const char* level : {"2", "3"}) {
        SCOPED_TRACE(level);
        vxtest::TempDir dir;
        vxtest::MakeDirs(dir.file("run"));
        vxtest::ChildResult result = vxtest::RunChildScenario(
            "discover_and_call", dir.file("run"),
            {{"BAPI_TRACE", "1"}, {"BAPI_TIME", level}, {"BAPI_TRACE_PATH", "call.trc@" + dir.file("trace")}});
        ASSERT_TRUE(result.finished);
        ASSERT_EQ(0, result.exitCode) << result.output;
        const std::string& out = result.output;
        EXPECT_NE(std::string::npos, out.find("MISSING=refused\n"));
        EXPECT_NE(std::string::npos, out.find("ECHO=hello sandbox\n"));
        EXPECT_NE(std::string::npos, out.find(">>> Info: Time measurement of dyn. Function builder"));
        EXPECT_NE(std::string::npos, out.find("    Curr. function   : STFC_CONNECTION"));
        EXPECT_NE(std::string::npos, out.find("    Total init calls : 2\n"));
        EXPECT_NE(std::string::npos, out.find("Dyn. init calls : 2\n"));
        // Times carry a decimal point whatever the process locale.
        EXPECT_TRUE(std::regex_search(out, std::regex("\n    Total init time  : [0-9]+\\.[0-9]{3}\n"))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("\nTotal init time : [0-9]+\\.[0-9]{3} sec\n"))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("\nSTFC_CONNECTION;1;0;[0-9]+\\.[0-9]{2};[0-9]+\\.[0-9]{2}\n")))
            << out;
    }
}

CBapiData& ScalarValue(CBapiFunction& f, const char* name, bool bImport)
{
    WQFSmartPointer<CBapiImpExp> p = bImport ? f.GetImportParam(name) : f.GetExportParam(name);
    if (!p || !p->IsSimpleParam())
        throw std::runtime_error(std::string("no scalar ") + name);
    return static_cast<CBapiSimple*>(p.get())->Value();
}

CBapiStruct& StructureOf(CBapiFunction& f, const char* name, bool bImport)
{
    WQFSmartPointer<CBapiImpExp> p = bImport ? f.GetImportParam(name) : f.GetExportParam(name);
    if (!p || p->IsSimpleParam())
        throw std::runtime_error(std::string("no structure ") + name);
    return *static_cast<CBapiStruct*>(p.get());
}

// Two- and one-byte integers of a discovered interface are integers of their own size: taken for
// characters they would arrive cut to their first digits (32767 as "32"). The echo module returns
// scalars and structure fields byte for byte; a one-byte integer reads signed, so 255 comes back
// as the byte 0xFF. A Unicode sandbox reports doubled character lengths, which must leave the
// integers alone.
TEST(DiscoveredCallTest, SmallIntegersTravelExactly)
{
    const struct {
        int nSmall;
        int nTiny;
        int nTinyRead;
    } cases[] = {{32767, 127, 127}, {-32768, -128, -128}, {-1, 255, -1}, {0, 0, 0}};
    for (bool bUnicode : {false, true}) {
        SCOPED_TRACE(bUnicode ? "Unicode" : "non-Unicode");
        vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
        SandboxPartner partner(bUnicode, "740");
        WQFSmartPointer<CBapiFunction> f(new CBapiFunction(partner.handle(), "Z_VX_ECHO_TYPES"));
        for (const char* name : {"I_SMALL", "E_SMALL", "I_TINY", "E_TINY"}) {
            const CBapiSimple* p =
                static_cast<CBapiSimple*>((name[0] == 'I' ? f->GetImportParam(name) : f->GetExportParam(name)).get());
            ASSERT_NE(nullptr, p) << name;
            const bool bSmall = std::strstr(name, "SMALL") != nullptr;
            EXPECT_EQ(bSmall ? BTYPE_INT2 : BTYPE_INT1, p->GetType()) << name;
            EXPECT_EQ(bSmall ? 2 : 1, p->GetLength()) << name;
        }
        const BAPIFIELDINFO* small = StructureOf(*f, "I_RECORD", true).GetFieldInfo("SMALL");
        const BAPIFIELDINFO* tiny = StructureOf(*f, "I_RECORD", true).GetFieldInfo("TINY");
        ASSERT_TRUE(small != nullptr && tiny != nullptr);
        EXPECT_EQ(BTYPE_INT2, small->nType);
        EXPECT_EQ(2, small->nLength);
        EXPECT_EQ(66, small->nOffset);
        EXPECT_EQ(BTYPE_INT1, tiny->nType);
        EXPECT_EQ(1, tiny->nLength);
        EXPECT_EQ(72, StructureOf(*f, "I_RECORD", true).GetTotalLength());

        for (const auto& c : cases) {
            SCOPED_TRACE(c.nSmall);
            ScalarValue(*f, "I_SMALL", true) = c.nSmall;
            ScalarValue(*f, "I_TINY", true) = c.nTiny;
            CBapiStruct& in = StructureOf(*f, "I_RECORD", true);
            in.FieldValue("SMALL") = c.nSmall;
            in.FieldValue("TINY") = c.nTiny;
            char* exception = NULL;
            ASSERT_EQ(1, f->CallReceive(exception, 1));
            EXPECT_EQ(c.nSmall, static_cast<int>(ScalarValue(*f, "E_SMALL", false)));
            EXPECT_EQ(c.nTinyRead, static_cast<int>(ScalarValue(*f, "E_TINY", false)));
            CBapiStruct& out = StructureOf(*f, "E_RECORD", false);
            EXPECT_EQ(c.nSmall, static_cast<int>(out.FieldValue("SMALL")));
            EXPECT_EQ(c.nTinyRead, static_cast<int>(out.FieldValue("TINY")));
            EXPECT_EQ(static_cast<char>(c.nTiny), static_cast<char>(out.FieldValue("TINY")));
            EXPECT_EQ(std::to_string(c.nSmall), static_cast<const char*>(ScalarValue(*f, "E_SMALL", false)));
        }

        // The dump names the types; building the scalars wrote no complaint about their type.
        vxtest::TempDir dir;
        ASSERT_EQ(1, f->FunctionDump(dir.file("echo.txt").c_str()));
        const std::string dump = vxtest::ReadFile(dir.file("echo.txt"));
        EXPECT_NE(std::string::npos, dump.find("  { \"I_SMALL\", BTYPE_INT2, 2, IMPORT },\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("  { \"E_TINY\", BTYPE_INT1, 1, EXPORT },\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("  { \"SMALL\", 8, 66, BTYPE_INT2, 2, 0 },\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("  { \"TINY\", 9, 68, BTYPE_INT1, 1, 0 }")) << dump;
        const std::string log = trace.Take();
        EXPECT_EQ(std::string::npos, log.find("Unknown BAPI type (9)"));
        EXPECT_EQ(std::string::npos, log.find("Unknown BAPI type (10)"));
    }
    vxtest::TraceCapture::At(1);
}

void SetImport(CBapiFunction& f, const char* name, const char* value)
{
    WQFSmartPointer<CBapiImpExp> p = f.GetImportParam(name);
    ASSERT_TRUE(p) << name;
    static_cast<CBapiSimple*>(p.get())->Value() = value;
}

TEST(SandboxCallTest, ReadsATableThroughTheCatalogue)
{
    vxtest::TraceCapture::At(1);
    SandboxPartner partner(false, "740");
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(RFC_READ_TABLE, partner.handle());
    SetImport(*f, "QUERY_TABLE", "ZVX_ORDERS");
    SetImport(*f, "DELIMITER", "|");
    WQFSmartPointer<CBapiImpExp> rowCount = f->GetImportParam("ROWCOUNT");
    static_cast<CBapiSimple*>(rowCount.get())->Value() = 3;
    // FIELDS is emptied before every call unless the caller keeps its rows.
    WQFSmartPointer<CBapiTable> fields = f->GetTableParam("FIELDS");
    fields->SetAutoDelete(0);
    for (const char* name : {"ORDER_ID", "CUSTOMER"}) {
        char* row = static_cast<char*>(fields->AppendEmptyRow());
        std::memset(row, ' ', 103);
        std::memcpy(row, name, std::strlen(name));
    }
    char* exception = NULL;
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    WQFSmartPointer<CBapiTable> data = f->GetTableParam("DATA");
    ASSERT_EQ(3u, data->GetRowCount());
    const std::string first(static_cast<const char*>(data->Row(0)), 512);
    EXPECT_EQ(0u, first.find("0000000001|Alpine Outfitters")) << first.substr(0, 60);
    // The two requested fields went out and come back described.
    ASSERT_EQ(2u, fields->GetRowCount());
    EXPECT_EQ(0u, std::string(static_cast<const char*>(fields->Row(1)), 103).find("CUSTOMER "));
}

TEST(SandboxCallTest, CallsACatalogueBapi)
{
    vxtest::TraceCapture::At(1);
    SandboxPartner partner(false, "740");
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_MDPROVIDER_GET_CATALOGS, partner.handle());
    char* exception = NULL;
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    WQFSmartPointer<CBapiReturn> ret = f->GetFunctionReturnValue();
    ASSERT_TRUE(ret);
    EXPECT_EQ(1, ret->GetType().IsEmpty());
    WQFSmartPointer<CBapiTable> catalogs = f->GetTableParam("CATALOGS");
    ASSERT_GE(catalogs->GetRowCount(), 1u);
    EXPECT_NE(' ', static_cast<const char*>(catalogs->Row(0))[0]);
    // A second call replaces the rows; they do not pile up.
    const unsigned nRows = catalogs->GetRowCount();
    ASSERT_EQ(1, f->CallReceive(exception, 1));
    EXPECT_EQ(nRows, catalogs->GetRowCount());
}

// The cancel comes from a second thread while the call waits: the performance callback marks the
// moment the call is sent, so the request is seen at a poll, never before sending.
vxtest::Event* g_pSent = nullptr;
int SignalSent(bool bStart, int)
{
    if (bStart && g_pSent != nullptr)
        g_pSent->set();
    return 0;
}

TEST(SandboxCallTest, CancelsALongPingFromASecondThread)
{
    vxtest::TraceCapture& trace = vxtest::TraceCapture::At(10);
    SandboxPartner partner(false, "740");
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(partner.handle(), "RFC_PING_AND_WAIT"));
    WQFSmartPointer<CBapiImpExp> seconds = f->GetImportParam("SECONDS");
    ASSERT_TRUE(seconds);
    static_cast<CBapiSimple*>(seconds.get())->Value() = 60;

    vxtest::Event sent;
    g_pSent = &sent;
    CBapi_SetPerformanceCB(&SignalSent);
    std::thread canceller([&sent, f] {
        if (sent.wait())
            f->SetCancelRequest(1);
    });
    trace.Take();
    long kind = 0;
    char* exception = NULL;
    try {
        f->CallReceive(exception, 1);
    } catch (const CBapiException& e) {
        kind = e.GetKind();
    }
    canceller.join();
    CBapi_SetPerformanceCB(NULL);
    g_pSent = nullptr;
    EXPECT_EQ(CBAPI_EXC_CANCELLED, kind);
    EXPECT_NE(std::string::npos, trace.Take().find("Canceling of RfcCall 'RFC_PING_AND_WAIT' was successful!"));

    // The connection serves the next call.
    WQFSmartPointer<CBapiFunction> ping(new CBapiFunction(partner.handle(), "RFC_PING_AND_WAIT"));
    EXPECT_EQ(1, ping->CallReceive(exception, 1));
    vxtest::TraceCapture::At(1);
}

}  // namespace
