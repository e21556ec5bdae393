// The ready-made calls of libvorlinkex at work: searches function modules (and writes the listing),
// reads table rows with a selection through CBapiTools, and lists users, all roles and the roles of
// the logged-on user through CBapiUser.
//
// The password never comes from the command line, where other users see it in the process list:
// it is read from VXSERVICES_PASSWORD or from a file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <rfc/rfc.h>
#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapitls.h>
#include <vorlinkex/cbapiusr.h>

namespace {

// The defaults quoted here are plain text, not taken from Options, so changing an initializer
// there means changing this text too. The exit codes in the last line are the ones main returns.
const char kUsage[] = "Usage: vxservices [options]\n"
                      "\n"
                      "Logs on to a system and runs ready-made calls of libvorlinkex: searches function modules\n"
                      "(RFC_FUNCTION_SEARCH, listing written to a file), reads rows of a table with a selection\n"
                      "(RFC_READ_TABLE), and lists users (SO_USER_LIST_READ), all roles (PRGN_J2EE_GET_ROLES) and\n"
                      "the roles of the logged-on user (PRGN_J2EE_USER_GET_ROLES).\n"
                      "\n"
                      "Options:\n"
                      "  --host HOST           gateway host (default 127.0.0.1)\n"
                      "  --port PORT           gateway port (default 3300)\n"
                      "  --client NNN          client (default 001)\n"
                      "  --user NAME           user (default DEMO)\n"
                      "  --lang XX             logon language (default EN)\n"
                      "  --password-file FILE  read the password from the first line of FILE\n"
                      "  --functions PATTERN   function modules to search, * for any text (default RFC_*)\n"
                      "  --listing FILE        where the search listing goes; a name ending in .csv gets the\n"
                      "                        semicolon form (default functions.txt)\n"
                      "  --table NAME          table to read (default ZVX_ORDERS)\n"
                      "  --fields LIST         fields to read, separated by ; (default ORDER_ID;CUSTOMER;COUNTRY)\n"
                      "  --where SELECTION     the selection (default COUNTRY EQ 'AT' OR COUNTRY EQ 'US')\n"
                      "  --help                show this text\n"
                      "\n"
                      "The password is taken from --password-file or, without it, from VXSERVICES_PASSWORD.\n"
                      "Exit status: 0 when every step succeeded, 1 when a step failed, 2 for a bad argument.\n";

// Members stay strings, the port included, because they are handed on to the library through
// c_str().
struct Options {
    std::string host = "127.0.0.1";
    std::string port = "3300";
    std::string client = "001";
    std::string user = "DEMO";
    std::string language = "EN";
    std::string passwordFile;
    std::string functions = "RFC_*";
    std::string listing = "functions.txt";
    std::string table = "ZVX_ORDERS";
    std::string fields = "ORDER_ID;CUSTOMER;COUNTRY";
    std::string where = "COUNTRY EQ 'AT' OR COUNTRY EQ 'US'";
};

// Marks errors the caller can cure by other arguments or a password source. main catches this type
// alone and turns it into exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns false when --help was asked for.
bool ParseArguments(int argc, char** argv, Options* options)
{
    // Each row ties an option name to the member it fills, so the loop below writes straight into
    // the caller's Options. A further option with a value needs a row here, a member with its
    // default and a usage line.
    struct Setting {
        const char* name;
        std::string* value;
    } settings[] = {{"--host", &options->host},           {"--port", &options->port},
                    {"--client", &options->client},       {"--user", &options->user},
                    {"--lang", &options->language},       {"--password-file", &options->passwordFile},
                    {"--functions", &options->functions}, {"--listing", &options->listing},
                    {"--table", &options->table},         {"--fields", &options->fields},
                    {"--where", &options->where}};
    // Arguments are handled left to right: a repeated option keeps its last value, and --help ends
    // the scan before anything after it is checked.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return false;
        // Tested before the table so that it gets its own explanation. --password-file is not
        // caught: it differs from --password, and after those ten characters it has a hyphen where
        // the prefix has an equals sign.
        if (arg == "--password" || arg.rfind("--password=", 0) == 0)
            throw UsageError("--password is not accepted: the command line is visible to every user of the "
                             "machine; set VXSERVICES_PASSWORD or use --password-file");
        bool known = false;
        for (const Setting& s : settings) {
            if (arg != s.name)
                continue;
            // An empty value counts as missing. The next argument is otherwise taken as it stands,
            // even if it starts with dashes.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                throw UsageError(arg + " needs a value");
            *s.value = argv[++i];
            // The scan of the table goes on after a match, which is harmless because arg is a copy
            // and no name occurs twice.
            known = true;
        }
        if (!known)
            throw UsageError("unknown argument \"" + arg + "\" (see --help)");
    }
    // Runs once all arguments are in, so only the last --port counts. 3300 passes, while 33x0, a
    // service name or a six-digit number is refused.
    if (options->port.find_first_not_of("0123456789") != std::string::npos || options->port.size() > 5)
        throw UsageError("--port needs a port number, not \"" + options->port + "\"");
    return true;
}

std::string ReadPassword(const Options& options)
{
    // A named file takes precedence: if it cannot be opened, the error is reported and the
    // environment variable is not tried.
    if (!options.passwordFile.empty()) {
        std::ifstream in(options.passwordFile, std::ios::binary);
        if (!in)
            throw UsageError("cannot read the password file \"" + options.passwordFile + "\": " + std::strerror(errno));
        std::string password;
        std::getline(in, password);
        // Binary mode leaves line ends untouched and getline removes only the newline, so a first
        // line stored as abc, CR, LF arrives as abc plus CR and is cut to abc here.
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        return password;
    }
    const char* password = std::getenv("VXSERVICES_PASSWORD");
    if (password == nullptr || *password == '\0')
        throw UsageError("no password: set VXSERVICES_PASSWORD or use --password-file (see --help)");
    return password;
}

std::string Describe(const CBapiException& e)
{
    // The RFC message is used only for exceptions of the RFC kind; if it is empty, or the kind is
    // another, the general message below takes its place.
    std::string text = e.GetKind() == CBAPI_EXC_RFC ? e.GetRfcMessage().c_str() : "";
    if (text.empty())
        text = e.getMessage().c_str();
    return text;
}

// A cell of a table row, without trailing blanks; "" for a field the table does not have.
std::string Cell(CBapiTable& table, unsigned row, const char* field)
{
    // Position and width come from the table's own field description, so no caller needs to know
    // the row layout.
    const BAPIFIELDINFO* info = table.GetFieldInfo(field);
    if (info == nullptr)
        return "";
    // Cells are fixed-width stretches of the row buffer without a terminator of their own, hence
    // the explicit length. Callers keep row below GetRowCount().
    const char* p = static_cast<const char*>(table.Row(static_cast<int>(row))) + info->nOffset;
    size_t n = static_cast<size_t>(info->nLength);
    // A five-byte cell holding AT and three blanks ends with n at 2; an all-blank cell ends at 0
    // and gives an empty string. Leading and inner blanks stay.
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    return std::string(p, n);
}

CBapiTable& Table(const WQFSmartPointer<CBapiFunction>& f, const char* name)
{
    // The local pointer t ends with this function, so the returned reference relies on f. Callers
    // therefore hold the function object in a local variable for as long as they use the table.
    WQFSmartPointer<CBapiTable> t = f->GetTableParam(name);
    if (!t)
        throw std::runtime_error(std::string(f->GetFunctionName()) + " returned no table " + name);
    return *t;
}

void SearchFunctions(CBapiTools& tools, const Options& options)
{
    WQFSmartPointer<CBapiFunction> f =
        tools.SearchModule(nullptr, options.functions.c_str(), options.language.c_str(), options.listing.c_str());
    CBapiTable& found = Table(f, "FUNCTIONS");
    std::printf("Function modules matching %s: %u (listing in %s)\n", options.functions.c_str(), found.GetRowCount(),
                options.listing.c_str());
    // The widths only pad; longer text is printed in full. The strings made by Cell live until
    // printf has returned, so their c_str() pointers stay valid during the call.
    for (unsigned i = 0; i < found.GetRowCount(); ++i)
        std::printf("  %-30s %-26s %s\n", Cell(found, i, "FUNCNAME").c_str(), Cell(found, i, "GROUPNAME").c_str(),
                    Cell(found, i, "STEXT").c_str());
}

void ReadTable(CBapiTools& tools, const Options& options)
{
    WQFSmartPointer<CBapiFunction> f =
        tools.GetRFCTable(options.table.c_str(), options.where.c_str(), "|", 0, 0, 0, options.fields.c_str());
    // Each DATA row carries the requested fields as one text in WA, so a single Cell call prints
    // the whole row.
    CBapiTable& data = Table(f, "DATA");
    std::printf("\n%s where %s: %u rows\n", options.table.c_str(), options.where.c_str(), data.GetRowCount());
    for (unsigned i = 0; i < data.GetRowCount(); ++i)
        std::printf("  %s\n", Cell(data, i, "WA").c_str());
}

void ListUsersAndRoles(CBapiUser& users, const Options& options)
{
    // The three queries form one step: an exception in one skips those after it and counts as one
    // failure, though lists already printed remain.
    WQFSmartPointer<CBapiFunction> list = users.GetSOUser("*");
    CBapiTable& userTable = Table(list, "USER_DISPLAY_TAB");
    std::printf("\nUsers: %u\n", userTable.GetRowCount());
    for (unsigned i = 0; i < userTable.GetRowCount(); ++i)
        std::printf("  %-12s %s\n", Cell(userTable, i, "SAPNAM").c_str(), Cell(userTable, i, "ADRNAME").c_str());

    WQFSmartPointer<CBapiFunction> all = users.GetAllRoles(nullptr, 0, 0);
    CBapiTable& roles = Table(all, "ET_AGR");
    std::printf("\nRoles: %u\n", roles.GetRowCount());
    for (unsigned i = 0; i < roles.GetRowCount(); ++i)
        std::printf("  %-30s %s\n", Cell(roles, i, "AGR_NAME").c_str(), Cell(roles, i, "TEXT").c_str());

    WQFSmartPointer<CBapiFunction> mine = users.GetUserRoles(options.user.c_str(), nullptr, 0, 0);
    // The table name is the same as for all roles, but it is taken from another function object,
    // so the two results do not mix.
    CBapiTable& own = Table(mine, "ET_AGR");
    std::printf("\nRoles of %s:", options.user.c_str());
    for (unsigned i = 0; i < own.GetRowCount(); ++i)
        std::printf(" %s", Cell(own, i, "AGR_NAME").c_str());
    std::printf("\n");
}

// Runs one step; a failure is reported and counted, the next step still runs.
template <class Step> bool Run(const char* title, const Step& step)
{
    // Handlers are tried from top to bottom. CBapiException comes first because Describe can pick
    // the RFC message from it. Types not listed here pass through to the caller.
    try {
        step();
        return true;
    } catch (const CBapiException& e) {
        std::fprintf(stderr, "vxservices: %s failed: %s\n", title, Describe(e).c_str());
    } catch (const WQFThrowable& e) {
        std::fprintf(stderr, "vxservices: %s failed: %s\n", title, e.getMessage().c_str());
    } catch (const char* text) {
        // A thrown string literal is no std::exception and needs a handler of its own.
        std::fprintf(stderr, "vxservices: %s failed: %s\n", title, text);
    } catch (const std::exception& e) {
        // This also receives the runtime_error that Table throws when a result lacks the expected
        // table.
        std::fprintf(stderr, "vxservices: %s failed: %s\n", title, e.what());
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string password;
    // Parsing comes first because ReadPassword needs the file name from it, and a request for help
    // ends without asking for a password.
    try {
        if (!ParseArguments(argc, argv, &options)) {
            std::cout << kUsage;
            return 0;
        }
        password = ReadPassword(options);
    } catch (const UsageError& e) {
        std::cerr << "vxservices: " << e.what() << "\n";
        return 2;
    }

    // The texts are passed as pointers into options and password, so both strings must stay
    // unchanged until Open has returned.
    CBapiLogonStruct logon;
    logon.gatewayHost = options.host.c_str();
    logon.gatewayService = options.port.c_str();
    logon.client = options.client.c_str();
    logon.user = options.user.c_str();
    logon.password = password.c_str();
    logon.language = options.language.c_str();
    logon.logonCheck = 1;
    CBapiDatabase* db = CBapiDatabase::instance();
    const uint64_t handle = db->Open(&logon, nullptr);
    // Done before the handle is tested, so that the success path and the failure path both pass
    // through it.
    std::fill(password.begin(), password.end(), '\0');
    logon.password = "";
    if (handle == 0) {
        // The message is read only when RfcLastErrorEx returns 0; otherwise info is not used.
        // There is nothing to close on this path.
        RFC_ERROR_INFO_EX info;
        std::fprintf(stderr, "vxservices: the logon failed: %s\n",
                     RfcLastErrorEx(&info) == 0 ? info.message : "no reason reported");
        return 1;
    }
    std::printf("vxservices: logged on to %s port %s as %s in client %s\n\n", options.host.c_str(),
                options.port.c_str(), options.user.c_str(), options.client.c_str());

    int failed = 0;
    {
        // The inner block destroys both helpers before Close gives up the handle they were built
        // on.
        CBapiTools tools(handle);
        CBapiUser users(handle);
        // Each step adds 0 or 1 to the count. The lambdas run at once, so capturing by reference
        // is enough, and the title must fit into "... failed".
        failed += Run("the function search", [&] { SearchFunctions(tools, options); }) ? 0 : 1;
        failed += Run("the table read", [&] { ReadTable(tools, options); }) ? 0 : 1;
        failed += Run("the user and role lists", [&] { ListUsersAndRoles(users, options); }) ? 0 : 1;
    }
    // Reached after failed steps too, since Run turns their exceptions into false.
    db->Close(handle);
    // The number 3 is fixed text and has to follow when a step is added or removed.
    std::printf("\n%s\n", failed == 0 ? "All 3 steps succeeded." : "Some steps failed.");
    return failed == 0 ? 0 : 1;
}
