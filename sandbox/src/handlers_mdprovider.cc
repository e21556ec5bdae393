// The multidimensional provider's metadata modules, computed from the OLAP model: catalogs,
// cubes, dimensions, hierarchies, levels, measures, members, properties, variables, names and
// the session's key date. Each import given restricts the rows; an empty one does not.
#include "olap_handler_support.h"

#include <algorithm>
#include <functional>
#include <set>

namespace vxsandbox {

namespace {

// Every dimension has one hierarchy, of the same unique name.
const OlapDimension& HierarchyOf(const OlapDimension& d) { return d; }

// Only the value is normalised here, so the restriction must already be in normal form, as the
// callers get it from NameImport. An empty restriction lets every value pass.
bool Same(const std::string& restriction, const std::string& value) {
  return restriction.empty() || restriction == NormalisedName(value);
}

// The restrictions a module takes on which cubes and dimensions it describes; each module has
// its own subset of these imports.
struct Scope {
  // An empty member does not restrict. A module that lacks one of the imports leaves its member
  // empty, which therefore has the same effect as an import the caller left blank.
  std::string catalog, cube, dimension, hierarchy;
};
// Bits to be combined: kCatalog | kDimension is 3 and reads those two imports besides the cube.
// The cube has no bit because ReadScope reads it every time. A module names only the imports it
// offers.
enum ScopeImports { kCatalog = 1, kDimension = 2, kHierarchy = 4 };

Scope ReadScope(const rfc::CallContext& ctx, int imports) {
  Scope s;
  s.cube = NameImport(ctx, "CUBE_NAM");
  if (imports & kCatalog) s.catalog = NameImport(ctx, "CAT_NAM");
  if (imports & kDimension) s.dimension = NameImport(ctx, "DIM_UNAM");
  if (imports & kHierarchy) s.hierarchy = NameImport(ctx, "HRY_UNAM");
  return s;
}

// The cubes the scope allows; a named cube that does not exist is refused.
std::vector<const OlapCube*> Cubes(const OlapService& olap, const Scope& s) {
  std::vector<const OlapCube*> cubes;
  // A cube can be asked for by its full name or by its query name alone. When both a catalog and a
  // cube are given, both must fit.
  for (const auto& c : olap.model().cubes())
    if (Same(s.catalog, c->catalog) &&
        (s.cube.empty() || s.cube == NormalisedName(c->name) || s.cube == NormalisedName(c->query)))
      cubes.push_back(c.get());
  // Only a named cube can be missing. A catalog that matches nothing, with no cube given, yields
  // an empty list and so an empty table, not a refusal.
  if (!s.cube.empty() && cubes.empty())
    throw OlapRefusal{OlapMessage::kNoCube,
                      "Cube " + s.cube + " does not exist" + (s.catalog.empty() ? "" : " in catalog " + s.catalog),
                      "CUBE_NAM"};
  return cubes;
}

// The full cube name is written even when the caller restricted by the query name, so rows from
// different modules can be joined on these two columns.
void CubeColumns(rfc::RecordRef r, const OlapCube& c) {
  r.field("CAT_NAM").setText(c.catalog);
  r.field("CUBE_NAM").setText(c.name);
}

std::string DimensionTypeText(const OlapDimension& d) { return std::to_string(static_cast<int>(d.type)); }

// The order of the tests matters. Measures are handled first because their level 0 holds the
// measures themselves and is not an all level. The level name is looked at only in a time
// dimension, where MONTH gives 132 and a name not listed gives 4; a level called MONTH in another
// dimension gives 0.
int LevelType(const OlapDimension& d, int level) {
  if (d.type == OlapDimensionType::kMeasures) return 0;
  if (level == 0) return 1;  // the all level
  if (d.type != OlapDimensionType::kTime) return 0;
  const std::string& name = d.levels[static_cast<size_t>(level)].name;
  if (name == "YEAR") return 20;
  if (name == "QUARTER") return 68;
  if (name == "MONTH") return 132;
  return 4;
}

// Relies on the all member being the first in every dimension other than the measures. The code is
// returned as text because GetMembers compares it with the MEM_TYPE import through Same as well as
// writing it out.
std::string MemberType(const OlapDimension& d, int member) {
  if (d.type == OlapDimensionType::kMeasures) return "4";
  return member == 0 ? "2" : "1";
}

// ---- Catalogs, cubes, dimensions, hierarchies, levels, measures ----

void GetCatalogs(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("CATALOGS");
  rows.clear();
  for (const OlapCatalog& c : olap.model().catalogs()) rows.append().field("CAT_NAM").setText(c.name);
}

void GetCubes(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("CUBES");
  rows.clear();
  std::string type = NameImport(ctx, "CUBE_TYPE");
  for (const OlapCube* c : Cubes(olap, ReadScope(ctx, kCatalog))) {
    // Every cube is of type QUERY, so any other CUBE_TYPE gives an empty table. The scope is
    // evaluated first, and an unknown cube name is therefore refused whatever the type.
    if (!Same(type, "QUERY")) continue;
    rfc::RecordRef r = rows.append();
    CubeColumns(r, *c);
    r.field("CUBE_TYPE").setText("QUERY");
    r.field("CUBE_UID").setText(c->query);
    r.field("CREATED_ON").setText(c->createdOn);
    r.field("LST_SCHEMA_UPD").setText(c->createdOn);
    r.field("LST_DATA_UPD").setText(c->createdOn);
    r.field("DSCRPTN").setText(c->text);
  }
}

// Calls each (cube, dimension index) that the scope allows.
void ForEachDimension(const OlapService& olap, const Scope& s,
                      const std::function<void(const OlapCube&, size_t)>& each) {
  for (const OlapCube* c : Cubes(olap, s))
    for (size_t d = 0; d < c->dimensions.size(); ++d) {
      const OlapDimension& dim = *c->dimensions[d];
      // Dimension and hierarchy are compared with the same unique name. A request naming one
      // dimension and the hierarchy of another therefore finds nothing, and is not refused.
      if (Same(s.dimension, dim.uniqueName) && Same(s.hierarchy, HierarchyOf(dim).uniqueName)) each(*c, d);
    }
}

void GetDimensions(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("DIMENSIONS");
  rows.clear();
  std::string name = NameImport(ctx, "DIM_NAM");
  // With this flag only the measures dimension is left.
  bool onlyStructures = FlagImport(ctx, "ONLY_STRUCTURES");
  ForEachDimension(olap, ReadScope(ctx, kCatalog | kDimension), [&](const OlapCube& c, size_t d) {
    const OlapDimension& dim = *c.dimensions[d];
    if (!Same(name, dim.name) || (onlyStructures && dim.type != OlapDimensionType::kMeasures)) return;
    rfc::RecordRef r = rows.append();
    CubeColumns(r, c);
    r.field("DIM_NAM").setText(dim.name);
    r.field("DIM_UNAM").setText(dim.uniqueName);
    r.field("DIM_UID").setText(dim.name);
    r.field("DIM_CAP").setText(dim.caption);
    // Ordinals follow the cube's own list, counted from 1, and are not renumbered when
    // restrictions drop some dimensions. The third dimension keeps ordinal 3 even if it is the
    // only row.
    r.field("DIM_ORDINAL").setInt(static_cast<int64_t>(d + 1));
    r.field("DIM_TYPE").setText(DimensionTypeText(dim));
    r.field("DIM_CARDINALITY").setInt(static_cast<int64_t>(dim.members.size()));
    r.field("DFLT_HRY").setText(HierarchyOf(dim).uniqueName);
    r.field("DSCRPTN").setText(dim.caption);
  });
}

void GetHierarchies(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("HIERARCHIES");
  rows.clear();
  std::string name = NameImport(ctx, "HRY_NAM");
  ForEachDimension(olap, ReadScope(ctx, kCatalog | kDimension | kHierarchy), [&](const OlapCube& c, size_t d) {
    const OlapDimension& dim = *c.dimensions[d];
    // The hierarchy has no name of its own, so HRY_NAM is compared with the name of its dimension.
    if (!Same(name, dim.name)) return;
    bool measures = dim.type == OlapDimensionType::kMeasures;
    rfc::RecordRef r = rows.append();
    CubeColumns(r, c);
    r.field("DIM_UNAM").setText(dim.uniqueName);
    r.field("HRY_NAM").setText(dim.name);
    r.field("HRY_UNAM").setText(dim.uniqueName);
    r.field("HRY_UID").setText(dim.name);
    r.field("HRY_CAP").setText(dim.hierarchyCaption);
    r.field("DIM_TYPE").setText(DimensionTypeText(dim));
    SetNumber(r.field("HRY_CARDINALITY"), static_cast<int64_t>(dim.members.size()));
    // The first member is the default of every dimension. It is also reported as the all member,
    // except for the measures, where the first member is an ordinary measure. A dimension without
    // members leaves both blank.
    r.field("DFLT_MEM").setText(dim.members.empty() ? "" : dim.members[0].uniqueName);
    r.field("ALL_MEM").setText(measures || dim.members.empty() ? "" : dim.members[0].uniqueName);
    r.field("DSCRPTN").setText(dim.hierarchyCaption);
  });
}

void GetLevels(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("LEVELS");
  rows.clear();
  std::string unique = NameImport(ctx, "LVL_UNAM");
  std::string name = NameImport(ctx, "LVL_NAM");
  ForEachDimension(olap, ReadScope(ctx, kCatalog | kDimension | kHierarchy), [&](const OlapCube& c, size_t d) {
    const OlapDimension& dim = *c.dimensions[d];
    for (size_t l = 0; l < dim.levels.size(); ++l) {
      const OlapLevel& level = dim.levels[l];
      if (!Same(unique, level.uniqueName) || !Same(name, level.name)) continue;
      rfc::RecordRef r = rows.append();
      CubeColumns(r, c);
      r.field("DIM_UNAM").setText(dim.uniqueName);
      r.field("HRY_UNAM").setText(dim.uniqueName);
      r.field("LVL_NAM").setText(level.name);
      r.field("LVL_UNAM").setText(level.uniqueName);
      r.field("LVL_UID").setText(level.name);
      r.field("LVL_CAP").setText(level.caption);
      r.field("LVL_NUMBER").setInt(static_cast<int64_t>(l));
      // The cardinality is counted from the members at each call, so it follows the model and
      // needs no stored figure. The levels of one dimension add up to its member count, which is
      // the cardinality GetHierarchies reports.
      int64_t members = std::count_if(dim.members.begin(), dim.members.end(),
                                      [&](const OlapMember& m) { return m.level == static_cast<int>(l); });
      r.field("LVL_CARDINALITY").setInt(members);
      r.field("LVL_TYPE").setInt(LevelType(dim, static_cast<int>(l)));
      r.field("DSCRPTN").setText(level.caption);
    }
  });
}

void GetMeasures(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("MEASURES");
  rows.clear();
  ctx.table("AGGR_EXCEPTIONAL").clear();  // every measure sums over every dimension
  std::string unique = NameImport(ctx, "MES_UNAM");
  std::string name = NameImport(ctx, "MES_NAM");
  // The measures come from the cube's own list and not from the members of the measures dimension,
  // so dimension restrictions play no part here.
  for (const OlapCube* c : Cubes(olap, ReadScope(ctx, kCatalog)))
    for (const OlapMeasure& m : c->measures) {
      if (!Same(unique, m.uniqueName) || !Same(name, m.name)) continue;
      rfc::RecordRef r = rows.append();
      CubeColumns(r, *c);
      r.field("MES_NAM").setText(m.name);
      r.field("MES_UNAM").setText(m.uniqueName);
      r.field("MES_CAP").setText(m.caption);
      r.field("MES_UID").setText(m.name);
      r.field("MES_AGGREGATOR").setInt(1);  // sum
      // A currency wins over a unit here and in MES_UNITS below, so type and unit agree. A measure
      // with neither is a plain DEC with a blank unit.
      r.field("DATA_TYPE").setText(!m.currency.empty() ? "CURR" : !m.unit.empty() ? "QUAN" : "DEC");
      r.field("NUM_PREC").setText("9");
      r.field("NUM_SCALE").setInt(m.decimals);
      r.field("MES_UNITS").setText(!m.currency.empty() ? m.currency : m.unit);
      r.field("DSCRPTN").setText(m.caption);
    }
}

// ---- Members ----

enum TreeOp { kChildren = 1, kSiblings = 2, kParent = 4, kSelf = 8, kDescendants = 16, kAncestors = 32 };

// The members TREEOP relates to the member named, in hierarchy order.
std::vector<int> Related(const OlapDimension& dim, int member, int op) {
  // The set removes duplicates and sorts by index, which is the hierarchy order. Parent and
  // ancestors together, 4 + 32 = 36, both add the parent, yet it is returned once.
  std::set<int> chosen;
  const OlapMember& m = dim.members[static_cast<size_t>(member)];
  if (op & kSelf) chosen.insert(member);
  if (op & kChildren) chosen.insert(m.children.begin(), m.children.end());
  if ((op & kParent) && m.parent >= 0) chosen.insert(m.parent);
  // Siblings are the parent's other children. A member without a parent has the other parentless
  // members as its siblings. The member itself is left out and appears only if the self bit is
  // also set.
  if (op & kSiblings) {
    if (m.parent >= 0) {
      for (int s : dim.members[static_cast<size_t>(m.parent)].children)
        if (s != member) chosen.insert(s);
    } else {
      for (size_t s = 0; s < dim.members.size(); ++s)
        if (dim.members[s].parent < 0 && static_cast<int>(s) != member) chosen.insert(static_cast<int>(s));
    }
  }
  // The members are stored so that a member's descendants follow it directly, the last of them at
  // lastDescendant. If member 3 ends at 7, its descendants are 4 to 7. A leaf whose lastDescendant
  // is its own index adds none. The model must keep this order, or the loop would return members
  // of other branches.
  if (op & kDescendants)
    for (int d = member + 1; d <= m.lastDescendant; ++d) chosen.insert(d);
  // Climbs from parent to parent until a negative index marks the top.
  if (op & kAncestors)
    for (int a = m.parent; a >= 0; a = dim.members[static_cast<size_t>(a)].parent) chosen.insert(a);
  return {chosen.begin(), chosen.end()};
}

// KEY and TEXT are built in and win over a declared property of the same name. A property the
// member does not have reads as empty text and is not an error, so a restriction on an unknown
// name is tested against that empty value. Names are compared exactly and must be normalised by
// the caller.
std::string PropertyValue(const OlapMember& m, const std::string& property) {
  if (property == "KEY") return m.name;
  if (property == "TEXT") return m.caption;
  auto it = m.properties.find(property);
  return it == m.properties.end() ? "" : it->second;
}

// One line of RESTRICTIONS: a member property against a value or a range.
struct Restriction {
  std::string property;
  // True for SIGN I, false for SIGN E. Passes decides what the sign means; Matches looks only at
  // the option.
  bool include = true;
  std::string option;
  // The limits are kept as entered, without normalising, so upper and lower case count in a
  // comparison. The upper limit is read only for BT.
  std::string low, high;

  // Values are compared as text, character by character: "9" is greater than "10", and numeric
  // keys sort as expected only at equal length. BT includes both limits. The last line stands for
  // GE without a test, which is right only because Restrictions lets no other option through.
  bool Matches(const std::string& value) const {
    if (option == "EQ") return value == low;
    if (option == "NE") return value != low;
    if (option == "CP") return GenericMatch(value, low);
    if (option == "NP") return !GenericMatch(value, low);
    if (option == "BT") return value >= low && value <= high;
    if (option == "LT") return value < low;
    if (option == "LE") return value <= low;
    if (option == "GT") return value > low;
    return value >= low;  // GE
  }
};

std::vector<Restriction> Restrictions(rfc::CallContext& ctx) {
  std::vector<Restriction> list;
  rfc::TableRef rows = ctx.table("RESTRICTIONS");
  // Must stay in step with Matches: an option added here but not there would silently act as GE.
  static const std::set<std::string> options = {"EQ", "NE", "CP", "NP", "BT", "LT", "LE", "GT", "GE"};
  for (size_t i = 0; i < rows.size(); ++i) {
    rfc::RecordRef r = rows.row(i);
    Restriction x;
    x.property = NormalisedName(r.field("PRPTY_NAM").text());
    std::string sign = NormalisedName(r.field("SIGN").text());
    x.option = NormalisedName(r.field("OPTION").text());
    x.low = r.field("LOW").text();
    x.high = r.field("HIGH").text();
    // A single faulty line refuses the whole request, as leaving it out would return members the
    // caller meant to restrict. The line number in the message and in RETURN counts from 1.
    if ((sign != "I" && sign != "E") || !options.count(x.option) || x.property.empty())
      throw OlapRefusal{OlapMessage::kBadImport,
                        "Restriction " + std::to_string(i + 1) +
                            " needs a property, SIGN I or E and an OPTION of "
                            "EQ, NE, CP, NP, BT, LT, LE, GT or GE",
                        "RESTRICTIONS", static_cast<int>(i + 1)};
    x.include = sign == "I";
    list.push_back(std::move(x));
  }
  return list;
}

// Within one property a value passes an include line and fails every exclude line.
bool Passes(const OlapMember& m, const std::vector<Restriction>& restrictions) {
  // Include lines on one property are alternatives, while different properties must all be
  // satisfied. With includes EQ A and EQ B on KEY and EQ X on another property, a member needs key
  // A or B and also the value X.
  std::map<std::string, std::pair<bool, bool>> byProperty;  // has includes, one matched
  for (const Restriction& r : restrictions) {
    std::string value = PropertyValue(m, r.property);
    // A property's first line creates the pair with both flags false. If it has only exclude
    // lines, the first flag stays false and the check at the end does not ask for a match.
    auto& [hasInclude, included] = byProperty[r.property];
    if (r.include) {
      hasInclude = true;
      included = included || r.Matches(value);
    } else if (r.Matches(value)) {
      return false;
    }
  }
  for (const auto& [property, state] : byProperty)
    if (state.first && !state.second) return false;
  return true;
}

// Works in three steps: check the imports, collect every member that fits, then write only the
// requested page. The tables are cleared before the first check so that a refused call leaves no
// rows from the caller behind.
void GetMembers(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("MEMBERS");
  rfc::TableRef properties = ctx.table("OPTIONAL_PROPERTIES");
  rows.clear();
  properties.clear();
  if (NameImport(ctx, "CUBE_NAM").empty())
    throw OlapRefusal{OlapMessage::kMissingImport, "Members are read for one cube: CUBE_NAM is empty", "CUBE_NAM"};
  if (!NameImport(ctx, "SET_NAME").empty())
    throw OlapRefusal{OlapMessage::kBadImport, "The cube has no named sets", "SET_NAME"};
  std::string unique = NameImport(ctx, "MEM_UNAM");
  std::string caption = NameImport(ctx, "MEM_CAP");
  std::string type = NameImport(ctx, "MEM_TYPE");
  std::string name = NameImport(ctx, "MEM_NAM");
  std::string levelUnique = NameImport(ctx, "LVL_UNAM");
  // Kept optional because 0 is a real level. An import not given must not restrict, while a given
  // 0 selects the top level only.
  std::optional<int64_t> levelNumber = NumberImport(ctx, "LVL_NUMBER");
  int64_t treeOp = NumberImport(ctx, "TREEOP").value_or(0);
  // The six relations are separate bits, so the valid sums run from 0 to 63. For example, 9 is 1 +
  // 8, the member itself and its children.
  if (treeOp < 0 || treeOp > 63)
    throw OlapRefusal{OlapMessage::kBadImport,
                      "TREEOP " + std::to_string(treeOp) + " is not a sum of 1, 2, 4, 8, 16 and 32", "TREEOP"};
  if (treeOp != 0 && unique.empty())
    throw OlapRefusal{OlapMessage::kMissingImport, "TREEOP needs the member MEM_UNAM it starts from", "MEM_UNAM"};
  std::vector<Restriction> restrictions = Restrictions(ctx);
  std::vector<std::string> selected;
  rfc::TableRef wanted = ctx.table("SELECTED_PROPERTIES");
  for (size_t i = 0; i < wanted.size(); ++i)
    selected.push_back(NormalisedName(wanted.row(i).field("PRPTY_NAM").text()));
  bool all = FlagImport(ctx, "ALL_PROPERTIES");

  // The members in order, before paging.
  std::vector<std::pair<const OlapDimension*, int>> found;
  ForEachDimension(olap, ReadScope(ctx, kCatalog | kDimension | kHierarchy), [&](const OlapCube& c, size_t d) {
    const OlapDimension& dim = *c.dimensions[d];
    std::vector<int> candidates;
    if (!unique.empty()) {
      int m = dim.FindMember(unique);
      // A dimension that lacks the member is skipped. A name that no dimension knows therefore
      // gives an empty table, not a refusal.
      if (m < 0) return;
      // Without TREEOP the named member is the only candidate. With it, the member is included
      // only if bit 8 is set: TREEOP 1 returns the children alone.
      candidates = treeOp == 0 ? std::vector<int>{m} : Related(dim, m, static_cast<int>(treeOp));
    } else {
      for (size_t m = 0; m < dim.members.size(); ++m) candidates.push_back(static_cast<int>(m));
    }
    for (int m : candidates) {
      const OlapMember& member = dim.members[static_cast<size_t>(m)];
      const OlapLevel& level = dim.levels[static_cast<size_t>(member.level)];
      // The other restrictions apply to the candidates and not to the member TREEOP starts from. A
      // caller can name a year, ask for its descendants and keep just those of one level.
      if (!Same(caption, member.caption) || !Same(type, MemberType(dim, m)) || !Same(name, member.name) ||
          !Same(levelUnique, level.uniqueName) || (levelNumber && *levelNumber != member.level) ||
          !Passes(member, restrictions))
        continue;
      found.push_back({&dim, m});
    }
  });
  // Paging counts the members that passed all restrictions, across all dimensions in scope, so the
  // complete list must exist before a page can be cut from it.
  OrdinalRange page = Rows(ctx, "START_ROW", "END_ROW", found.size());
  if (page.empty) return;
  for (size_t i = page.first; i <= page.last; ++i) {
    const OlapDimension& dim = *found[i].first;
    const int m = found[i].second;
    const OlapMember& member = dim.members[static_cast<size_t>(m)];
    rfc::RecordRef r = rows.append();
    r.field("LVL_NUMBER").setInt(member.level);
    r.field("MEM_NAM").setText(member.name);
    r.field("MEM_UNAM").setText(member.uniqueName);
    r.field("MEM_TYPE").setText(MemberType(dim, m));
    r.field("MEM_UID").setText(member.name);
    r.field("MEM_CAP").setText(member.caption);
    // The member's index in its dimension, not its row in this table, so it stays the same from
    // page to page. The property rows below carry the same number to point back to their member;
    // it is unique only within one dimension.
    r.field("MEM_ORDINAL").setInt(m);
    r.field("CHILDREN").setInt(static_cast<int64_t>(member.children.size()));
    // A member at the top has no parent, and its two parent fields are left unset.
    if (member.parent >= 0) {
      r.field("PARENT_LVL").setInt(dim.members[static_cast<size_t>(member.parent)].level);
      r.field("PARENT_UNAM").setText(dim.members[static_cast<size_t>(member.parent)].uniqueName);
    }
    r.field("DSCRPTN").setText(member.caption);
    // Only properties declared by the dimension are written, either all of them or those selected.
    // A selected name the dimension does not declare is passed over without a message.
    for (const OlapProperty& p : dim.properties) {
      if (!all && std::find(selected.begin(), selected.end(), p.name) == selected.end()) continue;
      rfc::RecordRef v = properties.append();
      v.field("MEM_ORDINAL").setInt(m);
      v.field("PRPTY_NAM").setText(p.name);
      v.field("PRPTY_VAL").setText(PropertyValue(member, p.name));
    }
  }
}

// ---- Properties, variables, names, key date ----

void GetProperties(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("PROPERTIES");
  rows.clear();
  std::optional<int64_t> type = NumberImport(ctx, "PRPTY_TYPE");
  if (type && *type != 0 && *type != 1) return;  // members have properties, cells none
  std::string name = NameImport(ctx, "PRPTY_NAM");
  std::string member = NameImport(ctx, "MEM_UNAM");
  std::string levelUnique = NameImport(ctx, "LVL_UNAM");
  ForEachDimension(olap, ReadScope(ctx, kCatalog | kDimension | kHierarchy), [&](const OlapCube& c, size_t d) {
    const OlapDimension& dim = *c.dimensions[d];
    // Stays -1 when no member is given, which turns off the level test below. Otherwise only the
    // level of that member is described.
    int memberLevel = -1;
    if (!member.empty()) {
      int m = dim.FindMember(member);
      if (m < 0) return;
      memberLevel = dim.members[static_cast<size_t>(m)].level;
    }
    // The two built-in properties come first, matching the names PropertyValue answers itself, so
    // each property listed here can also be used in RESTRICTIONS.
    std::vector<OlapProperty> list = {{"KEY", "Key", 64}, {"TEXT", "Text", 60}};
    list.insert(list.end(), dim.properties.begin(), dim.properties.end());
    // Starts at 1 to leave out the all level. The measures dimension has no such level and starts
    // at 0. Naming the all member therefore gives no rows.
    for (size_t l = dim.type == OlapDimensionType::kMeasures ? 0 : 1; l < dim.levels.size(); ++l) {
      if (!Same(levelUnique, dim.levels[l].uniqueName) || (memberLevel >= 0 && memberLevel != static_cast<int>(l)))
        continue;
      for (const OlapProperty& p : list) {
        if (!Same(name, p.name)) continue;
        rfc::RecordRef r = rows.append();
        CubeColumns(r, c);
        r.field("DIM_UNAM").setText(dim.uniqueName);
        r.field("HRY_UNAM").setText(dim.uniqueName);
        r.field("LVL_UNAM").setText(dim.levels[l].uniqueName);
        // Returns the member name as the caller wrote it, not the normalised form used for the
        // search.
        r.field("MEM_UNAM").setText(member.empty() ? "" : ctx.importing("MEM_UNAM").text());
        r.field("PRPTY_TYPE").setInt(1);
        r.field("PRPTY_NAM").setText(p.name);
        r.field("PRPTY_CAP").setText(p.caption);
        r.field("DATA_TYPE").setText("CHAR");
        SetNumber(r.field("CHR_MAX_LEN"), p.length);
        SetNumber(r.field("CHR_OCT_LEN"), p.length);
        r.field("NUM_PREC").setText("0");
        r.field("NUM_SCALE").setText("0");
        r.field("DSCRPTN").setText(p.caption);
      }
    }
  });
}

void GetVariables(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("VARIABLES");
  rows.clear();
  for (const OlapCube* c : Cubes(olap, ReadScope(ctx, kCatalog)))
    for (size_t i = 0; i < c->variables.size(); ++i) {
      const OlapVariable& v = c->variables[i];
      // The variable refers to its dimension by index in the cube and to its default by index in
      // that dimension. Both are used without a check, so the model has to keep them valid.
      const OlapDimension& dim = *c->dimensions[static_cast<size_t>(v.dimension)];
      const OlapMember& def = dim.members[static_cast<size_t>(v.defaultMember)];
      rfc::RecordRef r = rows.append();
      CubeColumns(r, *c);
      r.field("VAR_NAM").setText(v.name);
      r.field("VAR_CAP").setText(v.caption);
      r.field("VAR_UID").setText(v.name);
      // Counted from 1 within each cube, so the numbering starts again when several cubes are
      // returned.
      r.field("VAR_ORDINAL").setInt(static_cast<int64_t>(i + 1));
      r.field("VAR_TYPE").setInt(1);  // a member of a dimension
      r.field("DATA_TYPE").setText("CHAR");
      SetNumber(r.field("CHR_MAX_LEN"), 64);
      r.field("VAR_PROC_TYPE").setInt(1);  // entered by the user
      r.field("VAR_SELC_TYPE").setInt(1);  // a single value
      r.field("VAR_ENTRY_TYPE").setInt(v.mandatory ? 1 : 0);
      r.field("REF_DIM").setText(dim.uniqueName);
      r.field("REF_HRY").setText(dim.uniqueName);
      r.field("DFLT_LOW").setText(def.uniqueName);
      r.field("DFLT_LOW_CAP").setText(def.caption);
      r.field("DSCRPTN").setText(v.caption);
    }
}

void ResolveNames(OlapService& olap, rfc::CallContext& ctx) {
  rfc::TableRef rows = ctx.table("OBJECTS");
  rows.clear();
  if (NameImport(ctx, "CUBE_NAM").empty())
    throw OlapRefusal{OlapMessage::kMissingImport, "CUBE_NAM names no cube", "CUBE_NAM"};
  // Object types: 1 dimension, 2 hierarchy, 3 level, 4 measure.
  auto add = [&](int type, const std::string& unique, const std::string& object) {
    rfc::RecordRef r = rows.append();
    r.field("OBJ_TYPE").setInt(type);
    r.field("OBJ_UNAM").setText(unique);
    r.field("IOBJNM").setText(object);
  };
  // Passes no import bits, so the cube alone sets the scope and each of its dimensions is listed
  // in full.
  for (const OlapCube* c : Cubes(olap, ReadScope(ctx, 0)))
    for (const OlapDimension* d : c->dimensions) {
      add(1, d->uniqueName, d->name);
      add(2, d->uniqueName, d->name);
      // A level is reported with the name of its dimension as its object, since it has no object
      // of its own. A dimension with three levels gives five rows in all: one of type 1, one of
      // type 2 and three of type 3.
      for (const OlapLevel& l : d->levels) add(3, l.uniqueName, d->name);
      // The measures hang below their own dimension, so they follow its levels and are listed once
      // per cube, not once per dimension.
      if (d->type == OlapDimensionType::kMeasures)
        for (const OlapMeasure& m : c->measures) add(4, m.uniqueName, m.name);
    }
}

// The date is kept per session by the service, so a value set by SetKeyDate is seen only under the
// same session id.
void GetKeyDate(OlapService& olap, rfc::CallContext& ctx) {
  ctx.exporting("KEY_DATE").setText(olap.KeyDate(ctx.session().id));
}

void SetKeyDate(OlapService& olap, rfc::CallContext& ctx) {
  std::string date = ctx.supplied("KEY_DATE") ? ctx.importing("KEY_DATE").text() : "";
  // The digits are checked before any conversion, so std::stoi never meets text it cannot read.
  // For "20241305" the month is 13 and the date is refused. An import that was not supplied counts
  // as empty text and is refused as well, and the session keeps its former date.
  bool digits = date.size() == 8 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
  int month = digits ? std::stoi(date.substr(4, 2)) : 0, day = digits ? std::stoi(date.substr(6, 2)) : 0;
  if (!digits || date == "00000000" || month < 1 || month > 12 || day < 1 || day > 31)
    throw OlapRefusal{OlapMessage::kBadImport, "KEY_DATE \"" + date + "\" is not a date", "KEY_DATE"};
  olap.SetKeyDate(ctx.session().id, date);
}

}  // namespace

// Ties each module name to its function and to the sandbox's OLAP service, so a new module needs
// an entry here to be callable.
void AddMdProviderHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers) {
  AddOlapModules(sandbox.olap(),
                 {
                     {"BAPI_MDPROVIDER_GET_CATALOGS", GetCatalogs},
                     {"BAPI_MDPROVIDER_GET_CUBES", GetCubes},
                     {"BAPI_MDPROVIDER_GET_DIMENSIONS", GetDimensions},
                     {"BAPI_MDPROVIDER_GET_HIERARCHYS", GetHierarchies},
                     {"BAPI_MDPROVIDER_GET_LEVELS", GetLevels},
                     {"BAPI_MDPROVIDER_GET_MEASURES", GetMeasures},
                     {"BAPI_MDPROVIDER_GET_MEMBERS", GetMembers},
                     {"BAPI_MDPROVIDER_GET_PROPERTIES", GetProperties},
                     {"BAPI_MDPROVIDER_GET_VARIABLES", GetVariables},
                     {"BAPI_MDPROVIDER_RESOLVE_NAMES", ResolveNames},
                     {"BAPI_MDPROVIDER_GET_KEY_DATE", GetKeyDate},
                     {"BAPI_MDPROVIDER_SET_KEY_DATE", SetKeyDate},
                 },
                 handlers);
}

}  // namespace vxsandbox
