// A tour of libvorlinkex against a running system: logs on, discovers and calls STFC_CONNECTION,
// calls a function of the compiled-in catalogue, reads table rows through RFC_READ_TABLE and cancels
// a long RFC_PING_AND_WAIT from a second thread, printing a short report of each step.
//
// The password never comes from the command line, where other users see it in the process list:
// it is read from VXDEMO_PASSWORD or from a file.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapiperf.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/cbapitable.h>
#include <vorlinkex/cbapitrace.h>

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "Usage: vxdemo [options]\n"
    "\n"
    "Logs on to a system and shows libvorlinkex at work: discovers and calls STFC_CONNECTION,\n"
    "calls BAPI_USER_GET_DETAIL from the compiled-in catalogue, reads rows of ZVX_ORDERS through\n"
    "RFC_READ_TABLE and cancels a long RFC_PING_AND_WAIT from a second thread.\n"
    "\n"
    "Options:\n"
    "  --host HOST           application server host (default 127.0.0.1)\n"
    "  --sysnr NN            system number; the server listens on 3300 + NN (default 00)\n"
    "  --port PORT           connect to this port instead of 3300 + NN\n"
    "  --client NNN          client (default 001)\n"
    "  --user NAME           user (default DEMO)\n"
    "  --lang XX             logon language (default EN)\n"
    "  --password-file FILE  read the password from the first line of FILE\n"
    "  --wait SECONDS        how long RFC_PING_AND_WAIT is asked to wait, 2 to 3600 (default 60)\n"
    "  --cancel-after MSEC   how long the wait runs before it is cancelled, 1 to 10000 (default 500)\n"
    "  --help                show this text\n"
    "\n"
    "The password is taken from --password-file or, without it, from the environment variable\n"
    "VXDEMO_PASSWORD; it is never accepted on the command line.\n"
    "With BAPI_TRACE (a level) and BAPI_TRACE_PATH the library writes its trace; the report ends\n"
    "with the trace file's path.\n"
    "\n"
    "Exit status: 0 when every step succeeded, 1 when a step failed, 2 for a bad argument.\n";

// What the command line can set, with the values used when an option is absent. ParseArguments
// throws on a value it does not accept, so the steps use these fields without testing them again.
struct Options {
    std::string host = "127.0.0.1";
    int sysnr = 0;
    int port = 0;  // 0: 3300 + sysnr
    std::string client = "001";
    std::string user = "DEMO";
    std::string language = "EN";
    std::string passwordFile;
    int waitSeconds = 60;
    int cancelAfterMsec = 500;
};

// A bad argument or a missing password. main turns it into exit status 2 before a step has run.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A step that cannot go on; the text says why.
class StepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an unsigned decimal number and stores it only if it lies between low and high, both
// included. On false *value is untouched; signs, blanks and an empty text are refused.
bool ParseNumber(const std::string& text, int low, int high, int* value)
{
    // With at most nine digits the largest value is 999999999, which fits a 32-bit int, so stoi
    // cannot throw for its range. Leading zeros count as digits.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int n = std::stoi(text);
    if (n < low || n > high)
        return false;
    *value = n;
    return true;
}

// Returns false when --help was asked for.
bool ParseArguments(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasInlineValue = false;
        // Splits --name=value at the first equals sign, so the value may hold more of them:
        // --host=a=b gives a=b. arg keeps the bare name for the comparisons below.
        if (arg.rfind("--", 0) == 0) {
            size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
                hasInlineValue = true;
            }
        }
        if (arg == "--help" || arg == "-h")
            return false;
        // Tested after the split, so the form with an equals sign is caught too, and the message
        // repeats the option's name without the value.
        if (arg == "--password" || arg == "--passwd")
            throw UsageError(arg +
                             " is not accepted: the command line is visible to every user of the machine; "
                             "set VXDEMO_PASSWORD or use --password-file");
        // Gives the value from behind the equals sign or, without one, the next argument, which it
        // consumes by moving i. It may be called just once per option, or it would swallow the
        // argument after the value.
        auto next = [&](const char* what) {
            if (hasInlineValue)
                return value;
            if (i + 1 >= argc)
                throw UsageError(arg + " needs " + what);
            return std::string(argv[++i]);
        };
        if (arg == "--host") {
            options->host = next("a host name");
            if (options->host.empty())
                throw UsageError("--host needs a host name");
        } else if (arg == "--sysnr") {
            std::string v = next("a system number");
            // The length is tested separately because ParseNumber alone would also take 7 or 007.
            if (v.size() != 2 || !ParseNumber(v, 0, 99, &options->sysnr))
                throw UsageError("--sysnr needs a system number of two digits, 00 to 99, not \"" + v + "\"");
        } else if (arg == "--port") {
            std::string v = next("a port number");
            // 0 is refused here, which leaves it free to mean in Options that no port was given.
            if (!ParseNumber(v, 1, 65535, &options->port))
                throw UsageError("--port needs a port number 1 to 65535, not \"" + v + "\"");
        } else if (arg == "--client") {
            std::string v = next("a client");
            // The client is checked as digits but kept as text, so that 001 does not become 1.
            if (v.size() != 3 || v.find_first_not_of("0123456789") != std::string::npos)
                throw UsageError("--client needs a client of three digits, not \"" + v + "\"");
            options->client = v;
        } else if (arg == "--user") {
            options->user = next("a user name");
            if (options->user.empty() || options->user.size() > 12)
                throw UsageError("--user needs a user name of 1 to 12 characters");
        } else if (arg == "--lang") {
            std::string v = next("a language");
            if (v.empty() || v.size() > 2)
                throw UsageError("--lang needs a language key of 1 or 2 characters, not \"" + v + "\"");
            options->language = v;
        } else if (arg == "--password-file") {
            options->passwordFile = next("a file name");
            if (options->passwordFile.empty())
                throw UsageError("--password-file needs a file name");
        } else if (arg == "--wait") {
            std::string v = next("a number of seconds");
            if (!ParseNumber(v, 2, 3600, &options->waitSeconds))
                throw UsageError("--wait needs 2 to 3600 seconds, not \"" + v + "\"");
        } else if (arg == "--cancel-after") {
            std::string v = next("a number of milliseconds");
            if (!ParseNumber(v, 1, 10000, &options->cancelAfterMsec))
                throw UsageError("--cancel-after needs 1 to 10000 milliseconds, not \"" + v + "\"");
        } else {
            // next has not run on this path, so argv[i] is still the argument as it was typed,
            // with its inline value if it has one.
            throw UsageError("unknown argument \"" + std::string(argv[i]) + "\" (see --help)");
        }
    }
    // Compared after the loop, because the two options may come in either order or stay at their
    // defaults. With --wait 2, a --cancel-after of 1999 passes and 2000 is refused.
    if (static_cast<int64_t>(options->cancelAfterMsec) >= static_cast<int64_t>(options->waitSeconds) * 1000)
        throw UsageError("--cancel-after must be shorter than --wait, or the wait ends before it is cancelled");
    return true;
}

// The file wins over the environment variable when both are given. A file that cannot be read or
// starts with an empty line is an error; it does not fall back to the variable.
std::string ReadPassword(const Options& options)
{
    if (!options.passwordFile.empty()) {
        std::ifstream in(options.passwordFile, std::ios::binary);
        if (!in)
            throw UsageError("cannot read the password file \"" + options.passwordFile + "\": " + std::strerror(errno));
        std::string password;
        std::getline(in, password);
        // A file with Windows line ends leaves a carriage return behind getline, which would
        // otherwise be sent as part of the password. Blanks are kept, as they may belong to it.
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        if (password.empty())
            throw UsageError("the password file \"" + options.passwordFile + "\" holds no password on its first line");
        return password;
    }
    const char* password = std::getenv("VXDEMO_PASSWORD");
    if (password == nullptr || *password == '\0')
        throw UsageError("no password: set VXDEMO_PASSWORD or use --password-file (see --help)");
    return password;
}

// The text of whatever the library threw.
std::string Describe(const CBapiException& e)
{
    std::string text;
    // The RFC message and key are used for this kind of exception only; the general message steps
    // in when they give no text.
    if (e.GetKind() == CBAPI_EXC_RFC) {
        text = e.GetRfcMessage().c_str();
        std::string key = e.GetRfcKey().c_str();
        if (!key.empty())
            text += " (" + key + ")";
    }
    if (text.empty())
        text = e.getMessage().c_str();
    // The kind's number is the last resort, so the report does not show a failure without a
    // reason.
    return text.empty() ? "CBapiException of kind " + std::to_string(e.GetKind()) : text;
}

// Text for the library calls that report failure by their return value instead of throwing.
std::string LastRfcError()
{
    RFC_ERROR_INFO_EX info;
    if (RfcLastErrorEx(&info) != 0)
        return "no reason reported";
    return std::string(info.message) + " (" + info.key + ")";
}

// Cuts blanks and zero bytes from the end of a field of n bytes, which need not be
// zero-terminated. A field of blanks gives an empty string; leading blanks stay.
std::string Trimmed(const char* p, size_t n)
{
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    return std::string(p, n);
}

// For zero-terminated text; a null pointer gives an empty string.
std::string Trimmed(const char* text)
{
    return text != nullptr ? Trimmed(text, std::strlen(text)) : std::string();
}

// The test comes before the cast, so a missing parameter or a structure ends the step with the
// parameter's name. The reference does not own the parameter; callers use it while the function
// object is alive.
CBapiSimple& Scalar(const WQFSmartPointer<CBapiImpExp>& p, const char* name)
{
    if (!p || !p->IsSimpleParam())
        throw StepFailure(std::string("the function has no scalar parameter ") + name);
    return *static_cast<CBapiSimple*>(p.get());
}

CBapiSimple& Import(CBapiFunction& f, const char* name)
{
    return Scalar(f.GetImportParam(name), name);
}

// Reads the value as text and cuts its padding, so it suits character parameters.
std::string Export(CBapiFunction& f, const char* name)
{
    return Trimmed(static_cast<const char*>(Scalar(f.GetExportParam(name), name).Value()));
}

// The counterpart of Scalar for structures. The local pointer p is gone when the reference is
// returned, so f has to keep the structure alive.
CBapiStruct& ExportStruct(CBapiFunction& f, const char* name)
{
    WQFSmartPointer<CBapiImpExp> p = f.GetExportParam(name);
    if (!p || p->IsSimpleParam())
        throw StepFailure(std::string("the function has no structure ") + name);
    return *static_cast<CBapiStruct*>(p.get());
}

CBapiTable& Table(CBapiFunction& f, const char* name)
{
    WQFSmartPointer<CBapiTable> t = f.GetTableParam(name);
    if (!t)
        throw StepFailure(std::string("the function has no table ") + name);
    return *t;
}

// A character-like cell of a table row, without trailing blanks.
std::string Cell(CBapiTable& table, unsigned row, const char* field)
{
    const BAPIFIELDINFO* info = table.GetFieldInfo(field);
    if (info == nullptr)
        throw StepFailure(std::string("table ") + table.GetParamName() + " has no field " + field);
    // A row is one flat block in which nOffset and nLength mark the cell. row must be below the
    // row count, as the callers' loops ensure.
    const char* p = static_cast<const char*>(table.Row(static_cast<int>(row)));
    return Trimmed(p + info->nOffset, static_cast<size_t>(info->nLength));
}

// Appends one row and writes the named cells as text; fields that are not named stay blank.
void FillRow(CBapiTable& table, const std::vector<std::pair<const char*, std::string>>& cells)
{
    char* row = static_cast<char*>(table.AppendEmptyRow());
    // Blanks go in first, because the copy below writes just the text and leaves the rest of a
    // field as it was.
    std::memset(row, ' ', static_cast<size_t>(table.GetLength()));
    for (const auto& cell : cells) {
        const BAPIFIELDINFO* info = table.GetFieldInfo(cell.first);
        if (info == nullptr)
            throw StepFailure(std::string("table ") + table.GetParamName() + " has no field " + cell.first);
        // A text longer than its field is cut, so that it cannot run into the next field.
        std::memcpy(row + info->nOffset, cell.second.data(),
                    std::min(cell.second.size(), static_cast<size_t>(info->nLength)));
    }
}

// Makes the call and turns a library exception into a StepFailure that names the function. The
// ABAP exception's name, if CallReceive has set one, goes in front of the message.
void Call(CBapiFunction& f)
{
    char* exception = nullptr;
    try {
        f.CallReceive(exception, 1);
    } catch (const CBapiException& e) {
        std::string text = Describe(e);
        if (exception != nullptr && *exception != '\0')
            text = std::string("ABAP exception ") + exception + ": " + text;
        throw StepFailure(f.GetFunctionName() + std::string(" failed: ") + text);
    }
}

long Msec(Clock::duration d)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The report: one numbered line per step with its outcome and time, details indented below.
class Report {
public:
    using Step = std::function<std::string(std::vector<std::string>& details)>;

    // Runs the step; its summary or its failure is printed with what it collected.
    bool Run(const char* title, const Step& step)
    {
        // Counted before the step runs, so the first line of the report has number 1 and a failed
        // step is counted too.
        ++m_nSteps;
        std::vector<std::string> details;
        std::string summary;
        bool ok = false;
        Clock::time_point start = Clock::now();
        try {
            // The step fills details by reference, so what it had collected before an exception is
            // still printed below the failure.
            summary = step(details);
            ok = true;
        } catch (const StepFailure& e) {
            summary = e.what();
        } catch (const CBapiException& e) {
            summary = Describe(e);
        } catch (const WQFThrowable& e) {
            summary = e.getMessage().c_str();
        } catch (const char* text) {
            // A bare text is not a std::exception, so it needs a handler of its own.
            summary = text;
        } catch (const std::exception& e) {
            summary = e.what();
        }
        long msec = Msec(Clock::now() - start);
        if (!ok)
            ++m_nFailed;
        std::printf("%2d  %-22s %-6s %6ld ms  %s\n", m_nSteps, title, ok ? "ok" : "FAILED", msec, summary.c_str());
        for (const std::string& line : details)
            std::printf("      %s\n", line.c_str());
        // Shows the line at once, even when the output goes to a pipe and the next step takes
        // long.
        std::fflush(stdout);
        return ok;
    }

    int Steps() const { return m_nSteps; }
    int Failed() const { return m_nFailed; }

private:
    int m_nSteps = 0;
    int m_nFailed = 0;
};

// A text that already has the width or more is returned whole, not cut.
std::string Padded(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Columns as wide as their widest cell, two blanks apart; numbers right-aligned.
std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right)
{
    // A first pass finds the widths, because the first line can be laid out only when the last row
    // has been measured.
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            // c rises by one at a time, so a single push always makes room for it.
            if (widths.size() <= c)
                widths.push_back(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            // The width is the maximum of the column, so the difference cannot fall below zero: a
            // cell of 3 in a column of 8 gets 5 blanks.
            std::string fill(widths[c] - row[c].size(), ' ');
            // right may be shorter than the row; columns beyond its end count as text. A text cell
            // that ends the line gets no fill, so it adds no trailing blanks.
            if (c < right.size() && right[c])
                line += fill + row[c];
            else if (c + 1 < row.size())
                line += row[c] + fill;
            else
                line += row[c];
            if (c + 1 < row.size())
                line += "  ";
        }
        lines.push_back(line);
    }
    return lines;
}

// The moment the cancelled call has been sent, told by the performance callback.
struct SentSignal {
    // Guards both flags. Whoever sets one does so under this lock and then notifies changed.
    std::mutex mutex;
    std::condition_variable changed;
    bool sent = false;
    bool finished = false;  // the call is over; the canceller must not wait any longer
};
// The callback has no argument that could carry the signal, so it finds it here. CancelStep sets
// the pointer before it installs the callback and clears it after removing the callback, as the
// signal is a local variable there.
SentSignal* g_pSentSignal = nullptr;

// Reacts to the opening bracket only; the end of the call is told through finished, which
// CancelStep sets itself.
int OnCallBracket(bool bStart, int)
{
    if (bStart && g_pSentSignal != nullptr) {
        std::lock_guard<std::mutex> lock(g_pSentSignal->mutex);
        g_pSentSignal->sent = true;
        g_pSentSignal->changed.notify_all();
    }
    return 0;
}

// Opens the connection that the later steps use through *handle, then asks the system about
// itself, which needs that handle. A failed query fails the whole step, and main then skips the
// others.
std::string ConnectStep(const Options& options, const std::string& password, uint64_t* handle,
                        std::vector<std::string>& details)
{
    CBapiLogonStruct logon;
    logon.appServerHost = options.host.c_str();
    logon.systemNumber = options.sysnr;
    if (options.port != 0) {
        // A port of its own is reached as the gateway service.
        logon.gatewayHost = options.host.c_str();
        logon.gatewayService = std::to_string(options.port).c_str();
    }
    logon.client = options.client.c_str();
    logon.user = options.user.c_str();
    logon.password = password.c_str();
    logon.language = options.language.c_str();
    logon.logonCheck = 1;  // a refused logon shows here, not at the first call

    CBapiDatabase* db = CBapiDatabase::instance();
    *handle = db->Open(&logon, nullptr);
    if (*handle == 0)
        throw StepFailure(LastRfcError());

    // The sizes leave room for a terminating zero: a client of three characters takes four bytes.
    char host[33] = "", instance[4] = "", systemId[9] = "", user[13] = "", client[4] = "";
    if (db->GetLogonParameter(*handle, host, instance, systemId, user, client) != 1)
        throw StepFailure("LOGONDATA_GET_A failed: " + LastRfcError());
    CBapiString release;
    CBapiString kernel;
    if (db->GetServerParameters(*handle, &release, &kernel) != 1)
        throw StepFailure("the server's release cannot be read: " + LastRfcError());
    int partnerBytes = 0;
    // 1 and 0 are the two answers that are printed; with another value the line says nothing about
    // Unicode.
    int unicode = db->IsUnicodeServer(*handle, nullptr, &partnerBytes);

    details.push_back("system    " + Trimmed(systemId) + ", release " + Trimmed(release.Cstr()) + ", kernel " +
                      Trimmed(kernel.Cstr()) +
                      (unicode == 1       ? ", Unicode"
                           : unicode == 0 ? ", non-Unicode"
                                          : ""));
    details.push_back("host      " + Trimmed(host) + ", system number " + Trimmed(instance));
    details.push_back("logged on " + Trimmed(user) + " in client " + Trimmed(client));
    return "connection handle " + std::to_string(*handle);
}

// Builds the function from its name alone, sends a text and compares what comes back. The counts
// in the summary are those of the interface found this way.
std::string StfcConnectionStep(uint64_t handle, std::vector<std::string>& details)
{
    const std::string request = "Hello from vxdemo";
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(handle, "STFC_CONNECTION"));
    Import(*f, "REQUTEXT").Value() = request.c_str();
    Call(*f);
    // Export cuts the blanks that pad the field, so the comparison below works as long as request
    // does not itself end in a blank.
    std::string echo = Export(*f, "ECHOTEXT");
    details.push_back("sent      \"" + request + "\"");
    details.push_back("echo      \"" + echo + "\"");
    details.push_back("response  \"" + Export(*f, "RESPTEXT") + "\"");
    // Compared after the details are stored, so a differing echo is printed next to the text that
    // was sent.
    if (echo != request)
        throw StepFailure("the echo differs from the text sent");
    return "interface discovered at run time: " + std::to_string(f->GetImportCount()) + " import(s), " +
        std::to_string(f->GetExportCount()) + " export(s)";
}

// Reads the user's name and roles through a function of the compiled-in catalogue, created by its
// identifier instead of its name.
std::string UserDetailStep(uint64_t handle, const std::string& userName, std::vector<std::string>& details)
{
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(BAPI_USER_GET_DETAIL, handle);
    Import(*f, "USERNAME").Value() = userName.c_str();
    Call(*f);

    // A BAPI reports a refusal in RETURN and not by an exception, so the call can succeed without
    // having done its work. Types E (error) and A (abort) fail the step before the other results
    // are read.
    CBapiTable& messages = Table(*f, "RETURN");
    for (unsigned row = 0; row < messages.GetRowCount(); ++row) {
        std::string type = Cell(messages, row, "TYPE");
        if (type == "E" || type == "A")
            throw StepFailure("the system refused: " + Cell(messages, row, "MESSAGE"));
    }
    CBapiStruct& address = ExportStruct(*f, "ADDRESS");
    details.push_back("name      " + Trimmed(static_cast<const char*>(address.FieldValue("FULLNAME"))));
    CBapiTable& roles = Table(*f, "ACTIVITYGROUPS");
    for (unsigned row = 0; row < roles.GetRowCount(); ++row)
        details.push_back("role      " + Padded(Cell(roles, row, "AGR_NAME"), 14) + Cell(roles, row, "AGR_TEXT"));
    // Messages of type E or A have already ended the step, so what is listed here is harmless,
    // such as a success or a note.
    for (unsigned row = 0; row < messages.GetRowCount(); ++row)
        details.push_back("return    " + Cell(messages, row, "TYPE") + "  " + Cell(messages, row, "MESSAGE"));
    return "from the compiled-in catalogue: " + std::to_string(f->GetTableCount()) + " tables, user " + userName;
}

// Reads a few orders and lays them out in columns. The function returns a row as one text in DATA,
// while FIELDS tells where in that text a column lies; so FIELDS is read first and then used to
// cut the rows.
std::string ReadTableStep(uint64_t handle, std::vector<std::string>& details)
{
    const char* table = "ZVX_ORDERS";
    const char* selection = "CURRENCY = 'EUR'";
    const int maxRows = 4;
    WQFSmartPointer<CBapiFunction> f = CreateFunctionClassFactory(RFC_READ_TABLE, handle);
    Import(*f, "QUERY_TABLE").Value() = table;
    Import(*f, "ROWCOUNT").Value() = maxRows;
    // OPTIONS carries the condition as a line of text, which the system applies before it counts
    // rows against ROWCOUNT.
    FillRow(Table(*f, "OPTIONS"), {{"TEXT", selection}});
    // The fields go out with the call and come back with their place in the row text, so they
    // must not be emptied before the call.
    CBapiTable& fields = Table(*f, "FIELDS");
    fields.SetAutoDelete(0);
    for (const char* name : {"ORDER_ID", "CUSTOMER", "COUNTRY", "ORDER_DATE", "AMOUNT", "CURRENCY"})
        FillRow(fields, {{"FIELDNAME", name}});
    Call(*f);

    struct Column {
        std::string name;
        size_t offset;
        size_t length;
    };
    std::vector<Column> columns;
    std::vector<bool> numeric;
    // Starts with one empty row for the column names, so that Columns counts them in the widths as
    // well.
    std::vector<std::vector<std::string>> rows(1);
    for (unsigned i = 0; i < fields.GetRowCount(); ++i) {
        Column c{Cell(fields, i, "FIELDNAME"), 0, 0};
        // The offset arrives as digits with leading zeros. Base 10 is given so that 000010 means
        // 10 and is not read as octal 8; a text without digits gives 0.
        c.offset = std::strtoul(Cell(fields, i, "OFFSET").c_str(), nullptr, 10);
        c.length = std::strtoul(Cell(fields, i, "LENGTH").c_str(), nullptr, 10);
        columns.push_back(c);
        // A result of 0 means that the first character is one of these: the ABAP types for packed,
        // integer and floating-point numbers, whose columns are right-aligned. An empty type gives
        // npos and counts as text.
        numeric.push_back(Cell(fields, i, "TYPE").find_first_of("PIFsb") == 0);
        rows[0].push_back(c.name);
    }
    CBapiTable& data = Table(*f, "DATA");
    const size_t width = static_cast<size_t>(data.GetLength());
    for (unsigned r = 0; r < data.GetRowCount(); ++r) {
        const char* wa = static_cast<const char*>(data.Row(static_cast<int>(r)));
        std::vector<std::string> cells;
        for (const Column& c : columns) {
            // Tested before the subtraction below, which is unsigned and would wrap to a huge
            // length for an offset beyond the row.
            if (c.offset >= width)
                throw StepFailure("field " + c.name + " lies outside the row text");
            // A column that reaches past the row is cut at its end: with a width of 512, offset
            // 500 and length 20, 12 bytes are taken.
            std::string cell = Trimmed(wa + c.offset, std::min(c.length, width - c.offset));
            // Removes the blanks in front of right-aligned numbers, since Columns does its own
            // alignment. A blank cell is already empty here, and erasing from an empty string
            // changes nothing.
            cell.erase(0, cell.find_first_not_of(' '));
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    if (data.GetRowCount() == 0)
        throw StepFailure(std::string("no rows of ") + table + " where " + selection);
    details = Columns(rows, numeric);
    return std::string(table) + " where " + selection + ", at most " + std::to_string(maxRows) +
        " rows: " + std::to_string(data.GetRowCount()) + " read";
}

// Makes a long call in this thread and cancels it from another. The canceller waits until the
// callback reports the call as sent, lets cancelAfterMsec pass and then places its request; if the
// call ends earlier, finished wakes it. The step succeeds only if the call ended as cancelled and
// the connection still answers a ping.
std::string CancelStep(uint64_t handle, const Options& options, std::vector<std::string>& details)
{
    WQFSmartPointer<CBapiFunction> f(new CBapiFunction(handle, "RFC_PING_AND_WAIT"));
    Import(*f, "SECONDS").Value() = options.waitSeconds;

    // The canceller uses the locals from here on by reference, so this function must not be left
    // before the join.
    SentSignal signal;
    // Needs no lock of its own: the canceller writes it, and this thread reads it after the join.
    Clock::time_point requested;
    std::atomic<bool> cancelled{false};
    CBapiFunction* pCalled = f.get();
    g_pSentSignal = &signal;
    CBapi_SetPerformanceCB(&OnCallBracket);
    std::thread canceller([&] {
        std::unique_lock<std::mutex> lock(signal.mutex);
        // The predicate is tested before sleeping, so a signal given before this wait began is not
        // lost. If 30 s pass without one, the thread ends without a request and the call runs on.
        if (!signal.changed.wait_for(lock, std::chrono::seconds(30), [&] { return signal.sent || signal.finished; }) ||
            signal.finished)
            return;
        // Let the server start waiting; stop early if the call ends by itself.
        if (signal.changed.wait_for(lock, std::chrono::milliseconds(options.cancelAfterMsec),
                                    [&] { return signal.finished; }))
            return;
        // The lock is still held here, so this thread places its request before the other one can
        // set finished. The time is taken first, so that the reaction measured later includes the
        // request itself.
        requested = Clock::now();
        cancelled = true;
        pCalled->SetCancelRequest(1);
    });

    Clock::time_point start = Clock::now();
    long kind = 0;
    std::string failure;
    char* exception = nullptr;
    std::exception_ptr unexpected;
    // Exceptions are held back here, because destroying a thread that has not been joined would
    // end the whole program.
    try {
        f->CallReceive(exception, 1);
    } catch (const CBapiException& e) {
        kind = e.GetKind();
        failure = Describe(e);
    } catch (...) {
        // Rethrown once the canceller is joined.
        unexpected = std::current_exception();
    }
    // Taken before the join, so that waiting for the canceller does not count as part of the call.
    Clock::time_point stopped = Clock::now();
    {
        // Setting the flag under the lock keeps the canceller from missing it between testing its
        // predicate and falling asleep. Without this signal the join could last until the
        // canceller's own waits run out.
        std::lock_guard<std::mutex> lock(signal.mutex);
        signal.finished = true;
        signal.changed.notify_all();
    }
    canceller.join();
    CBapi_SetPerformanceCB(nullptr);
    g_pSentSignal = nullptr;
    if (unexpected)
        std::rethrow_exception(unexpected);

    // kind is still 0 if CallReceive returned without throwing, which tells a call that ended
    // early from one that failed.
    if (!cancelled)
        throw StepFailure(kind == 0 ? "the call ended by itself before it was cancelled"
                                    : "the call failed before it was cancelled: " + failure);
    // The flag alone proves only that a cancel was requested. The call may have ended just before
    // it noticed, so the kind of the exception decides.
    if (kind != CBAPI_EXC_CANCELLED)
        throw StepFailure(kind == 0 ? "the call ended normally in spite of the cancel request"
                                    : "the cancelled call failed another way: " + failure);
    // start lies before the call is sent, so this figure is somewhat larger than --cancel-after:
    // the time until the callback comes on top.
    details.push_back("asked to wait " + std::to_string(options.waitSeconds) + " s; cancel requested after " +
                      std::to_string(Msec(requested - start)) + " ms");
    details.push_back("the call stopped " + std::to_string(Msec(stopped - requested)) +
                      " ms after the request (polls are at most " +
                      std::to_string(CBapiCore::GetInstance()->GetMaxWaitTime()) + " ms apart): \"" + failure + "\"");

    // The connection survives a soft cancel.
    WQFSmartPointer<CBapiFunction> ping(new CBapiFunction(handle, "RFC_PING"));
    Call(*ping);
    details.push_back("the connection still serves calls: RFC_PING answered");
    return "cancelled from a second thread after " + std::to_string(Msec(stopped - start)) + " ms";
}

}  // namespace

// Settles arguments and password first, so that a mistake there ends with status 2 and no report.
// Then it runs the steps through Report and derives the exit status from the number that failed.
int main(int argc, char** argv)
{
    Options options;
    std::string password;
    try {
        if (!ParseArguments(argc, argv, &options)) {
            std::cout << kUsage;
            return 0;
        }
        password = ReadPassword(options);
    } catch (const UsageError& e) {
        std::cerr << "vxdemo: " << e.what() << "\n";
        return 2;
    }

    // Names the port if one was given, otherwise the system number with two digits, so 7 is shown
    // as 07.
    std::string target = options.host +
        (options.port != 0
             ? " port " + std::to_string(options.port)
             : " system number " + std::string(options.sysnr < 10 ? "0" : "") + std::to_string(options.sysnr));
    std::printf("vxdemo: libvorlinkex on %s, client %s, user %s, language %s\n\n", target.c_str(),
                options.client.c_str(), options.user.c_str(), options.language.c_str());

    Report report;
    // The steps share the connection through this handle alone; the connect step fills it.
    uint64_t handle = 0;
    bool connected =
        report.Run("connect", [&](std::vector<std::string>& d) { return ConnectStep(options, password, &handle, d); });
    // Only the logon needs the password, so this copy is overwritten as soon as the connect step
    // is over, whether it succeeded or not.
    std::fill(password.begin(), password.end(), '\0');
    // The later steps need the handle but not one another's results, so a failed one does not stop
    // those after it.
    if (connected) {
        report.Run("STFC_CONNECTION", [&](std::vector<std::string>& d) { return StfcConnectionStep(handle, d); });
        report.Run("BAPI_USER_GET_DETAIL",
                   [&](std::vector<std::string>& d) { return UserDetailStep(handle, options.user, d); });
        report.Run("RFC_READ_TABLE", [&](std::vector<std::string>& d) { return ReadTableStep(handle, d); });
        report.Run("RFC_PING_AND_WAIT", [&](std::vector<std::string>& d) { return CancelStep(handle, options, d); });
        CBapiDatabase::instance()->Close(handle);
    }

    std::printf("\n");
    if (report.Failed() == 0)
        std::printf("All %d steps succeeded.\n", report.Steps());
    else
        std::printf("%d of %d steps failed%s.\n", report.Failed(), report.Steps(),
                    connected ? "" : " (without a connection the other steps were not run)");
    CBapiTrace* trace = CBapiTrace::GetInstance();
    std::string tracePath = trace != nullptr ? trace->GetFilePath() : "";
    // An empty path covers both cases, no trace object and a trace object without a file.
    if (tracePath.empty()) {
        std::printf("No trace was written; set BAPI_TRACE=10 and BAPI_TRACE_PATH to have one.\n");
    } else {
        // With an error code, absolute reports a failure without throwing, which matters because
        // no handler surrounds this part of main.
        std::error_code error;
        std::filesystem::path file = std::filesystem::absolute(tracePath, error).lexically_normal();
        std::printf("Trace (level %d): %s\n", trace->GetTraceLevel(), file.string().c_str());
    }
    return report.Failed() == 0 ? 0 : 1;
}
