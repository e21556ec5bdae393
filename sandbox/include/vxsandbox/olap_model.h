// olap_model.h - the sandbox's multidimensional demo model: catalogs, cubes, their dimensions
// with one hierarchy of levels and members each, measures, variables and fact rows, loaded from
// the repository's olap folder.
#ifndef VXSANDBOX_OLAP_MODEL_H
#define VXSANDBOX_OLAP_MODEL_H

#include <vxsandbox/load_error.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxsandbox {

struct OlapProperty {
  std::string name;
  std::string caption;
  uint32_t length = 0;  // characters of its values
};

struct OlapLevel {
  std::string name;
  std::string caption;
  std::string uniqueName;  // [dimension].[level]
};

// Members are held in hierarchy order (each member before its children, children in their
// declared order), so that the descendants of a member are the members after it up to lastDescendant.
struct OlapMember {
  std::string name;
  std::string caption;
  std::string uniqueName;  // [dimension].[name]
  int level = 0;           // 0: the all member
  int parent = -1;         // index in the dimension's members; -1 for a root
  int lastDescendant = 0;  // index of its last descendant, itself when it has none
  std::vector<int> children;
  std::map<std::string, std::string> properties;
};

enum class OlapDimensionType { kTime = 1, kMeasures = 2, kRegular = 3 };

struct OlapDimension {
  std::string name;
  std::string caption;
  std::string uniqueName;  // [name]; the one hierarchy has the same unique name
  OlapDimensionType type = OlapDimensionType::kRegular;
  std::string hierarchyCaption;
  std::vector<OlapLevel> levels;  // levels[0] is the all level, except for measures
  std::vector<OlapMember> members;
  std::vector<OlapProperty> properties;  // besides the key and the text every member has

  // The member or level of this unique name (compared without case), or -1.
  int FindMember(std::string_view uniqueName) const;
  int FindLevel(std::string_view uniqueName) const;
  bool IsAncestorOrSelf(int ancestor, int member) const {
    return member >= ancestor && member <= members[static_cast<size_t>(ancestor)].lastDescendant;
  }
  int Leaves() const;

 private:
  friend class OlapModelLoader;
  std::map<std::string, int, std::less<>> memberIndex_;  // by upper-case unique name
  std::map<std::string, int, std::less<>> levelIndex_;
};

struct OlapMeasure {
  std::string name;
  std::string caption;
  std::string uniqueName;  // [Measures].[name]
  std::string currency;    // a currency key, or empty
  std::string unit;        // a unit of measure, or empty
  int decimals = 0;
  int64_t low = 0, high = 0;  // range of generated values, in units of 10^-decimals
};

struct OlapVariable {
  std::string name;
  std::string caption;
  int dimension = 0;      // index in the cube's dimensions
  int defaultMember = 0;  // index in that dimension's members
  bool mandatory = false;
};

// One fact row: a leaf member of each of the cube's non-measure dimensions, and a value of each
// measure in units of 10^-decimals, so that sums are exact.
struct OlapFact {
  std::vector<int> members;
  std::vector<int64_t> values;
};

struct OlapCube {
  std::string catalog;
  std::string query;
  std::string name;  // catalog/query
  std::string text;
  std::string createdOn;
  std::vector<const OlapDimension*> dimensions;  // the shared ones, then the cube's measures
  std::unique_ptr<OlapDimension> measuresDimension;
  std::vector<OlapMeasure> measures;
  std::vector<OlapVariable> variables;
  std::vector<OlapFact> facts;

  // Index of the dimension of this unique name (without case) among dimensions, or -1.
  int FindDimension(std::string_view uniqueName) const;
  int MeasuresIndex() const { return static_cast<int>(dimensions.size()) - 1; }
};

struct OlapCatalog {
  std::string name;
  std::string text;
};

class OlapModel {
 public:
  // Reads folder/*.json; a missing folder is an empty model. Throws LoadError naming each bad
  // file and entry ("olap/cubes.json: cube ZVX_Q_COSTS: ...").
  static std::unique_ptr<OlapModel> Load(const std::filesystem::path& folder);

  const std::vector<OlapCatalog>& catalogs() const { return catalogs_; }
  const std::vector<std::unique_ptr<OlapCube>>& cubes() const { return cubes_; }
  // By catalog/query or by the query alone, without case; nullptr when there is none.
  const OlapCube* FindCube(std::string_view name) const;
  const std::string& keyDate() const { return keyDate_; }

 private:
  friend class OlapModelLoader;
  std::vector<OlapCatalog> catalogs_;
  std::vector<std::unique_ptr<OlapDimension>> dimensions_;
  std::vector<std::unique_ptr<OlapCube>> cubes_;
  std::string keyDate_ = "00000000";
};

// The generator of the fact rows: SplitMix64, so that every platform draws the same rows.
class FactRandom {
 public:
  explicit FactRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }

 private:
  uint64_t state_;
};

}  // namespace vxsandbox

#endif
