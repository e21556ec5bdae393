/*
 * Reads a folder of JSON files into a Repository of structures, tables, function modules, their
 * declared answers and their documentation, and answers lookups by name. Repository::Load runs a
 * RepositoryLoader, which goes through the subfolders in a fixed order because later kinds refer
 * to earlier ones. Faulty entries are noted and left out while reading goes on, so that one
 * LoadError can report the problems of the whole folder; a Repository is returned only when there
 * are none. The lookups hand out pointers into the repository, which stay its property.
 */
#include <vxsandbox/repository.h>

#include "json_reading.h"

#include <algorithm>
#include <set>

namespace vxsandbox {

char ParamClassLetter(ParamClass cls) {
  switch (cls) {
    case ParamClass::kImport: return 'I';
    case ParamClass::kExport: return 'E';
    case ParamClass::kChanging: return 'C';
    case ParamClass::kTables: return 'T';
    case ParamClass::kException: return 'X';
  }
  return 'I';
}

// Picks the variant with the highest starting release that is not above the given one; the order
// of the list does not matter. With variants from 700 and from 750, release 740 takes the first,
// 750 the second, and 620 stays with the parameter's own structure.
const Structure* ParamDef::StructureFor(int release) const {
  const Structure* chosen = structure;
  int best = -1;
  for (const ReleaseType& r : releaseTypes) {
    if (release >= r.fromRelease && r.fromRelease > best) {
      chosen = r.structure;
      best = r.fromRelease;
    }
  }
  return chosen;
}

const ParamDef* FunctionModule::FindParam(std::string_view name) const {
  for (const ParamDef& p : params)
    if (p.name == name) return &p;
  return nullptr;
}

// Reads the leading digits after any blanks and stops at the first other character: " 750" gives
// 750, "46C" gives 46, and a text without digits gives 0. The limit of nine digits keeps the value
// at 999999999 or less, which fits a 32-bit int.
int ReleaseNumber(std::string_view release) {
  size_t i = 0;
  while (i < release.size() && release[i] == ' ') ++i;
  int value = 0;
  size_t digits = 0;
  for (; i < release.size() && release[i] >= '0' && release[i] <= '9' && digits < 9; ++i, ++digits)
    value = value * 10 + (release[i] - '0');
  return value;
}

// The pointer stays valid as long as the repository holds the structure, since the map owns it
// through a smart pointer. Tables put their row structure here too, so a table's name is found as
// well.
const Structure* Repository::FindStructure(std::string_view name) const {
  auto it = structures_.find(name);
  return it == structures_.end() ? nullptr : it->second.get();
}

const FunctionModule* Repository::FindFunction(std::string_view name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

const FunctionGroup* Repository::FindGroup(std::string_view name) const {
  auto it = groups_.find(name);
  return it == groups_.end() ? nullptr : &it->second;
}

const Table* Repository::FindTable(std::string_view name) const {
  auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : &it->second;
}

// Fills a Repository and collects the problems on the way. A structure, table, function or answer
// is stored only once it has passed its checks. One object serves one Run, since problems_ and
// origin_ gather over all files.
class RepositoryLoader {
 public:
  RepositoryLoader(const std::filesystem::path& folder, Repository* repo) : folder_(folder), repo_(repo) {}

  // The order is a dependency: tables add the structures of their rows, functions look up
  // structures by name, and answers and documentation look up functions. An entry refused early
  // can therefore cause further problems later, such as a parameter whose structure was left out.
  void Run() {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) {
      problems_.push_back({folder_.string(), "", "is not a folder"});
      throw LoadError(problems_);
    }
    ForEachFile("structures", [this](JsonReader& r, const Json& doc) { LoadStructures(r, doc); });
    ForEachFile("tables", [this](JsonReader& r, const Json& doc) { LoadTables(r, doc); });
    ForEachFile("functions", [this](JsonReader& r, const Json& doc) { LoadFunctions(r, doc); });
    ForEachFile("answers", [this](JsonReader& r, const Json& doc) { LoadAnswers(r, doc); });
    ForEachFile("documentation", [this](JsonReader& r, const Json& doc) { LoadDocumentation(r, doc); });
    if (!problems_.empty()) throw LoadError(problems_);
  }

 private:
  template <typename F>
  void ForEachFile(const char* sub, F load) {
    std::filesystem::path dir = folder_ / sub;
    std::error_code ec;
    // A missing subfolder counts as an empty one and is no problem.
    if (!std::filesystem::is_directory(dir, ec)) return;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified. Sorting makes the order of the problems repeatable and fixes
    // which of two files that define the same name comes first.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      JsonReader reader((std::filesystem::path(sub) / path.filename()).string(), &problems_);
      std::optional<Json> doc = reader.Parse(path);
      if (doc && reader.IsObject(*doc, "")) load(reader, *doc);
    }
  }

  // Gives the fields in the order of the list, which ReadKey and the row values rely on, or
  // nullopt if one of them is bad. The loop still goes through the rest after a bad field so that
  // their problems are reported too.
  std::optional<std::vector<DictField>> ReadFields(JsonReader& r, const Json& owner, const std::string& entry) {
    const Json* list = r.Array(owner, "fields", entry);
    if (!list) return std::nullopt;
    if (list->empty()) {
      r.Problem(entry, "has no fields");
      return std::nullopt;
    }
    std::vector<DictField> fields;
    std::set<std::string> names;
    bool ok = true;
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& f = (*list)[i];
      std::string fe = entry + ", field " + std::to_string(i + 1);
      if (!r.IsObject(f, fe)) {
        ok = false;
        continue;
      }
      r.OnlyKeys(f, {"name", "type", "length", "decimals", "text"}, fe);
      auto name = r.String(f, "name", fe);
      if (name) fe = entry + ", field " + *name;
      auto type = r.String(f, "type", fe);
      auto length = r.Integer(f, "length", fe, false);
      auto decimals = r.Integer(f, "decimals", fe, false);
      auto text = r.String(f, "text", fe, false);
      DictField field;
      if (!name || !IsDictionaryName(*name)) {
        if (name) r.Problem(fe, "the name must be 1 to 30 characters of A-Z, 0-9, _ and /");
        ok = false;
      } else if (!names.insert(*name).second) {
        r.Problem(fe, "the name is used twice");
        ok = false;
      } else {
        field.name = *name;
      }
      if (!ScalarType(r, fe, type, length, decimals, &field)) ok = false;
      field.text = text.value_or("");
      fields.push_back(std::move(field));
    }
    if (!ok) return std::nullopt;
    return fields;
  }

  // Type, length and decimals of a field or scalar parameter.
  bool ScalarType(JsonReader& r, const std::string& entry, const std::optional<std::string>& type,
                  std::optional<long long> length, std::optional<long long> decimals, DictField* out) {
    if (!type) return false;
    std::optional<AbapType> t = ParseAbapType(*type);
    if (!t) {
      r.Problem(entry, "unknown ABAP type \"" + *type + "\" (C, N, D, T, X, P, I, s, b or F)");
      return false;
    }
    out->type = *t;
    uint32_t fixed = FixedLength(*t);
    if (!length) {
      if (fixed == 0 && *t != AbapType::kInt) {
        r.Problem(entry, "\"length\" is missing");
        return false;
      }
      out->length = *t == AbapType::kInt ? 4 : fixed;
    } else if (*length < 1 || *length > 65535) {
      r.Problem(entry, "the length must be 1 to 65535");
      return false;
    } else if (fixed != 0 && *length != fixed) {
      r.Problem(entry, "type " + *type + " has length " + std::to_string(fixed));
      return false;
    } else if (*t == AbapType::kInt && *length < 4) {
      r.Problem(entry, "type I needs at least 4 bytes");
      return false;
    } else if (*t == AbapType::kPacked && *length > 16) {
      r.Problem(entry, "type P has at most 16 bytes");
      return false;
    } else {
      out->length = static_cast<uint32_t>(*length);
    }
    if (decimals) {
      if (*t != AbapType::kPacked && *decimals != 0) {
        r.Problem(entry, "only type P has decimals");
        return false;
      }
      // A packed number holds two digits a byte less one half-byte for the sign, so 8 bytes allow
      // 0 to 15 decimals. The length is at least 1 here, so the limit cannot wrap below zero.
      if (*decimals < 0 || (*t == AbapType::kPacked && *decimals > 2 * out->length - 1)) {
        r.Problem(entry, "the decimals must be 0 to " + std::to_string(2 * out->length - 1));
        return false;
      }
      out->decimals = static_cast<uint32_t>(*decimals);
    }
    return true;
  }

  // Structures and tables share one set of names: both are entered through here, and the second
  // use of a name is refused with the file of the first. Ownership passes to the repository; on
  // refusal the structure is destroyed, so a pointer to it must not be kept.
  bool AddStructure(JsonReader& r, const std::string& entry, std::unique_ptr<Structure> s) {
    auto where = origin_.find(s->name());
    if (where != origin_.end()) {
      r.Problem(entry, "is already defined in " + where->second);
      return false;
    }
    origin_[s->name()] = r.file();
    // std::move moves nothing by itself; the pointer is taken by the assignment, after the name
    // has been read as the key.
    repo_->structures_[s->name()] = std::move(s);
    return true;
  }

  void LoadStructures(JsonReader& r, const Json& doc) {
    r.OnlyKeys(doc, {"structures"}, "");
    const Json* list = r.Array(doc, "structures", "");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& s = (*list)[i];
      std::string entry = "structure " + std::to_string(i + 1);
      if (!r.IsObject(s, entry)) continue;
      auto name = r.String(s, "name", entry);
      if (!name) continue;
      entry = "structure " + *name;
      r.OnlyKeys(s, {"name", "text", "fields"}, entry);
      if (!IsDictionaryName(*name)) {
        r.Problem(entry, "the name must be 1 to 30 characters of A-Z, 0-9, _ and /");
        continue;
      }
      auto text = r.String(s, "text", entry, false);
      auto fields = ReadFields(r, s, entry);
      if (!fields) continue;
      AddStructure(r, entry, std::make_unique<Structure>(*name, text.value_or(""), std::move(*fields)));
    }
  }

  // A table gives two entries: a structure made from its fields and the table with its rows. Rows
  // are stored as texts in the order of the fields, which is why unusable fields end the entry
  // before the rows are looked at.
  void LoadTables(JsonReader& r, const Json& doc) {
    r.OnlyKeys(doc, {"tables"}, "");
    const Json* list = r.Array(doc, "tables", "");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& t = (*list)[i];
      std::string entry = "table " + std::to_string(i + 1);
      if (!r.IsObject(t, entry)) continue;
      auto name = r.String(t, "name", entry);
      if (!name) continue;
      entry = "table " + *name;
      r.OnlyKeys(t, {"name", "text", "fields", "rows", "key"}, entry);
      if (!IsDictionaryName(*name)) {
        r.Problem(entry, "the name must be 1 to 30 characters of A-Z, 0-9, _ and /");
        continue;
      }
      auto text = r.String(t, "text", entry, false);
      auto fields = ReadFields(r, t, entry);
      const Json* rows = r.Array(t, "rows", entry, false);
      if (!fields) continue;
      Table table;
      table.name = *name;
      table.text = text.value_or("");
      bool ok = ReadKey(r, t, entry, *fields, &table.keyFields);
      if (rows) {
        for (size_t n = 0; n < rows->size(); ++n) {
          std::string re = entry + ", row " + std::to_string(n + 1);
          const Json& row = (*rows)[n];
          if (!r.IsObject(row, re)) {
            ok = false;
            continue;
          }
          // One text for each field, empty until set, so a field the row leaves out stays empty:
          // with fields A and B, the row {"B": 5} becomes "" and "5".
          std::vector<std::string> values(fields->size());
          for (auto it = row.begin(); it != row.end(); ++it) {
            auto f =
                std::find_if(fields->begin(), fields->end(), [&](const DictField& d) { return d.name == it.key(); });
            if (f == fields->end()) {
              r.Problem(re, "the table has no field " + it.key());
              ok = false;
              continue;
            }
            std::string value;
            if (it->is_string())
              value = it->get<std::string>();
            else if (it->is_number())
              value = it->dump();
            else {
              r.Problem(re + ", field " + it.key(), "must be a text or a number");
              ok = false;
              continue;
            }
            std::string why = CheckValue(*f, value);
            if (!why.empty()) {
              r.Problem(re + ", field " + it.key(), "\"" + value + "\" " + why);
              ok = false;
              continue;
            }
            values[static_cast<size_t>(f - fields->begin())] = std::move(value);
          }
          table.rows.push_back(std::move(values));
        }
      }
      if (!ok) continue;
      // The fields are moved away here, so the key and the rows had to be read first.
      auto structure = std::make_unique<Structure>(*name, table.text, std::move(*fields));
      // The raw pointer is taken before ownership moves on; the structure keeps its address in the
      // repository. If the name is already in use, the table is dropped along with the structure.
      table.structure = structure.get();
      if (AddStructure(r, entry, std::move(structure))) repo_->tables_[*name] = std::move(table);
    }
  }

  // The key is the table's leading fields, named in order; without "key", the first field.
  bool ReadKey(JsonReader& r, const Json& t, const std::string& entry, const std::vector<DictField>& fields,
               size_t* count) {
    // count receives how many leading fields make up the key. With fields A, B and C, the key A, B
    // gives 2, while B alone or A, C is refused; an empty list gives 0.
    const Json* key = r.Array(t, "key", entry, false);
    if (!key) {
      *count = fields.empty() ? 0 : 1;
      // No list although "key" is there means it could not be used as one, so the table is refused
      // rather than given the default key.
      return !t.contains("key");
    }
    for (size_t k = 0; k < key->size(); ++k) {
      const Json& name = (*key)[k];
      // The tests go from left to right: the name is read only from a string, and fields is
      // indexed only within its size.
      if (!name.is_string() || k >= fields.size() || fields[k].name != name.get<std::string>()) {
        r.Problem(entry, "the key names the table's leading fields in order");
        return false;
      }
    }
    *count = key->size();
    return true;
  }

  void LoadDocumentation(JsonReader& r, const Json& doc) {
    r.OnlyKeys(doc, {"documentation"}, "");
    const Json* list = r.Array(doc, "documentation", "");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& d = (*list)[i];
      std::string entry = "documentation " + std::to_string(i + 1);
      if (!r.IsObject(d, entry)) continue;
      r.OnlyKeys(d, {"function", "language", "lines"}, entry);
      auto function = r.String(d, "function", entry);
      auto language = r.String(d, "language", entry);
      const Json* lines = r.Array(d, "lines", entry);
      if (!function || !language || !lines) continue;
      entry = "documentation of " + *function + " in " + *language;
      auto fm = repo_->functions_.find(*function);
      if (fm == repo_->functions_.end()) {
        r.Problem(entry, "the repository has no function module " + *function);
        continue;
      }
      if (language->size() != 1) {
        r.Problem(entry, "the language is a one-letter key");
        continue;
      }
      std::vector<std::string> text;
      for (const Json& line : *lines) {
        if (!line.is_string() || line.get<std::string>().size() > 132) {
          r.Problem(entry, "each line is a text of at most 132 characters");
          // One bad line drops the whole text: the cleared list makes the test below skip the
          // entry. An entry whose list is empty is skipped there too.
          text.clear();
          break;
        }
        text.push_back(line.get<std::string>());
      }
      if (text.empty()) continue;
      // emplace leaves an existing text alone, so of two texts in the same language the first
      // stays.
      if (!fm->second.documentation.emplace(*language, std::move(text)).second) r.Problem(entry, "is given twice");
    }
  }

  // Adds the problem itself, so callers need only stop on nullptr.
  const Structure* StructureNamed(JsonReader& r, const std::string& entry, const std::string& name) {
    const Structure* s = repo_->FindStructure(name);
    if (!s) r.Problem(entry, "the dictionary has no structure " + name);
    return s;
  }

  // Each file defines one group. A function with a bad parameter is left out whole, but its
  // remaining parameters and the functions after it are still checked.
  void LoadFunctions(JsonReader& r, const Json& doc) {
    r.OnlyKeys(doc, {"group", "text", "functions"}, "");
    auto groupName = r.String(doc, "group", "");
    auto groupText = r.String(doc, "text", "", false);
    const Json* list = r.Array(doc, "functions", "");
    if (!groupName || !list) return;
    if (!IsDictionaryName(*groupName)) {
      r.Problem("group " + *groupName, "the name must be 1 to 30 characters of A-Z, 0-9, _ and /");
      return;
    }
    FunctionGroup& group = repo_->groups_[*groupName];
    // operator[] has just created the entry if it was new, and a new entry has no name yet; a name
    // that is set shows that an earlier file defined the group.
    if (!group.name.empty()) {
      r.Problem("group " + *groupName, "is already defined in another file");
      return;
    }
    group.name = *groupName;
    group.text = groupText.value_or("");
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& f = (*list)[i];
      std::string entry = "function " + std::to_string(i + 1);
      if (!r.IsObject(f, entry)) continue;
      auto name = r.String(f, "name", entry);
      if (!name) continue;
      entry = "function " + *name;
      r.OnlyKeys(f, {"name", "text", "parameters"}, entry);
      if (!IsDictionaryName(*name)) {
        r.Problem(entry, "the name must be 1 to 30 characters of A-Z, 0-9, _ and /");
        continue;
      }
      if (repo_->functions_.count(*name)) {
        r.Problem(entry, "is already defined in another group");
        continue;
      }
      FunctionModule fm;
      fm.name = *name;
      fm.group = *groupName;
      fm.text = r.String(f, "text", entry, false).value_or("");
      const Json* params = r.Array(f, "parameters", entry, false);
      bool ok = true;
      std::set<std::string> names;
      if (params) {
        for (size_t n = 0; n < params->size(); ++n) {
          std::string pe = entry + ", parameter " + std::to_string(n + 1);
          ParamDef p;
          // ReadParameter replaces the position in pe by the name, which the message about a
          // double use then shows.
          if (!ReadParameter(r, (*params)[n], &pe, &p)) {
            ok = false;
            continue;
          }
          if (!names.insert(p.name).second) {
            r.Problem(pe, "the name is used twice");
            ok = false;
            continue;
          }
          fm.params.push_back(std::move(p));
        }
      }
      if (!ok) continue;
      group.functions.push_back(fm.name);
      repo_->functions_[fm.name] = std::move(fm);
    }
  }

  // Turns a JSON string or number into the text form that CheckValue takes; null, true, false,
  // lists and objects give nullopt.
  static std::optional<std::string> ValueText(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    return std::nullopt;
  }

  // Collects name and text pairs for the fields the row gives; unlike in the rows of a table,
  // fields left out get no entry. It goes on after a bad field, so out may be partly filled when
  // the result is false and must not be used then.
  bool ReadRow(JsonReader& r, const Json& row, const Structure& s, const std::string& entry,
               std::vector<std::pair<std::string, std::string>>* out) {
    if (!r.IsObject(row, entry)) return false;
    bool ok = true;
    for (auto it = row.begin(); it != row.end(); ++it) {
      auto f =
          std::find_if(s.fields().begin(), s.fields().end(), [&](const DictField& d) { return d.name == it.key(); });
      auto text = ValueText(*it);
      if (f == s.fields().end()) {
        r.Problem(entry, s.name() + " has no field " + it.key());
        ok = false;
      } else if (!text) {
        r.Problem(entry + ", field " + it.key(), "must be a text or a number");
        ok = false;
      } else if (std::string why = CheckValue(*f, *text); !why.empty()) {
        r.Problem(entry + ", field " + it.key(), "\"" + *text + "\" " + why);
        ok = false;
      } else {
        out->emplace_back(it.key(), *text);
      }
    }
    return ok;
  }

  // Stores for a function the values of its export and table parameters, checked against their
  // definitions. The answer is kept or dropped as a whole: one bad value leaves the function
  // without one.
  void LoadAnswers(JsonReader& r, const Json& doc) {
    r.OnlyKeys(doc, {"answers"}, "");
    const Json* list = r.Array(doc, "answers", "");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& a = (*list)[i];
      std::string entry = "answer " + std::to_string(i + 1);
      if (!r.IsObject(a, entry)) continue;
      auto name = r.String(a, "function", entry);
      if (!name) continue;
      entry = "answer of " + *name;
      r.OnlyKeys(a, {"function", "values"}, entry);
      auto fm = repo_->functions_.find(*name);
      if (fm == repo_->functions_.end()) {
        r.Problem(entry, "the repository has no function module " + *name);
        continue;
      }
      // Only an answer that passed its checks is stored, so a second one after a refused one does
      // not count as declared twice.
      if (fm->second.answer) {
        r.Problem(entry, "is declared twice");
        continue;
      }
      auto values = a.find("values");
      if (values == a.end() || !values->is_object()) {
        r.Problem(entry, "\"values\" must be an object of parameter names");
        continue;
      }
      std::vector<DeclaredValue> answer;
      bool ok = true;
      for (auto it = values->begin(); it != values->end(); ++it) {
        std::string pe = entry + ", parameter " + it.key();
        const ParamDef* p = fm->second.FindParam(it.key());
        // A changing parameter is never sent back, so a value declared for it could not be returned.
        if (!p || (p->cls != ParamClass::kExport && p->cls != ParamClass::kTables)) {
          r.Problem(pe, "is not an export or table parameter of " + *name);
          ok = false;
          continue;
        }
        DeclaredValue v;
        v.param = p->name;
        // The value's form follows the parameter: a scalar is one text, a table a list of rows, a
        // structure a single row.
        if (p->IsScalar()) {
          auto text = ValueText(*it);
          DictField f{p->name, p->abap, p->length, p->decimals, ""};
          if (!text) {
            r.Problem(pe, "must be a text or a number");
            ok = false;
          } else if (std::string why = CheckValue(f, *text); !why.empty()) {
            r.Problem(pe, "\"" + *text + "\" " + why);
            ok = false;
          } else {
            v.scalar = *text;
          }
        } else if (p->cls == ParamClass::kTables) {
          if (!it->is_array()) {
            r.Problem(pe, "a table's value is a list of rows");
            ok = false;
            continue;
          }
          for (size_t n = 0; n < it->size(); ++n) {
            v.rows.emplace_back();
            // ReadRow stands before && so that it runs even when ok is already false; the other
            // way round, rows after the first bad one would go unchecked. Rows are checked against
            // the parameter's own structure, not against its release variants.
            ok = ReadRow(r, (*it)[n], *p->structure, pe + ", row " + std::to_string(n + 1), &v.rows.back()) && ok;
          }
        } else {
          v.rows.emplace_back();
          ok = ReadRow(r, *it, *p->structure, pe, &v.rows.back()) && ok;
        }
        answer.push_back(std::move(v));
      }
      if (ok) fm->second.answer = std::move(answer);
    }
  }

  // Reads one parameter entry, which has one of three shapes: an exception with a name and perhaps
  // a text, a scalar given by "abap", or a structure or table given by "type". When the result is
  // false, out may be partly filled and must be dropped.
  bool ReadParameter(JsonReader& r, const Json& p, std::string* entry, ParamDef* out) {
    if (!r.IsObject(p, *entry)) return false;
    // These are the keys of all three shapes together; the tests further down refuse those that do
    // not fit the shape at hand.
    r.OnlyKeys(p,
               {"class", "name", "type", "abap", "length", "decimals", "optional", "default", "text", "release_types"},
               *entry);
    auto cls = r.String(p, "class", *entry);
    auto name = r.String(p, "name", *entry);
    // Once the name is known, entry changes from "function X, parameter 2" to "function X,
    // parameter P", for the caller's messages too.
    if (!name) return false;
    *entry = entry->substr(0, entry->find(", parameter ")) + ", parameter " + *name;
    if (!IsDictionaryName(*name)) {
      r.Problem(*entry, "the name must be 1 to 30 characters of A-Z, 0-9, _ and /");
      return false;
    }
    out->name = *name;
    if (!cls) return false;
    static const std::pair<const char*, ParamClass> kClasses[] = {{"import", ParamClass::kImport},
                                                                  {"export", ParamClass::kExport},
                                                                  {"changing", ParamClass::kChanging},
                                                                  {"tables", ParamClass::kTables},
                                                                  {"exception", ParamClass::kException}};
    auto c = std::find_if(std::begin(kClasses), std::end(kClasses), [&](const auto& k) { return *cls == k.first; });
    if (c == std::end(kClasses)) {
      r.Problem(*entry, "unknown class \"" + *cls + "\" (import, export, changing, tables or exception)");
      return false;
    }
    out->cls = c->second;
    out->text = r.String(p, "text", *entry, false).value_or("");
    if (out->cls == ParamClass::kException) {
      for (const char* k : {"type", "abap", "length", "decimals", "optional", "default", "release_types"})
        if (p.contains(k)) {
          r.Problem(*entry, std::string("an exception has no \"") + k + "\"");
          return false;
        }
      return true;
    }
    out->optional = r.Boolean(p, "optional", *entry).value_or(false);
    out->defaultValue = r.String(p, "default", *entry, false).value_or("");
    auto type = r.String(p, "type", *entry, false);
    auto abap = r.String(p, "abap", *entry, false);
    // "abap" decides the shape. If "type" stands beside it, that is kept as a name in dictType and
    // not looked up, so it need not exist in the dictionary.
    if (abap) {
      if (out->cls == ParamClass::kTables) {
        r.Problem(*entry, "a table needs a dictionary \"type\", not \"abap\"");
        return false;
      }
      DictField f;
      if (!ScalarType(r, *entry, abap, r.Integer(p, "length", *entry, false), r.Integer(p, "decimals", *entry, false),
                      &f))
        return false;
      // Only a record's INT field may reserve more room; a scalar travels as its four bytes,
      // and discovery must not report another length.
      if (f.type == AbapType::kInt && f.length != 4) {
        r.Problem(*entry, "a scalar of type I has length 4");
        return false;
      }
      out->abap = f.type;
      out->length = f.length;
      out->decimals = f.decimals;
      out->dictType = type.value_or("");
      if (p.contains("release_types")) {
        r.Problem(*entry, "only structures and tables have \"release_types\"");
        return false;
      }
      // A missing default and an empty one look the same here, and neither is checked.
      if (!out->defaultValue.empty()) {
        f.name = out->name;
        std::string why = CheckValue(f, out->defaultValue);
        if (!why.empty()) {
          r.Problem(*entry, "the default \"" + out->defaultValue + "\" " + why);
          return false;
        }
      }
      return true;
    }
    if (!type) {
      r.Problem(*entry, "needs \"abap\" (a scalar) or \"type\" (a structure or table)");
      return false;
    }
    for (const char* k : {"length", "decimals", "default"})
      if (p.contains(k)) {
        r.Problem(*entry, std::string("a structure or table has no \"") + k + "\"");
        return false;
      }
    out->dictType = *type;
    // StructureFor falls back to this structure for releases below the first variant.
    out->structure = StructureNamed(r, *entry, *type);
    if (!out->structure) return false;
    if (const Json* variants = r.Array(p, "release_types", *entry, false)) {
      for (const Json& v : *variants) {
        if (!r.IsObject(v, *entry + ", release type")) return false;
        r.OnlyKeys(v, {"from", "type"}, *entry + ", release type");
        auto from = r.Integer(v, "from", *entry + ", release type");
        auto vt = r.String(v, "type", *entry + ", release type");
        if (!from || !vt) return false;
        const Structure* s = StructureNamed(r, *entry + ", release type", *vt);
        if (!s) return false;
        out->releaseTypes.push_back({static_cast<int>(*from), s});
      }
    }
    return true;
  }

  std::filesystem::path folder_;
  // Not owned; Load keeps the repository alive until Run is over.
  Repository* repo_;
  std::vector<LoadProblem> problems_;
  // From a structure's name to the file that defined it, for the message about a second
  // definition.
  std::map<std::string, std::string> origin_;
};

// If Run throws, repo is destroyed on the way out, so no half-filled repository reaches the
// caller.
std::unique_ptr<Repository> Repository::Load(const std::filesystem::path& folder) {
  auto repo = std::make_unique<Repository>();
  RepositoryLoader(folder, repo.get()).Run();
  return repo;
}

}  // namespace vxsandbox
