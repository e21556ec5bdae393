// An MDX query with a result of 100 x 100 cells through the library against the in-process
// sandbox, from creating the dataset to its last cell (create, axis info, both axes, all cells:
// five calls), against as many STFC_CONNECTION round trips on the same connection in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rfc/rfc.h>
#include <vxsandbox/sandbox.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapireturn.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapitable.h>

namespace {

using Clock = std::chrono::steady_clock;

// Ten members of each of four dimensions: two crossjoins of 10 x 10 tuples.
const char kQuery[] =
    "SELECT CROSSJOIN({[0CALMONTH].[YEAR].MEMBERS, [0CALMONTH].[QUARTER].MEMBERS}, "
    "{[0MATERIAL].[PRODUCT].MEMBERS, [0MATERIAL].[BIKES], [0MATERIAL].[CLOTHING]}) ON COLUMNS, "
    "CROSSJOIN({[0COUNTRY].[CITY].MEMBERS, [0COUNTRY].[COUNTRY].MEMBERS}, {[0CUSTOMER].[RETAIL].CHILDREN, "
    "[0CUSTOMER].[W001], [0CUSTOMER].[W002], [0CUSTOMER].[W003], [0CUSTOMER].[W004]}) ON ROWS "
    "FROM [ZVX_SALES/ZVX_Q_REVENUE] WHERE [Measures].[REVENUE]";
// Times QueryOnce against kCalls plain calls in each round and prints the two medians with their
// ratio. QueryOnce carries the dataset id from the create call through the axis and cell calls and
// returns it, so that main can pass it to Delete after the clock has been read. Every failure goes
// through Fail, which ends the process, so a printed figure rests on complete results. kCalls has
// to equal the number of Call invocations in QueryOnce: create, axis info, two axes and cells.
constexpr int kCalls = 5;

// The name must be that of an existing simple import parameter, since neither the lookup nor the
// cast is checked. The temporary smart pointer lives until the end of the statement, so the
// assignment still has its object.
void SetImport(CBapiFunction& f, const char* name, const char* value)
{
    static_cast<CBapiSimple*>(f.GetImportParam(name).get())->Value() = value;
}

// Does not return, and callers rely on that: main dereferences the configuration path right after
// its check.
void Fail(const char* what)
{
    std::fprintf(stderr, "bench_olap: %s\n", what);
    std::exit(1);
}

// Checks two levels: CallReceive must return 1, and the function's own return value, if it has
// one, must have an empty type. Any nonempty type ends the run with the message it carries.
void Call(CBapiFunction& f)
{
    char* exception = NULL;
    if (f.CallReceive(exception, 1) != 1)
        Fail(f.GetFunctionName());
    WQFSmartPointer<CBapiReturn> ret = f.GetFunctionReturnValue();
    if (ret && !ret->GetType().IsEmpty())
        Fail(ret->GetMessageV0().Cstr());
}

// Create to last cell; returns the dataset id so that it can be deleted outside the timing.
std::string QueryOnce(RFC_HANDLE h)
{
    WQFSmartPointer<CBapiFunction> create = CreateFunctionClassFactory(BAPI_MDDATASET_CREATE_OBJECT, h);
    WQFSmartPointer<CBapiTable> text = create->GetTableParam("COMMAND_TEXT");
    const std::string mdx = kQuery;
    // Cuts the query into rows of 75 characters without regard to words. A text of 160 characters
    // gives rows starting at 0, 75 and 150; the last copies 10 characters and keeps 65 of the
    // blanks set by memset.
    for (size_t i = 0; i < mdx.size(); i += 75) {
        char* row = static_cast<char*>(text->AppendEmptyRow());
        std::memset(row, ' ', 75);
        std::memcpy(row, mdx.data() + i, std::min<size_t>(75, mdx.size() - i));
    }
    Call(*create);
    // Copied into a string so that the id outlives create, which is released when this function
    // returns.
    std::string id =
        static_cast<const char*>(static_cast<CBapiSimple*>(create->GetExportParam("DATASETID").get())->Value());
    WQFSmartPointer<CBapiFunction> info = CreateFunctionClassFactory(BAPI_MDDATASET_GET_AXIS_INFO, h);
    SetImport(*info, "DATASETID", id.c_str());
    Call(*info);
    // Axis 0 holds the columns and axis 1 the rows of the query.
    for (const char* axis : {"0", "1"}) {
        WQFSmartPointer<CBapiFunction> data = CreateFunctionClassFactory(BAPI_MDDATASET_GET_AXIS_DATA, h);
        SetImport(*data, "DATASETID", id.c_str());
        SetImport(*data, "AXIS", axis);
        SetImport(*data, "START_TUPLE", "0");
        SetImport(*data, "END_TUPLE", "99");
        Call(*data);
        // Tuples 0 to 99 are 100 tuples, and each crossjoin pairs two dimensions, so 100 x 2 = 200
        // member rows are due.
        if (data->GetTableParam("MNDTRY_PRPTYS")->GetRowCount() != 200)
            Fail("an axis does not hold 100 tuples of two members");
    }
    WQFSmartPointer<CBapiFunction> cells = CreateFunctionClassFactory(BAPI_MDDATASET_GET_CELL_DATA, h);
    SetImport(*cells, "DATASETID", id.c_str());
    SetImport(*cells, "START_CELL", "0");
    // Cells are numbered through both axes, so 100 x 100 cells end at 9999.
    SetImport(*cells, "END_CELL", "9999");
    Call(*cells);
    if (cells->GetTableParam("CELL_DATA")->GetRowCount() != 10000)
        Fail("the result does not hold 10000 cells");
    return id;
}

void Delete(RFC_HANDLE h, const std::string& id)
{
    WQFSmartPointer<CBapiFunction> del = CreateFunctionClassFactory(BAPI_MDDATASET_DELETE_OBJECT, h);
    SetImport(*del, "DATASETID", id.c_str());
    Call(*del);
}

// Takes a copy, so sorting leaves the caller's samples in order. For an even count it picks the
// upper middle value: with 30 samples that is v[15], the 16th smallest. An empty vector is not
// allowed, which the minimum number of rounds ensures.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: bench_olap [rounds]\n"
                    "An MDX query of 100 x 100 cells from create to last cell, against as many\n"
                    "STFC_CONNECTION round trips, through the library against the in-process sandbox.\n");
        return 0;
    }
    // atoi turns text that is not a number into 0, so the check below refuses it as well.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (rounds < 3) {
        std::fprintf(stderr, "bench_olap: rounds must be at least 3, got '%s'\n", argv[1]);
        return 2;
    }
    // Linux links this path to the running executable, so the search does not depend on how
    // argv[0] was written.
    std::optional<std::filesystem::path> file = vxsandbox::FindDefaultConfig("/proc/self/exe");
    if (!file)
        Fail("no sandbox configuration found");
    vxsandbox::SandboxOptions options;
    options.port = 0;
    vxsandbox::Sandbox sandbox(vxsandbox::SandboxConfig::Load(*file), options);
    sandbox.Start();
    const std::string connect =
        "GWHOST=127.0.0.1 GWSERV=" + std::to_string(sandbox.port()) + " CLIENT=001 USER=DEMO PASSWD=Welcome1 LANG=E";
    RFC_ERROR_INFO_EX error;
    RFC_HANDLE h = RfcOpenEx(connect.c_str(), &error);
    if (h == 0)
        Fail(error.message);

    // The baseline's interface is discovered once, before any timing.
    WQFSmartPointer<CBapiFunction> ping(new CBapiFunction(h, "STFC_CONNECTION"));
    SetImport(*ping, "REQUTEXT", "ping");
    std::vector<double> mdx, stfc;
    Delete(h, QueryOnce(h));  // warm up: interfaces laid out, code paged in
    // Both kinds are timed within each round, so a slow phase of the machine affects both sets of
    // samples.
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        const std::string id = QueryOnce(h);
        mdx.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // Runs after the sample is stored, so the deletion stays out of the MDX time.
        Delete(h, id);
        const auto t1 = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            char* exception = NULL;
            if (ping->CallReceive(exception, 1) != 1)
                Fail("STFC_CONNECTION");
        }
        stfc.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t1).count());
    }
    // Releases the function object while the connection it was built on is still open.
    ping = WQFSmartPointer<CBapiFunction>();
    RfcClose(h);
    sandbox.Stop();
    const double m = Median(mdx), s = Median(stfc);
    std::printf("MDX 100 x 100 cells, create to last cell (%d calls): %.0f us; baseline: %d STFC_CONNECTION "
                "round trips: %.0f us; ratio: %.2f\n",
                kCalls, m, kCalls, s, m / s);
    return 0;
}
