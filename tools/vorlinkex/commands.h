// The subcommands, each on an open connection, writing through one Writer.
#ifndef VORLINKEX_TOOLS_COMMANDS_H
#define VORLINKEX_TOOLS_COMMANDS_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <vorlinkex/client.h>

#include "output.h"

namespace vxcli {

// A RETURN of type E or A with --check-return; exit code 6.
struct ReturnError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bad input of the user's own (an argument, an input file); exit code 2.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CallRequest {
    std::string function;
    std::vector<std::string> assignments;  // NAME=value, STRUCTURE-FIELD=value
    std::string inputFile;                 // JSON: {"IMPORT": {...}, "TABLES": {"T": [{...}]}}
    bool checkReturn = false;
};

struct ReadTableRequest {
    std::string table;
    std::vector<std::string> fields;
    std::string where;
    uint64_t max = 0;  // 0: every row
    uint64_t skip = 0;
    uint64_t page = 10000;
    bool progress = false;  // a progress line on standard error
};

void Ping(vorlinkex::Connection& c, Writer& out);
void Info(vorlinkex::Connection& c, Writer& out);
void Call(vorlinkex::Connection& c, const CallRequest& request, Writer& out);
void ReadTable(vorlinkex::Connection& c, const ReadTableRequest& request, Writer& out);
void Interface(vorlinkex::Connection& c, const std::string& function, Writer& out);

// Writes a called function's results: its scalar exports, exported structures and tables, or only
// the tables named.
void WriteResults(vorlinkex::Function& f, const std::vector<std::string>& onlyTables, Writer& out);
// Throws ReturnError, after finishing the output, when RETURN holds a message of type E or A.
void CheckReturn(vorlinkex::Function& f, Writer& out);

// The OPTIONS lines of a selection: at most 72 characters each, broken between words and never
// inside a quoted literal. Throws InputError for a word longer than a line.
std::vector<std::string> SelectionLines(const std::string& where);

}  // namespace vxcli

#endif  // VORLINKEX_TOOLS_COMMANDS_H
