// Handlers that read the dictionary: the table search, name tables, rows by key, layouts in
// the three character widths, documentation texts and the installed components.
#include "handlers.h"

#include <vxsandbox/table_query.h>

namespace vxsandbox {

namespace {

// Bytes the leading key fields take in the one-byte form.
uint32_t KeyLength(const Structure& s, size_t keyFields) {
  // With no key fields, keyFields - 1 would wrap around to a huge index.
  if (keyFields == 0) return 0;
  // The key fields lead the structure, so the key ends where the last of them ends. With that
  // field at offset 3 and 10 bytes long, the key takes 13 bytes, any gaps between the fields
  // included.
  const Placement& last = s.form(false).fields[keyFields - 1];
  return last.offset + last.length;
}

// A structure without a table of its own name has no key and yields 0, which leaves every KEYFLAG
// blank and makes the key length 0.
size_t KeyFieldsOf(const Repository& repo, const Structure& s) {
  const Table* t = repo.FindTable(s.name());
  return t ? t->keyFields : 0;
}

// Lists each structure that matches the pattern, with one row in TABL_INF and one per field in
// TABL_FIELDS. The imports are checked before either table is cleared.
void TableSelect(Sandbox& sb, rfc::CallContext& ctx) {
  std::string pattern = NormalisedName(ctx.importing("TABLE_NAME").text());
  std::string activation = NormalisedName(ctx.importing("ACTIVATION_TYPE").text());
  // A blank activation type is accepted and means the active version.
  if (!activation.empty() && activation != "A")
    throw rfc::AbapException("ILLEGAL_TYPE", "The sandbox keeps only the active version (A), not " + activation);
  if (pattern.empty()) throw rfc::AbapException("NOT_FOUND", "Give a table or structure name");
  rfc::TableRef info = ctx.table("TABL_INF");
  rfc::TableRef fields = ctx.table("TABL_FIELDS");
  info.clear();
  fields.clear();
  const Repository& repo = sb.repository();
  for (const auto& [name, s] : repo.structures()) {
    if (!GenericMatch(name, pattern)) continue;
    size_t keys = KeyFieldsOf(repo, *s);
    rfc::RecordRef r = info.append();
    r.field("TABLNAME").setText(name);
    r.field("TABLCLASS").setText(repo.FindTable(name) ? "TRANSP" : "INTTAB");
    r.field("DDTEXT").setText(s->text());
    r.field("FIELDCOUNT").setInt(static_cast<int64_t>(s->fields().size()));
    // Lengths here are those of the one-byte form, whatever the sandbox's own character width;
    // NameTable reports them in the configured width.
    r.field("TABLENGTH").setInt(s->form(false).length);
    r.field("KEYLENGTH").setInt(KeyLength(*s, keys));
    for (size_t i = 0; i < s->fields().size(); ++i) {
      const DictField& f = s->fields()[i];
      rfc::RecordRef fr = fields.append();
      fr.field("TABLNAME").setText(name);
      fr.field("FIELDNAME").setText(f.name);
      fr.field("POSITION").setInt(static_cast<int64_t>(i + 1));
      // i counts from 0 and keys is a count, so with two key fields the rows at POSITION 1 and 2
      // are flagged.
      fr.field("KEYFLAG").setText(i < keys ? "X" : "");
      fr.field("DATATYPE").setText(std::string(1, AbapLetter(f.type)));
      fr.field("LENGTH").setInt(f.length);
      fr.field("DECIMALS").setInt(f.decimals);
      fr.field("FIELDTEXT").setText(f.text);
    }
  }
  if (info.size() == 0) throw rfc::AbapException("NOT_FOUND", "No table or structure matches " + pattern);
}

// Describes one structure by its exact name, without patterns. All offsets and lengths come from
// the form that matches the sandbox's unicode setting.
void NameTable(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("TABNAME").text());
  const Structure* s = sb.repository().FindStructure(name);
  if (!s) throw rfc::AbapException("TABLE_NOT_ACTIV", "Table or structure " + name + " is not active");
  if (s->fields().empty()) throw rfc::AbapException("TABLE_HAS_NO_FIELDS", name + " has no fields");
  bool unicode = sb.config().unicode;
  const RecordForm& form = s->form(unicode);
  size_t keys = KeyFieldsOf(sb.repository(), *s);
  rfc::RecordRef header = ctx.exportingStructure("HEADER");
  header.field("TABNAME").setText(name);
  header.field("TABTYPE").setText(sb.repository().FindTable(name) ? "T" : "J");
  header.field("TABLEN").setInt(form.length);
  // The same calculation as KeyLength, which cannot be used here because it is bound to the
  // one-byte form. The test on keys guards the index keys - 1.
  header.field("KEYLEN").setInt(keys ? form.fields[keys - 1].offset + form.fields[keys - 1].length : 0);
  header.field("FLDCOUNT").setInt(static_cast<int64_t>(s->fields().size()));
  header.field("KEYCNT").setInt(static_cast<int64_t>(keys));
  // The number of bytes per character that the offsets and lengths in this answer are based on.
  header.field("UNICODELG").setText(unicode ? "2" : "1");
  rfc::TableRef rows = ctx.table("NAMETAB");
  rows.clear();
  for (size_t i = 0; i < s->fields().size(); ++i) {
    const DictField& f = s->fields()[i];
    rfc::RecordRef r = AppendFieldRow(rows, name, i, f, "INTTYPE");
    r.field("OFFSET").setInt(form.fields[i].offset);
    r.field("INTLEN").setInt(form.fields[i].length);
    r.field("KEYFLAG").setText(i < keys ? "X" : "");
    r.field("FIELDTEXT").setText(f.text);
  }
}

// A key bound as sent: only trailing blanks go, so that a bound may end inside a field.
std::string KeyBound(const rfc::CallContext& ctx, const char* name) {
  // The text is not passed through NormalisedName, because leading blanks and lower case can be
  // part of a key. A bound that was not sent is empty and switches its test off.
  return ctx.supplied(name) ? ctx.importing(name).text() : "";
}

// Returns rows as one text each, the formatted fields joined without separators, and selects them
// by comparing the leading key part as text.
void TableEntries(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("TABLE_NAME").text());
  const Table* t = sb.repository().FindTable(name);
  if (!t) throw rfc::AbapException("TABLE_NOT_FOUND", "Table " + name + " does not exist");
  // Zero, a negative number or no import at all means no limit.
  int64_t max = ctx.supplied("MAX_ENTRIES") ? ctx.importing("MAX_ENTRIES").toInt() : 0;
  std::string from = KeyBound(ctx, "FROM_KEY"), to = KeyBound(ctx, "TO_KEY"), generic = KeyBound(ctx, "GEN_KEY");
  const auto& fields = t->structure->fields();
  rfc::TableRef entries = ctx.table("ENTRIES");
  entries.clear();
  for (const auto& row : t->rows) {
    // Counts the rows already selected, not those read, so rows outside the bounds do not use up
    // the limit.
    if (max > 0 && static_cast<int64_t>(entries.size()) >= max) break;
    std::string text;
    size_t keyLength = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      text += FormatValue(fields[i], row[i]);
      // Notes where the key ends, just after its last field was added. Key fields formatted to 3
      // and 4 characters give 7; a table without key fields keeps 0 and so an empty key.
      if (i + 1 == t->keyFields) keyLength = text.size();
    }
    // Each bound is compared with as much of the key as it is long.
    std::string key = text.substr(0, keyLength);
    // For the key 001ABC, a FROM_KEY of 001B compares 001A with 001B and drops the row. A TO_KEY
    // of 001 compares only 001 and keeps it, so the upper bound includes all keys that begin with
    // it. A GEN_KEY longer than the key can never match.
    if (!from.empty() && key.compare(0, from.size(), from) < 0) continue;
    if (!to.empty() && key.compare(0, to.size(), to) > 0) continue;
    if (!generic.empty() && key.compare(0, generic.size(), generic) != 0) continue;
    // Tested after the selection, so an overlong row matters only when it is selected; then it
    // ends the whole call instead of being cut.
    if (text.size() > kReadTableRowLength)
      throw rfc::AbapException("INTERNAL_ERROR", "A row of " + name + " needs " + std::to_string(text.size()) +
                                                     " characters; ENTRIES holds 512");
    entries.append().field("WA").setText(text);
  }
  ctx.exporting("NUMBER_OF_ENTRIES").setInt(static_cast<int64_t>(entries.size()));
  // An empty selection is reported as an exception, after the count has been set to 0.
  if (entries.size() == 0) throw rfc::AbapException("TABLE_EMPTY", "No row of " + name + " is selected");
}

// Places the same fields side by side for one, two and four bytes per character. The one-byte
// values are always returned; the other two widths can be left out.
void UnicodeStructure(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("TABNAME").text());
  const Structure* s = sb.repository().FindStructure(name);
  if (!s) throw rfc::AbapException("ENTRY_NOT_FOUND", "Structure " + name + " does not exist");
  // The imports ask for omission, so the flags are inverted: nothing sent means that all widths
  // are returned.
  bool utf16 = !Flag(ctx, "SKIP_UTF16_INFO"), ucs4 = !Flag(ctx, "SKIP_UCS_4_INFO");
  const RecordForm& b1 = s->form(false);
  const RecordForm& b2 = s->form(true);
  // form() offers a choice of two widths only, so the four-byte layout is worked out here on each
  // call.
  RecordForm b4 = PlaceFields(s->fields(), 4u);
  rfc::TableRef rows = ctx.table("FIELDS");
  rows.clear();
  for (size_t i = 0; i < s->fields().size(); ++i) {
    rfc::RecordRef r = AppendFieldRow(rows, name, i, s->fields()[i], "EXID");
    r.field("OFFSET_B1").setInt(b1.fields[i].offset);
    r.field("LENGTH_B1").setInt(b1.fields[i].length);
    if (utf16) {
      r.field("OFFSET_B2").setInt(b2.fields[i].offset);
      r.field("LENGTH_B2").setInt(b2.fields[i].length);
    }
    if (ucs4) {
      r.field("OFFSET_B4").setInt(b4.fields[i].offset);
      r.field("LENGTH_B4").setInt(b4.fields[i].length);
    }
  }
  ctx.exporting("TABLENGTH_B1").setInt(b1.length);
  if (utf16) ctx.exporting("TABLENGTH_B2").setInt(b2.length);
  if (ucs4) ctx.exporting("TABLENGTH_B4").setInt(b4.length);
  // Tells the sandbox's own character width and does not depend on which widths were asked for.
  ctx.exporting("CHARLENGTH").setInt(sb.config().unicode ? 2 : 1);
}

// A LANGUAGE that was sent is used as the key after normalising only, while the session's language
// has been through LanguageKey. There is no fallback to another language: a missing text raises
// NOTHING_FOUND.
void FunctionDocumentation(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("FUNCNAME").text());
  const FunctionModule* fm = sb.repository().FindFunction(name);
  if (!fm) throw rfc::AbapException("FUNCTION_NOT_FOUND", "Function module " + name + " does not exist");
  std::string language = ctx.supplied("LANGUAGE") ? NormalisedName(ctx.importing("LANGUAGE").text()) : "";
  if (language.empty()) language = SessionLanguage(sb, ctx);
  auto docu = fm->documentation.find(language);
  if (docu == fm->documentation.end())
    throw rfc::AbapException("NOTHING_FOUND",
                             "Function module " + name + " has no documentation in language " + language);
  rfc::TableRef rows = ctx.table("FUNCDOCU");
  rows.clear();
  for (const std::string& line : docu->second) {
    rfc::RecordRef r = rows.append();
    r.field("TDFORMAT").setText("*");
    r.field("TDLINE").setText(line);
  }
}

// A blank language means English here, not the language of the session.
void InstalledComponents(Sandbox& sb, rfc::CallContext& ctx) {
  std::string language = NormalisedName(ctx.importing("IV_LANGUAGE").text());
  if (language.empty()) language = "E";
  rfc::TableRef rows = ctx.table("TT_COMPTAB");
  rows.clear();
  const Table* cvers = sb.repository().FindTable("CVERS");
  // The output is already cleared, so a repository without CVERS answers with an empty list and no
  // exception.
  if (!cvers) return;
  const Structure& cs = *cvers->structure;
  size_t component = Column(cs, "COMPONENT"), release = Column(cs, "RELEASE"), ext = Column(cs, "EXTRELEASE"),
         type = Column(cs, "COMP_TYPE");
  // The description in the language asked for, else in English.
  auto description = [&](const std::string& comp) {
    const Table* texts = sb.repository().FindTable("CVERS_REF");
    // The texts are optional too: without CVERS_REF the components are still listed, with blank
    // descriptions.
    if (!texts) return std::string();
    size_t c = Column(*texts->structure, "COMPONENT"), l = Column(*texts->structure, "LANGU"),
           d = Column(*texts->structure, "DESC_TEXT");
    std::string english;
    for (const auto& row : texts->rows) {
      if (row[c] != comp) continue;
      if (row[l] == language) return row[d];
      // Only remembered, because a row in the requested language may still follow. For language D,
      // an E row followed by a D row gives the D text, an E row alone gives the English one, and
      // neither gives a blank.
      if (row[l] == "E") english = row[d];
    }
    return english;
  };
  for (const auto& row : cvers->rows) {
    rfc::RecordRef r = rows.append();
    r.field("COMPONENT").setText(row[component]);
    r.field("RELEASE").setText(row[release]);
    r.field("EXTRELEASE").setText(row[ext]);
    r.field("COMP_TYPE").setText(row[type]);
    r.field("COMP_TYPE_2").setText(description(row[component]));
  }
}

}  // namespace

// Ties the local handlers above to the names of their function modules; one that is not listed
// here cannot be called.
void AddDictionaryHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers) {
  AddHandlers(sandbox, handlers,
              {
                  {"RPY_TABLE_SELECT", TableSelect},
                  {"RFC_GET_NAMETAB", NameTable},
                  {"RFC_GET_TABLE_ENTRIES", TableEntries},
                  {"RFC_GET_UNICODE_STRUCTURE", UnicodeStructure},
                  {"RFC_FUNCTION_DOCU_GET", FunctionDocumentation},
                  {"DELIVERY_GET_INSTALLED_COMPS", InstalledComponents},
              });
}

}  // namespace vxsandbox
