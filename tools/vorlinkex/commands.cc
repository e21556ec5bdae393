// ping, info, call, read-table and interface.
#include "commands.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace vxcli {

using vorlinkex::Value;
using Clock = std::chrono::steady_clock;

namespace {

// Turns command-line and JSON text into a function's parameters, calls it, and hands what comes
// back to a Writer as named values or rows. For a plain call, input goes through ApplyInputFile
// and ApplyAssignment into fields, and WriteResults walks the interface to write the results. A
// table read works on two threads: PageFetcher makes the RFC_READ_TABLE calls and queues the
// pages, while the calling thread cuts their lines into typed cells and writes them. Each row set
// is closed with EndRows before another is begun.
NamedValues RecordValues(const vorlinkex::Record& record)
{
    NamedValues values;
    for (size_t i = 0; i < record.fieldCount(); ++i)
        values.emplace_back(record.fieldName(i), record[i].value());
    return values;
}

void WriteTable(const std::vector<std::string>& path, vorlinkex::Table table, Writer& out)
{
    std::vector<Column> columns;
    for (size_t i = 0; i < table.fieldCount(); ++i)
        columns.push_back(Column{table.fieldName(i), 0, false});
    out.BeginRows(path, columns);
    for (vorlinkex::Record row : table) {
        std::vector<Value> values;
        for (size_t i = 0; i < row.fieldCount(); ++i)
            values.push_back(row[i].value());
        out.Row(values);
    }
    out.EndRows();
}

// A text argument for a field: raw fields take hexadecimal digits, every other type its text form.
Value ArgumentValue(const vorlinkex::Field& field, const std::string& text)
{
    if (field.type() == vorlinkex::FieldType::kBytes)
        return vorlinkex::FromHex(text);
    return Value(text);
}

// A JSON input value for a field; null leaves the field initial (monostate).
Value JsonValue(const vorlinkex::Field& field, const nlohmann::json& j, const std::string& where)
{
    if (j.is_null())
        return Value();
    if (j.is_string())
        return ArgumentValue(field, j.get<std::string>());
    if (j.is_number_integer())
        return Value(j.get<int64_t>());
    if (j.is_number_unsigned())
        return Value(static_cast<int64_t>(j.get<uint64_t>()));
    if (j.is_number_float())
        return Value(j.get<double>());
    throw InputError(where + ": " + j.dump() + " is no value for a field of type " + FieldTypeName(field.type()));
}

// A null gives kNone and set is not called, so the field keeps what it held before.
void SetJson(vorlinkex::Field field, const nlohmann::json& j, const std::string& where)
{
    Value v = JsonValue(field, j, where);
    if (v.kind() != Value::kNone)
        field.set(v);
}

// Callers pass the record by value and keep no copy, so this relies on writes reaching the
// function's own data. where grows with each level, giving messages such as rows.json:
// TABLES.T[1].AMOUNT.
void SetRecord(vorlinkex::Record record, const nlohmann::json& j, const std::string& where)
{
    if (!j.is_object())
        throw InputError(where + " must be an object of field values");
    for (const auto& [name, value] : j.items())
        SetJson(record.field(name), value, where + "." + name);
}

// Checks the section names and shapes before filling anything, so an unknown section is refused
// with no field set. A bad name or value inside a section surfaces while filling, when earlier
// fields are already set; the exception then keeps Call from invoking the function.
void ApplyInputFile(vorlinkex::Function& f, const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        throw InputError("cannot read the input file " + file);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        throw InputError(file + ": not JSON: " + e.what());
    }
    if (!doc.is_object())
        throw InputError(file + ": the input must be an object with IMPORT and TABLES");
    for (const auto& [key, section] : doc.items()) {
        if (key != "IMPORT" && key != "TABLES")
            throw InputError(file + ": unknown section " + key + " (IMPORT and TABLES are known)");
        if (!section.is_object())
            throw InputError(file + ": " + key + " must be an object");
    }
    if (doc.contains("IMPORT")) {
        for (const auto& [name, value] : doc["IMPORT"].items()) {
            const std::string where = file + ": IMPORT." + name;
            if (value.is_object())
                SetRecord(f.structure(name), value, where);
            else
                SetJson(f.importing(name), value, where);
        }
    }
    if (doc.contains("TABLES")) {
        for (const auto& [name, rows] : doc["TABLES"].items()) {
            const std::string where = file + ": TABLES." + name;
            if (!rows.is_array())
                throw InputError(where + " must be an array of rows");
            vorlinkex::Table t = f.table(name);
            // The file's rows replace the table's content instead of adding to it; an empty array
            // leaves the table empty.
            t.clear();
            for (size_t i = 0; i < rows.size(); ++i)
                SetRecord(t.append(), rows[i], where + "[" + std::to_string(i) + "]");
        }
    }
}

void ApplyAssignment(vorlinkex::Function& f, const std::string& assignment)
{
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        throw InputError("\"" + assignment + "\" is not NAME=value");
    const std::string name = assignment.substr(0, eq);
    const std::string text = assignment.substr(eq + 1);
    // Just the name is searched, so a dash in the value does not count. I_RECORD-TEXT=one has its
    // dash at 8 and its = at 13: structure I_RECORD, field TEXT, value one.
    const size_t dash = name.find('-');
    vorlinkex::Field field =
        dash == std::string::npos ? f.importing(name) : f.structure(name.substr(0, dash)).field(name.substr(dash + 1));
    field.set(ArgumentValue(field, text));
}

// A RETURN of type E or A, as a structure or in a table; "" when there is none.
std::string ReturnFailure(vorlinkex::Function& f)
{
    // Gives the message for one record, or "" when its type is neither E nor A. Type E, message
    // failed, ID VX and number 001 read: RETURN of type E: failed (VX 001).
    auto failed = [](vorlinkex::Record r) -> std::string {
        const std::string type = r["TYPE"].str();
        if (type != "E" && type != "A")
            return "";
        const std::string id = r["ID"].str(), number = r["NUMBER"].str();
        return "RETURN of type " + type + ": " + r["MESSAGE"].str() +
            (id.empty() && number.empty() ? "" : " (" + id + " " + number + ")");
    };
    // The interface is searched first because RETURN may be absent, a structure or a table. In a
    // table the first row of type E or A decides and later rows are not looked at.
    for (const vorlinkex::ParamInfo& p : f.interface().parameters()) {
        if (p.name != "RETURN")
            continue;
        if (p.kind == vorlinkex::ParamKind::kStructure && p.direction == vorlinkex::Direction::kExport)
            return failed(f.structure("RETURN"));
        if (p.kind == vorlinkex::ParamKind::kTable)
            for (vorlinkex::Record row : f.table("RETURN"))
                if (std::string why = failed(row); !why.empty())
                    return why;
    }
    return "";
}

// Cuts blanks at both ends: in "  42 " the first other character is at 2 and the last at 3, so 3 -
// 2 + 1 = 2 remain. The result is a view into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// One cell of an RFC_READ_TABLE row in its type; a cell that does not read as its type stays text.
Value CellValue(char type, std::string_view text)
{
    const std::string_view t = Trimmed(text);
    try {
        switch (type) {
        case 'D':
            return vorlinkex::Date::Parse(t);
        case 'T':
            return vorlinkex::Time::Parse(t);
        case 'P':
            return t.empty() ? vorlinkex::Decimal() : vorlinkex::Decimal(t);
        case 'X':
            return vorlinkex::FromHex(t);
        case 'I':
        case 's':
        case 'b': {
            int64_t v = 0;
            // from_chars reports success even when it stops early, so the end pointer is checked
            // as well. For 12- it reads 12 and stops at the minus; the cell then stays the text
            // 12-.
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size())
                return v;
            break;
        }
        case 'F': {
            double v = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size())
                return v;
            break;
        }
        case 'N':
            return t;
        // Character data keeps its leading blanks and loses only those at the end; a cell of
        // blanks becomes empty text.
        default: {
            const size_t end = text.find_last_not_of(' ');
            return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
        }
        }
    } catch (const vorlinkex::ConversionError&) {
    }
    return t;
}

struct ReadColumn {
    std::string name;
    size_t offset;
    size_t length;
    char type;
};

}  // namespace

// Times the ping alone and reads the attributes afterwards. The result is rounded to three
// decimals: 1.23456 ms becomes 1235 / 1000 = 1.235.
void Ping(vorlinkex::Connection& c, Writer& out)
{
    const Clock::time_point start = Clock::now();
    c.ping();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    out.Values({"PING"}, {{"SYSTEM", c.attributes().systemId}, {"MILLISECONDS", std::round(ms * 1000) / 1000}});
}

void Info(vorlinkex::Connection& c, Writer& out)
{
    const vorlinkex::Attributes& a = c.attributes();
    out.Values({"ATTRIBUTES"},
               {{"SYSTEM_ID", a.systemId},
                {"SYSTEM_NUMBER", a.systemNumber},
                {"PARTNER_HOST", a.partnerHost},
                {"CLIENT", a.client},
                {"USER", a.user},
                {"LANGUAGE", a.language},
                {"PARTNER_RELEASE", a.partnerRelease},
                {"KERNEL_RELEASE", a.kernelRelease},
                {"PARTNER_CODEPAGE", a.partnerCodepage},
                {"OWN_CODEPAGE", a.ownCodepage},
                {"PARTNER_BYTES_PER_CHAR", static_cast<int64_t>(a.partnerBytesPerChar)}});
    vorlinkex::Function f = c.call("RFC_SYSTEM_INFO");
    out.Values({"RFC_SYSTEM_INFO"}, RecordValues(f.structure("RFCSI_EXPORT")));
}

// Assignments follow the input file, so for the same field the command line has the last word.
// Results are written before RETURN is checked, so a run that fails on RETURN still shows them.
void Call(vorlinkex::Connection& c, const CallRequest& request, Writer& out)
{
    vorlinkex::Function f = c.function(request.function);
    if (!request.inputFile.empty())
        ApplyInputFile(f, request.inputFile);
    for (const std::string& a : request.assignments)
        ApplyAssignment(f, a);
    c.invoke(f);
    WriteResults(f, {}, out);
    if (request.checkReturn)
        CheckReturn(f, out);
}

// Scalars are gathered into one value set, while each structure and table gets its own. Naming
// tables in onlyTables leaves the exports out; a name there that the interface lacks is skipped
// without an error.
void WriteResults(vorlinkex::Function& f, const std::vector<std::string>& onlyTables, Writer& out)
{
    const std::vector<vorlinkex::ParamInfo>& params = f.interface().parameters();
    if (onlyTables.empty()) {
        NamedValues scalars;
        for (const vorlinkex::ParamInfo& p : params)
            if (p.kind == vorlinkex::ParamKind::kScalar && p.direction == vorlinkex::Direction::kExport)
                scalars.emplace_back(p.name, f.exporting(p.name).value());
        if (!scalars.empty())
            out.Values({"EXPORT"}, scalars);
        for (const vorlinkex::ParamInfo& p : params)
            if (p.kind == vorlinkex::ParamKind::kStructure && p.direction == vorlinkex::Direction::kExport)
                out.Values({"EXPORT", p.name}, RecordValues(f.structure(p.name)));
    }
    for (const vorlinkex::ParamInfo& p : params)
        if (p.kind == vorlinkex::ParamKind::kTable &&
            (onlyTables.empty() || std::find(onlyTables.begin(), onlyTables.end(), p.name) != onlyTables.end()))
            WriteTable({"TABLES", p.name}, f.table(p.name), out);
}

// Finish comes before the throw because the exception skips the Finish that normally follows the
// command.
void CheckReturn(vorlinkex::Function& f, Writer& out)
{
    if (std::string why = ReturnFailure(f); !why.empty()) {
        out.Finish();
        throw ReturnError(why);
    }
}

namespace {

// The pages of a read, fetched on their own thread while the caller writes the page before: the
// partner's work on page n + 1 overlaps the writing of page n. At most two pages wait.
class PageFetcher {
public:
    // The thread uses both references for as long as it runs, so the connection and the request
    // must outlive this object. ReadTable makes no call of its own on the connection meanwhile.
    PageFetcher(vorlinkex::Connection& c, const ReadTableRequest& r) : m_thread([this, &c, &r] { Fetch(c, r); }) {}
    // Ends the thread when the reader leaves early, for example because the writer threw. A call
    // already under way is finished first, and join waits for it. The lock is released before the
    // join, since the thread needs the mutex to see the flag and to end.
    ~PageFetcher()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next page with the number of rows it asked for, or null after the last; rethrows the
    // fetching thread's failure.
    std::unique_ptr<vorlinkex::Function> Next(uint64_t* asked)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_pages.empty() || m_bDone; });
        // Queued pages go out before the error is looked at, so rows fetched ahead of a failure
        // are still written.
        if (m_pages.empty()) {
            if (m_error)
                std::rethrow_exception(m_error);
            return nullptr;
        }
        std::unique_ptr<vorlinkex::Function> page = std::move(m_pages.front().first);
        *asked = m_pages.front().second;
        m_pages.pop_front();
        m_changed.notify_all();
        return page;
    }

private:
    // Runs on the thread until max rows are fetched, a page comes back short, it is told to stop,
    // or something throws. The exception is stored for Next, because one that leaves a thread's
    // function terminates the program. m_bDone is set at the end on all these paths, or Next could
    // wait forever.
    void Fetch(vorlinkex::Connection& c, const ReadTableRequest& r)
    {
        try {
            std::vector<vorlinkex::FieldValues> fields, options;
            for (const std::string& f : r.fields)
                fields.push_back({{"FIELDNAME", f}});
            for (const std::string& line : SelectionLines(r.where))
                options.push_back({{"TEXT", line}});
            const uint64_t page = r.page == 0 ? 10000 : r.page;
            for (uint64_t fetched = 0;;) {
                // With max 25 and page 10 the counts are 10, 10, 5 and then 0, which ends the
                // loop. Without a limit a full last page costs one more call: 9 rows at page 3
                // take four calls.
                const uint64_t count = r.max != 0 ? std::min<uint64_t>(page, r.max - fetched) : page;
                if (count == 0)
                    break;
                vorlinkex::Inputs in;
                in.set("QUERY_TABLE", r.table)
                    .set("ROWSKIPS", static_cast<int64_t>(r.skip + fetched))
                    .set("ROWCOUNT", static_cast<int64_t>(count))
                    .table("FIELDS", fields)
                    .table("OPTIONS", options);
                auto f = std::make_unique<vorlinkex::Function>(c.call("RFC_READ_TABLE", in));
                const size_t got = f->table("DATA").size();
                fetched += got;
                std::unique_lock<std::mutex> lock(m_mutex);
                // The fetched page is held back while two are queued, which bounds memory when
                // writing is slower than fetching. The call itself is made without the lock, so
                // Next can hand out pages meanwhile.
                m_changed.wait(lock, [this] { return m_pages.size() < 2 || m_bStop; });
                if (m_bStop)
                    break;
                m_pages.emplace_back(std::move(f), count);
                m_changed.notify_all();
                // A short page means there are no more rows. It is queued even when empty, so a
                // selection without matches still brings ReadTable the FIELDS for its header.
                if (got < count)
                    break;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bDone = true;
        m_changed.notify_all();
    }

    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_changed;
    std::deque<std::pair<std::unique_ptr<vorlinkex::Function>, uint64_t>> m_pages;
    std::exception_ptr m_error;
    bool m_bDone = false;
    bool m_bStop = false;
    std::thread m_thread;  // last: it starts once everything above is there
};

}  // namespace

// Decodes and writes on the calling thread while pages fetches ahead. If the writer throws, the
// destructor of pages stops and joins the thread on the way out.
void ReadTable(vorlinkex::Connection& c, const ReadTableRequest& r, Writer& out)
{
    SelectionLines(r.where);  // a bad selection is refused before anything is asked
    std::vector<ReadColumn> columns;
    uint64_t fetched = 0;
    const Clock::time_point start = Clock::now();
    bool first = true;
    PageFetcher pages(c, r);
    uint64_t asked = 0;
    while (std::unique_ptr<vorlinkex::Function> f = pages.Next(&asked)) {
        // The layout comes from the first page's FIELDS and serves the later pages too, which are
        // asked for with the same field list. An empty type counts as C.
        if (first) {
            std::vector<Column> header;
            for (vorlinkex::Record row : f->table("FIELDS")) {
                const std::string type = row["TYPE"].str();
                columns.push_back(ReadColumn{row["FIELDNAME"].str(), static_cast<size_t>(row["OFFSET"].toInt()),
                                             static_cast<size_t>(row["LENGTH"].toInt()), type.empty() ? 'C' : type[0]});
                const char t = columns.back().type;
                header.push_back(Column{columns.back().name, columns.back().length,
                                        t == 'I' || t == 's' || t == 'b' || t == 'F' || t == 'P'});
            }
            out.BeginRows({r.table}, header);
            first = false;
        }
        vorlinkex::Table data = f->table("DATA");
        std::vector<Value> values(columns.size());
        for (vorlinkex::Record row : data) {
            const std::string wa = row[size_t{0}].str();  // WA, the only field of DATA
            const std::string_view line(wa);
            // A line may end before a field does: at offset 10 and length 5, a line of 12
            // characters gives its last 2, and one of 10 or fewer gives empty text.
            for (size_t i = 0; i < columns.size(); ++i)
                values[i] =
                    CellValue(columns[i].type,
                              columns[i].offset < line.size() ? line.substr(columns[i].offset, columns[i].length)
                                                              : std::string_view());
            out.Row(values);
        }
        fetched += data.size();
        // The carriage return redraws the same line, and the newline follows after the last page.
        // The rate is the average since the start.
        if (r.progress) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            std::fprintf(stderr, "\r%llu rows, %.0f rows/s", static_cast<unsigned long long>(fetched),
                         seconds > 0 ? static_cast<double>(fetched) / seconds : 0.0);
        }
    }
    if (r.progress)
        std::fprintf(stderr, "\n");
    if (first)
        out.BeginRows({r.table}, {});
    out.EndRows();
}

// Writes one row set of parameters, then a set of fields for each structure or table. Scalars get
// no second set; their type stands in the first one, where TYPE is empty for the others.
void Interface(vorlinkex::Connection& c, const std::string& function, Writer& out)
{
    vorlinkex::Function f = c.function(function);
    auto direction = [](vorlinkex::Direction d) {
        return d == vorlinkex::Direction::kImport ? "IMPORT" : d == vorlinkex::Direction::kExport ? "EXPORT" : "TABLES";
    };
    auto kind = [](vorlinkex::ParamKind k) {
        return k == vorlinkex::ParamKind::kScalar   ? "SCALAR"
            : k == vorlinkex::ParamKind::kStructure ? "STRUCTURE"
                                                    : "TABLE";
    };
    out.BeginRows({f.name(), "PARAMETERS"}, {{"NAME"}, {"DIRECTION"}, {"KIND"}, {"TYPE"}, {"LENGTH", 0, true}});
    for (const vorlinkex::ParamInfo& p : f.interface().parameters())
        out.Row({p.name, direction(p.direction), kind(p.kind),
                 p.kind == vorlinkex::ParamKind::kScalar ? vorlinkex::FieldTypeName(p.type) : std::string(),
                 static_cast<int64_t>(p.length)});
    out.EndRows();
    for (const vorlinkex::ParamInfo& p : f.interface().parameters()) {
        if (p.kind == vorlinkex::ParamKind::kScalar)
            continue;
        out.BeginRows({f.name(), p.name},
                      {{"FIELD"}, {"TYPE"}, {"OFFSET", 0, true}, {"LENGTH", 0, true}, {"DECIMALS", 0, true}});
        for (const vorlinkex::FieldInfo& fi : p.fields)
            out.Row({fi.name, vorlinkex::FieldTypeName(fi.type), static_cast<int64_t>(fi.offset),
                     static_cast<int64_t>(fi.length), static_cast<int64_t>(fi.decimals)});
        out.EndRows();
    }
}

// Cuts the text into words, then packs the words into lines. Runs of blanks, tabs and newlines
// outside quotes shrink to one blank or a line break; quoted text stays as it is. Blank text gives
// no lines.
std::vector<std::string> SelectionLines(const std::string& where)
{
    constexpr size_t kWidth = 72;
    // Words, a quoted literal with its blanks counting as one word.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (char ch : where) {
        // A doubled quote inside a literal flips the flag twice, so 'a''b c' stays one word.
        if (ch == '\'')
            quoted = !quoted;
        if ((ch == ' ' || ch == '\n' || ch == '\t') && !quoted) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    // The last word has no blank after it; an unclosed quote makes the rest of the text one word.
    if (!word.empty())
        words.push_back(word);
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& w : words) {
        if (w.size() > kWidth)
            throw InputError("--where: \"" + w + "\" is longer than a selection line (72 characters)");
        // The 1 is the joining blank: a line of 60 takes a word of 11 (72) but not one of 12 (73).
        if (!line.empty() && line.size() + 1 + w.size() > kWidth) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

}  // namespace vxcli
