// The metadata cache, counted on the sandbox's side: one discovery for many calls and connections,
// invalidation, a changed interface rediscovered once, and the persistent form.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <vorlinkex/client.h>

#include "sandbox_partner.h"
#include "support/temp_dir.h"

namespace {

using namespace vorlinkex;

// Counts discoveries on both sides, in the partner and in the cache, so a repeated discovery shows
// up even though the calls' results would be the same.
TEST(CacheTest, OneDiscoveryServesManyCallsAndConnections)
{
    vxtest::SandboxPartner partner;
    auto cache = std::make_shared<MetadataCache>();
    // Three connections with five calls each make the 15 calls expected below. A connection ends
    // with its pass while the cache lives on, so the second and third can be served only from what
    // the first one left there.
    for (int c = 0; c < 3; ++c) {
        Connection connection(partner.logon(), ConnectOptions{cache});
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(i, connection.call("Z_VX_ECHO_TYPES", {{"I_COUNT", i}})["E_COUNT"].toInt());
    }
    EXPECT_EQ(1, partner.discoveries());
    EXPECT_EQ(1u, cache->discoveries());
    EXPECT_EQ(15, partner.calls("Z_VX_ECHO_TYPES"));

    Connection connection(partner.logon(), ConnectOptions{cache});
    // The name is given in lower case on purpose: the count rising from 1 to 2 shows that it still
    // reaches the entry made under the upper-case name.
    cache->Invalidate(connection.system(), "z_vx_echo_types");
    connection.call("Z_VX_ECHO_TYPES");
    EXPECT_EQ(2, partner.discoveries());
    // Clearing needs no system or name, and the following call must discover again, which takes
    // the count from 2 to 3.
    cache->Clear();
    connection.call("Z_VX_ECHO_TYPES");
    EXPECT_EQ(3, partner.discoveries());
}

TEST(CacheTest, CatalogueModulesNeedNoDiscovery)
{
    vxtest::SandboxPartner partner;
    auto cache = std::make_shared<MetadataCache>();
    Connection connection(partner.logon(), ConnectOptions{cache});
    // FIELDS is a table whose rows the catalogue drops before a call; rows the caller gives travel.
    Function f = connection.call("RFC_READ_TABLE",
                                 Inputs().set("QUERY_TABLE", "T000").table("FIELDS", {{{"FIELDNAME", "MANDT"}}}));
    EXPECT_GT(f.table("DATA").size(), 0u);
    ASSERT_EQ(1u, f.table("FIELDS").size());
    // MANDT is the only field asked for, so WA holds nothing but the client; index 1 is the second
    // row.
    EXPECT_EQ("001", f.table("DATA")[1]["WA"].str());
    EXPECT_EQ(0, partner.discoveries());
}

// The repository folder with the echo module's interface changed: I_TEXT becomes an INT, and a new
// import I_EXTRA appears.
std::filesystem::path ChangedRepository(const vxtest::TempDir& dir)
{
    // The change is made in a copy under the temporary directory, so the source repository stays
    // as it is for other tests.
    const std::filesystem::path target = dir.file("repository");
    std::filesystem::copy(std::filesystem::path(VXSANDBOX_SOURCE_DIR) / "repository", target,
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path file = target / "functions" / "z_vx_client.json";
    std::string text = vxtest::ReadFile(file.string());
    const std::string from = R"({"class": "import", "name": "I_TEXT", "abap": "C", "length": 20, "optional": true},)";
    const size_t at = text.find(from);
    // The replaced text must match the file exactly, blanks included. A fatal assertion cannot be
    // used in a function that returns a value; without a match the failure is recorded here and
    // the replace then throws std::out_of_range.
    EXPECT_NE(std::string::npos, at);
    text.replace(at, from.size(),
                 R"({"class": "import", "name": "I_TEXT", "abap": "I", "optional": true},
        {"class": "import", "name": "I_EXTRA", "abap": "C", "length": 5, "optional": true},)");
    vxtest::WriteFile(file.string(), text);
    return target;
}

TEST(CacheTest, AChangedInterfaceIsRediscoveredOnceAndTheCallRepeated)
{
    vxtest::TempDir dir;
    auto cache = std::make_shared<MetadataCache>();
    {
        // This partner and its connection end with the block, and only the shared cache carries
        // the old interface over to the second partner.
        vxtest::SandboxPartner before;
        Connection connection(before.logon(), ConnectOptions{cache});
        connection.call("Z_VX_ECHO_TYPES", {{"I_TEXT", "old"}});
        EXPECT_EQ(1, before.discoveries());
    }
    // The same system (id, client, language, release) after a transport changed the module.
    vxtest::SandboxPartner after(ChangedRepository(dir));
    Connection connection(after.logon(), ConnectOptions{cache});
    // The cached interface has no I_EXTRA, and that is what sets off the rediscovery; the same
    // call then completes with the new one. The new partner counts from 0, so one rediscovery
    // reads as 1.
    Function f = connection.call("Z_VX_ECHO_TYPES", {{"I_EXTRA", "new"}, {"I_COUNT", 5}});
    EXPECT_EQ(5, f["E_COUNT"].toInt());
    EXPECT_EQ(1, after.discoveries());
    // I_TEXT was a character field in the old interface, so its integer type proves that the
    // description was replaced and not just extended.
    EXPECT_EQ(FieldType::kInt, f.importing("I_TEXT").type());
    connection.call("Z_VX_ECHO_TYPES", {{"I_EXTRA", "again"}});
    EXPECT_EQ(1, after.discoveries());
    // A name the system does not know either is refused after that one rediscovery.
    EXPECT_THROW(connection.call("Z_VX_ECHO_TYPES", {{"I_TYPO", 1}}), UsageError);
    // The unknown name costs one more discovery, from 1 to 2, before it is refused; a loop of
    // retries would show as a higher count.
    EXPECT_EQ(2, after.discoveries());
}

TEST(CacheTest, PersistentCacheReadsTheInterfaceBackWithoutAskingTheSystem)
{
    vxtest::TempDir dir;
    // The options name no folder, and the search below looks in the temporary directory, so that
    // must be the working directory before the first persistent cache is made.
    vxtest::ScopedWorkingDir here(dir.path());
    vxtest::SandboxPartner partner;
    MetadataCacheOptions persistent;
    persistent.persistent = true;
    {
        // The test keeps no pointer to this cache, so the later one has only the file to read
        // from.
        Connection connection(partner.logon(), ConnectOptions{std::make_shared<MetadataCache>(persistent)});
        connection.call("Z_VX_ECHO_TYPES", Inputs().table("T_ROWS", {{{"TEXT", "a"}}}));
    }
    EXPECT_EQ(1, partner.discoveries());
    bool found = false;
    // The name is searched for within the file name, so the test does not depend on what else the
    // name contains.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        found = found || entry.path().filename().string().find("Z_VX_ECHO_TYPES.bpc") != std::string::npos;
    EXPECT_TRUE(found);

    // A new cache object starts with nothing in memory. Both counts matter: the partner's stays at
    // 1 and this cache's own at 0, so the interface came from the file.
    auto fresh = std::make_shared<MetadataCache>(persistent);
    Connection connection(partner.logon(), ConnectOptions{fresh});
    Function f = connection.call("Z_VX_ECHO_TYPES", Inputs().set("I_AMOUNT", 12).table("T_ROWS", {{{"TEXT", "b"}}}));
    EXPECT_EQ("12", f["E_AMOUNT"].str());
    EXPECT_EQ("b", f.table("T_ROWS")[0]["TEXT"].str());
    EXPECT_EQ(1, partner.discoveries());
    EXPECT_EQ(0u, fresh->discoveries());
    // Invalidation has to outweigh the file as well as the memory; if it dropped only the entry in
    // memory, the partner's count would stay at 1.
    fresh->Invalidate(connection.system(), "Z_VX_ECHO_TYPES");
    connection.call("Z_VX_ECHO_TYPES");
    EXPECT_EQ(2, partner.discoveries()) << "an invalidated interface is not read back from the file";
}

}  // namespace
