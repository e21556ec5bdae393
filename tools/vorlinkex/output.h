// Where the program's results go: one Writer per output format. Results come as titled blocks of
// named values (a structure, the exports) and titled tables whose rows may stream.
#ifndef VORLINKEX_TOOLS_OUTPUT_H
#define VORLINKEX_TOOLS_OUTPUT_H

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vorlinkex/client.h>

namespace vxcli {

enum class Format { kTable, kJson, kCsv };

struct Column {
    std::string name;
    size_t width = 0;  // the widest value the column may hold; 0 when unknown (rows are buffered)
    bool numeric = false;
};

using NamedValues = std::vector<std::pair<std::string, vorlinkex::Value>>;

class Writer {
public:
    virtual ~Writer() = default;
    // A block of named values. path names where it sits: {"EXPORT"}, {"EXPORT", "RETURN"}.
    virtual void Values(const std::vector<std::string>& path, const NamedValues& values) = 0;
    virtual void BeginRows(const std::vector<std::string>& path, const std::vector<Column>& columns) = 0;
    virtual void Row(const std::vector<vorlinkex::Value>& values) = 0;
    virtual void EndRows() = 0;
    // Everything written; throws std::runtime_error when the output cannot be written.
    virtual void Finish() = 0;
};

// single: the output is one table only (read-table), written as a bare table, CSV or JSON array.
std::unique_ptr<Writer> MakeWriter(Format format, std::FILE* out, bool single);

// One CSV field: quoted when it holds a comma, a quote, a carriage return or a line feed.
std::string CsvField(const std::string& text);
void AppendCsvField(std::string& out, std::string_view text);

}  // namespace vxcli

#endif  // VORLINKEX_TOOLS_OUTPUT_H
