// mdx.h - the sandbox's MDX subset: a parser into a small syntax tree, its binding to a cube of
// the model, and the evaluation of the bound query into axes and cells.
//
//   SELECT [NON EMPTY] set ON COLUMNS [, [NON EMPTY] set ON ROWS [, ... ON AXIS(2)]]
//   FROM [cube] [WHERE member | (member, ...)]
//
// A set is {item, ...} (an item is a set, a member or a tuple (member, ...)), CROSSJOIN(set, set),
// name.MEMBERS (a dimension, hierarchy or level) or member.CHILDREN. Names are [bracketed] parts,
// ]] standing for ], or plain words, joined by dots; keywords and names ignore case.
#ifndef VXSANDBOX_MDX_H
#define VXSANDBOX_MDX_H

#include <vxsandbox/olap_model.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vxsandbox {

// A refused statement: where (an offset into the text) and what is wrong. A syntax error is
// found by the parser, a semantic one when the statement is bound to a cube or evaluated.
class MdxError : public std::runtime_error {
 public:
  enum class Kind { kSyntax, kSemantic };
  MdxError(Kind kind, size_t offset, const std::string& detail)
      : std::runtime_error(detail), kind_(kind), offset_(offset) {}
  Kind kind() const { return kind_; }
  size_t offset() const { return offset_; }

 private:
  Kind kind_;
  size_t offset_;
};

struct MdxName {
  std::vector<std::string> parts;
  size_t offset = 0;
  std::string Text() const;  // [part].[part]
};

struct MdxSet {
  enum class Kind { kBraces, kCrossjoin, kMembers, kChildren, kMember, kTuple };
  Kind kind = Kind::kBraces;
  size_t offset = 0;
  std::vector<MdxSet> items;   // braces: the items; crossjoin: the two sets
  std::vector<MdxName> names;  // member, members, children: one; tuple: its members
};

struct MdxAxis {
  int number = 0;  // COLUMNS 0, ROWS 1, PAGES 2
  bool nonEmpty = false;
  size_t offset = 0;
  MdxSet set;
};

struct MdxQuery {
  std::vector<MdxAxis> axes;  // by number, from 0 without gaps
  MdxName cube;
  bool hasSlicer = false;
  size_t slicerOffset = 0;
  std::vector<MdxName> slicer;
};

constexpr int kMdxMaxAxes = 3;
constexpr size_t kMdxMaxText = 64 * 1024;  // characters of one statement

// Throws MdxError (kind kSyntax) for text outside the subset.
MdxQuery ParseMdx(std::string_view text);

// A query bound to its cube: each axis as the cube dimensions it shows and its tuples (one member
// index per dimension), and the slicer as members of further dimensions.
struct MdxAxisData {
  std::vector<int> dimensions;
  std::vector<std::vector<int>> tuples;
  bool nonEmpty = false;
};

struct MdxBoundQuery {
  const OlapCube* cube = nullptr;
  std::vector<MdxAxisData> axes;
  std::vector<int> slicerDimensions;
  std::vector<int> slicerMembers;
};

// Limits on what one statement may make the sandbox hold.
constexpr size_t kMdxMaxTuples = 100000;
constexpr size_t kMdxMaxCells = 250000;

// Throws MdxError (kind kSemantic) for an unknown cube or name, or sets that do not fit together.
MdxBoundQuery BindMdx(const OlapModel& model, const MdxQuery& query);

struct MdxCell {
  int64_t value = 0;  // in units of 10^-decimals of the cell's measure
  bool filled = false;
};

// The result: axes and cells, the cell of tuples (t0, t1, t2) at ordinal
// t0 + t1 * |axis 0| + t2 * |axis 0| * |axis 1|.
struct MdxResult : MdxBoundQuery {
  std::vector<MdxCell> cells;

  // The tuple of each axis that a cell lies on.
  std::vector<size_t> Coordinates(size_t ordinal) const;
  // The measure of a cell: from the tuple that holds a measure, else the slicer's, else the first.
  const OlapMeasure& MeasureOf(size_t ordinal) const;
};

// Sums the facts into the cells; suppressEmpty drops empty tuples on every axis, as NON EMPTY
// does on its own.
MdxResult EvaluateMdx(const MdxBoundQuery& query, bool suppressEmpty = false);

}  // namespace vxsandbox

#endif
