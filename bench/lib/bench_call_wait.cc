// How soon a call sees its reply: CBapiFunction::CallReceive of a call whose partner takes a little
// over a millisecond to answer with 1,000 rows, against RfcCallReceive of the same call on the same
// connection, measured in the same run (medians). The partner is a runtime server in this process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <rfc/rfc.h>
#include <rfc/server.h>

#include <vorlinkex/cbapicatalog.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 1000;
// The server's layout and both callers' descriptions of the row use this length and have to agree
// on it.
constexpr unsigned kRowLength = 100;

// Takes a copy, so sorting leaves the caller's samples in order. For an even count it returns the
// upper of the two middle values: with 200 samples, index 100, the 101st smallest.
double MedianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: bench_call_wait [calls]\n"
                    "Measures CallReceive of a call answered after a little over a millisecond with 1,000 rows\n"
                    "against RfcCallReceive of the same call (default 200 calls each); prints one summary line.\n");
        return 0;
    }
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
    // Text that isn't a number comes out of atoi as 0 and is refused here too. The message can use
    // argv[1], because the default of 200 never gets this far.
    if (calls < 3) {
        std::fprintf(stderr, "bench_call_wait: calls must be at least 3, got '%s'\n", argv[1]);
        return 2;
    }

    rfc::ServerOptions o;
    // Every logon is accepted, so the made-up user in the connect string below will do.
    o.onLogon = [](const rfc::LogonRequest&) { return rfc::LogonDecision::Accept(); };
    rfc::Server server(o);
    rfc::Parameter rows;
    rows.name = "ROWS";
    rows.direction = rfc::Direction::kTable;
    rows.layout = std::make_shared<rfc::Layout>(
        rfc::Layout::Natural("ZROW100", {{"LINE", rfc::FieldType::kChar, 0, kRowLength, 0}}));
    server.addFunction({"Z_ROWS", {rows}, {}}, [](rfc::CallContext& ctx) {
        // Spins until a deadline instead of sleeping, as a sleep may overrun by an amount that
        // varies with the scheduler and would blur the difference being measured.
        const Clock::time_point until = Clock::now() + std::chrono::microseconds(1200);
        while (Clock::now() < until) {}
        rfc::TableRef t = ctx.table("ROWS");
        // Each row is filled with one letter: row 0 with a, row 25 with z, row 26 with a again.
        for (int i = 0; i < kRows; ++i)
            std::memset(t.append().data(), 'a' + i % 26, kRowLength);
    });
    // The function is registered before the server starts, and the port is asked for only
    // afterwards.
    server.start();
    const std::string connect =
        "GWHOST=127.0.0.1 GWSERV=" + std::to_string(server.port()) + " USER=BENCH PASSWD=x LCHECK=1";
    RFC_ERROR_INFO_EX error;
    const RFC_HANDLE h = RfcOpenEx(connect.c_str(), &error);
    if (h == 0) {
        std::fprintf(stderr, "bench_call_wait: open failed: %s\n", error.message);
        return 1;
    }

    // The two series run one after the other on the same connection. The block below ends the life
    // of its function object before the runtime's own calls begin.
    std::vector<double> libraryMs, runtimeMs;
    {
        const CParameter table = {"ROWS", kRowLength, 1, 1, 0};
        BAPIFIELDINFO field;
        // Members not set below stay zero, which puts the only field in column 0 at offset 0.
        std::memset(&field, 0, sizeof(field));
        std::strcpy(field.name, "LINE");
        field.nType = BTYPE_CHAR;
        field.nLength = (int32_t)kRowLength;
        // One object serves all the calls, so its construction stays out of the timings.
        WQFSmartPointer<CBapiFunction> f(new CBapiFunction(h, "Z_ROWS", NULL, 0, &table, 1, &field, (FunctionType)0));
        char* exception = NULL;
        for (int i = 0; i < calls; ++i) {
            const Clock::time_point t0 = Clock::now();
            f->CallReceive(exception, 1);
            libraryMs.push_back(Ms(Clock::now() - t0));
        }
        // Looks at the last reply only. A short table means the timings were not of the intended
        // call, so no figure is printed.
        if (f->GetTableParam("ROWS")->GetRowCount() != (unsigned)kRows) {
            std::fprintf(stderr, "bench_call_wait: %u rows arrived, %d expected\n",
                         f->GetTableParam("ROWS")->GetRowCount(), kRows);
            return 1;
        }
    }

    const RFC_TYPE_ELEMENT element = {"LINE", RFCTYPE_CHAR, kRowLength, 0};
    RFC_TYPEHANDLE type = 0;
    RfcInstallStructure("ZROW100", &element, 1, &type);
    // The 4 is the length of the name ROWS, and the entry with a null name ends the list.
    RFC_TABLE tables[] = {{"ROWS", 4, type, kRowLength, ItCreate("ROWS", kRowLength, 0, 0), RFC_ITMODE_BYREFERENCE},
                          {nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE}};
    for (int i = 0; i < calls; ++i) {
        // Emptying comes before the clock starts, so it isn't timed, and the handle stays usable
        // for the next call.
        ItFree(tables[0].ithandle);  // the rows of the last reply would travel with the call
        const Clock::time_point t0 = Clock::now();
        if (RfcCallReceive(h, "Z_ROWS", nullptr, nullptr, tables, nullptr) != RFC_OK) {
            RfcLastErrorEx(&error);
            std::fprintf(stderr, "bench_call_wait: RfcCallReceive failed: %s\n", error.message);
            return 1;
        }
        runtimeMs.push_back(Ms(Clock::now() - t0));
    }
    // The table is emptied at the start of a round, not at its end, so the last reply's rows are
    // still here to count.
    if (ItFill(tables[0].ithandle) != (unsigned)kRows) {
        std::fprintf(stderr, "bench_call_wait: %u rows arrived, %d expected\n", ItFill(tables[0].ithandle), kRows);
        return 1;
    }
    ItDelete(tables[0].ithandle);
    RfcClose(h);
    server.stop();

    const double library = MedianMs(libraryMs), runtime = MedianMs(runtimeMs);
    // Both medians contain the partner's 1.2 ms, so the ratio hides much of the difference. At
    // 1.30 ms against 1.25 ms it shows 1.04, though the time beyond the wait is 0.10 ms against
    // 0.05 ms.
    std::printf("CallReceive of a 1,000-row call (baseline: RfcCallReceive of the same call): %.2f ms; "
                "baseline: %.2f ms; ratio: %.2f\n",
                library, runtime, runtime > 0 ? library / runtime : 0.0);
    return 0;
}
