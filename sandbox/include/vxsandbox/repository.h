// repository.h - the sandbox's repository: dictionary structures, function modules and their
// groups, and tables with rows, loaded from a folder of JSON files.
#ifndef VXSANDBOX_REPOSITORY_H
#define VXSANDBOX_REPOSITORY_H

#include <vxsandbox/dictionary.h>
#include <vxsandbox/load_error.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxsandbox {

enum class ParamClass { kImport, kExport, kChanging, kTables, kException };

// The letter of PARAMS_P's PARAMCLASS column.
char ParamClassLetter(ParamClass cls);

// A structure that replaces the parameter's type from a release on.
struct ReleaseType {
  int fromRelease = 0;
  const Structure* structure = nullptr;
};

struct ParamDef {
  ParamClass cls = ParamClass::kImport;
  std::string name;
  std::string dictType;                  // dictionary type of a structure or table, or of a scalar
  const Structure* structure = nullptr;  // structures and tables
  std::vector<ReleaseType> releaseTypes;
  AbapType abap = AbapType::kChar;  // scalars
  uint32_t length = 0;              // scalars, bytes in the non-Unicode form
  uint32_t decimals = 0;
  bool optional = false;
  std::string defaultValue;
  std::string text;

  bool IsScalar() const { return cls != ParamClass::kException && structure == nullptr; }
  // The structure in force for a system of this release.
  const Structure* StructureFor(int release) const;
};

// A value a module without a C++ handler returns: a scalar's text, a structure's one row or a
// table's rows, each row as field names and texts.
struct DeclaredValue {
  std::string param;
  std::string scalar;
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
};

struct FunctionModule {
  std::string name;
  std::string group;
  std::string text;
  std::vector<ParamDef> params;  // in declaration order, exceptions included
  // From answers/*.json: what the module returns when the sandbox has no handler for it.
  std::optional<std::vector<DeclaredValue>> answer;
  // From documentation/*.json: the documentation's lines by one-letter language key.
  std::map<std::string, std::vector<std::string>> documentation;

  const ParamDef* FindParam(std::string_view name) const;
};

struct FunctionGroup {
  std::string name;
  std::string text;
  std::vector<std::string> functions;
};

// A transparent table: its row structure and its rows, each value in text form, per field.
struct Table {
  std::string name;
  std::string text;
  const Structure* structure = nullptr;
  size_t keyFields = 0;  // the leading fields that make up the key
  std::vector<std::vector<std::string>> rows;
};

// The leading number of a release text ("740", "752 SP03"); 0 when there is none.
int ReleaseNumber(std::string_view release);

class Repository {
 public:
  // Loads every *.json file under folder/structures, folder/tables, folder/functions,
  // folder/answers and folder/documentation.
  // Throws LoadError listing each bad file and entry.
  static std::unique_ptr<Repository> Load(const std::filesystem::path& folder);

  const Structure* FindStructure(std::string_view name) const;
  const FunctionModule* FindFunction(std::string_view name) const;
  const FunctionGroup* FindGroup(std::string_view name) const;
  const Table* FindTable(std::string_view name) const;

  const std::map<std::string, std::unique_ptr<Structure>, std::less<>>& structures() const { return structures_; }
  const std::map<std::string, FunctionModule, std::less<>>& functions() const { return functions_; }
  const std::map<std::string, FunctionGroup, std::less<>>& groups() const { return groups_; }
  const std::map<std::string, Table, std::less<>>& tables() const { return tables_; }

 private:
  friend class RepositoryLoader;
  std::map<std::string, std::unique_ptr<Structure>, std::less<>> structures_;
  std::map<std::string, FunctionModule, std::less<>> functions_;
  std::map<std::string, FunctionGroup, std::less<>> groups_;
  std::map<std::string, Table, std::less<>> tables_;
};

}  // namespace vxsandbox

#endif
