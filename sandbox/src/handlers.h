// handlers.h - the C++ handlers of the sandbox's generic function modules.
#ifndef VXSANDBOX_HANDLERS_H
#define VXSANDBOX_HANDLERS_H

#include <vxsandbox/sandbox.h>

#include <initializer_list>
#include <map>
#include <string>

namespace vxsandbox {

// Every handler by the name of its function module; each finds its interface in the repository.
std::map<std::string, rfc::Handler> BuiltinHandlers(Sandbox& sandbox);

using HandlerFunction = void (*)(Sandbox&, rfc::CallContext&);
// Adds each function of the table as the handler of its function module.
void AddHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers,
                 std::initializer_list<std::pair<const char*, HandlerFunction>> table);

// Handlers of the user and role modules, and of the repository searches.
void AddUserHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
void AddSearchHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
// Handlers of the multidimensional provider's metadata modules and of the MDX datasets.
void AddMdProviderHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
void AddMdDatasetHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
// Dictionary reads: table search, name tables, rows by key, layouts, documentation, components.
void AddDictionaryHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
// Currencies, languages, sessions, support packages, notes and the warehouse cache.
void AddBasisHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
// RFC_ABAP_INSTALL_AND_RUN over the list interpreter.
void AddProgramHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
// The number conversion test module.
void AddNumberHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);
// The echo module of the client API's tests and tour.
void AddClientHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers);

// True when the CHAR import was sent and holds X.
bool Flag(const rfc::CallContext& ctx, const char* name);

// The one-letter language key of a two-letter code, from T002; a one-letter key stays as it is.
std::string LanguageKey(const Repository& repo, const std::string& language);
// The language a call works in: the logon language, else the user's own, as a one-letter key.
std::string SessionLanguage(Sandbox& sandbox, const rfc::CallContext& ctx);

// The index of a field of a structure; throws std::logic_error when the repository lacks it.
size_t Column(const Structure& structure, std::string_view field);

// Appends a row describing field index of a structure: TABNAME, FIELDNAME, POSITION (from 1),
// DECIMALS and the ABAP type letter in the column typeColumn.
rfc::RecordRef AppendFieldRow(rfc::TableRef& rows, const std::string& structure, size_t index, const DictField& field,
                              const char* typeColumn);

// Fills a BAPIRET2 record.
void SetReturn(rfc::RecordRef r, const std::string& type, const std::string& id, const std::string& number,
               const std::string& message, const std::string& v1 = "");

// A name against a pattern where * stands for any text and + for one character.
bool GenericMatch(std::string_view name, std::string_view pattern);

// Returns the module's declared values; fields the structure of this release lacks are skipped.
rfc::Handler DeclaredAnswer(const FunctionModule& fm);

// Upper case, leading and trailing blanks removed: how names arrive in CHAR fields.
std::string NormalisedName(const std::string& text);

}  // namespace vxsandbox

#endif
