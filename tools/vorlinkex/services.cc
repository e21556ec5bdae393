// search, users, user and roles: the ready-made calls of CBapiTools and CBapiUser, their results
// written like those of call.
#include "services.h"

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapitls.h>
#include <vorlinkex/cbapiusr.h>

#include "commands.h"

namespace vxcli {

namespace {

// Each subcommand builds a service object on the connection's handle, makes one call inside Ready
// and hands the resulting Function to WriteResults with the names of the results wanted. Ready
// gives all of them the same handling of null results and exceptions.
const char* OrNull(const std::string& s)
{
    return s.empty() ? nullptr : s.c_str();
}

// Runs a ready-made call, its failures translated like those of every other call.
template <class F> vorlinkex::Function Ready(F&& call)
{
    try {
        WQFSmartPointer<CBapiFunction> f = call();
        // Checked before the dereference below.
        if (!f)
            throw vorlinkex::InternalError("the service call returned no function object");
        return vorlinkex::Function::FromNative(*f);
    } catch (const vorlinkex::Error&) {
        // Library errors, including the one thrown above, pass unchanged; this handler must stand
        // before the catch-all.
        throw;
    } catch (...) {
        vorlinkex::RethrowAsError();
    }
}

}  // namespace

void SearchFunctions(vorlinkex::Connection& c, const std::string& pattern, const std::string& group, Writer& out)
{
    CBapiTools tools(c.handle());
    // The group goes before the pattern, the reverse of this function's own parameters. Either
    // one, when empty, is passed as a null pointer.
    vorlinkex::Function f = Ready([&] { return tools.SearchModule(OrNull(group), OrNull(pattern), "E", nullptr); });
    WriteResults(f, {"FUNCTIONS"}, out);
}

void SearchGroups(vorlinkex::Connection& c, const std::string& pattern, Writer& out)
{
    CBapiTools tools(c.handle());
    vorlinkex::Function f = Ready([&] { return tools.SearchGroup(OrNull(pattern), "E", nullptr); });
    WriteResults(f, {"GROUPS"}, out);
}

void Users(vorlinkex::Connection& c, const std::string& pattern, Writer& out)
{
    CBapiUser users(c.handle());
    // Unlike in the searches, an empty pattern is passed as an empty string, not as null.
    vorlinkex::Function f = Ready([&] { return users.GetSOUser(pattern.c_str()); });
    WriteResults(f, {"USER_DISPLAY_TAB"}, out);
}

void User(vorlinkex::Connection& c, const std::string& name, Writer& out)
{
    CBapiUser users(c.handle());
    vorlinkex::Function f = Ready([&] { return users.GetUserDetails(name.c_str()); });
    WriteResults(f, {}, out);
    // Comes after WriteResults, so the results have already gone to the writer if this throws.
    CheckReturn(f, out);
}

void Roles(vorlinkex::Connection& c, const std::string& user, Writer& out)
{
    CBapiUser users(c.handle());
    vorlinkex::Function f = Ready(
        [&] { return user.empty() ? users.GetAllRoles("EN", 0, 0) : users.GetUserRoles(user.c_str(), "EN", 0, 0); });
    WriteResults(f, {"ET_AGR", "ET_COLL_AGR"}, out);
}

}  // namespace vxcli
