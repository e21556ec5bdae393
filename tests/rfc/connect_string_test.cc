// Connect strings: the key table, quoting, errors that name the key and keep secrets out, DEST.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "connect_string.h"
#include "ini_file.h"
#include "rfc/rfc.h"

namespace {

using vxrfc::ConnectKey;
using vxrfc::ConnectParams;

// A failed parse is recorded but does not stop the test, because EXPECT_TRUE is non-fatal. The
// caller then gets whatever was filled in, so the checks after it may fail as well; the parser's
// message printed here is the one to read first.
ConnectParams Parse(const std::string& text) {
  ConnectParams params;
  std::string error;
  EXPECT_TRUE(vxrfc::ParseConnectString(text, &params, &error)) << text << ": " << error;
  return params;
}

// The params are thrown away, since callers look only at the text. If the parse unexpectedly
// succeeds, that is recorded here and the returned error is normally empty, so the caller's
// comparison fails too.
std::string ParseError(const std::string& text) {
  ConnectParams params;
  std::string error;
  EXPECT_FALSE(vxrfc::ParseConnectString(text, &params, &error)) << text;
  return error;
}

TEST(ConnectString, StringsAsTheLogonRecordWritesThem) {
  // Direct server, flags off, closing line break.
  ConnectParams p = Parse("TYPE=3 LCHECK=0 CLIENT=800 USER=alice PASSWD=Secret1 LANG=EN ASHOST=app1 SYSNR=00\n");
  EXPECT_EQ("3", p.type);
  EXPECT_FALSE(p.lcheck);
  EXPECT_EQ("800", p.client);
  EXPECT_EQ("alice", p.user);
  EXPECT_EQ("Secret1", p.passwd.value());
  EXPECT_EQ("EN", p.lang);
  EXPECT_EQ("app1", p.ashost);
  EXPECT_EQ(0, p.sysnr);
  // has() tells whether a key was written at all, which the value alone cannot show: an absent key
  // and an empty one would both read as "".
  EXPECT_FALSE(p.has(ConnectKey::kMySapSso2));

  // Load balancing with empty MSHOST and GROUP, a ticket request and every flag on.
  p = Parse(
      "TYPE=3 LCHECK=1 GETSSO2=1 WAN_CONN=1 CLIENT=001 USER=bob PASSWD=x CODEPAGE=4110 "
      "PCS=2 MSHOST= R3NAME=PRD GROUP= MSSERV=3601 ABAP_DEBUG=1 TOUPPER=1 SNC_MODE=1 "
      "SNC_QOP=8 SNC_LIB=/lib/snc.so SNC_MYNAME=p:CN=me SNC_PARTNERNAME=p:CN=it "
      "GWHOST=gw GWSERV=sapgw00 TRACE=1\n");
  EXPECT_TRUE(p.lcheck && p.getsso2 && p.wan_conn && p.abap_debug && p.toupper && p.trace);
  // A blank straight after "MSHOST=" ends the value, so the key counts as given with an empty
  // value, and R3NAME is not swallowed as its content.
  EXPECT_TRUE(p.has(ConnectKey::kMsHost));
  EXPECT_EQ("", p.mshost);
  EXPECT_EQ("PRD", p.r3name);
  EXPECT_TRUE(p.has(ConnectKey::kGroup));
  EXPECT_EQ("3601", p.msserv);
  EXPECT_EQ("4110", p.codepage);
  EXPECT_EQ(2, p.pcs);
  EXPECT_TRUE(p.snc_mode);
  EXPECT_EQ(8, p.snc_qop);
  EXPECT_EQ("/lib/snc.so", p.snc_lib);
  EXPECT_EQ("p:CN=me", p.snc_myname) << "a value may hold '='";
  EXPECT_EQ("p:CN=it", p.snc_partnername);
  EXPECT_EQ("gw", p.gwhost);
  EXPECT_EQ("sapgw00", p.gwserv);

  // A ticket instead of user and password; an empty but present ticket is kept apart.
  p = Parse("TYPE=3 LCHECK=0 CLIENT=800 MYSAPSSO2=AjQxMDMBABhG+/w== LANG=EN DEST=BIN");
  EXPECT_EQ("AjQxMDMBABhG+/w==", p.mysapsso2.value());
  EXPECT_EQ("BIN", p.dest);
  p = Parse("TYPE=3 MYSAPSSO2= ASHOST=h SYSNR=01");
  EXPECT_TRUE(p.has(ConnectKey::kMySapSso2));
  EXPECT_TRUE(p.mysapsso2.empty());
  EXPECT_EQ(1, p.sysnr);
}

// A double quote is special only as the first character of a value, so a"b keeps its quote. Inside
// a quoted value two quotes stand for one: "say ""hi""" opens, yields say "hi" from the two
// doubled pairs, and the last quote closes it. The pair splits at its first '=', so "PASSWD==eq="
// has the value "=eq=".
TEST(ConnectString, QuotingKeysAndRoutes) {
  struct Case {
    const char* text;
    const char* password;
  } cases[] = {
      {"PASSWD=\"with blanks  inside\"", "with blanks  inside"},
      {"PASSWD=\"say \"\"hi\"\"\"", "say \"hi\""},
      {"PASSWD=\"\"", ""},
      {"passwd=lower", "lower"},
      {"PaSsWd=mixed\tUSER=u", "mixed"},
      {"PASSWD=a\"b", "a\"b"},
      {"  PASSWD==eq=  ", "=eq="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.password, Parse(c.text).passwd.value()) << c.text;
  }
  // A host value is cut after its last "/H/": "/H/router/S/3299/H/app1" gives the route
  // "/H/router/S/3299/H/" and the host "app1". The route keeps its trailing "/H/", so route plus
  // host is again the full string. SYSNR also takes a single digit here.
  ConnectParams p = Parse("ASHOST=/H/router/S/3299/H/app1 R3NAME=/H/router/H/PRD SYSNR=2");
  EXPECT_EQ("/H/router/S/3299/H/", p.ashost_route);
  EXPECT_EQ("app1", p.ashost);
  EXPECT_EQ("/H/router/H/", p.r3name_route);
  EXPECT_EQ("PRD", p.r3name);
  EXPECT_EQ(2, p.sysnr);
  // A text with no pairs parses without error and marks no key as given. Whether a partner is
  // named is left to CheckTarget, because DEST may still supply one.
  EXPECT_TRUE(Parse("").given.none());
  EXPECT_TRUE(Parse(" \r\n\t ").given.none());
}

// Offsets count bytes from 0 to the start of the bad pair: "USER=DEMO" takes 9 bytes and the blank
// one more, so "Welcome1" is reported at 10. The stray word itself is not repeated, since it could
// be part of a password. Key names match in any case and are reported in capitals, so lcheck and
// LCHECK are duplicates.
TEST(ConnectString, ErrorsNameTheKey) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"TYPE=3 FOO=1", "unknown key FOO in connect string"},
      {"TYPE=3 lcheck=1 LCHECK=0", "key LCHECK given twice in connect string"},
      {"TYPE=3 ASHOST", "malformed pair at offset 7 in connect string: expected KEY=value"},
      {"USER=DEMO Welcome1", "malformed pair at offset 10 in connect string: expected KEY=value"},
      {"TYPE=3 =x", "malformed pair at offset 7 in connect string: expected KEY=value"},
      {"TYPE=3 A-B=1", "malformed pair at offset 7 in connect string: expected KEY=value"},
      {"SYSNR=100", "invalid value \"100\" for SYSNR: expected two digits"},
      {"SYSNR=x1", "invalid value \"x1\" for SYSNR: expected a number from 0 to 99"},
      {"LCHECK=yes", "invalid value \"yes\" for LCHECK: expected 0 or 1"},
      {"TRACE=2", "invalid value \"2\" for TRACE: expected 0 or 1"},
      {"TYPE=R", "invalid value \"R\" for TYPE: expected 3, A or B"},
      {"CLIENT=8000", "invalid value \"8000\" for CLIENT: expected 1 to 3 digits"},
      {"CODEPAGE=411", "invalid value \"411\" for CODEPAGE: expected 4 digits"},
      {"PCS=3", "invalid value \"3\" for PCS: expected a number from 1 to 2"},
      {"LANG=ENG", "invalid value \"ENG\" for LANG: expected a language key of 1 or 2 characters"},
      {"GWSERV=70000",
       "invalid value \"70000\" for GWSERV: expected a port from 1 to 65535 or a "
       "service name"},
      {"MSSERV=a/b",
       "invalid value \"a/b\" for MSSERV: expected a port from 1 to 65535 or a "
       "service name"},
      {"DEST=", "invalid value for DEST: expected a destination name of 1 to 64 characters"},
      {"USER=\"open", "the value of USER has no closing double quote"},
      {"USER=\"a\"b", "text follows the closing double quote of USER"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, ParseError(c.text)) << c.text;
  // 1025 bytes is one above the limit. The message leaves the value out, unlike those for short
  // bad values such as SYSNR.
  EXPECT_EQ("value of USER is longer than 1024 bytes", ParseError("USER=" + std::string(1025, 'u')));
  // A key of 40 letters is well formed but is reported by its offset alone, so an overlong word is
  // not copied into the message.
  EXPECT_EQ("unknown key at offset 0 in connect string", ParseError(std::string(40, 'K') + "=1"));
}

// Each text places the secret where a parser could mistake it for a key, a stray word or a bad
// value, and so might quote it in the error.
TEST(ConnectString, MessagesNeverHoldASecret) {
  const std::string secret = "Xy9SecretPart";
  const std::string cases[] = {
      "USER=u PASSWD=" + secret + " more" + secret,      // unquoted blank
      "USER=u PASSWD=" + secret + " K" + secret + "=1",  // looks like a pair
      "PASSWD=\"" + secret,                              // open quote
      "PASSWD=\"" + secret + "\"" + secret,              // text after the quote
      "PASSWD=" + secret + std::string(40, 'z'),         // too long
      "MYSAPSSO2=" + secret + std::string(RFC_TICKET_MAX_LENGTH, 't'),
      "MYSAPSSO2=" + secret + " " + secret + "tail",
      "PASSWD=" + secret + " PASSWD=" + secret,  // twice
  };
  for (const std::string& text : cases) {
    std::string error = ParseError(text);
    // Searching for the tail rather than the whole secret also catches a message that quotes it
    // with its first characters cut off.
    EXPECT_EQ(std::string::npos, error.find("SecretPart")) << error;
    // An empty message would pass the search above without proving anything.
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(
      "malformed connect string after the value of PASSWD: a value with blanks must be "
      "written in double quotes",
      ParseError("USER=u PASSWD=" + secret + " more" + secret));
  // A key as connect strings write them is named, not taken for the rest of the password.
  EXPECT_EQ(
      "unknown key BOGUS in connect string (a value of PASSWD with blanks must be written in "
      "double quotes)",
      ParseError("USER=ALICE PASSWD=" + secret + " BOGUS=1"));
  EXPECT_EQ(
      "unknown key NOPE_2 in connect string (a value of MYSAPSSO2 with blanks must be written in "
      "double quotes)",
      ParseError("MYSAPSSO2=" + secret + " NOPE_2=x"));

  // The trace uses its own key order, not that of the input: ASHOST and SYSNR come first though
  // they were written last. The password becomes eight stars whatever its length, while for the
  // ticket only the length is shown, 13 bytes for "Xy9SecretPart".
  ConnectParams p = Parse("USER=u PASSWD=\"" + secret + "\" MYSAPSSO2=" + secret + " ASHOST=h SYSNR=00");
  std::string trace = vxrfc::DescribeForTrace(p);
  EXPECT_EQ(std::string::npos, trace.find("SecretPart")) << trace;
  EXPECT_EQ("ASHOST=h SYSNR=00 USER=u PASSWD=******** MYSAPSSO2=\"(13 bytes)\"", trace);
}

// SYSNR can stand in for GWSERV or MSSERV, so a host needs one of them; ASHOST is likewise
// accepted with GWSERV instead of SYSNR. In the last row the keys are present but empty, which
// counts as naming no partner.
TEST(ConnectString, TargetMustNameAPartner) {
  struct Case {
    const char* text;
    const char* error;  // empty: accepted
  } cases[] = {
      {"ASHOST=h SYSNR=00", ""},
      {"ASHOST=h GWSERV=3300", ""},
      {"GWHOST=g GWSERV=sapgw01", ""},
      {"MSHOST=m GROUP=PUBLIC SYSNR=00", ""},
      {"MSHOST=m MSSERV=3600", ""},
      {"ASHOST=h", "ASHOST h needs SYSNR"},
      {"GWHOST=g", "GWHOST g needs GWSERV or SYSNR"},
      {"MSHOST=m R3NAME=PRD", "MSHOST m needs MSSERV or SYSNR"},
      {"MSHOST= R3NAME= GROUP=", "connect string names no partner: give ASHOST, GWHOST, MSHOST or DEST"},
  };
  for (const Case& c : cases) {
    std::string error;
    bool ok = vxrfc::CheckTarget(Parse(c.text), &error);
    EXPECT_EQ(c.error[0] == '\0', ok) << c.text;
    // The error text is compared only on failure, so nothing is required of its content when the
    // target is accepted.
    EXPECT_EQ(c.error, ok ? std::string() : error) << c.text;
  }
}

// Names are turned into ports by arithmetic: sapgwNN is 3300 + NN and sapdpNN is 3200 + NN, so
// SAPGW42 in either case gives 3342. The result 0 means no port could be derived, as for sapmsPRD,
// an empty name or a number outside 1 to 65535.
TEST(ServicePort, NumbersAndGatewayNames) {
  struct Case {
    const char* service;
    int port;
  } cases[] = {{"3300", 3300},    {"1", 1},          {"65535", 65535}, {"0", 0}, {"65536", 0}, {"sapgw00", 3300},
               {"SAPGW42", 3342}, {"sapdp01", 3201}, {"sapmsPRD", 0},  {"", 0},  {"123456", 0}};
  for (const Case& c : cases) EXPECT_EQ(c.port, vxrfc::ServicePort(c.service)) << c.service;
}

// Gives each test its own directory and a fresh dest.ini, so a test may overwrite the file without
// disturbing the others. Process id and test name make up the directory name, which keeps parallel
// runs apart.
class Destination : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vxrfc_dest_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ini_ = (dir_ / "dest.ini").string();
    Write(
        "# test destinations\n"
        "DEST=OTHER\n"
        "ASHOST=wrong\n"
        "SYSNR=09\n"
        "\n"
        "dest=bin\n"
        "TYPE=A\n"
        "  ashost = app1  \n"
        "SYSNR=02\n"
        "CLIENT=100\n"
        "SNC_MYNAME=\"p:CN=me, O=us\"\n"
        "; trailing comment\n"
        "DEST=LB\n"
        "TYPE=B\n"
        "MSHOST=ms\n"
        "GROUP=PUBLIC\n"
        "MSSERV=3600\n"
        "DEST=BADKEY\n"
        "NOPE=1\n"
        "DEST=SECRET\n"
        "ASHOST=h\n"
        "SYSNR=00\n"
        "PASSWD=\"pw with blanks\"\n"
        "MYSAPSSO2=AjQxMDMBABhG+/w==\n"
        "DEST=LONGSECRET\n"
        "PASSWD=Xy9SecretPart" +
        std::string(40, 'z') + "\n");
  }
  void TearDown() override {
    // Done here as well as in the test that sets it, because a failed ASSERT leaves that test
    // early and later tests would otherwise inherit the variable.
    unsetenv("RFC_INI");
    std::filesystem::remove_all(dir_);
  }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before the next call reads it.
  void Write(const std::string& text) { std::ofstream(ini_, std::ios::binary) << text; }

  std::filesystem::path dir_;
  std::string ini_;
};

TEST_F(Destination, FillsKeysTheStringLeavesOut) {
  // BIN is written as "dest=bin" in the file, so names match in any case. CLIENT is given here as
  // 800 and in the file as 100, to show which one wins.
  ConnectParams p = Parse("TYPE=3 CLIENT=800 USER=u PASSWD=p DEST=BIN");
  std::string error;
  ASSERT_TRUE(vxrfc::ApplyDestination(&p, ini_, &error)) << error;
  EXPECT_EQ("app1", p.ashost);
  EXPECT_EQ(2, p.sysnr);
  EXPECT_EQ("800", p.client) << "the connect string wins";
  EXPECT_EQ("p:CN=me, O=us", p.snc_myname);
  // The string alone names no partner; the check passes only because ASHOST and SYSNR came from
  // the file. This is why CheckTarget belongs after ApplyDestination.
  EXPECT_TRUE(vxrfc::CheckTarget(p, &error));

  p = Parse("DEST=lb");
  ASSERT_TRUE(vxrfc::ApplyDestination(&p, ini_, &error)) << error;
  EXPECT_EQ("ms", p.mshost);
  EXPECT_EQ("PUBLIC", p.group);

  // Password and ticket may stand in the file; the connect string's own still wins.
  p = Parse("DEST=SECRET");
  ASSERT_TRUE(vxrfc::ApplyDestination(&p, ini_, &error)) << error;
  EXPECT_EQ("pw with blanks", p.passwd.value());
  EXPECT_TRUE(p.has(ConnectKey::kMySapSso2));
  EXPECT_EQ("AjQxMDMBABhG+/w==", p.mysapsso2.value());
  EXPECT_EQ("DEST=SECRET ASHOST=h SYSNR=00 PASSWD=******** MYSAPSSO2=\"(17 bytes)\"", vxrfc::DescribeForTrace(p));
  p = Parse("DEST=SECRET PASSWD=mine");
  ASSERT_TRUE(vxrfc::ApplyDestination(&p, ini_, &error)) << error;
  EXPECT_EQ("mine", p.passwd.value());
  p = Parse("DEST=LONGSECRET");
  EXPECT_FALSE(vxrfc::ApplyDestination(&p, ini_, &error));
  EXPECT_EQ(std::string::npos, error.find("SecretPart")) << error;
  // Makes sure the failure is the length check on PASSWD; any unrelated error would also lack the
  // secret and pass the line above.
  EXPECT_NE(std::string::npos, error.find("value of PASSWD is longer than")) << error;
}

TEST_F(Destination, FailuresNameFileLineAndKey) {
  struct Case {
    const char* dest;
    std::string error;
  } cases[] = {
      {"NONE", "destination NONE not found in " + ini_},
      {"BADKEY", ini_ + " line 19 (destination BADKEY): unknown key NOPE"},
  };
  for (const Case& c : cases) {
    ConnectParams p = Parse(std::string("DEST=") + c.dest);
    std::string error;
    EXPECT_FALSE(vxrfc::ApplyDestination(&p, ini_, &error)) << c.dest;
    EXPECT_EQ(c.error, error);
  }
  ConnectParams p = Parse("DEST=BIN");
  std::string error;
  EXPECT_FALSE(vxrfc::ApplyDestination(&p, (dir_ / "missing.ini").string(), &error));
  EXPECT_EQ("cannot open " + (dir_ / "missing.ini").string() + " for destination BIN: No such file or directory",
            error);

  // On Linux a directory can be opened for reading and fails only at the read, hence "cannot read"
  // here and "cannot open" for the missing file.
  EXPECT_FALSE(vxrfc::ApplyDestination(&p, dir_.string(), &error));
  EXPECT_EQ("cannot read " + dir_.string() + ": Is a directory", error);

  // A line that is no pair is reported by file and line alone, while a bad key or value also names
  // the destination. For a bad value the text after that prefix is the same as for a connect
  // string.
  Write("DEST=BIN\nASHOST\n");
  EXPECT_FALSE(vxrfc::ApplyDestination(&p, ini_, &error));
  EXPECT_EQ(ini_ + " line 2: expected KEY=value", error);
  Write("DEST=BIN\nSYSNR=123\n");
  EXPECT_FALSE(vxrfc::ApplyDestination(&p, ini_, &error));
  EXPECT_EQ(ini_ + " line 2 (destination BIN): invalid value \"123\" for SYSNR: expected two digits", error);
}

// Covers the whole chain in one call: parse the string, find the file through RFC_INI, then fill
// in the destination's keys.
TEST_F(Destination, PrepareReadsTheFileThatRfcIniNames) {
  setenv("RFC_INI", ini_.c_str(), 1);
  EXPECT_EQ(ini_, vxrfc::IniFilePath());
  ConnectParams p;
  std::string error;
  ASSERT_TRUE(vxrfc::PrepareConnectParams("DEST=BIN USER=u", &p, &error)) << error;
  EXPECT_EQ("app1", p.ashost);
  EXPECT_FALSE(vxrfc::PrepareConnectParams("DEST=NONE", &p, &error));
  EXPECT_EQ("destination NONE not found in " + ini_, error);
  // Without the variable the path falls back to a bare file name, which is looked up in the
  // current directory.
  unsetenv("RFC_INI");
  EXPECT_EQ("saprfc.ini", vxrfc::IniFilePath());
}

}  // namespace
