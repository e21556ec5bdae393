// The interface cache file and the interface dump, on a hand-made file of a known interface: two
// scalar parameters, a structure of 3 fields and a table of 4 fields.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapitrace.h>

#include "../files/file_checks.h"
#include "support/temp_dir.h"
#include "trace_capture.h"

namespace {

// These tests build a cache file image by hand, write it beside the trace file and let a function
// object load it, save it and dump it as text. The image is the reference: a save must reproduce
// it byte for byte, and patched or shortened images must be refused without changing the parameter
// and field counts. The object is first created without parameters, and loading fills its arrays,
// so a load has to come before a useful save or dump. The last group checks how the files are
// replaced on disk.
const char kFunction[] = "Z_VX_CACHE";

// Integers are stored lowest byte first, whatever the machine: 100 becomes 64 00 00 00. Going
// through the unsigned type makes -1 come out as four ff bytes and keeps the shifts well defined.
void PutInt(std::string& s, size_t at, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// No terminator is written. The image is filled with zeros beforehand, and that ends the text as
// long as it is shorter than its slot.
void PutText(std::string& s, size_t at, const char* text)
{
    std::memcpy(&s[at], text, std::strlen(text));
}

struct Param {
    const char* name;
    int bSimple, nType, nLength, nDirection, nFieldCount, nKind;
};
struct Field {
    const char* name;
    int nColumn, nOffset, nType, nLength, nDecimals;
};

// Simple parameters come first, then complex ones, as the file expects. Kind 1 of a complex
// parameter is a structure and 0 a table; direction 0 is import and 1 export. The lengths fit the
// fields below: 44 + 4 = 48 for ADDRESS and 15 + 5 = 20 for LINES.
const Param kParams[] = {
    {"DATASETID", 1, BTYPE_CHAR, 4, 0, 0, 1},
    {"E_COUNT", 1, BTYPE_INT, 4, 1, 0, 1},
    {"ADDRESS", 0, 24, 48, 1, 3, 1},
    {"LINES", 0, 24, 20, 0, 4, 0},
};
// The fields of the complex parameters follow each other without a separator. The field counts
// divide them: the first 3 belong to ADDRESS, the next 4 to LINES, where column and offset start
// again at 0.
const Field kFields[] = {
    {"NAME", 0, 0, BTYPE_CHAR, 40, 0},  {"CITY", 1, 40, BTYPE_CHAR, 4, 0}, {"ROW", 2, 44, BTYPE_INT, 4, 0},
    {"ID", 0, 0, BTYPE_NUM, 6, 0},      {"DAY", 1, 6, BTYPE_DATE, 8, 0},   {"FLAG", 2, 14, BTYPE_CHAR, 1, 0},
    {"AMOUNT", 3, 15, BTYPE_BCD, 5, 2},
};

// The file as the format lays it out, byte by byte.
std::string MakeCacheFile(const char* function = kFunction)
{
    const int nParams = 4, nFields = 7;
    // A header of 100 bytes, 4 parameter records of 56 and 7 field records of 52 make 688 bytes.
    // The zero fill supplies terminators and padding.
    std::string s(100 + nParams * 56 + nFields * 52, '\0');
    PutInt(s, 0, 100);
    PutText(s, 8, function);
    // Offsets 68 and 76 hold the numbers of simple and complex parameters, 72 and 80 a record size
    // for each. The block size at 84 covers both kinds together: 4 * 56 = 224.
    PutInt(s, 68, 2);
    PutInt(s, 72, 24);
    PutInt(s, 76, 2);
    PutInt(s, 80, 24);
    PutInt(s, 84, nParams * 56);
    PutInt(s, 88, 3);
    PutInt(s, 92, nFields);
    PutInt(s, 96, 52);
    for (int i = 0; i < nParams; ++i) {
        // A parameter record has 32 bytes for the name and six integers of 4 bytes, so simple and
        // complex parameters share one shape in the file.
        size_t at = 100 + i * 56;
        PutText(s, at, kParams[i].name);
        PutInt(s, at + 32, kParams[i].bSimple);
        PutInt(s, at + 36, kParams[i].nType);
        PutInt(s, at + 40, kParams[i].nLength);
        PutInt(s, at + 44, kParams[i].nDirection);
        PutInt(s, at + 48, kParams[i].nFieldCount);
        PutInt(s, at + 52, kParams[i].nKind);
    }
    for (int i = 0; i < nFields; ++i) {
        // Field records start right behind the parameter block, at 324, and have one integer less
        // than a parameter record: 32 + 5 * 4 = 52.
        size_t at = 100 + nParams * 56 + i * 52;
        PutText(s, at, kFields[i].name);
        PutInt(s, at + 32, kFields[i].nColumn);
        PutInt(s, at + 36, kFields[i].nOffset);
        PutInt(s, at + 40, kFields[i].nType);
        PutInt(s, at + 44, kFields[i].nLength);
        PutInt(s, at + 48, kFields[i].nDecimals);
    }
    return s;
}

// A function object without parameters of its own, named like the file's function.
WQFSmartPointer<CBapiFunction> MakeFunction(const char* name = kFunction)
{
    return WQFSmartPointer<CBapiFunction>(
        new CBapiFunction(1, name, NULL, 0, NULL, 0, NULL, static_cast<FunctionType>(0)));
}

class CacheFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_trace = &vxtest::TraceCapture::At(1);
        std::string tracePath = CBapiTrace::GetInstance()->GetFilePath();
        // The cache files are looked for in the directory of the trace file. The slash is kept, so
        // names can be appended directly; a path without a slash gives an empty directory, which
        // means the current one.
        m_dir = tracePath.substr(0, tracePath.rfind('/') + 1);
    }
    void TearDown() override
    {
        // The result is ignored on purpose of the list: it may name a file that was never created
        // or the same file twice.
        for (const std::string& f : m_files)
            std::remove(f.c_str());
    }
    // Asking for a path also registers it for removal, so a test calls this even for a file it
    // expects to be absent.
    std::string CacheFile(const std::string& name)
    {
        m_files.push_back(m_dir + name + ".bpc");
        return m_files.back();
    }

    vxtest::TraceCapture* m_trace = nullptr;
    std::string m_dir;
    std::vector<std::string> m_files;
};

TEST_F(CacheFileTest, LoadsTheFileAndSavesItBackByteForByte)
{
    const std::string image = MakeCacheFile();
    ASSERT_EQ(688u, image.size());
    vxtest::WriteFile(CacheFile(kFunction), image);

    WQFSmartPointer<CBapiFunction> f = MakeFunction();
    // With NULL as the name the object uses its own function name to find the file.
    ASSERT_EQ(1, f->LoadParamData(NULL, 0));
    EXPECT_EQ(2, f->GetSParamCount());
    EXPECT_EQ(2, f->GetCParamCount());
    EXPECT_EQ(7, f->GetFieldCount());
    EXPECT_EQ(3, f->GetExceptionCount());
    // Simple and complex parameters end up in separate arrays, each counted from 0, so LINES, the
    // fourth record of the file, is complex parameter 1.
    EXPECT_STREQ("E_COUNT", f->GetSParams()[1].name);
    EXPECT_EQ(BTYPE_INT, f->GetSParams()[1].nType);
    EXPECT_EQ(1u, f->GetSParams()[1].nDirection);
    EXPECT_STREQ("LINES", f->GetCParams()[1].name);
    EXPECT_EQ(20u, f->GetCParams()[1].nLength);
    EXPECT_EQ(4u, f->GetCParams()[1].nFieldCount);
    EXPECT_EQ(0u, f->GetCParams()[1].nKind);
    EXPECT_STREQ("AMOUNT", f->GetFields()[6].name);
    EXPECT_EQ(15, f->GetFields()[6].nOffset);
    EXPECT_EQ(2, f->GetFields()[6].nDecimals);
    // Loading replaces the descriptions only.
    EXPECT_EQ(0, f->GetImportCount());

    // The name given here chooses the file and not the content: the header still holds the
    // object's own name, which is why the bytes are identical.
    ASSERT_EQ(1, f->SaveParamData("Z_VX_COPY", 0));
    EXPECT_EQ(image, vxtest::ReadFile(CacheFile("Z_VX_COPY")));

    // The copy carries the original's name, so only an object of that name accepts it.
    WQFSmartPointer<CBapiFunction> same = MakeFunction();
    EXPECT_EQ(1, same->LoadParamData("Z_VX_COPY", 0));
    WQFSmartPointer<CBapiFunction> other = MakeFunction("Z_VX_COPY");
    m_trace->Take();
    // The file is found under this object's name, but the name inside is Z_VX_CACHE, so the load
    // is refused.
    EXPECT_EQ(0, other->LoadParamData(NULL, 0));
    EXPECT_TRUE(vxtest::HasErrorBlock(m_trace->Take(), "CBapiFunction::LoadParamData", "Wrong BAPI cache loaded !"));
}

TEST_F(CacheFileTest, RefusesFilesThatDoNotMatchTheFormat)
{
    // Each case changes one integer of a valid image, so the expected message can be traced to
    // that value alone.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        const char* message;
    };
    // The block of 5 * 56 = 280 bytes contradicts the 4 parameters counted, and raising the simple
    // count to 3 gives the same conflict from the other side. 20165 fields of 52 bytes need
    // 1048580 bytes, just above 1048576, as is the refused block size of 1048577.
    const Case cases[] = {
        {"header size", 0, 99, "Different header sizes !"},
        {"simple record size", 72, 28, "Invalid structure lengths !"},
        {"complex record size", 80, 20, "Invalid structure lengths !"},
        {"field record size", 96, 56, "Invalid structure lengths !"},
        {"empty block", 84, 0, "Invalid size for parameter buffer !"},
        {"huge block", 84, 1048577, "Invalid size for parameter buffer !"},
        {"block larger than the counts", 84, 5 * 56, "Parameter block size doesn't match the parameter counts !"},
        {"counts larger than the block", 68, 3, "Parameter block size doesn't match the parameter counts !"},
        {"negative count", 76, -1, "Parameter block size doesn't match the parameter counts !"},
        {"negative field count", 92, -2, "Memory block for BAPI field list out of range !"},
        {"huge field count", 92, 20165, "Memory block for BAPI field list out of range !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = MakeCacheFile();
        PutInt(image, c.at, c.value);
        vxtest::WriteFile(CacheFile(kFunction), image);
        // A new object for each case makes sure that the zero counts checked below come from this
        // load and not from an earlier one.
        WQFSmartPointer<CBapiFunction> f = MakeFunction();
        m_trace->Take();
        EXPECT_EQ(0, f->LoadParamData(NULL, 0));
        EXPECT_TRUE(vxtest::HasErrorBlock(m_trace->Take(), "CBapiFunction::LoadParamData", c.message));
        // The exception count is taken before any check; nothing else changes.
        EXPECT_EQ(3, f->GetExceptionCount());
        EXPECT_EQ(0, f->GetSParamCount());
        EXPECT_EQ(0, f->GetFieldCount());
    }
}

TEST_F(CacheFileTest, TruncatedFilesFailWithoutHarm)
{
    const std::string image = MakeCacheFile();
    // The lengths cut inside the header, one byte before its end and exactly at it, then inside
    // the parameters, at their end at 324, inside the fields, and one byte before the end of the
    // file.
    for (size_t length :
         {size_t(0), size_t(50), size_t(99), size_t(100), size_t(200), size_t(324), size_t(400), size_t(687)}) {
        SCOPED_TRACE(length);
        vxtest::WriteFile(CacheFile(kFunction), image.substr(0, length));
        WQFSmartPointer<CBapiFunction> f = MakeFunction();
        EXPECT_EQ(0, f->LoadParamData(NULL, 0));
        // Even where the parameter block was complete, as at 324 bytes, none of it is kept when
        // the fields are missing.
        EXPECT_EQ(0, f->GetSParamCount());
        EXPECT_EQ(0, f->GetFieldCount());
    }
}

TEST_F(CacheFileTest, UnterminatedNamesInTheFileAreCut)
{
    std::string image = MakeCacheFile();
    // The difference 56 - 24 is the 32 bytes of the name slot. Without a zero in it, a reader
    // looking for a terminator would run into the integers that follow.
    std::memset(&image[100], 'A', 56 - 24);      // first parameter's name fills its 32 bytes
    std::memset(&image[100 + 4 * 56], 'B', 32);  // first field's name and padding
    vxtest::WriteFile(CacheFile(kFunction), image);
    WQFSmartPointer<CBapiFunction> f = MakeFunction();
    ASSERT_EQ(1, f->LoadParamData(NULL, 0));
    // The slot has 32 bytes, but names in memory have at most 30 characters, so two are dropped.
    EXPECT_EQ(std::string(30, 'A'), f->GetSParams()[0].name);
    EXPECT_EQ(std::string(30, 'B'), f->GetFields()[0].name);
}

TEST_F(CacheFileTest, NamespacedNamesStayInsideTheTraceDirectory)
{
    const char kNamespaced[] = "/BIC/Z_VX_CACHE";
    WQFSmartPointer<CBapiFunction> f = MakeFunction(kNamespaced);
    // Slashes become # in the file name, while the name inside the file keeps them and still has
    // to match the object's.
    vxtest::WriteFile(CacheFile("#BIC#Z_VX_CACHE"), MakeCacheFile(kNamespaced));
    ASSERT_EQ(1, f->LoadParamData(NULL, 0));
    // A backslash is replaced as well, so the two dots are left as part of an ordinary file name
    // and don't lead to the parent directory.
    EXPECT_EQ(1, f->SaveParamData("..\\Z_VX_UP", 0));
    EXPECT_TRUE(vxtest::FileExists(CacheFile("..#Z_VX_UP")));
}

TEST_F(CacheFileTest, SavingWithoutParametersFailsAndCreatesNoFile)
{
    WQFSmartPointer<CBapiFunction> f = MakeFunction("Z_VX_EMPTY");
    m_trace->Take();
    // Without a load the object has no parameters, so the block size is 0. It is refused before a
    // file is created.
    EXPECT_EQ(0, f->SaveParamData(NULL, 0));
    EXPECT_TRUE(
        vxtest::HasErrorBlock(m_trace->Take(), "CBapiFunction::SaveParamData", "Invalid size for parameter buffer !"));
    EXPECT_FALSE(vxtest::FileExists(CacheFile("Z_VX_EMPTY")));
}

TEST_F(CacheFileTest, ACatalogueObjectKeepsItsCompiledInArraysThroughALoad)
{
    WQFSmartPointer<CBapiFunction> catalogue = CreateFunctionClassFactory(RFC_READ_TABLE, 1);
    ASSERT_EQ(5, catalogue->GetSParamCount());
    // A catalogue object has no field records: its file ends after the parameter block.
    ASSERT_EQ(1, catalogue->SaveParamData(NULL, 0));
    // Five simple and three complex parameters give 8 records of 56 bytes after the header of 100,
    // so 548 bytes in all.
    EXPECT_EQ(100u + 8 * 56, vxtest::ReadFile(CacheFile("RFC_READ_TABLE")).size());
    const SParameter* compiledIn = catalogue->GetSParams();
    ASSERT_EQ(1, catalogue->LoadParamData(NULL, 0));
    // The load must switch to a new array instead of writing into the compiled-in one, which other
    // objects of this function share.
    EXPECT_NE(compiledIn, catalogue->GetSParams());
    // Destroying the object frees what the load allocated and must leave the shared array alone;
    // the next object shows whether it did.
    catalogue.reset();

    // The compiled-in array is intact for the next object.
    WQFSmartPointer<CBapiFunction> again = CreateFunctionClassFactory(RFC_READ_TABLE, 1);
    EXPECT_EQ(compiledIn, again->GetSParams());
    EXPECT_STREQ("QUERY_TABLE", again->GetSParams()[0].name);
}

TEST_F(CacheFileTest, DumpWritesTheInterfaceAsInitialisers)
{
    vxtest::WriteFile(CacheFile(kFunction), MakeCacheFile());
    WQFSmartPointer<CBapiFunction> f = MakeFunction();
    ASSERT_EQ(1, f->LoadParamData(NULL, 0));
    const std::string dump = m_dir + "dump.txt";
    m_files.push_back(dump);
    ASSERT_EQ(1, f->FunctionDump(dump.c_str()));
    // Entries are separated by commas with none after the last. The field list has one comment
    // line per complex parameter, and the running field index is divided by their field counts.
    EXPECT_EQ("\nFunction Module = \"Z_VX_CACHE\"\n"
              "\nSimple Parameters:\n"
              "  { \"DATASETID\", BTYPE_CHAR, 4, IMPORT },\n"
              "  { \"E_COUNT\", BTYPE_INT, 4, EXPORT }\n"
              "\nComplex Parameters:\n"
              "  { \"ADDRESS\", 48, 3, EXPORT, STRUCT },\n"
              "  { \"LINES\", 20, 4, IMPORT, TABLE }\n"
              "\nField List:\n"
              "  /* ADDRESS */\n"
              "  { \"NAME\", 0, 0, BTYPE_CHAR, 40, 0 },\n"
              "  { \"CITY\", 1, 40, BTYPE_CHAR, 4, 0 },\n"
              "  { \"ROW\", 2, 44, BTYPE_INT, 4, 0 },\n"
              "  /* LINES */\n"
              "  { \"ID\", 0, 0, BTYPE_NUM, 6, 0 },\n"
              "  { \"DAY\", 1, 6, BTYPE_DATE, 8, 0 },\n"
              "  { \"FLAG\", 2, 14, BTYPE_CHAR, 1, 0 },\n"
              "  { \"AMOUNT\", 3, 15, BTYPE_BCD, 5, 2 }\n",
              vxtest::ReadFile(dump));
}

TEST_F(CacheFileTest, DumpTypeTextsAndUnknownValues)
{
    std::string image = MakeCacheFile();
    // The offsets are record start plus member: 100 + 36 is the type of the first parameter, 324 +
    // 40 the type of the first field, and another 52 leads to the second field. The file is valid
    // in form, so it loads in spite of the unusual values.
    PutInt(image, 100 + 36, 29);                // STRING scalar: no text of its own
    PutInt(image, 100 + 44, 2);                 // IMPORT/EXPORT
    PutInt(image, 100 + 56 * 3 + 44, 7);        // unknown direction of LINES
    PutInt(image, 100 + 56 * 4 + 40, 29);       // STRING field
    PutInt(image, 100 + 56 * 4 + 52 + 40, 17);  // nested structure field
    vxtest::WriteFile(CacheFile(kFunction), image);
    WQFSmartPointer<CBapiFunction> f = MakeFunction();
    ASSERT_EQ(1, f->LoadParamData(NULL, 0));
    const std::string dump = m_dir + "dump2.txt";
    m_files.push_back(dump);
    ASSERT_EQ(1, f->FunctionDump(dump.c_str()));
    const std::string text = vxtest::ReadFile(dump);
    // Type 29 has a text for fields but not for simple parameters, where the number is printed
    // instead. Unknown values never make the dump fail.
    EXPECT_NE(std::string::npos, text.find("  { \"DATASETID\", UNKNOWN (29), 4, IMPORT/EXPORT },\n"));
    EXPECT_NE(std::string::npos, text.find("  { \"LINES\", 20, 4, UNKNOWN (7), TABLE }\n"));
    EXPECT_NE(std::string::npos, text.find("  { \"NAME\", 0, 0, BTYPE_STRING, 40, 0 },\n"));
    EXPECT_NE(std::string::npos, text.find("  { \"CITY\", 1, 40, STRUCTURE, 4, 0 },\n"));
}

TEST_F(CacheFileTest, DumpRefusals)
{
    vxtest::WriteFile(CacheFile(kFunction), MakeCacheFile());
    WQFSmartPointer<CBapiFunction> f = MakeFunction();
    ASSERT_EQ(1, f->LoadParamData(NULL, 0));
    m_trace->Take();
    EXPECT_EQ(0, f->FunctionDump(NULL));
    EXPECT_TRUE(vxtest::HasErrorBlock(m_trace->Take(), "CBapiFunction::FunctionDump", "Missing parameter!"));
    // A directory that doesn't exist is not created; the dump reports a file error and returns 0.
    EXPECT_EQ(0, f->FunctionDump((m_dir + "no/such/dir/dump.txt").c_str()));
    EXPECT_TRUE(vxtest::HasErrorBlock(m_trace->Take(), "CBapiFunction::FunctionDump", "File error!"));

    // A catalogue function has no field array to dump.
    WQFSmartPointer<CBapiFunction> catalogue = CreateFunctionClassFactory(RFC_READ_TABLE, 1);
    try {
        // The missing field array is treated as a programming error and raises an assertion,
        // unlike the two refusals above, which return 0.
        catalogue->FunctionDump((m_dir + "never.txt").c_str());
        FAIL() << "no assertion raised";
    } catch (const WQFAssertError& e) {
        EXPECT_EQ("WQF_ASSERT(bFields != NULL);", std::string(e.getText()));
    }
}

// Cache file and dump are replaced whole, owner-only, and never written through a planted link.
class CacheFileWritingTest : public CacheFileTest {
protected:
    void SetUp() override
    {
        // The base class must run first, since it determines the directory into which the next
        // line writes.
        CacheFileTest::SetUp();
        vxtest::WriteFile(CacheFile(kFunction), MakeCacheFile());
        m_function = MakeFunction();
        ASSERT_EQ(1, m_function->LoadParamData(NULL, 0));
        m_trace->Take();
    }
    // Leftover temporary files (".<name>.XXXXXX") of the given file in the trace directory.
    std::vector<std::string> TemporariesOf(const std::string& name) const
    {
        // Searching backwards from position 0 can match only at the start, so the comparison with
        // 0 is a test for the prefix.
        std::vector<std::string> found;
        for (const std::string& entry : vxfiletest::NamesIn(m_dir))
            if (entry.rfind("." + name + ".", 0) == 0)
                found.push_back(entry);
        return found;
    }

    // Under this mask a file created with the usual mode would be 0644. The 0600 expected in the
    // tests must therefore come from the writing code itself.
    vxfiletest::ScopedUmask m_umask{022};
    WQFSmartPointer<CBapiFunction> m_function;
};

TEST_F(CacheFileWritingTest, ASaveOrADumpReplacesTheWholeFileOwnerOnly)
{
    const std::string cache = CacheFile("Z_VX_WHOLE");
    const std::string dump = m_dir + "whole_dump.txt";
    m_files.push_back(dump);
    for (const std::string& path : {cache, dump}) {
        // The old content is longer than the 688 bytes of the new file and made of a character the
        // dump doesn't use, so a tail left behind would be noticed.
        vxtest::WriteFile(path, std::string(5000, '#'));
        ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
    }
    ASSERT_EQ(1, m_function->SaveParamData("Z_VX_WHOLE", 0));
    ASSERT_EQ(1, m_function->FunctionDump(dump.c_str()));

    EXPECT_EQ(MakeCacheFile(), vxtest::ReadFile(cache));
    EXPECT_EQ(0, vxtest::ReadFile(dump).rfind("\nFunction Module = \"Z_VX_CACHE\"\n", 0));
    EXPECT_EQ(std::string::npos, vxtest::ReadFile(dump).find('#'));
    // The old files had mode 0644, so 0600 shows that the mode was not taken over from the file
    // replaced.
    EXPECT_EQ(0600, vxfiletest::ModeOf(cache));
    EXPECT_EQ(0600, vxfiletest::ModeOf(dump));
    EXPECT_TRUE(TemporariesOf("Z_VX_WHOLE.bpc").empty());
    EXPECT_TRUE(TemporariesOf("whole_dump.txt").empty());
}

TEST_F(CacheFileWritingTest, APlantedLinkIsRefusedAndItsTargetLeftAlone)
{
    const std::string precious = m_dir + "precious";
    m_files.push_back(precious);
    vxtest::WriteFile(precious, "precious bytes\n");
    const std::string cache = CacheFile("Z_VX_LINKED");
    const std::string dump = m_dir + "linked_dump.txt";
    m_files.push_back(dump);
    // The link sits where the save will put its file, and its target exists, so writing through it
    // would change the target's bytes.
    ASSERT_EQ(0, ::symlink(precious.c_str(), cache.c_str()));
    ASSERT_EQ(0, ::symlink(precious.c_str(), dump.c_str()));

    EXPECT_EQ(0, m_function->SaveParamData("Z_VX_LINKED", 0));
    std::string trace = m_trace->Take();
    EXPECT_TRUE(vxtest::HasErrorBlock(trace, "CBapiFunction::SaveParamData", "Couldn't create BPC file !"));
    EXPECT_NE(std::string::npos, trace.find("    Reason: refusing " + cache + ": it is a symbolic link\n")) << trace;

    EXPECT_EQ(0, m_function->FunctionDump(dump.c_str()));
    trace = m_trace->Take();
    EXPECT_TRUE(vxtest::HasErrorBlock(trace, "CBapiFunction::FunctionDump", "File error!"));
    EXPECT_NE(std::string::npos, trace.find("    Reason: refusing " + dump + ": it is a symbolic link\n")) << trace;

    // Both the bytes and the mode of the target are checked, since a write or a change of mode
    // through the link would each leave a mark.
    EXPECT_EQ("precious bytes\n", vxtest::ReadFile(precious));
    EXPECT_EQ(0644, vxfiletest::ModeOf(precious));
}

// The write limit holds for the whole process, so the save that hits it runs in a child.
TEST_F(CacheFileWritingTest, ASaveCutShortLeavesThePreviousFileAndNoTemporary)
{
    const std::string cache = CacheFile("Z_VX_FULL");
    const std::string previous = std::string("the previous cache file");
    vxtest::WriteFile(cache, previous);
    // Buffered output is flushed before the fork, otherwise parent and child could both write the
    // same buffer.
    std::fflush(NULL);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored, a write past 300 bytes fails with an error and the save can
        // react to it. By default the signal would end the child.
        struct rlimit limit = {300, 300};  // the new file has 688 bytes
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(m_function->SaveParamData("Z_VX_FULL", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // A child ended by a signal has no exit status to look at, so this is settled first. Status 0
    // means that the save returned 0, as it should.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the cut save reported success";
    EXPECT_EQ(previous, vxtest::ReadFile(cache));
    EXPECT_TRUE(TemporariesOf("Z_VX_FULL.bpc").empty());

    // Without the limit the next save replaces it whole.
    ASSERT_EQ(1, m_function->SaveParamData("Z_VX_FULL", 0));
    // The limit was set in the child alone, so the parent's save goes through and replaces the old
    // content.
    EXPECT_EQ(MakeCacheFile(), vxtest::ReadFile(cache));
}

}  // namespace
