/*
 * Exercises the owner-only file functions on a real temporary folder: the modes of new files and
 * folders, the refusal of links, folders and FIFOs, whole-file replacement and the mode setting
 * for trace files. The fixture fixes the umask and gives each test its own folder, and
 * WriteThrough turns an open, write and close into one word to compare. Tests look at the result
 * on disk as well as the return value: contents, permission bits and the folder's list of names,
 * where a leftover temporary would show. The full-disk case runs in a child process, and the mode
 * test works through an environment variable.
 */
#include "vxfiles/owner_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_checks.h"
#include "foundation/TempDir.h"

namespace {

using vxfiles::WriteMode;
using vxfiletest::Contents;
using vxfiletest::ModeOf;
using vxfiletest::NamesIn;

class OwnerFilesTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return (dir_.path() / name).string(); }
  void Write(const std::string& name, const std::string& text) const { dir_.write(name, text); }

  // A known mask makes the expected modes independent of the runner's: an ordinary 0666 creation
  // gives 0644. It stands before dir_, so it is in force when the folder is made and is restored
  // only after the folder is gone.
  vxfiletest::ScopedUmask umask_{022};
  TempDir dir_;
};

std::string WriteThrough(const std::string& path, WriteMode mode, const std::string& text, std::string* why) {
  std::FILE* f = vxfiles::OpenOwnerFile(path, mode, why);
  if (f == nullptr) return "not opened";
  std::fputs(text.c_str(), f);
  // The text may still sit in the stream's buffer until fclose, so a failed write can show up only
  // here.
  return std::fclose(f) == 0 ? "written" : "close failed";
}

TEST_F(OwnerFilesTest, NewFilesAndFoldersAreTheOwnersAloneWhateverTheUmask) {
  std::string why;
  EXPECT_EQ(WriteThrough(At("new.trc"), WriteMode::kTruncate, "x", &why), "written") << why;
  EXPECT_EQ(ModeOf(At("new.trc")), 0600);
  ASSERT_TRUE(vxfiles::MakeOwnerFolder(At("logs"), &why)) << why;
  EXPECT_EQ(ModeOf(At("logs")), 0700);

  // A wider creation mode is given exactly, even where the umask would take the group's bits away.
  vxfiletest::ScopedUmask strict(0277);
  // The mask 0277 would cut a plain creation with 0640 down to 0400, and the folder's 0700 below
  // to 0500. The exact modes therefore have to be set regardless of the mask.
  int fd = vxfiles::OpenOwnerDescriptor(At("group.trc"), WriteMode::kAppend, &why, 0640);
  ASSERT_GE(fd, 0) << why;
  // The descriptor must not pass to programs that the process starts.
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  // Callers must get a descriptor whose writes block as usual.
  EXPECT_FALSE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
  ::close(fd);
  EXPECT_EQ(ModeOf(At("group.trc")), 0640);
  ASSERT_TRUE(vxfiles::MakeOwnerFolder(At("strict"), &why)) << why;
  EXPECT_EQ(ModeOf(At("strict")), 0700);
}

TEST_F(OwnerFilesTest, AnExistingRegularFileIsTruncatedOrAppendedToAndKeepsItsMode) {
  Write("old.trc", "before\n");
  // Differs from the 0600 of a new file, so a mode that was reset on opening would be noticed.
  ASSERT_EQ(::chmod(At("old.trc").c_str(), 0644), 0);
  std::string why;
  EXPECT_EQ(WriteThrough(At("old.trc"), WriteMode::kAppend, "after\n", &why), "written") << why;
  EXPECT_EQ(Contents(At("old.trc")), "before\nafter\n");
  EXPECT_EQ(WriteThrough(At("old.trc"), WriteMode::kTruncate, "new\n", &why), "written") << why;
  EXPECT_EQ(Contents(At("old.trc")), "new\n");
  EXPECT_EQ(ModeOf(At("old.trc")), 0644);

  EXPECT_TRUE(vxfiles::MakeOwnerFolder(dir_.path().string(), &why)) << "an existing folder is fine";
}

// plant puts something other than a regular file at the path at; victim is the file that must stay
// untouched, and some entries ignore it. The lambdas capture nothing, which lets them convert to a
// plain function pointer.
struct PlantedName {
  const char* name;
  void (*plant)(const std::string& at, const std::string& victim);
  const char* reason;
};

// The dangling link points to a name that does not exist. A writer that followed it would create
// that file, and the list of names at the end of the test would show it.
const PlantedName kPlantedNames[] = {
    {"LinkToAFile",
     [](const std::string& at, const std::string& victim) { (void)::symlink(victim.c_str(), at.c_str()); },
     "it is a symbolic link"},
    {"DanglingLink",
     [](const std::string& at, const std::string& victim) { (void)::symlink((victim + ".none").c_str(), at.c_str()); },
     "it is a symbolic link"},
    {"Folder", [](const std::string& at, const std::string&) { (void)::mkdir(at.c_str(), 0700); },
     "it is not a regular file"},
    {"FifoWithoutReader", [](const std::string& at, const std::string&) { (void)::mkfifo(at.c_str(), 0600); },
     "it is not a regular file"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const PlantedName& p, std::ostream* os) { *os << p.name; }

class PlantedNameTest : public OwnerFilesTest, public ::testing::WithParamInterface<PlantedName> {};

TEST_P(PlantedNameTest, IsRefusedForEveryKindOfWriteAndLeavesTheTargetAlone) {
  const std::string precious = "precious bytes\n\x01\x02";
  Write("precious", precious);
  const std::string at = At("vxdemo.trc");
  GetParam().plant(at, At("precious"));
  const std::string expected = "refusing " + at + ": " + GetParam().reason;

  // With the FIFO that has no reader, a plain blocking open for writing would never return, so
  // reaching the comparison already shows that the open does not wait.
  for (WriteMode mode : {WriteMode::kTruncate, WriteMode::kAppend}) {
    std::string why;
    EXPECT_EQ(WriteThrough(at, mode, "trace", &why), "not opened");
    EXPECT_EQ(why, expected);
  }
  std::string why;
  // Replacing must refuse the same names for the same reason, although it could otherwise put a
  // new file in place of the link without touching its target.
  EXPECT_FALSE(vxfiles::ReplaceFileContents(at, "cache", &why));
  EXPECT_EQ(why, expected);

  EXPECT_EQ(Contents(At("precious")), precious);
  EXPECT_EQ(ModeOf(At("precious")), 0644);
  std::vector<std::string> expectedNames = {"precious", "vxdemo.trc"};
  EXPECT_EQ(NamesIn(dir_.path().string()), expectedNames) << "nothing created, no temporary left";
}

// GoogleTest allows only letters, digits and underscores in these names, so the names in the table
// must keep to that and be unique.
INSTANTIATE_TEST_SUITE_P(Planted, PlantedNameTest, ::testing::ValuesIn(kPlantedNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnerFilesTest, AFifoWithAReaderIsRefusedAsWell) {
  const std::string at = At("reader.trc");
  ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
  // Opened without blocking because a reader would otherwise wait for a writer. With a reader
  // present, opening the FIFO for writing can succeed, so the refusal has to come from the file's
  // type and not from a failed open.
  int reader = ::open(at.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string why;
  EXPECT_EQ(vxfiles::OpenOwnerDescriptor(at, WriteMode::kAppend, &why), -1);
  EXPECT_EQ(why, "refusing " + at + ": it is not a regular file");
  ::close(reader);
}

TEST_F(OwnerFilesTest, AReplacementReplacesTheWholeFileAndLeavesNoTemporary) {
  const std::string cache = At("BAPI_X.bpc");
  std::string why;
  ASSERT_TRUE(vxfiles::ReplaceFileContents(cache, "a long first version", &why)) << why;
  EXPECT_EQ(ModeOf(cache), 0600);
  // Shorter than the first version, so remains of the old text would show if the file were
  // overwritten without being cut.
  ASSERT_TRUE(vxfiles::ReplaceFileContents(cache, "short", &why)) << why;
  EXPECT_EQ(Contents(cache), "short");
  EXPECT_EQ(ModeOf(cache), 0600);

  {
    // Leaves its scope without a commit; the old contents must stay and the temporary must be gone
    // afterwards.
    vxfiles::FileReplacement abandoned;
    ASSERT_TRUE(abandoned.Begin(cache, &why)) << why;
    std::fputs("never committed", abandoned.stream());
  }
  EXPECT_EQ(Contents(cache), "short");
  EXPECT_EQ(NamesIn(dir_.path().string()), std::vector<std::string>{"BAPI_X.bpc"});

  EXPECT_FALSE(vxfiles::ReplaceFileContents(At("missing/BAPI_X.bpc"), "x", &why));
  // Compares only the beginning, since the system's own reason follows and its wording can vary.
  EXPECT_EQ(why.rfind("cannot create a temporary file for " + At("missing/BAPI_X.bpc") + ": ", 0), 0u) << why;
}

// The write limit is a property of the whole process: the save runs in a child.
TEST_F(OwnerFilesTest, AReplacementCutShortByAFullDiskLeavesThePreviousFileAndNoTemporary) {
  const std::string cache = At("BAPI_X.bpc");
  Write("BAPI_X.bpc", "the good copy");
  ::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit and the ignored signal stay in this child. With SIGXFSZ ignored, a write past the
  // limit fails with an error instead of killing the process, and _exit ends the child without
  // running the test program's exit handlers.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The 100000 bytes written below go far beyond these 4096, so the write stops partway.
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    bool replaced = vxfiles::ReplaceFileContents(cache, std::string(100000, 'x'), &why);
    const bool saidWhy = why.rfind("cannot write " + cache + ": ", 0) == 0;
    ::_exit(replaced ? 1 : saidWhy ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: no reason given";
  EXPECT_EQ(Contents(cache), "the good copy");
  EXPECT_EQ(NamesIn(dir_.path().string()), std::vector<std::string>{"BAPI_X.bpc"});
}

TEST(TraceFileModeTest, TakesAnOctalModeThatKeepsTheOwnersRightsAndNothingMore) {
  // The owner's read and write are required and nothing beyond 0666 is accepted: 0400 lacks write,
  // 0755 adds execute and 4600 a special bit, so all give 0600. Leading zeros do no harm, and a
  // number too long for the type must not wrap round to a valid mode.
  const struct {
    const char* setting;
    unsigned mode;
  } cases[] = {
      {nullptr, 0600},
      {"", 0600},
      {"0640", 0640},
      {"644", 0644},
      {"0666", 0666},
      {"0400", 0600},
      {"0755", 0600},
      {"4600", 0600},
      {"06400", 0600},
      {"0x1a4", 0600},
      {"rw-r-----", 0600},
      {"00000000000000000640", 0640},
      {"777777777777777777777777", 0600},
  };
  for (const auto& c : cases) {
    if (c.setting == nullptr)
      ::unsetenv("VORLINKEX_TRACE_MODE");
    else
      ::setenv("VORLINKEX_TRACE_MODE", c.setting, 1);
    EXPECT_EQ(vxfiles::TraceFileMode(), c.mode) << (c.setting ? c.setting : "(unset)");
  }
  ::unsetenv("VORLINKEX_TRACE_MODE");
}

}  // namespace
