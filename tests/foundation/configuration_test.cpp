/*
 * Exercises how the configuration object turns a location into a file path, and how the library's
 * start-up calls behave when repeated. The fixture tests run in a bin folder below their own
 * scratch folder, because relative locations depend on the process's working directory. That
 * directory, the configuration instance and the application name are state of the whole process,
 * so the tests share them and the fixture has to restore what it changes.
 */
#include <wqf/WQFConfiguration.h>
#include <wqf/WQFCore.h>
#include <wqf/WQFIDOM.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempDir.h"

namespace {

// Runs the test inside a working directory of its own and restores the old one.
class ConfigurationTest : public ::testing::Test {
protected:
    // The old directory has to be read before the change, and bin has to exist before the process
    // can enter it.
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        m_work = m_dir.path() / "bin";
        std::filesystem::create_directories(m_work);
        std::filesystem::current_path(m_work);
    }
    // Runs before the members are destroyed, so the process has already left the scratch folder
    // when m_dir goes away.
    void TearDown() override { std::filesystem::current_path(m_previous); }

    TempDir m_dir;
    std::filesystem::path m_previous;
    std::filesystem::path m_work;
};

TEST_F(ConfigurationTest, RelativeLocationResolvesAgainstTheWorkingDirectory) {
    const std::string file =
        m_dir.write("configuration/vorlinkex.config.xml", "<VORLINKEXConfiguration version=\"1.0\"/>");
    IWQFConfiguration& config = WQFConfigurationFactory::getInstance();
    EXPECT_EQ(&config, &WQFConfigurationFactory::getInstance());
    EXPECT_EQ(config.prepare(), 1);

    const std::string path = config.getConfigurationPath("../configuration/vorlinkex.config.xml");
    // The location is joined to the directory and its ".." is kept, so the text is compared as it
    // stands; equivalent() then confirms that it reaches the file written above.
    EXPECT_EQ(path, m_work.string() + "/../configuration/vorlinkex.config.xml");
    EXPECT_TRUE(std::filesystem::equivalent(path, file));

    WQFIDOM_Parser parser(0);
    WQFIDOM_Document doc;
    ASSERT_EQ(parser.parse(path.c_str(), doc), 1) << parser.getLastError();
    EXPECT_EQ(doc.getDocumentElement().getLocalName(), "VORLINKEXConfiguration");
}

TEST_F(ConfigurationTest, FollowsTheWorkingDirectoryWhenItChanges) {
    IWQFConfiguration& config = WQFConfigurationFactory::getInstance();
    const std::filesystem::path other = m_dir.path() / "other";
    std::filesystem::create_directories(other);
    // The instance is obtained before this change, so a directory remembered by it would show up
    // in the result.
    std::filesystem::current_path(other);
    EXPECT_EQ(config.getConfigurationPath("x.xml"), other.string() + "/x.xml");
}

TEST_F(ConfigurationTest, AbsoluteBackslashAndEmptyLocations) {
    IWQFConfiguration& config = WQFConfigurationFactory::getInstance();
    EXPECT_EQ(config.getConfigurationPath("/etc/vorlinkex.xml"), "/etc/vorlinkex.xml");
    EXPECT_EQ(config.getConfigurationPath("..\\configuration\\a.xml"), m_work.string() + "/../configuration/a.xml");
    EXPECT_EQ(config.getConfigurationPath(""), "");
    // Null and empty both give an empty path, not the working directory with a slash.
    EXPECT_EQ(config.getConfigurationPath(nullptr), "");
}

TEST(Initialize, IsIdempotentAndKeepsTheFirstName) {
    // The order matters: the first call fixes the name, and the later ones, null included, still
    // report success without changing it.
    EXPECT_EQ(wqfInitialize("BAPI"), 1);
    EXPECT_EQ(wqfInitialize("OTHER"), 1);
    EXPECT_EQ(wqfInitialize(nullptr), 1);
    EXPECT_STREQ(wqfGetApplicationName(), "BAPI");
    EXPECT_EQ(WQFIDOM_DOMImplementation::initialize(), 1);
    EXPECT_EQ(WQFIDOM_DOMImplementation::initialize(), 1);
}

}  // namespace
