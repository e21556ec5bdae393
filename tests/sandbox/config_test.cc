// The configuration file, the users file and where the default configuration is found.
#include <vxsandbox/config.h>
#include <vxsandbox/password_hash.h>
#include <vxsandbox/users.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace vxsandbox {
namespace {

// Loads configuration and users files and checks both the values that come out and the text of the
// LoadError when loading fails. Input is either the shipped files under SourceSandbox() or JSON
// text written into a TempDir that the test makes for itself, so the tests can run in any order.
// Refusal tests put FAIL() straight after the load, so a file that is accepted by mistake fails
// the test instead of passing unnoticed. One test also checks how a program path leads to the
// default configuration file.
TEST(ShippedConfig, ReadsTheSampleSystem) {
  SandboxConfig c = SandboxConfig::Load(SourceSandbox() / "config" / "sandbox.json");
  EXPECT_EQ(c.systemId, "SBX");
  EXPECT_EQ(c.release, "740");
  EXPECT_EQ(c.kernelRelease, "753");
  EXPECT_EQ(c.ticketKey.size(), 32u);
  // Relative paths are taken from the configuration file's folder.
  EXPECT_EQ(c.usersFile, (SourceSandbox() / "config" / "users.json").lexically_normal());
  EXPECT_EQ(c.repository, (SourceSandbox() / "repository").lexically_normal());
}

TEST(ShippedUsers, DemoUserLogsOnWithTheSamplePassword) {
  auto users = UserStore::Load(SourceSandbox() / "config" / "users.json");
  // Find takes the client together with the user name. DEMO exists in client 001, and the last
  // check shows that the same name in client 000 is not found.
  auto demo = users->Find("001", "DEMO");
  ASSERT_TRUE(demo);
  EXPECT_TRUE(VerifyPassword("Welcome1", demo->passwordHash));
  EXPECT_EQ(demo->language, "EN");
  EXPECT_TRUE(users->Find("001", "LOCKED")->locked);
  EXPECT_TRUE(users->Find("001", "NEWUSER")->initialPassword);
  EXPECT_FALSE(users->Find("000", "DEMO"));
}

// Holds just the members these tests need and leaves the timeouts and the lock limit out, so their
// defaults can be checked. The ticket key has exactly 32 hexadecimal digits, the smallest number
// the loader accepts.
const char kGoodConfig[] = R"({"system_id": "SBX", "release": "740", "kernel_release": "753", "host": "h",
  "unicode": true, "code_page": "4103", "users_file": "u.json", "repository": "repo",
  "ticket_key": "00112233445566778899aabbccddeeff", "ticket_lifetime_seconds": 60})";

TEST(Config, RelativePathsFollowTheFileNotTheWorkingDirectory) {
  TempDir dir;
  // The file lies one folder below the temporary root, so "u.json" must become etc/u.json. A path
  // resolved against the root or the working directory would differ.
  SandboxConfig c = SandboxConfig::Load(dir.Write("etc/sandbox.json", kGoodConfig));
  EXPECT_EQ(c.usersFile, dir.path() / "etc" / "u.json");
  EXPECT_EQ(c.repository, dir.path() / "etc" / "repo");
  EXPECT_TRUE(c.unicode);
  EXPECT_EQ(c.ticketLifetime, std::chrono::seconds(60));
  // Limits not given keep their defaults.
  EXPECT_EQ(c.idleTimeout, std::chrono::seconds(3600));
  EXPECT_EQ(c.handshakeTimeout, std::chrono::seconds(5));
  EXPECT_EQ(c.logonFailuresBeforeLock, 5);
}

// One file with many faults must give one LoadError that lists them together, so the loader has to
// go on after the first bad member.
TEST(Config, EveryBadMemberIsNamed) {
  TempDir dir;
  // Several limits are missed narrowly: 0 where the range starts at 1, and -1 where it starts at
  // 0. An idle timeout of 0 is allowed, while a handshake timeout of 0 is not.
  auto file = dir.Write("c.json", R"({"system_id": "sbx", "release": "7.40", "kernel_release": "753",
    "host": "h", "unicode": "yes", "code_page": "1100", "users_file": "u.json", "repository": "r",
    "ticket_key": "0011", "ticket_lifetime_seconds": 0, "colour": "red", "idle_timeout_seconds": -1,
    "handshake_timeout_seconds": 0, "logon_failures_before_lock": 0, "logon_user_lock_max_seconds": 7200})");
  try {
    SandboxConfig::Load(file);
    FAIL() << "loaded";
  } catch (const LoadError& e) {
    std::string text = e.what();
    for (const char* expected :
         {"unknown member \"colour\"", "system_id: \"sbx\" is not three upper-case",
          "release: \"7.40\" is not a release", "unicode: \"unicode\" must be true or false",
          "ticket_key: must have at least 32 hexadecimal digits",
          "ticket_lifetime_seconds: must be 1 to 604800 seconds", "idle_timeout_seconds: must be 0 to 604800 seconds",
          "handshake_timeout_seconds: must be 1 to 300 seconds", "logon_failures_before_lock: must be 1 to 100",
          "logon_user_lock_max_seconds: must be 1 to 3600 seconds"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Unlike the other bad values, the key may not be quoted in the message, which could end up in
    // a log.
    EXPECT_EQ(text.find("0011"), std::string::npos) << "the key is echoed";
  }
}

TEST(Config, MissingFileIsNamed) {
  try {
    SandboxConfig::Load("/nonexistent/sandbox.json");
    FAIL() << "loaded";
  } catch (const LoadError& e) {
    EXPECT_EQ(std::string(e.what()), "/nonexistent/sandbox.json: cannot be opened");
  }
}

TEST(DefaultConfig, InstalledLayoutComesFirstThenTheSourceTree) {
  TempDir prefix;
  auto installed = prefix.Write("share/vorlinkex/sandbox/config/sandbox.json", kGoodConfig);
  prefix.Write("bin/vxsandbox", "");
  // The search starts from the program's path: from bin/vxsandbox it goes to share/ beside bin.
  // The second program path has no share/ folder near it and falls back to the source tree.
  EXPECT_EQ(FindDefaultConfig(prefix.path() / "bin" / "vxsandbox"), installed);
  TempDir elsewhere;
  auto found = FindDefaultConfig(elsewhere.path() / "vxsandbox");
  ASSERT_TRUE(found);
  // Compares the files themselves, because the path found may be spelled differently.
  EXPECT_TRUE(std::filesystem::equivalent(*found, SourceSandbox() / "config" / "sandbox.json"));
}

TEST(Users, ClearPasswordsAndUnknownNamesAreRefused) {
  TempDir dir;
  // A real hash keeps users A, B and D from failing on their hash, so each is refused just for the
  // fault planted in it.
  std::string hash = HashPassword("pw123456", 1000);
  auto file = dir.Write("u.json", R"({"clients": [{"client": "001"}], "roles": [{"name": "R"}], "users": [
    {"client": "001", "name": "A", "password": "Secret99", "password_hash": ")" +
                                      hash + R"("},
    {"client": "002", "name": "B", "password_hash": ")" +
                                      hash + R"("},
    {"client": "001", "name": "C", "password_hash": "plain"},
    {"client": "001", "name": "D", "password_hash": ")" +
                                      hash + R"(", "roles": ["NOPE"], "locked": "yes"}]})");
  try {
    UserStore::Load(file);
    FAIL() << "loaded";
  } catch (const LoadError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("user 001/A: holds a clear \"password\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Secret99"), std::string::npos) << "the password is echoed";
    EXPECT_NE(text.find("user 002/B: the client 002 is not listed"), std::string::npos) << text;
    EXPECT_NE(text.find("user 001/C: the password hash is not of the form"), std::string::npos) << text;
    EXPECT_NE(text.find("user 001/D: the role NOPE is not listed"), std::string::npos) << text;
    // D has two faults and both must be reported, so checking does not stop at a user's first
    // error.
    EXPECT_NE(text.find("user 001/D: \"locked\" must be true or false"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vxsandbox
