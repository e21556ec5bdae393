// Interface discovery: the PARAMS_P and FIELDS records of several modules in both forms.
#include "discovery_support.h"

namespace vxsandbox {
namespace {

// Runs each discovery test twice, against a non-Unicode and a Unicode sandbox, and compares the
// rows a client would receive. The fixture starts a sandbox and logs on for each test; the helpers
// Interface and StructureDefinition then make the remote call and turn the answer into ParamRow or
// FieldRow records. Expected lengths depend on unicode() wherever the system's own form is asked
// for, since characters take two bytes there. The release test at the end stands apart from the
// fixture, because it needs a sandbox for each release.
class Discovery : public ::testing::TestWithParam<bool> {
 protected:
  Discovery()
      : sandbox_(GetParam() ? UnicodeConfig() : ShippedConfig()),
        connection_(LibraryConnectString(sandbox_, GetParam())) {}
  const Repository& repo() { return sandbox_->repository(); }
  RFC_HANDLE h() { return connection_.handle(); }
  bool unicode() const { return GetParam(); }

  // Must stay declared before connection_: the connect string is taken from the running sandbox,
  // and on destruction the connection goes first.
  RunningSandbox sandbox_;
  Connection connection_;
};

TEST_P(Discovery, ScalarsInBothLengthForms) {
  ASSERT_TRUE(connection_) << connection_.error().message;
  std::vector<ParamRow> rows;
  // With the flag set, both kinds of system must report one byte per character, so these
  // expectations do not depend on the parameter.
  ASSERT_EQ(Interface(repo(), h(), "STFC_CONNECTION", true, &rows), RFC_OK);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cls, "I");
  EXPECT_EQ(rows[0].name, "REQUTEXT");
  EXPECT_EQ(rows[0].exid, "C");
  EXPECT_EQ(rows[0].length, 255);
  EXPECT_EQ(rows[0].text, "Text to echo");
  EXPECT_EQ(rows[1].cls, "E");
  // Position and offset count within a parameter class. The second row is the first export and has
  // position 1; the next has position 2 and offset 255, right behind the 255 bytes of the first.
  EXPECT_EQ(rows[1].position, 1);
  EXPECT_EQ(rows[2].position, 2);
  EXPECT_EQ(rows[2].offset, 255);
  // Without NONE_UNICODE_LENGTH a Unicode system reports two bytes per character.
  ASSERT_EQ(Interface(repo(), h(), "STFC_CONNECTION", false, &rows), RFC_OK);
  EXPECT_EQ(rows[0].length, unicode() ? 510 : 255);

  ASSERT_EQ(Interface(repo(), h(), "RFC_PING_AND_WAIT", false, &rows), RFC_OK);
  EXPECT_EQ(rows[0].exid, "I");
  EXPECT_EQ(rows[0].length, 4);  // integers keep their bytes
  EXPECT_EQ(rows[0].optional, "X");
}

TEST_P(Discovery, StructureTableAndExceptionRows) {
  std::vector<ParamRow> rows;
  ASSERT_EQ(Interface(repo(), h(), "RFC_READ_TABLE", true, &rows), RFC_OK);
  // Eight parameters and six exceptions share one list, the exceptions as rows of class X.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[0].name, "QUERY_TABLE");
  EXPECT_EQ(rows[0].optional, "");
  EXPECT_EQ(rows[3].exid, "I");
  // Refers into rows, so it may be used only until the next Interface call, which clears and
  // refills the vector.
  const ParamRow& fields = rows[6];
  EXPECT_EQ(fields.cls, "T");
  EXPECT_EQ(fields.name, "FIELDS");
  EXPECT_EQ(fields.tabname, "RDTAB_FIELDS");
  EXPECT_EQ(fields.exid, "h");
  EXPECT_EQ(fields.length, 103);
  EXPECT_EQ(rows[7].length, 512);
  std::vector<std::string> exceptions;
  for (const ParamRow& r : rows)
    if (r.cls == "X") exceptions.push_back(r.name);
  // The vectors are compared element by element, so the order of the exceptions counts too.
  EXPECT_EQ(exceptions, (std::vector<std::string>{"TABLE_NOT_AVAILABLE", "TABLE_WITHOUT_DATA", "OPTION_NOT_VALID",
                                                  "FIELD_NOT_VALID", "NOT_AUTHORIZED", "DATA_BUFFER_EXCEEDED"}));

  ASSERT_EQ(Interface(repo(), h(), "RFC_SYSTEM_INFO", false, &rows), RFC_OK);
  auto si = std::find_if(rows.begin(), rows.end(), [](const ParamRow& r) { return r.name == "RFCSI_EXPORT"; });
  ASSERT_NE(si, rows.end());
  EXPECT_EQ(si->cls, "E");
  EXPECT_EQ(si->exid, "u");
  EXPECT_EQ(si->tabname, "RFCSI");
  EXPECT_EQ(si->length, unicode() ? 400 : 200);
}

TEST_P(Discovery, StructureFieldsWithOffsetsAndLength) {
  std::vector<FieldRow> fields;
  long length = 0;
  ASSERT_EQ(StructureDefinition(repo(), h(), "BAPIRET2", &fields, &length), RFC_OK);
  ASSERT_EQ(fields.size(), 14u);
  EXPECT_EQ(length, unicode() ? 1088 : 548);
  EXPECT_EQ(fields[0].tabname, "BAPIRET2");
  EXPECT_EQ(fields[11].name, "ROW");
  EXPECT_EQ(fields[11].exid, "I");
  EXPECT_EQ(fields[11].position, 12);
  EXPECT_EQ(fields[11].length, 4);
  // The integer needs a four-byte boundary, so its offset is not simply doubled. The 502
  // characters before it end at byte 502 and are padded to 504, while in Unicode they end at 1004,
  // which already fits.
  EXPECT_EQ(fields[11].offset, unicode() ? 1004 : 504);
  EXPECT_EQ(fields[3].length, unicode() ? 440 : 220);

  // Raw bytes are never doubled; packed decimals keep their decimals.
  ASSERT_EQ(StructureDefinition(repo(), h(), "USER_LOGONDATA", &fields, &length), RFC_OK);
  auto bcode = std::find_if(fields.begin(), fields.end(), [](const FieldRow& f) { return f.name == "BCODE"; });
  ASSERT_NE(bcode, fields.end());
  EXPECT_EQ(bcode->exid, "X");
  EXPECT_EQ(bcode->length, 8);
  ASSERT_EQ(StructureDefinition(repo(), h(), "ZVX_ORDERS", &fields, &length), RFC_OK);
  EXPECT_EQ(fields[5].name, "AMOUNT");
  EXPECT_EQ(fields[5].decimals, 2);
  EXPECT_EQ(fields[5].exid, "P");
}

TEST_P(Discovery, UnknownNamesRaiseTheirExceptions) {
  std::vector<ParamRow> rows;
  std::string exception;
  // An unknown name must come back as a declared exception, not as a system failure, so that the
  // caller can tell it by its key.
  EXPECT_EQ(Interface(repo(), h(), "Z_NO_SUCH_MODULE", true, &rows, &exception), RFC_EXCEPTION);
  EXPECT_EQ(exception, "FU_NOT_FOUND");
  std::vector<FieldRow> fields;
  long length = 0;
  EXPECT_EQ(StructureDefinition(repo(), h(), "Z_NO_SUCH_TYPE", &fields, &length, &exception), RFC_EXCEPTION);
  EXPECT_EQ(exception, "TABLE_NOT_FOUND");
  // Names arrive blank-padded and in any case.
  EXPECT_EQ(Interface(repo(), h(), "rfc_ping", true, &rows), RFC_OK);
}

INSTANTIATE_TEST_SUITE_P(Forms, Discovery, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Unicode" : "NonUnicode"; });

TEST(DiscoveryRelease, ValuesModuleServesTheLayoutOfTheRelease) {
  // The row is 352 bytes long in release 731 and 1272 in both 740 and 750.
  for (auto [release, length] : {std::pair<const char*, long>{"731", 352}, {"740", 1272}, {"750", 1272}}) {
    SandboxConfig c = ShippedConfig();
    c.release = release;
    RunningSandbox sb(c);
    Connection conn(sb.ConnectString());
    std::vector<ParamRow> rows;
    ASSERT_EQ(Interface(sb->repository(), conn.handle(), "RSZ_X_VALUES_GET", true, &rows), RFC_OK);
    auto values = std::find_if(rows.begin(), rows.end(), [](const ParamRow& r) { return r.name == "E_T_VALUES"; });
    ASSERT_NE(values, rows.end());
    EXPECT_EQ(values->length, length) << release;
    std::vector<FieldRow> fields;
    long tabLength = 0;
    // The type name comes from the first answer, so the test follows whichever structure the
    // release uses and requires both discovery calls to agree on its length.
    ASSERT_EQ(StructureDefinition(sb->repository(), conn.handle(), values->tabname, &fields, &tabLength), RFC_OK);
    EXPECT_EQ(tabLength, length) << release;
  }
}

}  // namespace
}  // namespace vxsandbox
