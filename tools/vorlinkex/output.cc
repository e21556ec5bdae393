// The three output formats. JSON keeps the field types: numbers as numbers, packed decimals as exact
// decimal strings, dates and times in ISO form (the initial date as null), bytes as hexadecimal.
#include "output.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vxcli {

using vorlinkex::Value;

namespace {

// Writes results as an aligned table, CSV or JSON; MakeWriter picks the class. The caller sends a
// block of named values through Values, or a table through BeginRows, Row for its rows and
// EndRows, and calls Finish last. BeginRows sets state that later rows depend on, so one table
// must end before the next begins. Text reaches the FILE through Put at once, except for table
// rows whose widths are still unknown and for JSON that isn't a single table, which is gathered in
// a tree until Finish.
nlohmann::ordered_json ToJson(const Value& v)
{
    switch (v.kind()) {
    case Value::kNone:
        return nullptr;
    case Value::kInteger:
        return v.get<int64_t>();
    case Value::kFloat:
        return v.get<double>();
    case Value::kDate:
        return v.get<vorlinkex::Date>().initial() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(v.str());
    default:
        return v.str();
    }
}

void Put(std::FILE* out, const std::string& text)
{
    // A short count from fwrite means failure. Success may only mean that the text sits in the
    // stream's buffer, which is why Finish has to flush as well.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size())
        throw std::runtime_error("the output cannot be written");
}

// Serves alignment only: decimals count as numbers here although ToJson writes them as strings.
bool IsNumber(const Value& v)
{
    return v.kind() == Value::kInteger || v.kind() == Value::kFloat || v.kind() == Value::kDecimal;
}

class TableWriter : public Writer {
public:
    TableWriter(std::FILE* out, bool single) : m_out(out), m_single(single) {}

    void Values(const std::vector<std::string>& path, const NamedValues& values) override
    {
        // Names are measured first so that the values line up. With the names "A" and "LONG" the
        // width is 4, "A" is followed by five spaces and "LONG" by two, and both values start
        // after eight characters.
        size_t width = 0;
        for (const auto& [name, value] : values)
            width = std::max(width, name.size());
        std::string text = Title(path);
        for (const auto& [name, value] : values)
            text += Trim("  " + name + std::string(width - name.size() + 2, ' ') + value.str()) + "\n";
        Put(m_out, text);
    }

    void BeginRows(const std::vector<std::string>& path, const std::vector<Column>& columns) override
    {
        m_columns = columns;
        m_rows.clear();
        // One column of unknown width is enough to hold back the whole table until EndRows, since
        // no line can be aligned before that width is known. A table without columns counts as
        // streaming.
        m_streaming = std::all_of(columns.begin(), columns.end(), [](const Column& c) { return c.width > 0; });
        m_title = m_single ? std::string() : Title(path);
        if (m_streaming) {
            // A name can be longer than its values: a column of width 3 named "CLIENT" becomes 6
            // wide. This must come after the streaming test, as it would make unknown widths look
            // known.
            for (Column& c : m_columns)
                c.width = std::max(c.width, c.name.size());
            Header();
        }
    }

    void Row(const std::vector<Value>& values) override
    {
        std::vector<std::string> cells;
        for (const Value& v : values)
            cells.push_back(v.str());
        if (m_streaming) {
            Line(cells, values);
            return;
        }
        for (size_t i = 0; i < cells.size() && i < m_columns.size(); ++i) {
            m_columns[i].width = std::max(m_columns[i].width, cells[i].size());
            // One number makes the whole column right-aligned, including its heading and earlier
            // rows, because nothing has been printed yet.
            m_columns[i].numeric = m_columns[i].numeric || IsNumber(values[i]);
        }
        // The values are kept beside their texts because Line still needs their kinds.
        m_rows.emplace_back(std::move(cells), values);
    }

    void EndRows() override
    {
        // Headings are weighed only now, when the widest cell is known. A buffered table without
        // rows still gets its header and rule.
        if (!m_streaming) {
            for (Column& c : m_columns)
                c.width = std::max(c.width, c.name.size());
            Header();
            for (const auto& [cells, values] : m_rows)
                Line(cells, values);
            m_rows.clear();
        }
        if (!m_single)
            Put(m_out, "\n");
    }

    void Finish() override
    {
        if (std::fflush(m_out) != 0)
            throw std::runtime_error("the output cannot be written");
    }

private:
    // The path {"EXPORT", "RETURN"} becomes the line "EXPORT RETURN"; an empty path gives an empty
    // line.
    static std::string Title(const std::vector<std::string>& path)
    {
        std::string t;
        for (const std::string& p : path)
            t += (t.empty() ? "" : " ") + p;
        return t + "\n";
    }

    void Header()
    {
        std::string head, rule;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            head += (i ? "  " : "") + Pad(m_columns[i].name, m_columns[i].width, m_columns[i].numeric);
            rule += (i ? "  " : "") + std::string(m_columns[i].width, '-');
        }
        // Only the heading is trimmed; the rule keeps the full width, so widths 3 and 5 give "---
        // -----".
        Put(m_out, m_title + Trim(head) + "\n" + rule + "\n");
    }

    void Line(const std::vector<std::string>& cells, const std::vector<Value>& values)
    {
        std::string line;
        // In a streamed column not marked numeric, a number is still right-aligned, while its
        // heading and any text stay left-aligned.
        for (size_t i = 0; i < cells.size() && i < m_columns.size(); ++i)
            line += (i ? "  " : "") + Pad(cells[i], m_columns[i].width, m_columns[i].numeric || IsNumber(values[i]));
        Put(m_out, Trim(line) + "\n");
    }

    static std::string Pad(const std::string& s, size_t width, bool right)
    {
        // Longer text is returned whole, never cut. The test also keeps the unsigned subtraction
        // below from wrapping around.
        if (s.size() >= width)
            return s;
        return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
    }

    static std::string Trim(std::string s)
    {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }

    std::FILE* m_out;
    bool m_single;
    bool m_streaming = false;
    std::string m_title;
    std::vector<Column> m_columns;
    std::vector<std::pair<std::vector<std::string>, std::vector<Value>>> m_rows;
};

class CsvWriter : public Writer {
public:
    CsvWriter(std::FILE* out, bool single) : m_out(out), m_single(single) {}

    void Values(const std::vector<std::string>& path, const NamedValues& values) override
    {
        std::string text = Block(path) + "NAME,VALUE\r\n";
        for (const auto& [name, value] : values)
            text += CsvField(name) + "," + CsvField(value.str()) + "\r\n";
        Put(m_out, text);
    }

    void BeginRows(const std::vector<std::string>& path, const std::vector<Column>& columns) override
    {
        std::string text = Block(path);
        for (size_t i = 0; i < columns.size(); ++i)
            text += (i ? "," : "") + CsvField(columns[i].name);
        Put(m_out, text + "\r\n");
    }

    void Row(const std::vector<Value>& values) override
    {
        m_line.clear();
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_line += ',';
            AppendCsvField(m_line, values[i].str());
        }
        m_line += "\r\n";
        Put(m_out, m_line);
    }

    // Nothing to close: the empty line between blocks is written by Block when the next one
    // starts.
    void EndRows() override {}

    void Finish() override
    {
        if (std::fflush(m_out) != 0)
            throw std::runtime_error("the output cannot be written");
    }

private:
    // Blocks after the first are set apart by an empty line; each but a single table is named.
    std::string Block(const std::vector<std::string>& path)
    {
        // The counter advances for every block, so only the first goes without the empty line. The
        // path {"EXPORT", "RETURN"} is then named "EXPORT-RETURN".
        std::string text = m_nBlocks++ > 0 ? "\r\n" : "";
        if (m_single)
            return text;
        std::string name;
        for (const std::string& p : path)
            name += (name.empty() ? "" : "-") + p;
        return text + CsvField(name) + "\r\n";
    }

    std::FILE* m_out;
    bool m_single;
    int m_nBlocks = 0;
    std::string m_line;  // reused for every row
};

// A single table streams as a JSON array; anything else is one object written at the end.
class JsonWriter : public Writer {
public:
    JsonWriter(std::FILE* out, bool single) : m_out(out), m_single(single) {}

    void Values(const std::vector<std::string>& path, const NamedValues& values) override
    {
        // Values are merged into the object at the path, the root itself when the path is empty. A
        // repeated name overwrites the earlier value.
        nlohmann::ordered_json& at = At(path);
        for (const auto& [name, value] : values)
            at[name] = ToJson(value);
    }

    void BeginRows(const std::vector<std::string>& path, const std::vector<Column>& columns) override
    {
        m_columns = columns;
        m_path = path;
        m_nRows = 0;
        if (m_single)
            Put(m_out, "[");
        else
            At(path) = nlohmann::ordered_json::array();
    }

    void Row(const std::vector<Value>& values) override
    {
        nlohmann::ordered_json row = nlohmann::ordered_json::object();
        // Names come from the columns by position; values beyond the last column are dropped.
        for (size_t i = 0; i < values.size() && i < m_columns.size(); ++i)
            row[m_columns[i].name] = ToJson(values[i]);
        // The comma goes before each row but the first, so a row can be written without knowing
        // whether another follows.
        if (m_single)
            Put(m_out, std::string(m_nRows++ ? ",\n  " : "\n  ") + row.dump());
        else
            At(m_path).push_back(std::move(row));
    }

    void EndRows() override
    {
        // Without rows the bracket closes on the same line, giving "[]".
        if (m_single)
            Put(m_out, m_nRows ? "\n]\n" : "]\n");
    }

    void Finish() override
    {
        if (!m_single)
            Put(m_out, m_root.dump(2) + "\n");
        if (std::fflush(m_out) != 0)
            throw std::runtime_error("the output cannot be written");
    }

private:
    nlohmann::ordered_json& At(const std::vector<std::string>& path)
    {
        nlohmann::ordered_json* at = &m_root;
        // Indexing creates missing members, so {"EXPORT", "RETURN"} makes both levels on first
        // use. Row looks its array up again each time instead of keeping a reference, since adding
        // members to an ordered_json object can move the existing ones.
        for (const std::string& p : path)
            at = &(*at)[p];
        return *at;
    }

    std::FILE* m_out;
    bool m_single;
    nlohmann::ordered_json m_root = nlohmann::ordered_json::object();
    std::vector<Column> m_columns;
    std::vector<std::string> m_path;
    size_t m_nRows = 0;
};

}  // namespace

// Appends without clearing, so a row can be built in one string. Inner quotes are doubled: a"b,c
// becomes "a""b,c".
void AppendCsvField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string CsvField(const std::string& text)
{
    std::string out;
    AppendCsvField(out, text);
    return out;
}

std::unique_ptr<Writer> MakeWriter(Format format, std::FILE* out, bool single)
{
    switch (format) {
    case Format::kJson:
        return std::make_unique<JsonWriter>(out, single);
    case Format::kCsv:
        return std::make_unique<CsvWriter>(out, single);
    case Format::kTable:
        break;
    }
    // Reached for kTable and for any value outside the enumeration. The writers never close the
    // FILE, so it must stay open until Finish has returned.
    return std::make_unique<TableWriter>(out, single);
}

}  // namespace vxcli
