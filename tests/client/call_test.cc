// Calls by name against the sandbox: every value type both ways, structures and tables by field
// name, and the values that must be refused, each with a message naming its parameter.
#include <gtest/gtest.h>

#include <vorlinkex/client.h>

#include "sandbox_partner.h"

namespace {

using namespace vorlinkex;

// Each test gets a fresh fixture, so call counts start at 0 and no cached interface leaks from one
// test to the next. The partner must stay declared before the connection: its logon data
// initialises the connection, and members are destroyed in reverse order, so the connection goes
// first.
class CallTest : public ::testing::Test {
protected:
    vxtest::SandboxPartner partner;
    Connection connection{partner.logon(), ConnectOptions{std::make_shared<MetadataCache>()}};
};

TEST_F(CallTest, AttributesNameTheSystemAndPingRoundTrips)
{
    const Attributes& a = connection.attributes();
    EXPECT_EQ("SBX", a.systemId);
    EXPECT_EQ("001", a.client);
    EXPECT_EQ("DEMO", a.user);
    EXPECT_EQ(a.systemId, connection.system().systemId);
    EXPECT_FALSE(a.partnerRelease.empty());
    connection.ping();
    // The count is taken at the partner, which shows that the ping really travelled and was not
    // answered locally.
    EXPECT_EQ(1, partner.calls("RFC_PING"));
}

TEST_F(CallTest, StfcConnectionEchoesByName)
{
    Function f = connection.call("STFC_CONNECTION", {{"REQUTEXT", "hello"}});
    EXPECT_EQ("hello", f["ECHOTEXT"].str());
    EXPECT_NE(std::string::npos, f["RESPTEXT"].str().find("Sandbox SBX"));
}

TEST_F(CallTest, EveryScalarTypeTravelsBothWays)
{
    // The values sit where a conversion would most likely go wrong: the lowest 32-bit and 16-bit
    // integers, the highest one-byte value, a leap day, non-ASCII letters with quotes, and raw
    // bytes that begin with 0 and would vanish if handled as text. The lowest int is written as a
    // difference because 2147483648 does not fit an int before the minus sign applies.
    const std::pair<const char*, Value> cases[] = {
        {"TEXT", Value("Grüße, \"quoted\"")},
        {"DIGITS", Value("00012345")},
        {"COUNT", Value(-2147483647 - 1)},
        {"RATIO", Value(0.1)},
        {"AMOUNT", Value(Decimal("-123456789012345"))},
        {"DAY", Value(Date{2024, 2, 29})},
        {"CLOCK", Value(Time{23, 59, 58})},
        {"RAW", Value(Bytes{0x00, 0xFF, 0x10, 0x80})},
        {"SMALL", Value(int64_t{-32768})},
        {"TINY", Value(int64_t{255})},
    };
    Inputs inputs;
    // The names carry no prefix so that one list serves both directions: TEXT is sent as I_TEXT
    // and compared with E_TEXT.
    for (const auto& [name, value] : cases)
        inputs.set(std::string("I_") + name, value);
    Function f = connection.call("Z_VX_ECHO_TYPES", inputs);
    for (const auto& [name, value] : cases)
        EXPECT_EQ(value, f.exporting(std::string("E_") + name).value()) << name;
    EXPECT_EQ(INT32_MIN, f["E_COUNT"].toInt());
    EXPECT_EQ("2024-02-29", f["E_DAY"].str());
    EXPECT_EQ("00ff1080", f["E_RAW"].str());
}

TEST_F(CallTest, StructuresAndTableRowsByFieldNameAndIndex)
{
    // Several fields are given in a type other than their own, such as DIGITS as an integer and
    // DAY and CLOCK as texts, so the conversion on setting is tested too.
    const FieldValues record = {
        {"TEXT", "record"},
        {"DIGITS", 42},
        {"COUNT", 7},
        {"RATIO", 2.5},
        {"AMOUNT", Decimal("-1234.50")},
        {"DAY", "2023-12-31"},
        {"CLOCK", "08:15:00"},
        {"RAW", Bytes{1, 2}},
        {"SMALL", 32767},
        {"TINY", 200},
    };
    std::vector<FieldValues> rows;
    // The rows leave out most fields on purpose; DAY is checked below to be initial. The amounts
    // come out as 0.00, 0.01 and 0.02.
    for (int i = 0; i < 3; ++i)
        rows.push_back({{"TEXT", "row " + std::to_string(i)},
                        {"COUNT", i * 1000},
                        {"AMOUNT", Decimal("0.0" + std::to_string(i))}});
    Function f = connection.call("Z_VX_ECHO_TYPES", Inputs().structure("I_RECORD", record).table("T_ROWS", rows));

    Record out = f.structure("E_RECORD");
    EXPECT_EQ("record", out["TEXT"].str());
    // The eight-digit field pads 42 with zeros on the left, and reading it as an integer drops
    // them again.
    EXPECT_EQ("00000042", out["DIGITS"].str());
    EXPECT_EQ(42, out["DIGITS"].toInt());
    EXPECT_EQ(2.5, out["RATIO"].toDouble());
    EXPECT_EQ(Decimal("-1234.50"), out["AMOUNT"].toDecimal());
    EXPECT_EQ((Date{2023, 12, 31}), out["DAY"].toDate());
    EXPECT_EQ((Time{8, 15, 0}), out["CLOCK"].toTime());
    // Two bytes were given for a four-byte field, so the rest is filled with zero bytes on the
    // right.
    EXPECT_EQ((Bytes{1, 2, 0, 0}), out["RAW"].toBytes());
    EXPECT_EQ(32767, out["SMALL"].toInt());
    EXPECT_EQ(200, out["TINY"].toInt());
    EXPECT_EQ("TEXT", out.fieldName(0));
    // The explicit size_t selects access by index; a bare 0 could also be taken for a null
    // pointer.
    EXPECT_EQ("record", out[size_t{0}].str());

    EXPECT_EQ(3, f["E_ROWS"].toInt());
    Table t = f.table("T_ROWS");
    // This is fatal on failure because the loop and the access past the end below rely on exactly
    // three rows.
    ASSERT_EQ(3u, t.size());
    int i = 0;
    for (Record row : t) {
        EXPECT_EQ("row " + std::to_string(i), row["TEXT"].str());
        EXPECT_EQ(i * 1000, row["COUNT"].toInt());
        EXPECT_EQ("0.0" + std::to_string(i), row["AMOUNT"].str());
        EXPECT_TRUE(row["DAY"].toDate().initial()) << "an appended row starts initial";
        ++i;
    }
    // The valid indexes are 0 to 2, so 3 is the first one that must be refused.
    EXPECT_THROW(t[3], UsageError);
}

TEST_F(CallTest, BadValuesAndNamesAreRefusedNamingTheParameter)
{
    struct Case {
        const char* param;
        Value value;
        const char* message;
    };
    // Many cases lie just past a limit, so a check that is off by one fails here: 21 characters
    // for 20, 2147483648 for a maximum of 2147483647, 16 digits for 15, 5 bytes for 4, 32768 for
    // 32767 and -1 for 0. The messages are fragments, so wording outside them may change.
    const Case cases[] = {
        {"I_TEXT", Value(std::string(21, 'x')), "cannot set I_TEXT (CHAR 20) to a text"},
        {"I_DIGITS", Value("12a"), "I_DIGITS (NUM 8)"},
        {"I_COUNT", Value(int64_t{1} << 31), "outside -2147483648 to 2147483647"},
        {"I_COUNT", Value("12 "), "not an integer"},
        {"I_AMOUNT", Value(Decimal("1.5")), "more than 0 decimals"},
        {"I_AMOUNT", Value(Decimal("1234567890123456")), "more than 15 digits"},
        {"I_DAY", Value("2023-02-29"), "is not a date"},
        {"I_CLOCK", Value(Date{2020, 1, 1}), "I_CLOCK (TIME 6)"},
        {"I_RAW", Value(Bytes(5, 0)), "5 bytes do not fit"},
        {"I_RAW", Value("00ff"), "raw fields take bytes"},
        {"I_RATIO", Value("1,5"), "not a number"},
        {"I_SMALL", Value(int64_t{32768}), "outside -32768 to 32767"},
        {"I_TINY", Value(int64_t{-1}), "cannot set I_TINY (INT1 1) to an integer \"-1\": outside 0 to 255"},
    };
    for (const Case& c : cases) {
        // The message has to be inspected, which EXPECT_THROW does not offer. Reaching the line
        // after the call means the value was accepted; an exception of another type leaves the
        // loop and fails the test.
        try {
            connection.call("Z_VX_ECHO_TYPES", Inputs().set(c.param, c.value));
            ADD_FAILURE() << c.param << " took " << c.value.str();
        } catch (const ConversionError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
        }
    }
    // Wrong names and a scalar given for a structure are errors of use, not of conversion, and so
    // have a different exception type.
    EXPECT_THROW(connection.call("Z_VX_ECHO_TYPES", {{"I_NOPE", 1}}), UsageError);
    EXPECT_THROW(connection.call("Z_VX_ECHO_TYPES", {{"I_RECORD", 1}}), UsageError);
    Function f = connection.function("Z_VX_ECHO_TYPES");
    // The wrong field name is refused on access, before the function is invoked.
    EXPECT_THROW(f.structure("I_RECORD")["NOPE"], UsageError);
}

TEST_F(CallTest, AFunctionObjectServesRepeatedCalls)
{
    Function f = connection.function("STFC_CONNECTION");
    // Two different texts are needed: after the second invoke the object must hold "two", so an
    // echo left over from the first pass would be noticed.
    for (const char* text : {"one", "two"}) {
        f["REQUTEXT"] = text;
        connection.invoke(f);
        EXPECT_EQ(text, f["ECHOTEXT"].str());
    }
}

}  // namespace
