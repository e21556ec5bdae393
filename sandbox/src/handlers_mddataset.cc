// The MDX dataset modules, in both their forms (BAPI_MDDATASET_* and RSR_MDX_*): a dataset is
// created from COMMAND_TEXT, evaluated at once, read by axes, cells and flat rows, and deleted.
// A dataset belongs to the session that created it; every refusal comes back in RETURN.
#include "olap_handler_support.h"

#include <algorithm>

namespace vxsandbox {

namespace {

// GetAxisInfo writes this number for the WHERE tuple and AxisOf accepts it back, so a caller can
// pass an AXIS value it has read straight to GetAxisData or FindTuple.
constexpr int kSlicerAxis = 999;

// The joined statement together with the width of one table line. The width is kept because MDX
// errors carry only an offset into the whole text, and Refusal needs it to turn that offset back
// into a table row.
struct CommandText {
  std::string text;
  size_t lineLength = 75;
};

CommandText ReadCommandText(rfc::CallContext& ctx) {
  CommandText c;
  // The width comes from the layout of the table actually passed, with 75 used when LINE is not
  // found or has no length. The size limit is tested on rows times width before any text is
  // joined, so an oversized statement is refused without being copied.
  rfc::TableRef rows = ctx.table("COMMAND_TEXT");
  const rfc::Field* line = rows.layout().find("LINE");
  c.lineLength = line && line->length > 0 ? line->length : 75;
  if (rows.size() * c.lineLength > kMdxMaxText)
    throw OlapRefusal{OlapMessage::kSyntax,
                      "The statement is longer than " + std::to_string(kMdxMaxText) + " characters", "COMMAND_TEXT",
                      static_cast<int>(rows.size())};
  // The lines are one text: a word may run on from one line into the next.
  for (size_t i = 0; i < rows.size(); ++i) c.text += rows.row(i).field("LINE").raw();
  return c;
}

OlapRefusal Refusal(const MdxError& e, const CommandText& c) {
  size_t line = e.offset() / c.lineLength + 1, column = e.offset() % c.lineLength + 1;
  bool syntax = e.kind() == MdxError::Kind::kSyntax;
  std::string where = " at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
  return OlapRefusal{syntax ? OlapMessage::kSyntax : OlapMessage::kSemantic,
                     (syntax ? "Syntax error" : "Error") + where + e.what(), "COMMAND_TEXT", static_cast<int>(line),
                     "LINE"};
}

// Parses, binds and evaluates a statement; refused as RETURN naming the position.
std::shared_ptr<Dataset> Prepare(const OlapService& olap, const CommandText& c, bool evaluate) {
  // The dataset is built apart from the service and is not registered here. If any stage throws,
  // the half-built object is dropped and nothing the session already holds has changed.
  auto d = std::make_shared<Dataset>();
  d->text = c.text;
  try {
    // The bound query is stored next to the result, so SelectData can evaluate it again without
    // parsing the text a second time.
    d->query = BindMdx(olap.model(), ParseMdx(c.text));
    if (evaluate) d->result = EvaluateMdx(d->query);
  } catch (const MdxError& e) {
    throw Refusal(e, c);
  }
  return d;
}

// The count is tested before the statement is read, so a full session is refused without the cost
// of parsing and evaluating. Add has the last word: an id of 0 means it did not take the dataset,
// and the caller gets the same refusal. An id handed out is therefore never 0.
void CreateObject(OlapService& olap, rfc::CallContext& ctx) {
  const uint64_t session = ctx.session().id;
  const std::string full = "The session holds " + std::to_string(OlapService::kMaxDatasetsPerSession) +
                           " datasets, the most it may; delete one first";
  if (olap.Count(session) >= OlapService::kMaxDatasetsPerSession) throw OlapRefusal{OlapMessage::kLimit, full};
  int id = olap.Add(session, Prepare(olap, ReadCommandText(ctx), true));
  if (id == 0) throw OlapRefusal{OlapMessage::kLimit, full};
  SetNumber(ctx.exporting("DATASETID"), id);
}

// Parses and binds the stored text again and throws the outcome away. The dataset's query and
// result stay as they were, and no cells are computed.
void CheckSyntax(OlapService& olap, rfc::CallContext& ctx) {
  std::shared_ptr<Dataset> d = SessionDataset(olap, ctx);
  try {
    BindMdx(olap.model(), ParseMdx(d->text));
  } catch (const MdxError& e) {
    throw Refusal(e, CommandText{d->text, 75});
  }
}

void SetCommandText(OlapService& olap, rfc::CallContext& ctx) {
  std::shared_ptr<Dataset> d = SessionDataset(olap, ctx);
  // The new statement is prepared completely before the old dataset is overwritten, so a refused
  // statement leaves the previous text, query and result in place. The contents are moved into the
  // existing object, which keeps the dataset under the same DATASETID.
  std::shared_ptr<Dataset> fresh = Prepare(olap, ReadCommandText(ctx), true);
  *d = std::move(*fresh);
}

void SelectData(OlapService& olap, rfc::CallContext& ctx) {
  std::shared_ptr<Dataset> d = SessionDataset(olap, ctx);
  ctx.table("TRACE").clear();
  ctx.table("CMD_PARAMS").clear();
  ctx.table("CMD").clear();
  // Each selection starts from the stored query and not from the previous result. Cells suppressed
  // by one call can come back in the next one when the flag is not set. The new result replaces
  // the old, so later reads of axes and cells use its ordinals.
  d->result = EvaluateMdx(d->query, FlagImport(ctx, "SUPPRESS_EMPTY_CELLS"));
}

void DeleteObject(OlapService& olap, rfc::CallContext& ctx) {
  // The pointer is not used; the call is made for its check of the session and DATASETID, as in
  // the other methods. Remove then reports its own reason through why if it fails.
  SessionDataset(olap, ctx);
  std::string why;
  if (!olap.Remove(ctx.session().id, static_cast<int>(NumberImport(ctx, "DATASETID").value_or(0)), &why))
    throw OlapRefusal{OlapMessage::kNoDataset, "Dataset " + why, "DATASETID"};
}

// The dataset must have been evaluated, since the result is dereferenced without a test. Both
// callers of Prepare ask for evaluation, which keeps this true for the datasets created here.
const MdxResult& ResultOf(const Dataset& d) { return *d.result; }

// An axis by its number; 999 is the slicer, one tuple of the WHERE members.
MdxAxisData AxisOf(const MdxResult& r, int64_t number) {
  // Tested before the range check, because 999 would otherwise be refused as an axis the dataset
  // does not have. Without a WHERE clause the slicer is returned with no dimensions and no tuples,
  // which is not an error.
  if (number == kSlicerAxis) {
    MdxAxisData slicer;
    slicer.dimensions = r.slicerDimensions;
    if (!r.slicerDimensions.empty()) slicer.tuples.push_back(r.slicerMembers);
    return slicer;
  }
  if (number < 0 || static_cast<size_t>(number) >= r.axes.size())
    throw OlapRefusal{OlapMessage::kBadImport,
                      "AXIS " + std::to_string(number) + " is not an axis of the dataset: it has " +
                          std::to_string(r.axes.size()) + (r.axes.size() == 1 ? " axis" : " axes") +
                          " and the slicer 999",
                      "AXIS"};
  // The axis is returned by value, as the slicer has to be put together on the spot. Callers work
  // on their own copy and cannot change the stored result.
  return r.axes[static_cast<size_t>(number)];
}

// Both indices are trusted to come from the result itself: dim is a position in the cube's
// dimension list, not on the axis, and member is a position within that dimension.
const OlapMember& MemberOf(const MdxResult& r, int dim, int member) {
  return r.cube->dimensions[static_cast<size_t>(dim)]->members[static_cast<size_t>(member)];
}

// The flat form: one row per tuple of the rows axis, the row members' captions first, then one
// column per tuple of the columns axis.
struct FlatShape {
  size_t headerColumns = 0;  // dimensions of the rows axis
  size_t dataColumns = 1;
  // Stays 1 for a dataset with only a columns axis, whose cells form a single row without header
  // columns.
  size_t rows = 1;
};

FlatShape FlatOf(const MdxResult& r) {
  // Callers that must not fail on three axes have to test the axis count first, as GetAxisInfo
  // does.
  if (r.axes.size() > 2)
    throw OlapRefusal{OlapMessage::kBadImport, "Flat data needs a dataset of at most two axes; this one has three"};
  FlatShape f;
  f.dataColumns = r.axes[0].tuples.size();
  if (r.axes.size() == 2) {
    f.headerColumns = r.axes[1].dimensions.size();
    f.rows = r.axes[1].tuples.size();
  }
  return f;
}

void GetAxisInfo(OlapService& olap, rfc::CallContext& ctx) {
  const MdxResult& r = ResultOf(*SessionDataset(olap, ctx));
  rfc::TableRef info = ctx.table("AXIS_INFO"), dims = ctx.table("AXIS_DIMENSIONS"), levels = ctx.table("AXIS_LEVELS");
  rfc::TableRef columns = ctx.table("FLTCOLINFO");
  info.clear();
  dims.clear();
  levels.clear();
  columns.clear();
  ctx.table("DIM_PRPTYS").clear();  // no DIMENSION PROPERTIES in the subset
  // The axes come first in order and the slicer last, if there is one. Two axes and a WHERE clause
  // give 0, 1, 999.
  std::vector<int64_t> numbers;
  for (size_t a = 0; a < r.axes.size(); ++a) numbers.push_back(static_cast<int64_t>(a));
  if (!r.slicerDimensions.empty()) numbers.push_back(kSlicerAxis);
  for (int64_t n : numbers) {
    MdxAxisData axis = AxisOf(r, n);
    rfc::RecordRef i = info.append();
    SetNumber(i.field("AXIS"), n);
    SetNumber(i.field("DIMS"), static_cast<int64_t>(axis.dimensions.size()));
    SetNumber(i.field("COORDINATES"), static_cast<int64_t>(axis.tuples.size()));
    for (size_t k = 0; k < axis.dimensions.size(); ++k) {
      const OlapDimension& dim = *r.cube->dimensions[static_cast<size_t>(axis.dimensions[k])];
      rfc::RecordRef d = dims.append();
      SetNumber(d.field("AXIS"), n);
      d.field("DIM_UNAM").setText(dim.uniqueName);
      // DIM_KEY is the dimension's position on this axis, counted from 0, and not its index in the
      // cube. GetAxisData writes the same key, which lets a caller join the two tables.
      SetNumber(d.field("DIM_KEY"), static_cast<int64_t>(k));
      SetNumber(d.field("DIM_PRPTY_COUNT"), 0);
      // Only levels that have a member in some tuple are listed. If an axis shows years and months
      // of a dimension that also has quarters, the quarter level gets no row.
      std::vector<bool> seen(dim.levels.size(), false);
      for (const auto& t : axis.tuples) seen[static_cast<size_t>(dim.members[static_cast<size_t>(t[k])].level)] = true;
      for (size_t l = 0; l < seen.size(); ++l) {
        if (!seen[l]) continue;
        rfc::RecordRef v = levels.append();
        SetNumber(v.field("I_AXIS"), n);
        SetNumber(v.field("DIM_KEY"), static_cast<int64_t>(k));
        SetNumber(v.field("LVL_KEY"), static_cast<int64_t>(l));
        v.field("LVL_UNAM").setText(dim.levels[l].uniqueName);
      }
    }
  }
  // The flat column list exists only for the shape that FlatOf accepts. With three axes the table
  // stays empty and the rest of the axis information is still returned.
  if (r.axes.size() <= 2) {
    FlatShape f = FlatOf(r);
    // Row captions come before the values. Two dimensions on the rows axis and three column tuples
    // give ordinals 1 to 5, of which 1 and 2 are CHAR and 3 to 5 are DEC. FillFlat numbers its
    // columns in the same way, so the two must change together.
    for (size_t c = 0; c < f.headerColumns + f.dataColumns; ++c) {
      rfc::RecordRef v = columns.append();
      SetNumber(v.field("COL_ORDINAL"), static_cast<int64_t>(c + 1));
      v.field("DATA_TYPE").setText(c < f.headerColumns ? "CHAR" : "DEC");
      SetNumber(v.field("CHR_MAX_LEN"), c < f.headerColumns ? 60 : 22);
    }
  }
}

void GetAxisData(OlapService& olap, rfc::CallContext& ctx) {
  const MdxResult& r = ResultOf(*SessionDataset(olap, ctx));
  rfc::TableRef rows = ctx.table("MNDTRY_PRPTYS");
  rows.clear();
  ctx.table("OPTION_PRPTYS_VALS").clear();
  ctx.table("OPTION_PRPTYS_KEYS").clear();
  MdxAxisData axis = AxisOf(r, NumberImport(ctx, "AXIS").value_or(0));
  OrdinalRange range = Ordinals(ctx, "START_TUPLE", "END_TUPLE", axis.tuples.size());
  // The range includes both ends, so it cannot express "no tuples" by itself; the flag must be
  // tested before the loop.
  if (range.empty) return;
  // One row is written per tuple and dimension. Ten tuples of two dimensions give 20 rows, with
  // the dimensions of a tuple next to each other.
  for (size_t t = range.first; t <= range.last; ++t)
    for (size_t k = 0; k < axis.dimensions.size(); ++k) {
      const int dim = axis.dimensions[k];
      const OlapDimension& d = *r.cube->dimensions[static_cast<size_t>(dim)];
      const int m = axis.tuples[t][k];
      const OlapMember& member = MemberOf(r, dim, m);
      rfc::RecordRef row = rows.append();
      SetNumber(row.field("TUPLE_ORDINAL"), static_cast<int64_t>(t));
      SetNumber(row.field("DIM_KEY"), static_cast<int64_t>(k));
      row.field("MEM_UNAM").setText(member.uniqueName);
      row.field("MEM_CAP").setText(member.caption);
      row.field("LVL_UNAM").setText(d.levels[static_cast<size_t>(member.level)].uniqueName);
      SetNumber(row.field("LVL_NUMBER"), member.level);
      SetNumber(row.field("CHILDREN"), static_cast<int64_t>(member.children.size()));
      // A member counts as drilled down when the next tuple holds one of its children at the same
      // position. Both this test and the next look at neighbours in the whole axis and not just
      // the requested range, so a tuple gets the same flags however the caller pages.
      bool drilled = t + 1 < axis.tuples.size() && MemberOf(r, dim, axis.tuples[t + 1][k]).parent == m;
      // The first tuple of the axis has no predecessor and so never gets this flag. A member
      // repeated from the previous tuple does get it, as its parent is the same.
      bool sameParent = t > 0 && MemberOf(r, dim, axis.tuples[t - 1][k]).parent == member.parent;
      row.field("DRILLED_DOWN").setText(drilled ? "X" : "");
      row.field("PARENT_SAME_AS_PREV").setText(sameParent ? "X" : "");
    }
}

void CellRow(rfc::RecordRef row, const MdxResult& r, size_t ordinal) {
  const MdxCell& cell = r.cells[ordinal];
  const OlapMeasure& m = r.MeasureOf(ordinal);
  SetNumber(row.field("CELL_ORDINAL"), static_cast<int64_t>(ordinal));
  // A currency takes precedence over a unit, both in the formatted text and in MWKZ: 1 for a
  // currency, 2 for a unit, blank for neither.
  const std::string& unit = !m.currency.empty() ? m.currency : m.unit;
  row.field("CURRENCY").setText(m.currency);
  row.field("UNIT").setText(m.unit);
  row.field("MWKZ").setText(!m.currency.empty() ? "1" : !m.unit.empty() ? "2" : "");
  row.field("NUM_SCALE").setText("0");
  row.field("NUM_PREC").setText(std::to_string(m.decimals));
  // The test is on filled and not on the value, so a cell whose facts sum to zero still returns a
  // value. An empty cell leaves VALUE, FORMATTED_VALUE and VALUE_TYPE unset and is marked by its
  // status alone.
  if (cell.filled) {
    row.field("VALUE").setText(DecimalText(cell.value, m.decimals, false));
    row.field("FORMATTED_VALUE").setText(DecimalText(cell.value, m.decimals, true) + (unit.empty() ? "" : " " + unit));
    row.field("VALUE_TYPE").setText("N");
  } else {
    row.field("CELL_STATUS").setText("E");  // no fact lies in the cell
  }
}

void GetCellData(OlapService& olap, rfc::CallContext& ctx) {
  const MdxResult& r = ResultOf(*SessionDataset(olap, ctx));
  rfc::TableRef rows = ctx.table("CELL_DATA");
  rows.clear();
  ctx.table("CELL_PROPS").clear();
  if (ctx.tableSupplied("CELL_PROP_NAMES")) ctx.table("CELL_PROP_NAMES").clear();
  OrdinalRange range = Ordinals(ctx, "START_CELL", "END_CELL", r.cells.size());
  if (range.empty) return;
  // Both ends are included: cells 10 to 19 are 19 - 10 + 1 = 10 rows.
  rows.reserve(range.last - range.first + 1);
  for (size_t c = range.first; c <= range.last; ++c) CellRow(rows.append(), r, c);
}

// The members of MEMBERS that name a tuple of axis: one per dimension, in the axis's order.
std::vector<int> WantedMembers(rfc::CallContext& ctx, const MdxResult& r, const std::vector<int>& dims, size_t from) {
  rfc::TableRef members = ctx.table("MEMBERS");
  std::vector<int> wanted;
  for (size_t k = 0; k < dims.size(); ++k) {
    // MEMBERS holds the members of several axes one after the other, and from is where this axis
    // begins. If the columns axis has two dimensions and the rows axis one, they read rows 0 and
    // 1, then row 2. Rows after the last one needed are not looked at.
    if (from + k >= members.size())
      throw OlapRefusal{
          OlapMessage::kMissingImport,
          "MEMBERS needs " + std::to_string(from + dims.size()) + " members, one per dimension of the axes", "MEMBERS"};
    std::string unique = members.row(from + k).field("MEM_UNAM").text();
    int m = r.cube->dimensions[static_cast<size_t>(dims[k])]->FindMember(unique);
    if (m < 0)
      throw OlapRefusal{OlapMessage::kNotFound,
                        unique + " is not a member of " + r.cube->dimensions[static_cast<size_t>(dims[k])]->uniqueName,
                        "MEMBERS", static_cast<int>(from + k + 1)};
    wanted.push_back(m);
  }
  return wanted;
}

std::optional<size_t> FindTupleFrom(const MdxAxisData& axis, const std::vector<int>& wanted, size_t start) {
  // A tuple matches only if every member agrees in the same position. A start beyond the last
  // tuple finds nothing.
  for (size_t t = start; t < axis.tuples.size(); ++t)
    if (axis.tuples[t] == wanted) return t;
  return std::nullopt;
}

void FindTuple(OlapService& olap, rfc::CallContext& ctx) {
  const MdxResult& r = ResultOf(*SessionDataset(olap, ctx));
  MdxAxisData axis = AxisOf(r, NumberImport(ctx, "AXIS").value_or(0));
  std::vector<int> wanted = WantedMembers(ctx, r, axis.dimensions, 0);
  int64_t start = NumberImport(ctx, "START_ORDINAL").value_or(0);
  // A negative START_ORDINAL becomes a very large number in this conversion, so it lies past the
  // last tuple and ends in the refusal below.
  std::optional<size_t> t = FindTupleFrom(axis, wanted, static_cast<size_t>(start));
  if (!t)
    throw OlapRefusal{OlapMessage::kNotFound,
                      "No tuple of the axis from ordinal " + std::to_string(start) + " has these members", "MEMBERS"};
  SetNumber(ctx.exporting("TUPLE"), static_cast<int64_t>(*t));
}

void FindCell(OlapService& olap, rfc::CallContext& ctx) {
  const MdxResult& r = ResultOf(*SessionDataset(olap, ctx));
  size_t start = static_cast<size_t>(NumberImport(ctx, "START_CELL").value_or(0));
  // The tuples of each axis that the members name, in axis order; a tuple may repeat on an axis,
  // so the answer is the first cell from the start on among all their combinations.
  std::vector<std::vector<size_t>> matches;
  size_t from = 0;
  for (const MdxAxisData& axis : r.axes) {
    std::vector<int> wanted = WantedMembers(ctx, r, axis.dimensions, from);
    from += axis.dimensions.size();
    std::vector<size_t> tuples;
    // Collects every occurrence on the axis by resuming the search one past the last hit.
    for (std::optional<size_t> t = FindTupleFrom(axis, wanted, 0); t; t = FindTupleFrom(axis, wanted, *t + 1))
      tuples.push_back(*t);
    if (tuples.empty())
      throw OlapRefusal{OlapMessage::kNotFound, "No cell of the dataset lies at these members", "MEMBERS"};
    matches.push_back(std::move(tuples));
  }
  std::optional<size_t> best;
  // One counter per axis, pointing into that axis's list of matches. The loop runs through all
  // combinations like an odometer: the first axis turns fastest, and a counter that reaches its
  // end goes back to 0 and advances the next.
  std::vector<size_t> pick(matches.size(), 0);
  for (;;) {
    // The first axis varies fastest in the cell order. With 3 columns, column 2 of row 1 is cell 2
    // + 1 * 3 = 5. If the columns match at 0 and 2 and the rows at 1, the candidates are cells 3
    // and 5, and a START_CELL of 4 gives 5.
    size_t ordinal = 0, stride = 1;
    for (size_t a = 0; a < matches.size(); ++a) {
      ordinal += matches[a][pick[a]] * stride;
      stride *= r.axes[a].tuples.size();
    }
    if (ordinal >= start && (!best || ordinal < *best)) best = ordinal;
    size_t a = 0;
    while (a < pick.size() && ++pick[a] == matches[a].size()) pick[a++] = 0;
    // A carry out of the last axis means that all combinations have been tried.
    if (a == pick.size()) break;
  }
  if (!best)
    throw OlapRefusal{OlapMessage::kNotFound, "No cell from " + std::to_string(start) + " on lies at these members",
                      "MEMBERS"};
  SetNumber(ctx.exporting("CELL"), static_cast<int64_t>(*best));
}

// The flat rows first..last (1-based) of the data, and the header above them.
void FillFlat(const MdxResult& r, const OrdinalRange& range, rfc::TableRef* header, rfc::TableRef& data) {
  // Range holds indices from 0, used directly on the tuples; 1 is added only when a row number is
  // written. Row numbers therefore count within the whole dataset and not within the requested
  // part.
  FlatShape f = FlatOf(r);
  auto put = [](rfc::TableRef& t, size_t column, size_t row, const std::string& text, const char* type, bool empty) {
    rfc::RecordRef v = t.append();
    SetNumber(v.field("COLUMN"), static_cast<int64_t>(column));
    SetNumber(v.field("ROW"), static_cast<int64_t>(row));
    v.field("DATA").setText(text);
    v.field("VALUE_DATA_TYPE").setText(type);
    v.field("CELL_STATUS").setText(empty ? "E" : "");
  };
  const MdxAxisData& columns = r.axes[0];
  if (header) {
    // The header has one row per dimension of the columns axis. The captions of the row dimensions
    // stand only in the last of these, directly above the data. With two column dimensions, one
    // row dimension and three column tuples, header row 1 fills columns 2 to 4 and row 2 fills
    // columns 1 to 4.
    for (size_t h = 0; h < columns.dimensions.size(); ++h) {
      for (size_t k = 0; k < f.headerColumns && h + 1 == columns.dimensions.size(); ++k)
        put(*header, k + 1, h + 1, r.cube->dimensions[static_cast<size_t>(r.axes[1].dimensions[k])]->caption, "CHAR",
            false);
      for (size_t c = 0; c < f.dataColumns; ++c)
        put(*header, f.headerColumns + c + 1, h + 1, MemberOf(r, columns.dimensions[h], columns.tuples[c][h]).caption,
            "CHAR", false);
    }
  }
  // Comes after the header on purpose: a dataset without rows still returns its column captions.
  if (range.empty) return;
  for (size_t row = range.first; row <= range.last; ++row) {
    for (size_t k = 0; k < f.headerColumns; ++k)
      put(data, k + 1, row + 1, MemberOf(r, r.axes[1].dimensions[k], r.axes[1].tuples[row][k]).caption, "CHAR", false);
    for (size_t c = 0; c < f.dataColumns; ++c) {
      // The same cell order as in FindCell, with the columns axis fastest. In a dataset of one
      // axis row is 0 and the ordinal is simply the column.
      size_t ordinal = c + row * f.dataColumns;
      const MdxCell& cell = r.cells[ordinal];
      put(data, f.headerColumns + c + 1, row + 1,
          cell.filled ? DecimalText(cell.value, r.MeasureOf(ordinal).decimals, false) : "", "DEC", !cell.filled);
    }
  }
}

void GetFlatData(OlapService& olap, rfc::CallContext& ctx) {
  const MdxResult& r = ResultOf(*SessionDataset(olap, ctx));
  rfc::TableRef header = ctx.table("HEADER"), data = ctx.table("DATA");
  header.clear();
  data.clear();
  FillFlat(r, Rows(ctx, "START_ROW", "END_ROW", FlatOf(r).rows), &header, data);
}

void GetFsData(OlapService& olap, rfc::CallContext& ctx) {
  const MdxResult& r = ResultOf(*SessionDataset(olap, ctx));
  rfc::TableRef data = ctx.table("DATA");
  data.clear();
  // The null header is the only difference from GetFlatData: the same cells are written to DATA
  // without column captions.
  FillFlat(r, Rows(ctx, "START_ROW", "END_ROW", FlatOf(r).rows), nullptr, data);
}

}  // namespace

// The RSR_MDX names share their functions with the BAPI forms, so a change to one of these
// functions, or to a field it writes, affects both interfaces.
void AddMdDatasetHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers) {
  AddOlapModules(sandbox.olap(),
                 {
                     {"BAPI_MDDATASET_CHECK_SYNTAX", CheckSyntax},
                     {"BAPI_MDDATASET_CREATE_OBJECT", CreateObject},
                     {"BAPI_MDDATASET_DELETE_OBJECT", DeleteObject},
                     {"BAPI_MDDATASET_FIND_CELL", FindCell},
                     {"BAPI_MDDATASET_FIND_TUPLE", FindTuple},
                     {"BAPI_MDDATASET_GET_AXIS_INFO", GetAxisInfo},
                     {"BAPI_MDDATASET_GET_AXIS_DATA", GetAxisData},
                     {"BAPI_MDDATASET_GET_CELL_DATA", GetCellData},
                     {"BAPI_MDDATASET_SELECT_DATA", SelectData},
                     {"BAPI_MDDATASET_GET_FS_DATA", GetFsData},
                     {"BAPI_MDDATASET_SET_COMMAND_TXT", SetCommandText},
                     {"BAPI_MDDATASET_GET_FLAT_DATA", GetFlatData},
                     {"RSR_MDX_CREATE_OBJECT", CreateObject},
                     {"RSR_MDX_GET_AXIS_INFO", GetAxisInfo},
                     {"RSR_MDX_GET_AXIS_DATA", GetAxisData},
                     {"RSR_MDX_GET_CELL_DATA", GetCellData},
                 },
                 handlers);
}

}  // namespace vxsandbox
