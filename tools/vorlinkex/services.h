// The subcommands on the library's service classes: repository searches, users and roles.
#ifndef VORLINKEX_TOOLS_SERVICES_H
#define VORLINKEX_TOOLS_SERVICES_H

#include <string>

#include <vorlinkex/client.h>

#include "output.h"

namespace vxcli {

void SearchFunctions(vorlinkex::Connection& c, const std::string& pattern, const std::string& group, Writer& out);
void SearchGroups(vorlinkex::Connection& c, const std::string& pattern, Writer& out);
void Users(vorlinkex::Connection& c, const std::string& pattern, Writer& out);
// Throws ReturnError when the system answers with a RETURN of type E or A (an unknown user).
void User(vorlinkex::Connection& c, const std::string& name, Writer& out);
void Roles(vorlinkex::Connection& c, const std::string& user, Writer& out);

}  // namespace vxcli

#endif  // VORLINKEX_TOOLS_SERVICES_H
