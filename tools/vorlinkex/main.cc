// vorlinkex: call function modules, read tables and look at interfaces of an SAP system from a shell.
//
// Exit codes: 0 success, 1 any other failure, 2 usage (bad options, arguments or input), 3 logon
// refused, 4 ABAP exception, 5 communication failure, 6 RETURN error with --check-return.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <vxfiles/owner_files.h>

#include <vorlinkex/client.h>

#include "commands.h"
#include "output.h"
#include "services.h"
#include "session.h"

namespace {

using namespace vxcli;

// Maps the command line to one command and its outcome to an exit code. main binds the options to
// local variables; during parsing the chosen subcommand's callback stores a function in Run, and
// Execute calls it once the output, trace and session are set up. The stored functions may refer
// to main's locals, so they must not be used after main returns. Failures come up as exceptions,
// which main's handlers turn into a message on standard error and one of these codes.
enum ExitCode { kOk = 0, kFailure = 1, kUsage = 2, kLogon = 3, kAbap = 4, kCommunication = 5, kReturn = 6 };

const char kExamples[] = R"(
Examples:
  vorlinkex --sandbox info
  vorlinkex --sandbox call STFC_CONNECTION REQUTEXT=hello
  vorlinkex --sandbox call Z_VX_ECHO_TYPES --input rows.json --format json
  vorlinkex --sandbox read-table ZVX_ORDERS --fields ORDER_ID,AMOUNT --where "CURRENCY = 'EUR'" --format csv
  vorlinkex --ashost sap.example.com --sysnr 00 --client 100 --user ME interface BAPI_USER_GET_DETAIL
  vorlinkex --sandbox search functions 'STFC_*'
  vorlinkex --sandbox user DEMO

The password comes from VORLINKEX_PASSWORD, --password-file FILE, or a prompt on a terminal; never
from the command line. Exit codes: 0 success, 1 other failure, 2 usage, 3 logon refused, 4 ABAP
exception, 5 communication failure, 6 RETURN error (--check-return).
)";

// The output file, created owner-only and never through a symbolic link.
std::FILE* OpenOutput(const std::string& path)
{
    std::string why;
    std::FILE* f = vxfiles::OpenOwnerFile(path, vxfiles::WriteMode::kTruncate, &why);
    // A refusal ends the run with exit code 2 through main's handler. On success the caller owns
    // the file and must close it.
    if (f == nullptr)
        throw OptionError("cannot create the output file " + path + ": " + why);
    return f;
}

// Filled while the command line is parsed and read by Execute afterwards. An empty format or
// output means that the option was not given.
struct Run {
    ConnectionOptions connection;
    std::string format;
    std::string output;
    std::function<void(Session&, Writer&)> command;
    bool single = false;
};

// The order matters: the output file is opened before the session is made, so a bad path fails
// first, and the trace is started before the session so that it can cover the session's work.
// Locals are destroyed in reverse, so the writer goes first, then the session, and the file is
// closed last.
int Execute(Run& run)
{
    // Stays null for standard output, which is then not closed here.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
    std::FILE* out = stdout;
    if (!run.output.empty()) {
        file.reset(OpenOutput(run.output));
        out = file.get();
    }
    // Without --format, a table is chosen just for standard output on a terminal; a pipe or an
    // output file gets JSON. An explicit --format replaces this, and the parser admits only the
    // three names tested below.
    Format format = run.output.empty() && isatty(STDOUT_FILENO) ? Format::kTable : Format::kJson;
    if (run.format == "table")
        format = Format::kTable;
    else if (run.format == "csv")
        format = Format::kCsv;
    else if (run.format == "json")
        format = Format::kJson;
    StartTrace(run.connection.traceLevel, run.connection.traceFile);
    Session session(run.connection);
    std::unique_ptr<Writer> writer = MakeWriter(format, out, run.single);
    run.command(session, *writer);
    // An exception from the command skips this, which is why CheckReturn finishes the writer
    // itself before it throws.
    writer->Finish();
    return kOk;
}

// Returns code unchanged, so a handler can print and return in one statement. Standard error keeps
// the message out of the results.
int Report(int code, const std::string& message)
{
    std::fprintf(stderr, "vorlinkex: %s\n", message.c_str());
    return code;
}

// Binds each option to a field of o, which must outlive the parse because CLI11 writes to it then.
// An option that is not given leaves its field's default in place. The group only sets the heading
// in the help text.
void ConnectionFlags(CLI::App& app, ConnectionOptions& o)
{
    const char* group = "Connection";
    app.add_option("--dest", o.logon.dest, "destination of the ini file named by RFC_INI")->group(group);
    app.add_option("--ashost", o.logon.ashost, "application server host")->group(group);
    app.add_option("--sysnr", o.logon.sysnr, "system number (port 3300 + NN)")->group(group);
    app.add_option("--gwhost", o.logon.gwhost, "gateway host")->group(group);
    app.add_option("--gwserv", o.logon.gwserv, "gateway service or port")->group(group);
    app.add_option("--mshost", o.logon.mshost, "message server host")->group(group);
    app.add_option("--msserv", o.logon.msserv, "message server service (3600 + NN by default)")->group(group);
    app.add_option("--group", o.logon.group, "logon group of the message server")->group(group);
    app.add_option("--r3name", o.logon.r3name, "system name for the message server")->group(group);
    app.add_option("--client", o.logon.client, "client, three digits")->group(group);
    app.add_option("--user", o.logon.user, "user name")->group(group);
    app.add_option("--lang", o.logon.language, "logon language")->group(group);
    app.add_option("--connect-string", o.connectString, "a connect string without PASSWD (KEY=value ...)")
        ->group(group);
    app.add_option("--password-file", o.passwordFile, "file whose first line is the password")->group(group);
    app.add_flag("--sandbox", o.sandbox, "start the bundled sandbox for this run and log on as its sample user")
        ->group(group);
    app.add_option("--trace", o.traceLevel, "the library's trace level (10 method entries, 100 details)")
        ->group("Trace");
    app.add_option("--trace-file", o.traceFile, "trace file (default vorlinkex.trc)")->group("Trace");
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app("vorlinkex: call function modules, read tables and look into the repository of an SAP "
                 "system.",
                 "vorlinkex");
    app.footer(kExamples);
    app.set_version_flag("--version", std::string("vorlinkex ") + VORLINKEX_VERSION);
    // Exactly one subcommand must be given, so run.command is set by the time Execute calls it.
    app.require_subcommand(1);
    // Passes an option that a subcommand does not know up to its parent, so connection and output
    // options may also follow the subcommand. A subcommand's own option wins over one of the same
    // name: after roles, --user picks whose roles are listed, while before it, it names the logon
    // user. --group works the same way with search functions.
    app.fallthrough();
    Run run;
    ConnectionFlags(app, run.connection);
    app.add_option("--format", run.format, "table (on a terminal), json (otherwise) or csv")
        ->check(CLI::IsMember({"table", "json", "csv"}))
        ->group("Output");
    app.add_option("--output", run.output, "write the result to FILE (created owner-only)")->group("Output");

    CLI::App* ping = app.add_subcommand("ping", "log on and make one round trip");
    ping->footer("\nExample:\n  vorlinkex --sandbox ping\n");
    // The callback only records what to run. No session is made during parsing, so help and usage
    // errors need no system.
    ping->callback([&] { run.command = [](Session& s, Writer& w) { Ping(s.connection(), w); }; });

    CLI::App* info = app.add_subcommand("info", "the connection's attributes and RFC_SYSTEM_INFO");
    info->footer("\nExample:\n  vorlinkex --sandbox info --format json\n");
    info->callback([&] { run.command = [](Session& s, Writer& w) { Info(s.connection(), w); }; });

    CallRequest call;
    CLI::App* callCmd = app.add_subcommand("call", "call a function module and print every export and table");
    callCmd->add_option("function", call.function, "function module")->required();
    callCmd->add_option("assignments", call.assignments, "NAME=value or STRUCTURE-FIELD=value (raw fields in hex)");
    callCmd->add_option("--input", call.inputFile, "JSON: {\"IMPORT\": {...}, \"TABLES\": {\"T\": [{...}]}}");
    callCmd->add_flag("--check-return", call.checkReturn, "a RETURN of type E or A fails the run (exit code 6)");
    callCmd->footer("\nExamples:\n  vorlinkex --sandbox call STFC_CONNECTION REQUTEXT=hello\n"
                    "  vorlinkex --sandbox call Z_VX_ECHO_TYPES I_COUNT=42 I_RECORD-TEXT=one I_RAW=00ff\n"
                    "  vorlinkex --sandbox call Z_VX_RETURN_MESSAGE MSGTY=E MESSAGE=failed --check-return\n");
    callCmd->callback([&] { run.command = [&](Session& s, Writer& w) { Call(s.connection(), call, w); }; });

    ReadTableRequest read;
    std::string fields;
    CLI::App* readCmd = app.add_subcommand("read-table", "read a table through RFC_READ_TABLE, page by page");
    readCmd->add_option("table", read.table, "table name")->required();
    readCmd->add_option("--fields", fields, "fields to read, comma-separated (default: all)");
    readCmd->add_option("--where", read.where, "selection, e.g. \"CURRENCY = 'EUR' AND AMOUNT > '100'\"");
    readCmd->add_option("--max", read.max, "at most N rows (default: all)");
    readCmd->add_option("--skip", read.skip, "skip the first N matching rows");
    readCmd->add_option("--page", read.page, "rows per call (default 10000)")->check(CLI::PositiveNumber);
    readCmd->footer("\nExamples:\n  vorlinkex --sandbox read-table ZVX_ORDERS --format csv\n"
                    "  vorlinkex --sandbox read-table T000 --fields MANDT,MTEXT --where \"MANDT <> '000'\"\n");
    readCmd->callback([&] {
        // Splits at commas and drops empty parts, so A,,B gives A and B. In ORDER_ID,AMOUNT (15
        // characters) the first part runs from 0 to 8 and the second from 9 to 15, where min turns
        // npos into the size; b is then 16 and the loop ends.
        for (size_t b = 0; !fields.empty() && b <= fields.size();) {
            const size_t e = std::min(fields.find(',', b), fields.size());
            if (e > b)
                read.fields.push_back(fields.substr(b, e - b));
            b = e + 1;
        }
        // The progress line redraws itself with carriage returns, which would clutter a log file,
        // so it is shown just on a terminal.
        read.progress = isatty(STDERR_FILENO) != 0;
        run.single = true;
        run.command = [&](Session& s, Writer& w) { ReadTable(s.connection(), read, w); };
    });

    std::string function;
    CLI::App* iface = app.add_subcommand("interface", "the parameters and fields of a function module");
    iface->add_option("function", function, "function module")->required();
    iface->footer("\nExample:\n  vorlinkex --sandbox interface Z_VX_ECHO_TYPES\n");
    iface->callback([&] { run.command = [&](Session& s, Writer& w) { Interface(s.connection(), function, w); }; });

    // Several subcommands share these, which works because only one command runs. An optional one
    // that is not given stays empty.
    std::string pattern, group, user;
    CLI::App* search = app.add_subcommand("search", "search the repository for function modules or groups");
    // search alone is a usage error: the command is set by functions or groups below it.
    search->require_subcommand(1);
    CLI::App* searchFunctions = search->add_subcommand("functions", "function modules whose names match PATTERN");
    searchFunctions->add_option("pattern", pattern, "name pattern, * for any text, + for one character")->required();
    searchFunctions->add_option("--group", group, "only modules of the function groups matching this");
    searchFunctions->footer("\nExample:\n  vorlinkex --sandbox search functions 'RFC_*'\n");
    searchFunctions->callback(
        [&] { run.command = [&](Session& s, Writer& w) { SearchFunctions(s.connection(), pattern, group, w); }; });
    CLI::App* searchGroups = search->add_subcommand("groups", "function groups whose names match PATTERN");
    searchGroups->add_option("pattern", pattern, "name pattern, * for any text, + for one character")->required();
    searchGroups->footer("\nExample:\n  vorlinkex --sandbox search groups 'RFC*'\n");
    searchGroups->callback(
        [&] { run.command = [&](Session& s, Writer& w) { SearchGroups(s.connection(), pattern, w); }; });

    CLI::App* users = app.add_subcommand("users", "the users of the logon client (SO_USER_LIST_READ)");
    users->add_option("pattern", pattern, "name pattern, * for any text, + for one character (default: all)");
    users->footer("\nExample:\n  vorlinkex --sandbox users 'D*'\n");
    users->callback([&] { run.command = [&](Session& s, Writer& w) { Users(s.connection(), pattern, w); }; });

    CLI::App* userCmd = app.add_subcommand("user", "one user's logon data, defaults, address and roles");
    userCmd->add_option("name", user, "user name")->required();
    userCmd->footer("\nExample:\n  vorlinkex --sandbox user DEMO\n"
                    "An unknown user ends with exit code 6 and the system's RETURN message.\n");
    userCmd->callback([&] { run.command = [&](Session& s, Writer& w) { User(s.connection(), user, w); }; });

    CLI::App* roles = app.add_subcommand("roles", "the roles of the system, or of one user");
    roles->add_option("--user", user, "only the roles of this user");
    roles->footer("\nExamples:\n  vorlinkex --sandbox roles\n  vorlinkex --sandbox roles --user DEMO\n");
    roles->callback([&] { run.command = [&](Session& s, Writer& w) { Roles(s.connection(), user, w); }; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Requests for help or the version arrive here too, with code 0. exit prints the text or
        // the error and returns CLI11's own code; a nonzero one becomes kUsage, to stay within the
        // documented codes.
        const int code = app.exit(e);
        return code == 0 ? kOk : kUsage;
    }

    try {
        // The handler for std::exception must stay last, or it would take the more specific
        // exceptions derived from it and report them as 1.
        return Execute(run);
    } catch (const OptionError& e) {
        return Report(kUsage, e.what());
    } catch (const InputError& e) {
        return Report(kUsage, e.what());
    } catch (const ReturnError& e) {
        return Report(kReturn, e.what());
    } catch (const vorlinkex::UsageError& e) {
        return Report(kUsage, e.what());
    } catch (const vorlinkex::ConversionError& e) {
        return Report(kUsage, e.what());
    } catch (const vorlinkex::LogonError& e) {
        return Report(kLogon, std::string("logon refused: ") + e.what());
    } catch (const vorlinkex::AbapException& e) {
        // The runtime's message starts with the exception's name; it is said once.
        std::string text = e.what();
        // With the name NOT_FOUND and the message NOT_FOUND: no rows, 9 + 2 characters are cut,
        // leaving no rows; the report then reads ABAP exception NOT_FOUND: no rows.
        if (text.rfind(e.name() + ": ", 0) == 0)
            text.erase(0, e.name().size() + 2);
        // A message that is empty or merely repeats the name adds nothing, so the name then stands
        // alone.
        return Report(kAbap, "ABAP exception " + e.name() + (text.empty() || text == e.name() ? "" : ": " + text));
    } catch (const vorlinkex::CommunicationError& e) {
        return Report(kCommunication, std::string("communication failure: ") + e.what());
    } catch (const std::exception& e) {
        return Report(kFailure, e.what());
    }
}
