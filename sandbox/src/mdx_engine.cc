// Binding a parsed MDX statement to a cube, and summing the cube's facts into its cells.
#include <vxsandbox/mdx.h>

#include <algorithm>
#include <unordered_map>

namespace vxsandbox {

namespace {

MdxError Semantic(size_t offset, const std::string& detail) {
  return MdxError(MdxError::Kind::kSemantic, offset, detail);
}

// A set under construction: its dimensions and tuples, as an axis holds them.
using Set = MdxAxisData;

// Resolves names to indexes. A dimension is its position in the cube, a member its position in
// that dimension, and element k of a tuple belongs to element k of the set's dimensions. The rest
// of the evaluation works on these numbers and relies on that pairing.
class Binder {
 public:
  explicit Binder(const OlapCube& cube) : cube_(cube) {}

  Set Bind(const MdxSet& s) {
    switch (s.kind) {
      case MdxSet::Kind::kMember: {
        auto [dim, member] = Member(s.names[0]);
        return Set{{dim}, {{member}}, false};
      }
      case MdxSet::Kind::kTuple: return Tuple(s.names, s.offset);
      case MdxSet::Kind::kMembers: return Members(s.names[0]);
      case MdxSet::Kind::kChildren: {
        auto [dim, member] = Member(s.names[0]);
        Set result{{dim}, {}, false};
        // Direct children only. A member without children gives a set with no tuples that still
        // names its dimension, so it can be combined with other sets of that dimension.
        for (int c : Dimension(dim).members[static_cast<size_t>(member)].children) result.tuples.push_back({c});
        return result;
      }
      case MdxSet::Kind::kCrossjoin: return Crossjoin(Bind(s.items[0]), Bind(s.items[1]), s.offset);
      case MdxSet::Kind::kBraces: break;
    }
    // Braces join their items in order and keep duplicates. The first item fixes the dimensions,
    // and their order counts: a tuple of (A, B) does not mix with one of (B, A).
    Set result;
    bool first = true;
    for (const MdxSet& item : s.items) {
      Set part = Bind(item);
      if (first) {
        result.dimensions = part.dimensions;
        first = false;
      } else if (part.dimensions != result.dimensions) {
        throw Semantic(item.offset, "the set mixes tuples of " + DimensionList(result.dimensions) + " and of " +
                                        DimensionList(part.dimensions));
      }
      // Checked before the insertion, so the joined set never grows past the limit.
      if (result.tuples.size() + part.tuples.size() > kMdxMaxTuples) throw TooMany(item.offset);
      result.tuples.insert(result.tuples.end(), part.tuples.begin(), part.tuples.end());
    }
    return result;
  }

  Set Tuple(const std::vector<MdxName>& names, size_t offset) {
    Set result;
    // Starts with one empty tuple that the names then fill, so tuples[0] exists even for an empty
    // name list; BindMdx depends on this for the slicer.
    result.tuples.emplace_back();
    for (const MdxName& n : names) {
      auto [dim, member] = Member(n);
      if (std::count(result.dimensions.begin(), result.dimensions.end(), dim))
        throw Semantic(n.offset, "the tuple names dimension " + Dimension(dim).uniqueName + " twice");
      result.dimensions.push_back(dim);
      result.tuples[0].push_back(member);
    }
    (void)offset;
    return result;
  }

  // Tries the dimensions in cube order, so the first one that knows the text wins.
  std::pair<int, int> Member(const MdxName& name) {
    std::string text = name.Text();
    for (size_t d = 0; d < cube_.dimensions.size(); ++d) {
      int m = cube_.dimensions[d]->FindMember(text);
      if (m >= 0) return {static_cast<int>(d), m};
    }
    throw Semantic(name.offset, text + " is not a member of cube " + cube_.name);
  }

  const OlapDimension& Dimension(int d) const { return *cube_.dimensions[static_cast<size_t>(d)]; }

 private:
  Set Members(const MdxName& name) {
    std::string text = name.Text();
    // A dimension match is tried before levels. It yields the members of every level in stored
    // order, while a level name yields only those of that level.
    int dim = cube_.FindDimension(text);
    if (dim >= 0) {
      Set result{{dim}, {}, false};
      for (size_t m = 0; m < Dimension(dim).members.size(); ++m) result.tuples.push_back({static_cast<int>(m)});
      return result;
    }
    for (size_t d = 0; d < cube_.dimensions.size(); ++d) {
      int level = cube_.dimensions[d]->FindLevel(text);
      if (level < 0) continue;
      Set result{{static_cast<int>(d)}, {}, false};
      const std::vector<OlapMember>& members = cube_.dimensions[d]->members;
      for (size_t m = 0; m < members.size(); ++m)
        if (members[m].level == level) result.tuples.push_back({static_cast<int>(m)});
      return result;
    }
    throw Semantic(name.offset, text + " is not a dimension, hierarchy or level of cube " + cube_.name);
  }

  // The second set varies fastest: members 1, 2 joined with 7, 8 give (1,7), (1,8), (2,7), (2,8).
  Set Crossjoin(Set a, Set b, size_t offset) {
    for (int d : b.dimensions)
      if (std::count(a.dimensions.begin(), a.dimensions.end(), d))
        throw Semantic(offset, "CROSSJOIN: dimension " + Dimension(d).uniqueName + " is in both sets");
    // Dividing avoids the overflow a product could have. With a limit of 10 and 3 tuples in a, 10
    // / 3 is 3, so 3 tuples in b pass (9) and 4 are refused (12). The test for an empty a prevents
    // division by zero.
    if (!a.tuples.empty() && b.tuples.size() > kMdxMaxTuples / a.tuples.size()) throw TooMany(offset);
    Set result;
    result.dimensions = a.dimensions;
    result.dimensions.insert(result.dimensions.end(), b.dimensions.begin(), b.dimensions.end());
    for (const auto& ta : a.tuples)
      for (const auto& tb : b.tuples) {
        std::vector<int> t = ta;
        t.insert(t.end(), tb.begin(), tb.end());
        result.tuples.push_back(std::move(t));
      }
    return result;
  }

  std::string DimensionList(const std::vector<int>& dims) const {
    if (dims.empty()) return "no dimension";
    std::string text;
    for (int d : dims) text += (text.empty() ? "" : ", ") + Dimension(d).uniqueName;
    return text;
  }

  static MdxError TooMany(size_t offset) {
    return Semantic(offset, "the set has more than " + std::to_string(kMdxMaxTuples) + " tuples");
  }

  const OlapCube& cube_;
};

}  // namespace

MdxBoundQuery BindMdx(const OlapModel& model, const MdxQuery& query) {
  // Binds the axes first and the slicer last, and lets each dimension be used only once across
  // them. EvaluateMdx needs this so that at most one place in the query chooses the measure.
  MdxBoundQuery bound;
  bound.cube = model.FindCube(query.cube.parts.size() == 1 ? query.cube.parts[0] : query.cube.Text());
  if (!bound.cube) throw Semantic(query.cube.offset, "cube " + query.cube.Text() + " does not exist");
  Binder binder(*bound.cube);
  // SIZE_MAX marks a dimension not used so far; other values are the offset of its use.
  std::vector<size_t> usedAt(bound.cube->dimensions.size(), SIZE_MAX);
  auto use = [&](int dim, size_t offset) {
    if (usedAt[static_cast<size_t>(dim)] != SIZE_MAX)
      throw Semantic(offset, "dimension " + binder.Dimension(dim).uniqueName + " is used on two axes");
    usedAt[static_cast<size_t>(dim)] = offset;
  };
  size_t cells = 1;
  for (const MdxAxis& a : query.axes) {
    MdxAxisData axis = binder.Bind(a.set);
    axis.nonEmpty = a.nonEmpty;
    for (int d : axis.dimensions) use(d, a.offset);
    if (!axis.tuples.empty() && cells > kMdxMaxCells / axis.tuples.size())
      throw Semantic(a.offset, "the result would have more than " + std::to_string(kMdxMaxCells) + " cells");
    // An empty axis counts as one here, so the limit is still applied to the axes after it and the
    // division above never meets a zero.
    cells *= std::max<size_t>(axis.tuples.size(), 1);
    bound.axes.push_back(std::move(axis));
  }
  if (query.hasSlicer) {
    MdxAxisData slicer = binder.Tuple(query.slicer, query.slicerOffset);
    // Tuple adds exactly one dimension per name, so index i finds the name that belongs to the
    // dimension.
    for (size_t i = 0; i < slicer.dimensions.size(); ++i) use(slicer.dimensions[i], query.slicer[i].offset);
    bound.slicerDimensions = slicer.dimensions;
    bound.slicerMembers = slicer.tuples[0];
  }
  return bound;
}

// Undoes the cell numbering, in which the first axis varies fastest. With axes of 3 and 2 tuples,
// ordinal 4 gives 4 % 3 = 1 and then 4 / 3 = 1, so the cell is (1, 1), and back again 1 + 1 * 3 =
// 4. An empty axis counts as size 1 to avoid a modulo by zero, and its coordinate 0 then points at
// no tuple.
std::vector<size_t> MdxResult::Coordinates(size_t ordinal) const {
  std::vector<size_t> at;
  for (const MdxAxisData& a : axes) {
    size_t n = std::max<size_t>(a.tuples.size(), 1);
    at.push_back(ordinal % n);
    ordinal /= n;
  }
  return at;
}

// Looks for the measure on the axes, then in the slicer, then takes the cube's first. EvaluateMdx
// chooses in the same order; the two must agree, or a cell's value would be described by the wrong
// measure.
const OlapMeasure& MdxResult::MeasureOf(size_t ordinal) const {
  const int measures = cube->MeasuresIndex();
  std::vector<size_t> at = Coordinates(ordinal);
  for (size_t a = 0; a < axes.size(); ++a)
    for (size_t k = 0; k < axes[a].dimensions.size(); ++k)
      if (axes[a].dimensions[k] == measures && at[a] < axes[a].tuples.size())
        return cube->measures[static_cast<size_t>(axes[a].tuples[at[a]][k])];
  for (size_t k = 0; k < slicerDimensions.size(); ++k)
    if (slicerDimensions[k] == measures) return cube->measures[static_cast<size_t>(slicerMembers[k])];
  return cube->measures.front();
}

namespace {

// The tuples of one axis that a fact contributes to, found by looking up every combination of
// the fact's members and their ancestors.
class AxisIndex {
 public:
  // A set may hold the same tuple twice, so a key maps to a list of positions and each of them
  // receives the fact.
  AxisIndex(const OlapCube& cube, const MdxAxisData& axis) : cube_(cube), axis_(axis) {
    for (size_t t = 0; t < axis.tuples.size(); ++t) index_[Key(axis.tuples[t])].push_back(t);
  }

  // Appends (tuple, measure or -1) for each tuple the fact lies under.
  void Match(const OlapFact& fact, std::vector<std::pair<size_t, int>>* out) const {
    out->clear();
    std::vector<int> key(axis_.dimensions.size());
    Enumerate(fact, 0, &key, out);
  }

 private:
  // Fills the key one dimension at a time and looks it up once complete. A fact has a value for
  // every measure, so the measures dimension tries them all; other dimensions climb from the
  // fact's member to the root, whose parent is negative. Members at depths 3 and 2 make 3 * 2 = 6
  // lookups.
  void Enumerate(const OlapFact& fact, size_t k, std::vector<int>* key,
                 std::vector<std::pair<size_t, int>>* out) const {
    if (k == axis_.dimensions.size()) {
      auto it = index_.find(Key(*key));
      if (it == index_.end()) return;
      // Stays -1 when the axis does not carry the measures, which tells the caller to keep the
      // measure it already has.
      int measure = -1;
      for (size_t i = 0; i < key->size(); ++i)
        if (axis_.dimensions[i] == cube_.MeasuresIndex()) measure = (*key)[i];
      for (size_t t : it->second) out->push_back({t, measure});
      return;
    }
    const int d = axis_.dimensions[k];
    if (d == cube_.MeasuresIndex()) {
      for (size_t m = 0; m < cube_.measures.size(); ++m) {
        (*key)[k] = static_cast<int>(m);
        Enumerate(fact, k + 1, key, out);
      }
      return;
    }
    const OlapDimension& dim = *cube_.dimensions[static_cast<size_t>(d)];
    for (int m = fact.members[static_cast<size_t>(d)]; m >= 0; m = dim.members[static_cast<size_t>(m)].parent) {
      (*key)[k] = m;
      Enumerate(fact, k + 1, key, out);
    }
  }

  // The raw bytes of the integers serve as the key. Keys of one axis have the same length, so
  // different tuples cannot give the same key and no separator is needed.
  static std::string Key(const std::vector<int>& members) {
    return std::string(reinterpret_cast<const char*>(members.data()), members.size() * sizeof(int));
  }

  const OlapCube& cube_;
  // Held by reference, so the axis must stay in place and unchanged while the index is in use.
  // EvaluateMdx trims the axes only after the last Match.
  const MdxAxisData& axis_;
  std::unordered_map<std::string, std::vector<size_t>> index_;
};

// Removes tuples without a filled cell from the axes marked in suppress, then rebuilds the cell
// array for the smaller axes.
void DropEmptyTuples(MdxResult& r, const std::vector<bool>& suppress) {
  const size_t n = r.axes.size();
  std::vector<std::vector<bool>> keep(n);
  for (size_t a = 0; a < n; ++a) keep[a].assign(r.axes[a].tuples.size(), !suppress[a]);
  for (size_t c = 0; c < r.cells.size(); ++c) {
    // Goes by filled and not by the value, so a tuple whose facts add up to zero is kept.
    if (!r.cells[c].filled) continue;
    std::vector<size_t> at = r.Coordinates(c);
    for (size_t a = 0; a < n; ++a) keep[a][at[a]] = true;
  }
  std::vector<std::vector<size_t>> kept(n);  // new tuple -> old tuple
  for (size_t a = 0; a < n; ++a)
    for (size_t t = 0; t < keep[a].size(); ++t)
      if (keep[a][t]) kept[a].push_back(t);
  size_t total = 1;
  for (size_t a = 0; a < n; ++a) total *= kept[a].size();
  std::vector<MdxCell> cells(total);
  std::vector<size_t> oldSize(n);
  for (size_t a = 0; a < n; ++a) oldSize[a] = r.axes[a].tuples.size();
  // Translates each new ordinal to the old one, axis by axis. With old sizes 3 and 2, and tuples
  // 0, 2 and 1 kept, new cell 1 is old tuple 2 on the first axis and 1 on the second: 2 + 1 * 3 =
  // 5. If an axis keeps nothing, total is 0 and the modulo by its size is not reached.
  for (size_t c = 0; c < total; ++c) {
    size_t rest = c, old = 0, stride = 1;
    for (size_t a = 0; a < n; ++a) {
      old += kept[a][rest % kept[a].size()] * stride;
      rest /= kept[a].size();
      stride *= oldSize[a];
    }
    cells[c] = r.cells[old];
  }
  for (size_t a = 0; a < n; ++a) {
    std::vector<std::vector<int>> tuples;
    for (size_t t : kept[a]) tuples.push_back(std::move(r.axes[a].tuples[t]));
    r.axes[a].tuples = std::move(tuples);
  }
  r.cells = std::move(cells);
}

}  // namespace

MdxResult EvaluateMdx(const MdxBoundQuery& q, bool suppressEmpty) {
  MdxResult r;
  // Copies the bound query into the result, so trimming the axes later leaves q as it was.
  static_cast<MdxBoundQuery&>(r) = q;
  const OlapCube& cube = *q.cube;
  size_t total = 1;
  // A query without axes has a total of 1, a single cell for the whole slice. An axis without
  // tuples makes it 0, and there is nothing to sum.
  for (const MdxAxisData& a : r.axes) total *= a.tuples.size();
  r.cells.assign(total, MdxCell{});
  if (total == 0) return r;

  // Index 0 is the same fallback that MeasureOf uses. A measure in the slicer replaces it and does
  // not act as a filter on facts.
  int defaultMeasure = 0;
  std::vector<std::pair<int, int>> filters;  // dimension, member the fact must lie under
  for (size_t k = 0; k < q.slicerDimensions.size(); ++k) {
    if (q.slicerDimensions[k] == cube.MeasuresIndex())
      defaultMeasure = q.slicerMembers[k];
    else
      filters.push_back({q.slicerDimensions[k], q.slicerMembers[k]});
  }
  std::vector<AxisIndex> indexes;
  for (const MdxAxisData& a : r.axes) indexes.emplace_back(cube, a);
  std::vector<std::vector<std::pair<size_t, int>>> matches(r.axes.size());
  for (const OlapFact& fact : cube.facts) {
    bool in = std::all_of(filters.begin(), filters.end(), [&](const std::pair<int, int>& f) {
      return cube.dimensions[static_cast<size_t>(f.first)]->IsAncestorOrSelf(
          f.second, fact.members[static_cast<size_t>(f.first)]);
    });
    if (!in) continue;
    bool any = true;
    // Stops at the first axis the fact does not touch, as it then contributes to no cell.
    for (size_t a = 0; a < r.axes.size() && any; ++a) {
      indexes[a].Match(fact, &matches[a]);
      any = !matches[a].empty();
    }
    if (!any) continue;
    // Every combination of the matched tuples, one per axis.
    std::vector<size_t> pick(r.axes.size(), 0);
    for (;;) {
      size_t ordinal = 0, stride = 1;
      int measure = defaultMeasure;
      for (size_t a = 0; a < r.axes.size(); ++a) {
        const auto& [tuple, m] = matches[a][pick[a]];
        ordinal += tuple * stride;
        stride *= r.axes[a].tuples.size();
        // A measure named on an axis overrides the one from the slicer or the default.
        if (m >= 0) measure = m;
      }
      MdxCell& cell = r.cells[ordinal];
      // A fact is added to the cells of its own member and of its ancestors, which is how totals
      // at higher levels come about without a separate pass.
      cell.value += fact.values[static_cast<size_t>(measure)];
      cell.filled = true;
      // Advances pick like an odometer: with 2 and 3 matches it runs (0,0), (1,0), (0,1) up to
      // (1,2), and ends when the last wheel rolls over. Without axes the body runs once and stops.
      size_t a = 0;
      while (a < pick.size() && ++pick[a] == matches[a].size()) pick[a++] = 0;
      if (a == pick.size()) break;
    }
  }
  std::vector<bool> suppress;
  bool anySuppressed = false;
  for (const MdxAxisData& a : r.axes) {
    // An axis is trimmed when the query marks it non-empty or when the caller asks for it on all
    // axes.
    suppress.push_back(a.nonEmpty || suppressEmpty);
    anySuppressed = anySuppressed || suppress.back();
  }
  if (anySuppressed) DropEmptyTuples(r, suppress);
  return r;
}

}  // namespace vxsandbox
