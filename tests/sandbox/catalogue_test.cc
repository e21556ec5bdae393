// Every catalogue module discovered from the sandbox: its records must hold together, so that a
// client lays out each structure and table to the length the interface states.
#include "discovery_support.h"

namespace vxsandbox {
namespace {

// Runs one check over a fixed list of function modules, once against a non-Unicode sandbox and
// once against a Unicode one. For each module the test fetches the interface, then the field list
// of every structure or table parameter, and compares three accounts of the same record: the field
// offsets, the stated record length and the length in the interface. LayOut recomputes a record
// from its field types and lengths alone, so it serves as an independent witness to what the
// sandbox reports.
const char* const kCatalogue[] = {"BAPI_MDPROVIDER_GET_CATALOGS",
                                  "BAPI_MDPROVIDER_GET_CUBES",
                                  "BAPI_MDPROVIDER_GET_DIMENSIONS",
                                  "BAPI_MDPROVIDER_GET_HIERARCHYS",
                                  "BAPI_MDPROVIDER_GET_LEVELS",
                                  "BAPI_MDPROVIDER_GET_MEASURES",
                                  "BAPI_MDPROVIDER_GET_MEMBERS",
                                  "BAPI_MDPROVIDER_GET_PROPERTIES",
                                  "BAPI_MDPROVIDER_GET_VARIABLES",
                                  "BAPI_MDPROVIDER_RESOLVE_NAMES",
                                  "BAPI_MDPROVIDER_GET_KEY_DATE",
                                  "BAPI_MDPROVIDER_SET_KEY_DATE",
                                  "BAPI_MDDATASET_CHECK_SYNTAX",
                                  "BAPI_MDDATASET_CREATE_OBJECT",
                                  "BAPI_MDDATASET_DELETE_OBJECT",
                                  "BAPI_MDDATASET_FIND_CELL",
                                  "BAPI_MDDATASET_FIND_TUPLE",
                                  "BAPI_MDDATASET_GET_AXIS_INFO",
                                  "BAPI_MDDATASET_GET_AXIS_DATA",
                                  "BAPI_MDDATASET_GET_CELL_DATA",
                                  "BAPI_MDDATASET_SELECT_DATA",
                                  "BAPI_MDDATASET_GET_FS_DATA",
                                  "BAPI_MDDATASET_SET_COMMAND_TXT",
                                  "BAPI_MDDATASET_GET_FLAT_DATA",
                                  "BAPI_TDPROVIDER_GET_TABLES",
                                  "BAPI_TDPROVIDER_GET_COLUMNS",
                                  "BAPI_TDINFOSET_CREATE_OBJECT",
                                  "BAPI_TDINFOSET_DELETE_OBJECT",
                                  "BAPI_TDINFOSET_GET_DATA",
                                  "BAPI_TDINFOSET_SELECT_DATA",
                                  "BAPI_TDINFOSET_SET_COMMAND_TXT",
                                  "BAPI_CUBE_GETLIST",
                                  "BAPI_CUBE_GETDETAIL",
                                  "BAPI_IOBJ_GETDETAIL",
                                  "BAPI_ISOURCE_HI_T_GETDETAIL",
                                  "SO_USER_LIST_READ",
                                  "BAPI_USER_GET_DETAIL",
                                  "PRGN_J2EE_GET_ROLES",
                                  "RFC_READ_TABLE",
                                  "DELIVERY_GET_INSTALLED_COMPS",
                                  "RFC_ABAP_INSTALL_AND_RUN",
                                  "RSZ_X_VALUES_GET",
                                  "RSNDI_SHIE_STRUCTURE_GET3",
                                  "RSR_MDX_CREATE_OBJECT",
                                  "RSR_MDX_GET_AXIS_INFO",
                                  "RSR_MDX_GET_AXIS_DATA",
                                  "RSR_MDX_GET_CELL_DATA"};
// A name added to or removed from the list changes this number, and with it possibly the count of
// complex parameters checked at the end of the test.
static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) == 47, "the catalogue has 47 modules");

// The client's layout of a record: INT2 on 2, INT on 4, FLOAT on 8 bytes, everything else on 1,
// the total rounded up to the largest alignment used.
struct ClientLayout {
  std::vector<long> offsets;
  long length = 0;
};

ClientLayout LayOut(const std::vector<FieldRow>& fields, bool halveCharacters) {
  ClientLayout l;
  long offset = 0, maxAlign = 0;
  for (const FieldRow& f : fields) {
    long align = f.exid == "s" ? 2 : f.exid == "I" ? 4 : f.exid == "F" ? 8 : 1;
    if (align > 1) {
      offset = (offset + align - 1) / align * align;
      maxAlign = std::max(maxAlign, align);
    }
    l.offsets.push_back(offset);
    bool character = f.exid == "C" || f.exid == "N" || f.exid == "D" || f.exid == "T";
    // Halving turns a two-byte character field back into its one-byte length, so a C of 20 bytes
    // advances the offset by 10. Numeric and raw fields keep their length, as they are the same
    // size in both forms.
    offset += halveCharacters && character ? f.length / 2 : f.length;
  }
  // Trailing padding lets records follow one another in a table with their numbers still aligned.
  // An end at 9 with a largest alignment of 4 gives 12, while a record without aligned fields
  // keeps its plain sum.
  l.length = maxAlign > 0 ? (offset + maxAlign - 1) / maxAlign * maxAlign : offset;
  return l;
}

class Catalogue : public ::testing::TestWithParam<bool> {
 protected:
  Catalogue()
      : sandbox_(GetParam() ? UnicodeConfig() : ShippedConfig()),
        connection_(LibraryConnectString(sandbox_, GetParam())) {}
  // Must stay declared before the connection: members are built in this order and the connect
  // string is made from the running sandbox. Destruction runs in reverse, so the connection closes
  // while the sandbox still exists.
  RunningSandbox sandbox_;
  Connection connection_;
};

TEST_P(Catalogue, EveryModuleDiscoversIntoConsistentRecords) {
  ASSERT_TRUE(connection_) << connection_.error().message;
  const bool unicode = GetParam();
  const Repository& repo = sandbox_->repository();
  size_t complexParameters = 0;
  for (const char* name : kCatalogue) {
    SCOPED_TRACE(name);
    std::vector<ParamRow> params;
    ASSERT_EQ(Interface(repo, connection_.handle(), name, true, &params), RFC_OK);
    ASSERT_FALSE(params.empty());
    for (const ParamRow& p : params) {
      SCOPED_TRACE(p.name);
      // Rows of class X are passed over before the length check, so they need no positive length
      // and do not enter the count.
      if (p.cls == "X") continue;
      EXPECT_GT(p.length, 0);
      // A table parameter counts by its class whatever its type letter is. Other parameters count
      // only when their type is u or h.
      bool complex = p.cls == "T" || p.exid == "u" || p.exid == "h";
      if (!complex) continue;
      ++complexParameters;
      std::vector<FieldRow> fields;
      long tabLength = 0;
      ASSERT_EQ(StructureDefinition(repo, connection_.handle(), p.tabname, &fields, &tabLength), RFC_OK);
      ASSERT_FALSE(fields.empty());
      for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].position, static_cast<long>(i + 1)) << fields[i].name;
        EXPECT_EQ(fields[i].tabname, p.tabname);
        if (i > 0) {
          // At least, not equal: alignment may leave a gap between two fields, but they may not
          // overlap.
          EXPECT_GE(fields[i].offset, fields[i - 1].offset + fields[i - 1].length) << fields[i].name;
        }
      }
      // The record may run past its last field because of trailing padding, hence no equality
      // here.
      EXPECT_LE(fields.back().offset + fields.back().length, tabLength);
      if (!unicode) {
        // One-byte form: the client's layout reproduces every offset and the stated length.
        ClientLayout l = LayOut(fields, false);
        for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(l.offsets[i], fields[i].offset) << fields[i].name;
        EXPECT_EQ(l.length, tabLength);
        EXPECT_EQ(tabLength, p.length);
      } else {
        // Two-byte form: longer than the interface's one-byte length, and halving the character
        // fields gives that length back.
        bool character = std::any_of(fields.begin(), fields.end(), [](const FieldRow& f) {
          // Only these types grow in the two-byte form. A structure without them may have the same
          // length in both forms, so the strict comparison below is limited to structures that
          // have one.
          return f.exid == "C" || f.exid == "N" || f.exid == "D" || f.exid == "T";
        });
        if (character) {
          EXPECT_GT(tabLength, p.length);
        }
        EXPECT_EQ(LayOut(fields, true).length, p.length);
      }
    }
  }
  // Counts parameters, not distinct structures, so a structure used by two parameters counts
  // twice. An exact total catches a parameter that disappears or is no longer seen as complex,
  // which the checks in the loop would pass over silently.
  EXPECT_EQ(complexParameters, 164u);  // the structures and tables of the 47 interfaces
}

INSTANTIATE_TEST_SUITE_P(Forms, Catalogue, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Unicode" : "NonUnicode"; });

}  // namespace
}  // namespace vxsandbox
