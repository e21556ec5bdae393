// handlers.h - the C++ handlers of the sandbox's generic function modules.
#ifndef VXSANDBOX_HANDLERS_H
#define VXSANDBOX_HANDLERS_H

#include <vxsandbox/sandbox.h>

#include <map>
#include <string>

namespace vxsandbox {

// Every handler by the name of its function module; each finds its interface in the repository.
std::map<std::string, rfc::Handler> BuiltinHandlers(Sandbox& sandbox);

// Handlers of the user and role modules, and of the repository searches.
void AddUserHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
void AddSearchHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
// The echo module of the client API's tests and tour.
void AddClientHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);

// A name against a pattern where * stands for any text and + for one character.
bool GenericMatch(std::string_view name, std::string_view pattern);

// Returns the module's declared values; fields the structure of this release lacks are skipped.
rfc::Handler DeclaredAnswer(const FunctionModule& fm);

// Upper case, leading and trailing blanks removed: how names arrive in CHAR fields.
std::string NormalisedName(const std::string& text);

}  // namespace vxsandbox

#endif
