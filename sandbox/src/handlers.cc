/*
 * Answers the sandbox's built-in function modules from its configuration, users and repository,
 * and builds handlers for modules whose answer is declared as data. A handler reads the parameters
 * and tables of one call from its context and writes the results into the same context, so a table
 * that goes both ways must be read before it is cleared. Failures leave as exceptions:
 * AbapException for those a function module names, SystemFailure for a call that cannot be served.
 * BuiltinHandlers collects everything in a map by function name; its entries refer to the sandbox,
 * which must outlive them.
 */
#include "handlers.h"

#include <vxsandbox/table_query.h>
#include <vxsandbox/ticket.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace vxsandbox {

// Trims spaces at both ends and raises the rest to upper case, so that lookups depend neither on
// case nor on the padding of a field: " mara " becomes "MARA". Inner spaces stay, and a blank text
// becomes "".
std::string NormalisedName(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(' ');
  std::string s = text.substr(b, e - b + 1);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A parameter that was not supplied is false without being read. "X", "x" and " X " are true, any
// other text is false.
bool Flag(const rfc::CallContext& ctx, const char* name) {
  return ctx.supplied(name) && NormalisedName(ctx.importing(name).text()) == "X";
}

namespace {

// ---- Discovery ----

char ExidOf(const ParamDef& p) {
  // Exceptions are tested first because they carry no type at all. Structured parameters are told
  // apart by class, and only scalars have a letter of their own.
  if (p.cls == ParamClass::kException) return ' ';
  if (p.structure) return p.cls == ParamClass::kTables ? 'h' : 'u';
  return AbapLetter(p.abap);
}

// Describes a function module, one row per parameter in the order the repository holds them.
void GetFunctionInterface(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("FUNCNAME").text());
  const FunctionModule* fm = sb.repository().FindFunction(name);
  if (!fm) throw rfc::AbapException("FU_NOT_FOUND", "Function module " + name + " not found");
  // Two-byte lengths unless the caller asks for the one-byte form.
  bool unicode = sb.config().unicode && !Flag(ctx, "NONE_UNICODE_LENGTH");
  // The structure behind a parameter can depend on the release, so the configured one is passed
  // for each lookup.
  int release = ReleaseNumber(sb.config().release);
  rfc::TableRef rows = ctx.table("PARAMS_P");
  rows.clear();
  // Positions and offsets run separately for each class, and a new class starts at zero. With
  // two-byte characters, an importing CHAR of 10 gets position 1, offset 0, length 20 and a
  // four-byte INT after it position 2, offset 20; the first table parameter is again at position
  // 1, offset 0.
  std::map<ParamClass, std::pair<unsigned, unsigned>> positions;  // class -> (count, offset)
  for (const ParamDef& p : fm->params) {
    const Structure* s = p.StructureFor(release);
    // Stays 0 for an exception, which therefore does not move the offset of its class.
    unsigned length = 0;
    if (s)
      length = s->form(unicode).length;
    else if (p.cls != ParamClass::kException)
      length = unicode && IsCharacterLike(p.abap) ? 2 * p.length : p.length;
    // A reference into the map, so that ++count and the offset added at the end carry over to the
    // next parameter of the class.
    auto& [count, offset] = positions[p.cls];
    rfc::RecordRef r = rows.append();
    r.field("PARAMCLASS").setText(std::string(1, ParamClassLetter(p.cls)));
    r.field("PARAMETER").setText(p.name);
    r.field("TABNAME").setText(s ? s->name() : p.dictType);
    r.field("EXID").setText(std::string(1, ExidOf(p)));
    r.field("POSITION").setInt(++count);
    r.field("OFFSET").setInt(offset);
    r.field("INTLENGTH").setInt(length);
    r.field("DECIMALS").setInt(s ? 0 : p.decimals);
    r.field("DEFAULT").setText(p.defaultValue);
    r.field("PARAMTEXT").setText(p.text);
    r.field("OPTIONAL").setText(p.optional ? "X" : "");
    // A plain sum of lengths, without the alignment that PlaceFields applies inside a structure.
    offset += length;
  }
}

void GetStructureDefinition(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("TABNAME").text());
  const Structure* s = sb.repository().FindStructure(name);
  if (!s) throw rfc::AbapException("TABLE_NOT_FOUND", "Structure " + name + " is not in the dictionary");
  // Here the configuration alone chooses between one and two bytes per character; the caller has
  // no flag for it.
  const RecordForm& form = s->form(sb.config().unicode);
  rfc::TableRef rows = ctx.table("FIELDS");
  rows.clear();
  for (size_t i = 0; i < s->fields().size(); ++i) {
    // form.fields has one entry per field in the same order, so i serves both. Only offset and
    // length depend on the form and are set here.
    rfc::RecordRef r = AppendFieldRow(rows, s->name(), i, s->fields()[i], "EXID");
    r.field("OFFSET").setInt(form.fields[i].offset);
    r.field("INTLENGTH").setInt(form.fields[i].length);
  }
  ctx.exporting("TABLENGTH").setInt(form.length);
}

// ---- System information ----

std::string Cut(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

void SystemInfo(Sandbox& sb, rfc::CallContext& ctx) {
  const SandboxConfig& c = sb.config();
  rfc::RecordRef si = ctx.exportingStructure("RFCSI_EXPORT");
  si.field("RFCPROTO").setText("011");
  si.field("RFCCHARTYP").setText(c.codePage);
  si.field("RFCINTTYP").setText("LIT");
  si.field("RFCFLOTYP").setText("IE3");
  // The host is cut to 20 characters, so with a system id of three and a number of two the name
  // has at most 27. RFCHOST gets the first 8 characters, RFCHOST2 the full name.
  si.field("RFCDEST").setText(Cut(c.host, 20) + "_" + c.systemId + "_" + c.systemNumber);
  si.field("RFCHOST").setText(Cut(c.host, 8));
  si.field("RFCSYSID").setText(c.systemId);
  si.field("RFCDATABS").setText(c.systemId);
  si.field("RFCDBHOST").setText(c.host);
  si.field("RFCDBSYS").setText("JSON");
  si.field("RFCSAPRL").setText(c.release);
  si.field("RFCMACH").setText("X8664");
  si.field("RFCOPSYS").setText("Linux");
  si.field("RFCTZONE").setText("     0");
  si.field("RFCDAYST").setText("");
  si.field("RFCIPADDR").setText(sb.address());
  si.field("RFCKERNRL").setText(c.kernelRelease);
  si.field("RFCHOST2").setText(c.host);
  // The count is capped at the maximum so that the unsigned subtraction below cannot wrap round to
  // a huge number.
  size_t used = std::min(sb.connectionCount(), Sandbox::kMaxConnections);
  ctx.exporting("CURRENT_RESOURCES").setInt(static_cast<int64_t>(Sandbox::kMaxConnections - used));
  ctx.exporting("MAXIMAL_RESOURCES").setInt(static_cast<int64_t>(Sandbox::kMaxConnections));
  ctx.exporting("RECOMMENDED_DELAY").setInt(0);
  ctx.exporting("DIALOG_USER_TYPE").setText("A");
  ctx.exporting("RFC_LOGIN_COMPLETE").setText("X");
}

// Reports the identity of the session the call runs in; the caller passes nothing in.
void LogonData(Sandbox& sb, rfc::CallContext& ctx) {
  rfc::RecordRef d = ctx.exportingStructure("ELOGONDATA");
  d.field("MANDT").setText(ctx.session().client);
  d.field("UNAME").setText(ctx.session().user);
  d.field("SYSID").setText(sb.config().systemId);
  d.field("HOST").setText(sb.config().host);
  d.field("INSTID").setText(sb.config().systemNumber);
}

void LanguageId(Sandbox& sb, rfc::CallContext& ctx) {
  // The language of the logon comes first, then the one in the user's record, then "EN" when the
  // user is not found.
  std::string login = NormalisedName(ctx.session().language);
  if (login.empty()) {
    std::optional<User> u = sb.users().Find(ctx.session().client, ctx.session().user);
    login = u ? u->language : "EN";
  }
  const std::string server = "EN";
  ctx.exporting("APPL_SERVER").setText(server);
  ctx.exporting("USER_LOGIN").setText(login);
  ctx.exporting("CURRENT").setText(login);
  ctx.exporting("SYSTEM").setText(server);
  ctx.exporting("SECONDARY").setText("DE");
  // Stays true unless the caller asks for VALIDATE and the language turns out not to be installed.
  bool consistent = true;
  rfc::TableRef notes = ctx.table("NOTES");
  notes.clear();
  if (Flag(ctx, "VALIDATE")) {
    bool installed = false;
    // Without a table T002 installed remains false, so every language is then reported as not
    // installed.
    if (const Table* t002 = sb.repository().FindTable("T002")) {
      const Structure& s = *t002->structure;
      // Rows are plain lists of values in field order, so the two columns are first looked up by
      // name.
      size_t iso = 0, inst = 0;
      for (size_t i = 0; i < s.fields().size(); ++i) {
        if (s.fields()[i].name == "LAISO") iso = i;
        if (s.fields()[i].name == "INSTALLED") inst = i;
      }
      for (const auto& row : t002->rows) installed = installed || (row[iso] == login && row[inst] == "X");
    }
    if (!installed) {
      consistent = false;
      notes.append().field("LINE").setText("Language " + login + " is not installed in system " + sb.config().systemId);
    }
  }
  ctx.exporting("CONSISTENT").setText(consistent ? "X" : "");
}

// ---- Connection tests ----

void Connection(Sandbox& sb, rfc::CallContext& ctx) {
  const SandboxConfig& c = sb.config();
  ctx.exporting("ECHOTEXT").setText(ctx.importing("REQUTEXT").text());
  ctx.exporting("RESPTEXT")
      .setText("Sandbox " + c.systemId + ", client " + ctx.session().client + ", user " + ctx.session().user +
               ", host " + c.host + ", release " + c.release + ", kernel " + c.kernelRelease);
}

void PingAndWait(Sandbox&, rfc::CallContext& ctx) {
  // Without SECONDS the call returns at once. The range is tested before the wait starts, so one
  // call holds its session for an hour at most.
  int64_t seconds = ctx.supplied("SECONDS") ? ctx.importing("SECONDS").toInt() : 0;
  if (seconds < 0 || seconds > 3600)
    throw rfc::SystemFailure("RFC_PING_AND_WAIT waits 0 to 3600 seconds, not " + std::to_string(seconds));
  // A soft cancel or a lost connection ends the pause early.
  ctx.cancellation().waitFor(std::chrono::seconds(seconds));
}

// Row n of a performance table: the row number and a text that repeats it, so that a checked
// table shows a lost or changed row.
std::string PerfText(int64_t n, size_t width) {
  // The unit is repeated and cut to exactly width characters. CheckPerfTable compares received
  // rows with this very text, so changing a character makes callers that send the present wording
  // fail the check.
  std::string unit = "Row " + std::to_string(n) + " of the bulk test. ";
  std::string text;
  while (text.size() < width) text += unit;
  return text.substr(0, width);
}

// A count the caller leaves out is 0, which for a table sent means that no rows are expected.
int64_t Count(const rfc::CallContext& ctx, const char* name) {
  return ctx.supplied(name) ? ctx.importing(name).toInt() : 0;
}

// Returns "" when the table is as announced, otherwise the first difference found. The number of
// rows is compared in every case, the contents only when check is set, as that builds a text for
// each row.
std::string CheckPerfTable(rfc::CallContext& ctx, const char* table, int64_t expected, size_t width, bool check) {
  rfc::TableRef t = ctx.table(table);
  if (static_cast<int64_t>(t.size()) != expected)
    return std::string(table) + ": " + std::to_string(t.size()) + " rows received, " + std::to_string(expected) +
           " expected";
  if (check)
    for (size_t i = 0; i < t.size(); ++i) {
      rfc::RecordRef r = t.row(i);
      // Row numbers start at 1 while the index starts at 0, hence i + 1 in number and text alike.
      if (r.field("ROWNO").toInt() != static_cast<int64_t>(i + 1) ||
          r.field("TEXT").text() != PerfText(static_cast<int64_t>(i + 1), width))
        return std::string(table) + ": row " + std::to_string(i + 1) + " is not as sent";
    }
  return "";
}

void FillPerfTable(rfc::CallContext& ctx, const char* table, int64_t rows, size_t width) {
  rfc::TableRef t = ctx.table(table);
  // Rows the caller may have sent in this table would otherwise stand before the new ones and
  // shift their numbers.
  t.clear();
  t.reserve(static_cast<size_t>(rows));
  for (int64_t n = 1; n <= rows; ++n) {
    // Looks for a cancellation once every 1024 rows, when the low ten bits of n are zero, so that
    // a long fill can be stopped without asking at each row.
    if ((n & 0x3FF) == 0 && ctx.cancellation().cancelled()) throw rfc::SystemFailure("STFC_PERFORMANCE was cancelled");
    rfc::RecordRef r = t.append();
    r.field("ROWNO").setInt(n);
    r.field("TEXT").setText(PerfText(n, width));
  }
}

void Performance(Sandbox&, rfc::CallContext& ctx) {
  // The rows are built in memory before they travel: a caller must not be able to exhaust it.
  constexpr int64_t kMaxRows = 1000000;
  // Both limits are tested before any row is checked or built.
  int64_t get332 = Count(ctx, "LGET0332"), get1000 = Count(ctx, "LGET1000");
  if (get332 > kMaxRows || get1000 > kMaxRows)
    throw rfc::SystemFailure("STFC_PERFORMANCE returns at most 1000000 rows per table");
  bool check = Flag(ctx, "CHECKTAB");
  // Both tables are checked before they are cleared below. The width given for each must be the
  // one its sender used, and the same pair is used for the tables returned.
  std::string r332 = CheckPerfTable(ctx, "ITAB0332", Count(ctx, "LGIT0332"), 322, check);
  std::string r1000 = CheckPerfTable(ctx, "ITAB1000", Count(ctx, "LGIT1000"), 990, check);
  // The rows sent need not travel back.
  ctx.table("ITAB0332").clear();
  ctx.table("ITAB1000").clear();
  FillPerfTable(ctx, "ETAB0332", get332, 322);
  FillPerfTable(ctx, "ETAB1000", get1000, 990);
  // A mismatch is a result, not an exception: one bad table turns EXITCODE to "E", and its text
  // tells which row or count was wrong.
  ctx.exporting("EXITCODE").setText(r332.empty() && r1000.empty() ? "0" : "E");
  ctx.exporting("TEXT0332").setText(r332.empty() ? "ITAB0332 as expected" : r332);
  ctx.exporting("TEXT1000").setText(r1000.empty() ? "ITAB1000 as expected" : r1000);
}

// ---- Test modules ----

void RaiseException(Sandbox& sb, rfc::CallContext& ctx) {
  std::string name = NormalisedName(ctx.importing("EXCEPTION").text());
  std::string message = ctx.supplied("MESSAGE") ? ctx.importing("MESSAGE").text() : "";
  // Looks up the very module being called, since its own declaration decides which exceptions it
  // may raise.
  const FunctionModule* fm = sb.repository().FindFunction(ctx.function());
  bool declared = std::any_of(fm->params.begin(), fm->params.end(),
                              [&](const ParamDef& p) { return p.cls == ParamClass::kException && p.name == name; });
  // An undeclared name becomes a system failure, so the caller never receives an ABAP exception
  // that the interface does not list.
  if (!declared) throw rfc::SystemFailure("Exception " + name + " is not declared by " + ctx.function());
  throw rfc::AbapException(name, message);
}

void ReturnMessage(Sandbox& sb, rfc::CallContext& ctx) {
  std::string type = NormalisedName(ctx.importing("MSGTY").text());
  // The length is tested first because find looks for a substring: "SI" and the empty text would
  // both be found.
  if (type.size() != 1 || std::string("SIWEAX").find(type) == std::string::npos)
    throw rfc::SystemFailure("MSGTY must be one of S, I, W, E, A or X, not \"" + type + "\"");
  rfc::RecordRef r = ctx.exportingStructure("RETURN");
  r.field("TYPE").setText(type);
  r.field("ID").setText(ctx.importing("MSGID").text());
  r.field("NUMBER").setText(ctx.importing("MSGNO").text());
  r.field("MESSAGE").setText(ctx.importing("MESSAGE").text());
  // System id and client joined with "CLNT": "ABC" and "001" give "ABCCLNT001".
  r.field("SYSTEM").setText(sb.config().systemId + "CLNT" + ctx.session().client);
}

// ---- Table reading ----

void ReadTableHandler(Sandbox& sb, rfc::CallContext& ctx) {
  // Gathers the call into one request, lets ReadTable do the work and spreads its result over
  // FIELDS and DATA. Parameters not supplied keep the request's defaults, so a missing ROWCOUNT
  // means every row.
  ReadTableRequest req;
  req.table = NormalisedName(ctx.importing("QUERY_TABLE").text());
  if (ctx.supplied("DELIMITER")) req.delimiter = ctx.importing("DELIMITER").text();
  req.noData = Flag(ctx, "NO_DATA");
  if (ctx.supplied("ROWSKIPS")) req.rowSkips = ctx.importing("ROWSKIPS").toInt();
  if (ctx.supplied("ROWCOUNT")) req.rowCount = ctx.importing("ROWCOUNT").toInt();
  // FIELDS goes both ways: the wanted names are copied out here, and the table is emptied further
  // down for the answer.
  rfc::TableRef fields = ctx.table("FIELDS");
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string f = NormalisedName(fields.row(i).field("FIELDNAME").text());
    // Blank names are dropped, so a table holding only blank rows asks for every field, as an
    // empty one does.
    if (!f.empty()) req.fields.push_back(f);
  }
  rfc::TableRef options = ctx.table("OPTIONS");
  // The selection lines go on unchanged; upper-casing them as the names are would alter the quoted
  // literals.
  for (size_t i = 0; i < options.size(); ++i) req.options.push_back(options.row(i).field("TEXT").text());
  ReadTableResult result;
  // A refusal keeps its name and text and becomes an ABAP exception. It leaves before FIELDS or
  // DATA is touched.
  try {
    result = ReadTable(sb.repository(), req);
  } catch (const ReadTableError& e) {
    throw rfc::AbapException(e.exception(), e.what());
  }
  fields.clear();
  // These are the fields as ReadTable laid them out; offset and length tell the caller where to
  // cut each row of DATA.
  for (const ReadTableField& f : result.fields) {
    rfc::RecordRef r = fields.append();
    r.field("FIELDNAME").setText(f.name);
    r.field("OFFSET").setInt(f.offset);
    r.field("LENGTH").setInt(f.length);
    r.field("TYPE").setText(std::string(1, f.type));
    r.field("FIELDTEXT").setText(f.text);
  }
  rfc::TableRef data = ctx.table("DATA");
  data.clear();
  data.reserve(result.rows.size());
  for (const std::string& row : result.rows) data.append().field("WA").setText(row);
}

}  // namespace

namespace {

// Declared values are texts; raw fields hold them as hexadecimal digits, checked on loading.
void SetDeclared(rfc::FieldRef field, const std::string& text) {
  // Through setText the digits "0A" would be taken as two characters; decoded they are the one
  // byte meant.
  if (field.field().type == rfc::FieldType::kByte)
    field.setRaw(DecodeHex(text).value_or(""));
  else
    field.setText(text);
}

}  // namespace

// Returns a handler that writes a module's declared values into each call. It keeps a pointer, not
// a copy, so the module must stay where it is for as long as the handler exists.
rfc::Handler DeclaredAnswer(const FunctionModule& fm) {
  const FunctionModule* module = &fm;
  return [module](rfc::CallContext& ctx) {
    for (const DeclaredValue& v : *module->answer) {
      // Relies on each declared value naming a parameter the module has, as p is used without a
      // test.
      const ParamDef* p = module->FindParam(v.param);
      // Fills a record from name and text pairs. A name the record's layout lacks is skipped, so
      // one declaration can serve structures that differ in their fields; fields not named are
      // left as they are.
      auto fill = [&](rfc::RecordRef record, const std::vector<std::pair<std::string, std::string>>& row) {
        for (const auto& [field, text] : row)
          if (record.layout().find(field)) SetDeclared(record.field(field), text);
      };
      // The order decides the shape: one value for a scalar, any number of rows for a table, and
      // otherwise a structure filled from the first row, which must therefore exist.
      if (p->IsScalar()) {
        SetDeclared(ctx.exporting(v.param), v.scalar);
      } else if (p->cls == ParamClass::kTables) {
        rfc::TableRef t = ctx.table(v.param);
        // Drops the rows the caller sent, so that only the declared ones go back.
        t.clear();
        for (const auto& row : v.rows) fill(t.append(), row);
      } else {
        fill(ctx.exportingStructure(v.param), v.rows.front());
      }
    }
  };
}

// Wraps each function so that it fits the runtime's one-argument handler. The sandbox is captured
// by reference and the function by value, since table is gone once this returns. A name already in
// the map is replaced.
void AddHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers,
                 std::initializer_list<std::pair<const char*, HandlerFunction>> table) {
  for (const auto& [name, fn] : table)
    (*handlers)[name] = [&sandbox, fn = fn](rfc::CallContext& ctx) { fn(sandbox, ctx); };
}

std::map<std::string, rfc::Handler> BuiltinHandlers(Sandbox& sandbox) {
  std::map<std::string, rfc::Handler> handlers;
  // RFC_PING has an empty body: returning without an exception is the whole answer.
  AddHandlers(sandbox, &handlers,
              {
                  {"RFC_GET_FUNCTION_INTERFACE_P", GetFunctionInterface},
                  {"RFC_GET_STRUCTURE_DEFINITION_P", GetStructureDefinition},
                  {"RFC_SYSTEM_INFO", SystemInfo},
                  {"LOGONDATA_GET_A", LogonData},
                  {"SCP_GET_LANGUAGE_ID", LanguageId},
                  {"RFC_PING", [](Sandbox&, rfc::CallContext&) {}},
                  {"STFC_CONNECTION", Connection},
                  {"STFC_PERFORMANCE", Performance},
                  {"RFC_PING_AND_WAIT", PingAndWait},
                  {"RFC_READ_TABLE", ReadTableHandler},
                  {"Z_VX_RAISE_EXCEPTION", RaiseException},
                  {"Z_VX_RETURN_MESSAGE", ReturnMessage},
              });
  // The other groups add to the same map, so where a name occurs twice the later group would win.
  AddUserHandlers(sandbox, &handlers);
  AddSearchHandlers(sandbox, &handlers);
  AddDictionaryHandlers(sandbox, &handlers);
  AddBasisHandlers(sandbox, &handlers);
  AddProgramHandlers(sandbox, &handlers);
  AddNumberHandlers(sandbox, &handlers);
  AddMdProviderHandlers(sandbox, &handlers);
  AddMdDatasetHandlers(sandbox, &handlers);
  AddClientHandlers(sandbox, &handlers);
  return handlers;
}

}  // namespace vxsandbox
