// Helpers the handlers share: languages, columns of repository tables, return messages.
#include "handlers.h"

#include <stdexcept>

namespace vxsandbox {

// Compares names exactly, including case, and counts from 0. The handlers use the result directly
// as an index into a table's rows, whose cells follow the order of the structure's fields.
size_t Column(const Structure& structure, std::string_view field) {
  const auto& fields = structure.fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == field) return i;
  throw std::logic_error("the repository's " + structure.name() + " has no field " + std::string(field));
}

// Only codes of exactly two characters are looked up; an empty or longer one comes back normalised
// but otherwise unchanged.
std::string LanguageKey(const Repository& repo, const std::string& language) {
  std::string code = NormalisedName(language);
  if (code.size() != 2) return code;
  if (const Table* t = repo.FindTable("T002")) {
    size_t spras = Column(*t->structure, "SPRAS"), laiso = Column(*t->structure, "LAISO");
    for (const auto& row : t->rows)
      if (row[laiso] == code) return row[spras];
  }
  // Without T002, or without a row for the code, the first letter has to serve: EN becomes E.
  return code.substr(0, 1);
}

// EN stands in only when the logon gave no language and the user is not found.
std::string SessionLanguage(Sandbox& sandbox, const rfc::CallContext& ctx) {
  std::string language = ctx.session().language;
  if (NormalisedName(language).empty()) {
    std::optional<User> u = sandbox.users().Find(ctx.session().client, ctx.session().user);
    language = u ? u->language : "EN";
  }
  return LanguageKey(sandbox.repository(), language);
}

// Returns the new row so that the caller can add its own columns, such as offsets and lengths. The
// index counts from 0, so index 0 is written as POSITION 1.
rfc::RecordRef AppendFieldRow(rfc::TableRef& rows, const std::string& structure, size_t index, const DictField& field,
                              const char* typeColumn) {
  rfc::RecordRef r = rows.append();
  r.field("TABNAME").setText(structure);
  r.field("FIELDNAME").setText(field.name);
  r.field("POSITION").setInt(static_cast<int64_t>(index + 1));
  r.field("DECIMALS").setInt(field.decimals);
  r.field(typeColumn).setText(std::string(1, AbapLetter(field.type)));
  return r;
}

// Writes all five fields on each call; without v1, MESSAGE_V1 is set to blank.
void SetReturn(rfc::RecordRef r, const std::string& type, const std::string& id, const std::string& number,
               const std::string& message, const std::string& v1) {
  r.field("TYPE").setText(type);
  r.field("ID").setText(id);
  r.field("NUMBER").setText(number);
  r.field("MESSAGE").setText(message);
  r.field("MESSAGE_V1").setText(v1);
}

}  // namespace vxsandbox
