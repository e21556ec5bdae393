#include <vxsandbox/olap_model.h>

#include "handlers.h"
#include "json_reading.h"

#include <algorithm>
#include <set>

namespace vxsandbox {

namespace {

// Field sizes of the metadata rows that carry these names.
constexpr size_t kMaxDimensionName = 30;  // DIM_NAM; [name] fits DIM_UNAM's 32
constexpr size_t kMaxMemberName = 64;     // MEM_NAM
constexpr size_t kMaxCaption = 60;        // the *_CAP fields
constexpr size_t kMaxNameLength = 30;     // level, measure and variable names
constexpr long long kMaxFactRows = 100000;
constexpr int kMaxDecimals = 6;

std::string Bracketed(const std::string& name) { return "[" + name + "]"; }

bool IsPlainName(const std::string& name, size_t max) {
  if (name.empty() || name.size() > max) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '/'; });
}

bool IsDate(const std::string& text) {
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  int month = std::stoi(text.substr(4, 2)), day = std::stoi(text.substr(6, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

int64_t Scale(int decimals) {
  int64_t f = 1;
  for (int i = 0; i < decimals; ++i) f *= 10;
  return f;
}

}  // namespace

uint64_t FactRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int OlapDimension::FindMember(std::string_view uniqueName) const {
  auto it = memberIndex_.find(NormalisedName(std::string(uniqueName)));
  return it == memberIndex_.end() ? -1 : it->second;
}

int OlapDimension::FindLevel(std::string_view uniqueName) const {
  auto it = levelIndex_.find(NormalisedName(std::string(uniqueName)));
  return it == levelIndex_.end() ? -1 : it->second;
}

int OlapDimension::Leaves() const {
  return static_cast<int>(
      std::count_if(members.begin(), members.end(), [](const OlapMember& m) { return m.children.empty(); }));
}

int OlapCube::FindDimension(std::string_view uniqueName) const {
  std::string key = NormalisedName(std::string(uniqueName));
  for (size_t i = 0; i < dimensions.size(); ++i)
    if (NormalisedName(dimensions[i]->uniqueName) == key) return static_cast<int>(i);
  return -1;
}

const OlapCube* OlapModel::FindCube(std::string_view name) const {
  std::string key = NormalisedName(std::string(name));
  for (const auto& c : cubes_)
    if (NormalisedName(c->name) == key || NormalisedName(c->query) == key) return c.get();
  return nullptr;
}

class OlapModelLoader {
 public:
  OlapModelLoader(const std::filesystem::path& folder, OlapModel* model) : folder_(folder), model_(model) {}

  void Run() {
    std::error_code ec;
    if (!std::filesystem::exists(folder_, ec)) return;
    if (!std::filesystem::is_directory(folder_, ec)) {
      problems_.push_back({folder_.string(), "", "is not a folder"});
      throw LoadError(problems_);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
      if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    // Dimensions first: cubes refer to them from any file.
    std::vector<std::pair<JsonReader, Json>> docs;
    for (const auto& path : files) {
      JsonReader reader((std::filesystem::path("olap") / path.filename()).string(), &problems_);
      std::optional<Json> doc = reader.Parse(path);
      if (!doc || !reader.IsObject(*doc, "")) continue;
      reader.OnlyKeys(*doc, {"dimensions", "catalogs", "cubes", "key_date"}, "");
      if (const Json* dims = reader.Array(*doc, "dimensions", "", false))
        for (const Json& d : *dims) LoadDimension(reader, d);
      docs.emplace_back(reader, std::move(*doc));
    }
    for (auto& [reader, doc] : docs) {
      if (std::optional<std::string> date = reader.String(doc, "key_date", "", false)) {
        if (IsDate(*date))
          model_->keyDate_ = *date;
        else
          reader.Problem("", "\"key_date\" must be a date YYYYMMDD, not \"" + *date + "\"");
      }
      if (const Json* cats = reader.Array(doc, "catalogs", "", false))
        for (const Json& c : *cats) LoadCatalog(reader, c);
    }
    for (auto& [reader, doc] : docs)
      if (const Json* cubes = reader.Array(doc, "cubes", "", false))
        for (const Json& c : *cubes) LoadCube(reader, c);
    if (!problems_.empty()) throw LoadError(problems_);
  }

 private:
  void LoadDimension(JsonReader& r, const Json& d) {
    std::string entry = "dimension";
    if (!r.IsObject(d, entry)) return;
    std::optional<std::string> name = r.String(d, "name", entry);
    if (!name) return;
    entry = "dimension " + *name;
    r.OnlyKeys(d, {"name", "caption", "type", "hierarchy", "all", "levels", "properties", "members"}, entry);
    if (!IsPlainName(*name, kMaxDimensionName)) {
      r.Problem(entry, "a dimension name is 1 to 30 characters of A-Z, 0-9, _ and /");
      return;
    }
    auto dim = std::make_unique<OlapDimension>();
    dim->name = *name;
    dim->uniqueName = Bracketed(*name);
    dim->caption = Caption(r, d, "caption", entry, *name);
    dim->hierarchyCaption = Caption(r, d, "hierarchy", entry, dim->caption);
    std::string type = r.String(d, "type", entry, false).value_or("regular");
    if (type == "time")
      dim->type = OlapDimensionType::kTime;
    else if (type != "regular")
      r.Problem(entry, "\"type\" is time or regular, not \"" + type + "\"");
    if (NormalisedName(*name) == "MEASURES") r.Problem(entry, "Measures is the name of every cube's measures");
    if (FindSharedDimension(*name)) r.Problem(entry, "is declared twice");

    AddLevel(*dim, "LEVEL00", "All", r, entry);
    const Json* levels = r.Array(d, "levels", entry);
    if (levels) {
      if (levels->empty()) r.Problem(entry, "has no levels");
      for (const Json& l : *levels) {
        if (!r.IsObject(l, entry + ", level")) continue;
        std::optional<std::string> ln = r.String(l, "name", entry + ", level");
        if (!ln) continue;
        std::string le = entry + ", level " + *ln;
        r.OnlyKeys(l, {"name", "caption"}, le);
        if (!IsPlainName(*ln, kMaxNameLength)) r.Problem(le, "a level name is 1 to 30 characters of A-Z, 0-9, _ and /");
        AddLevel(*dim, *ln, Caption(r, l, "caption", le, *ln), r, le);
      }
    }
    if (const Json* props = r.Array(d, "properties", entry, false))
      for (const Json& p : *props) {
        if (!r.IsObject(p, entry + ", property")) continue;
        std::optional<std::string> pn = r.String(p, "name", entry + ", property");
        if (!pn) continue;
        std::string pe = entry + ", property " + *pn;
        r.OnlyKeys(p, {"name", "caption", "length"}, pe);
        long long length = r.Integer(p, "length", pe).value_or(1);
        if (!IsPlainName(*pn, kMaxNameLength) || *pn == "KEY" || *pn == "TEXT")
          r.Problem(pe, "a property name is 1 to 30 characters of A-Z, 0-9, _ and /, other than KEY and TEXT");
        if (length < 1 || length > 60) r.Problem(pe, "\"length\" must be 1 to 60");
        dim->properties.push_back({*pn, Caption(r, p, "caption", pe, *pn), static_cast<uint32_t>(length)});
      }
    LoadMembers(r, d, entry, Caption(r, d, "all", entry, "All"), *dim);
    model_->dimensions_.push_back(std::move(dim));
  }

  void AddLevel(OlapDimension& dim, const std::string& name, const std::string& caption, JsonReader& r,
                const std::string& entry) {
    std::string unique = dim.uniqueName + "." + Bracketed(name);
    if (!dim.levelIndex_.emplace(NormalisedName(unique), static_cast<int>(dim.levels.size())).second)
      r.Problem(entry, "the level name " + name + " is used twice");
    dim.levels.push_back({name, caption, unique});
  }

  void LoadMembers(JsonReader& r, const Json& d, const std::string& entry, const std::string& allCaption,
                   OlapDimension& dim) {
    struct Declared {
      OlapMember member;
      std::vector<size_t> children;
    };
    // Declared order first; the hierarchy order is built from the tree afterwards.
    std::vector<Declared> declared;
    std::map<std::string, size_t> byName;
    std::vector<size_t> roots;
    const Json* list = r.Array(d, "members", entry);
    if (!list) return;
    if (list->empty()) r.Problem(entry, "has no members");
    for (const Json& m : *list) {
      if (!r.IsObject(m, entry + ", member")) continue;
      std::optional<std::string> name = r.String(m, "name", entry + ", member");
      if (!name) continue;
      std::string me = entry + ", member " + *name;
      r.OnlyKeys(m, {"name", "caption", "parent", "properties"}, me);
      if (!IsPlainName(*name, kMaxMemberName)) {
        r.Problem(me, "a member name is 1 to 64 characters of A-Z, 0-9, _ and /");
        continue;
      }
      if (byName.count(*name) || NormalisedName(*name) == "ALL") {
        r.Problem(me, "the name is used twice in the dimension");
        continue;
      }
      Declared item;
      item.member.name = *name;
      item.member.caption = Caption(r, m, "caption", me, *name);
      item.member.uniqueName = dim.uniqueName + "." + Bracketed(*name);
      if (dim.levelIndex_.count(NormalisedName(item.member.uniqueName)))
        r.Problem(me, "the name is also the name of a level");
      if (auto props = m.find("properties"); props != m.end()) {
        if (!props->is_object())
          r.Problem(me, "\"properties\" must be an object");
        else
          for (auto it = props->begin(); it != props->end(); ++it) {
            auto def = std::find_if(dim.properties.begin(), dim.properties.end(),
                                    [&](const OlapProperty& p) { return p.name == it.key(); });
            if (def == dim.properties.end())
              r.Problem(me, "property " + it.key() + " is not declared by the dimension");
            else if (!it->is_string() || it->get<std::string>().size() > def->length)
              r.Problem(me, "property " + it.key() + " must be a text of at most " + std::to_string(def->length) +
                                " characters");
            else
              item.member.properties[it.key()] = it->get<std::string>();
          }
      }
      size_t index = declared.size();
      if (std::optional<std::string> parent = r.String(m, "parent", me, false)) {
        auto p = byName.find(*parent);
        if (p == byName.end()) {
          r.Problem(me, "parent " + *parent + " is not declared before it");
          continue;
        }
        declared[p->second].children.push_back(index);
      } else {
        roots.push_back(index);
      }
      byName[*name] = index;
      declared.push_back(std::move(item));
    }
    OlapMember all;
    all.name = "All";
    all.caption = allCaption;
    all.uniqueName = dim.uniqueName + ".[All]";
    dim.members.push_back(all);
    // Depth first, each member before its children.
    std::function<void(size_t, int, int)> place = [&](size_t i, int parent, int level) {
      int at = static_cast<int>(dim.members.size());
      OlapMember m = declared[i].member;
      m.level = level;
      m.parent = parent;
      if (level >= static_cast<int>(dim.levels.size()))
        r.Problem(entry + ", member " + m.name, "lies below the last level");
      dim.members.push_back(std::move(m));
      dim.members[static_cast<size_t>(parent)].children.push_back(at);
      for (size_t c : declared[i].children) place(c, at, level + 1);
      dim.members[static_cast<size_t>(at)].lastDescendant = static_cast<int>(dim.members.size()) - 1;
    };
    for (size_t root : roots) place(root, 0, 1);
    dim.members[0].lastDescendant = static_cast<int>(dim.members.size()) - 1;
    for (size_t i = 0; i < dim.members.size(); ++i)
      dim.memberIndex_[NormalisedName(dim.members[i].uniqueName)] = static_cast<int>(i);
  }

  void LoadCatalog(JsonReader& r, const Json& c) {
    if (!r.IsObject(c, "catalog")) return;
    std::optional<std::string> name = r.String(c, "name", "catalog");
    if (!name) return;
    std::string entry = "catalog " + *name;
    r.OnlyKeys(c, {"name", "text"}, entry);
    if (!IsPlainName(*name, kMaxNameLength))
      r.Problem(entry, "a catalog name is 1 to 30 characters of A-Z, 0-9, _ and /");
    for (const OlapCatalog& known : model_->catalogs_)
      if (known.name == *name) r.Problem(entry, "is declared twice");
    model_->catalogs_.push_back({*name, Caption(r, c, "text", entry, *name)});
  }

  void LoadCube(JsonReader& r, const Json& c) {
    if (!r.IsObject(c, "cube")) return;
    std::optional<std::string> query = r.String(c, "query", "cube");
    if (!query) return;
    std::string entry = "cube " + *query;
    r.OnlyKeys(c, {"catalog", "query", "text", "created_on", "dimensions", "measures", "variables", "facts"}, entry);
    auto cube = std::make_unique<OlapCube>();
    cube->query = *query;
    cube->catalog = r.String(c, "catalog", entry).value_or("");
    cube->name = cube->catalog + "/" + *query;
    cube->text = Caption(r, c, "text", entry, *query);
    cube->createdOn = r.String(c, "created_on", entry, false).value_or("");
    if (!IsPlainName(*query, kMaxNameLength))
      r.Problem(entry, "a query name is 1 to 30 characters of A-Z, 0-9, _ and /");
    if (!cube->createdOn.empty() && !IsDate(cube->createdOn))
      r.Problem(entry, "\"created_on\" must be a date YYYYMMDD");
    if (std::none_of(model_->catalogs_.begin(), model_->catalogs_.end(),
                     [&](const OlapCatalog& k) { return k.name == cube->catalog; }))
      r.Problem(entry, "catalog " + cube->catalog + " is not declared");
    if (model_->FindCube(*query)) r.Problem(entry, "is declared twice");
    if (const Json* dims = r.Array(c, "dimensions", entry))
      for (const Json& d : *dims) {
        const OlapDimension* shared = d.is_string() ? FindSharedDimension(d.get<std::string>()) : nullptr;
        if (!shared)
          r.Problem(entry, "dimension " + d.dump() + " is not declared");
        else if (std::count(cube->dimensions.begin(), cube->dimensions.end(), shared))
          r.Problem(entry, "dimension " + shared->name + " is named twice");
        else
          cube->dimensions.push_back(shared);
      }
    LoadMeasures(r, c, entry, *cube);
    cube->dimensions.push_back(cube->measuresDimension.get());
    LoadVariables(r, c, entry, *cube);
    LoadFacts(r, c, entry, *cube);
    model_->cubes_.push_back(std::move(cube));
  }

  void LoadMeasures(JsonReader& r, const Json& c, const std::string& entry, OlapCube& cube) {
    auto dim = std::make_unique<OlapDimension>();
    dim->name = "Measures";
    dim->caption = "Key figures";
    dim->uniqueName = "[Measures]";
    dim->type = OlapDimensionType::kMeasures;
    dim->hierarchyCaption = "Key figures";
    AddLevel(*dim, "MEASURES", "Key figures", r, entry);
    const Json* list = r.Array(c, "measures", entry);
    if (list && list->empty()) r.Problem(entry, "has no measures");
    if (list)
      for (const Json& m : *list) {
        if (!r.IsObject(m, entry + ", measure")) continue;
        std::optional<std::string> name = r.String(m, "name", entry + ", measure");
        if (!name) continue;
        std::string me = entry + ", measure " + *name;
        r.OnlyKeys(m, {"name", "caption", "currency", "unit", "decimals", "range"}, me);
        OlapMeasure measure;
        measure.name = *name;
        measure.caption = Caption(r, m, "caption", me, *name);
        measure.uniqueName = "[Measures]." + Bracketed(*name);
        measure.currency = r.String(m, "currency", me, false).value_or("");
        measure.unit = r.String(m, "unit", me, false).value_or("");
        measure.decimals = static_cast<int>(r.Integer(m, "decimals", me, false).value_or(0));
        if (!IsPlainName(*name, kMaxNameLength))
          r.Problem(me, "a measure name is 1 to 30 characters of A-Z, 0-9, _ and /");
        if (dim->FindMember(measure.uniqueName) >= 0) r.Problem(me, "is declared twice");
        if (measure.currency.size() > 5 || measure.unit.size() > 3 ||
            (!measure.currency.empty() && !measure.unit.empty()))
          r.Problem(me, "has a currency of at most 5 or a unit of at most 3 characters, not both");
        if (measure.decimals < 0 || measure.decimals > kMaxDecimals) r.Problem(me, "\"decimals\" must be 0 to 6");
        measure.decimals = std::clamp(measure.decimals, 0, kMaxDecimals);
        const Json* range = r.Array(m, "range", me);
        if (range && (range->size() != 2 || !(*range)[0].is_number_integer() || !(*range)[1].is_number_integer() ||
                      (*range)[0].get<long long>() < 0 || (*range)[0].get<long long>() > (*range)[1].get<long long>() ||
                      (*range)[1].get<long long>() > 1000000000)) {
          r.Problem(me, "\"range\" must be two whole numbers from 0 to 1000000000, the lower first");
        } else if (range) {
          measure.low = (*range)[0].get<long long>() * Scale(measure.decimals);
          measure.high = (*range)[1].get<long long>() * Scale(measure.decimals);
        }
        OlapMember member;
        member.name = *name;
        member.caption = measure.caption;
        member.uniqueName = measure.uniqueName;
        member.lastDescendant = static_cast<int>(dim->members.size());
        dim->memberIndex_[NormalisedName(member.uniqueName)] = static_cast<int>(dim->members.size());
        dim->members.push_back(std::move(member));
        cube.measures.push_back(std::move(measure));
      }
    cube.measuresDimension = std::move(dim);
  }

  void LoadVariables(JsonReader& r, const Json& c, const std::string& entry, OlapCube& cube) {
    const Json* list = r.Array(c, "variables", entry, false);
    if (!list) return;
    for (const Json& v : *list) {
      if (!r.IsObject(v, entry + ", variable")) continue;
      std::optional<std::string> name = r.String(v, "name", entry + ", variable");
      if (!name) continue;
      std::string ve = entry + ", variable " + *name;
      r.OnlyKeys(v, {"name", "caption", "dimension", "default", "entry"}, ve);
      OlapVariable var;
      var.name = *name;
      var.caption = Caption(r, v, "caption", ve, *name);
      if (!IsPlainName(*name, 10)) r.Problem(ve, "a variable name is 1 to 10 characters of A-Z, 0-9, _ and /");
      std::string dimName = r.String(v, "dimension", ve).value_or("");
      var.dimension = cube.FindDimension(Bracketed(dimName));
      if (var.dimension < 0 || var.dimension == cube.MeasuresIndex()) {
        r.Problem(ve, "dimension " + dimName + " is not a dimension of the cube");
        continue;
      }
      const OlapDimension& dim = *cube.dimensions[static_cast<size_t>(var.dimension)];
      if (std::optional<std::string> def = r.String(v, "default", ve, false)) {
        var.defaultMember = dim.FindMember(dim.uniqueName + "." + Bracketed(*def));
        if (var.defaultMember < 0) r.Problem(ve, "default " + *def + " is not a member of " + dimName);
      }
      std::string kind = r.String(v, "entry", ve, false).value_or("optional");
      if (kind != "optional" && kind != "mandatory") r.Problem(ve, "\"entry\" is optional or mandatory");
      var.mandatory = kind == "mandatory";
      cube.variables.push_back(var);
    }
  }

  // Fact rows are drawn, not stored: a seed and a count give the same rows on every machine.
  void LoadFacts(JsonReader& r, const Json& c, const std::string& entry, OlapCube& cube) {
    auto it = c.find("facts");
    if (it == c.end()) {
      r.Problem(entry, "\"facts\" is missing");
      return;
    }
    if (!r.IsObject(*it, entry + ", facts")) return;
    r.OnlyKeys(*it, {"rows", "seed"}, entry + ", facts");
    long long rows = r.Integer(*it, "rows", entry + ", facts").value_or(0);
    long long seed = r.Integer(*it, "seed", entry + ", facts").value_or(0);
    if (rows < 0 || rows > kMaxFactRows) {
      r.Problem(entry + ", facts", "\"rows\" must be 0 to 100000");
      return;
    }
    std::vector<std::vector<int>> leaves;
    for (int d = 0; d < cube.MeasuresIndex(); ++d) {
      std::vector<int> l;
      const OlapDimension& dim = *cube.dimensions[static_cast<size_t>(d)];
      for (size_t i = 1; i < dim.members.size(); ++i)
        if (dim.members[i].children.empty()) l.push_back(static_cast<int>(i));
      if (l.empty()) return;  // reported with the dimension
      leaves.push_back(std::move(l));
    }
    FactRandom random(static_cast<uint64_t>(seed));
    cube.facts.reserve(static_cast<size_t>(rows));
    for (long long i = 0; i < rows; ++i) {
      OlapFact f;
      for (const auto& l : leaves) f.members.push_back(l[random.Below(l.size())]);
      for (const OlapMeasure& m : cube.measures)
        f.values.push_back(m.low + static_cast<int64_t>(random.Below(static_cast<uint64_t>(m.high - m.low) + 1)));
      cube.facts.push_back(std::move(f));
    }
  }

  std::string Caption(JsonReader& r, const Json& object, const char* key, const std::string& entry,
                      const std::string& fallback) {
    std::string text = r.String(object, key, entry, false).value_or(fallback);
    if (text.size() > kMaxCaption) r.Problem(entry, std::string("\"") + key + "\" is longer than 60 characters");
    return text;
  }

  const OlapDimension* FindSharedDimension(const std::string& name) const {
    for (const auto& d : model_->dimensions_)
      if (d->name == name) return d.get();
    return nullptr;
  }

  std::filesystem::path folder_;
  OlapModel* model_;
  std::vector<LoadProblem> problems_;
};

std::unique_ptr<OlapModel> OlapModel::Load(const std::filesystem::path& folder) {
  auto model = std::make_unique<OlapModel>();
  OlapModelLoader(folder, model.get()).Run();
  return model;
}

}  // namespace vxsandbox
