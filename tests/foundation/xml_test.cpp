/*
 * Exercises the XML parser and its DOM handles: walking a tree, node lifetime, external resources,
 * entities, error reporting and null nodes. The fixture swaps libxml2's process-wide entity loader
 * for one that records and refuses, and puts the previous one back after the test. Input goes in
 * as a file in the fixture's directory or as a memory buffer; a parse returns 1 or 0, and the test
 * then reads the document or the parser's last error. Because the loader and its record are
 * globals, these tests cannot run on parallel threads of one process.
 */
#include <wqf/WQFIDOM.h>

#include <gtest/gtest.h>

#include <libxml/parserInternals.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

// Records every external resource libxml2 is asked to load and refuses it,
// so a test sees an attempt even when nothing would reach the tree.
std::vector<std::string> g_loadAttempts;
// Saved in SetUp for two uses: TearDown restores it, and the external entity test switches back to
// it for its second pass.
xmlExternalEntityLoader g_previousLoader = nullptr;

// A null url gets a placeholder, since building a std::string from a null pointer is undefined.
// Returning null tells libxml2 that the resource could not be loaded.
xmlParserInputPtr recordingLoader(const char* url, const char* /*id*/, xmlParserCtxtPtr /*ctxt*/) {
    g_loadAttempts.push_back(url ? url : "(null)");
    return nullptr;
}

class XmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the loader is read, so a loader installed during initialization would be
        // the one that is saved and restored.
        WQFIDOM_DOMImplementation::initialize();
        // The record outlives a single test, so leftovers would be counted against the next one.
        g_loadAttempts.clear();
        g_previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(recordingLoader);
    }
    void TearDown() override { xmlSetExternalEntityLoader(g_previousLoader); }

    // Every name, value and text of the tree, as a caller walking it sees it.
    static void collect(const WQFIDOM_Node& node, std::string& out, int& count) {
        // Siblings are handled by the loop and children by recursion, with out and count carried
        // through both. Started on a document it covers the whole tree: a root with one empty
        // child element gives a count of 3, the document itself included.
        for (WQFIDOM_Node n = node; !n.isNull(); n = n.getNextSibling()) {
            ++count;
            out += n.getNodeName().utf8() + "|" + n.getNodeValue().utf8() + "|" + n.getTextContent().utf8() + "\n";
            if (n.getNodeType() == WQFIDOM_Node::ELEMENT_NODE) {
                // Attributes are not child nodes, so the walk would miss them. This one is read by
                // name because one of the external entity documents puts its reference there.
                const WQFIDOM_Element e(n);
                out += e.getAttribute("value").utf8() + "\n";
            }
            collect(n.getFirstChild(), out, count);
        }
    }

    TempDir m_dir;
};

TEST_F(XmlTest, ParsesNamespacedConfigurationIntoTheDomWalk) {
    const std::string path = m_dir.write("config.xml",
                                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<!-- settings -->\n"
                                         "<xyz:VORLINKEXConfiguration xmlns:xyz=\"urn:vorlinkex\" version=\"1.0\">\n"
                                         "  <xyz:bapiTraceLevel value=\"10\"/>\n"
                                         "  <!-- comment -->\n"
                                         "  <maxWaitTime value=\"7&#x35;0\" unit=\"ms\">text</maxWaitTime>\n"
                                         "</xyz:VORLINKEXConfiguration>\n");
    WQFIDOM_Parser parser(0);
    WQFIDOM_Document doc;
    EXPECT_TRUE(doc.isNull());
    ASSERT_EQ(parser.parse(path.c_str(), doc), 1) << parser.getLastError();
    EXPECT_STREQ(parser.getLastError(), "");
    EXPECT_EQ(doc.getNodeType(), WQFIDOM_Node::DOCUMENT_NODE);

    // The XML declaration and the line breaks outside the root yield no nodes, so the leading
    // comment is the document's first child and the root is its next sibling.
    WQFIDOM_Node first = doc.getFirstChild();
    EXPECT_EQ(first.getNodeType(), WQFIDOM_Node::COMMENT_NODE);
    WQFIDOM_Node root = first.getNextSibling();
    ASSERT_EQ(root.getNodeType(), WQFIDOM_Node::ELEMENT_NODE);
    EXPECT_EQ(root.getLocalName(), "VORLINKEXConfiguration");
    EXPECT_EQ(root.getNodeName(), "xyz:VORLINKEXConfiguration");
    EXPECT_EQ(root.getPrefix(), "xyz");
    EXPECT_EQ(root.getNamespaceURI(), "urn:vorlinkex");
    // Two handles reached by different routes, a sibling step and getDocumentElement, must compare
    // equal.
    EXPECT_EQ(doc.getDocumentElement(), root);

    const WQFIDOM_Element rootElement(root);
    EXPECT_TRUE(rootElement.hasAttribute("version"));
    EXPECT_EQ(rootElement.getAttribute("version"), "1.0");
    EXPECT_FALSE(rootElement.hasAttribute("missing"));
    // A missing attribute reads as empty text, so only hasAttribute can tell it from one that is
    // present but empty.
    EXPECT_EQ(rootElement.getAttribute("missing"), "");
    EXPECT_FALSE(rootElement.hasAttribute("VERSION"));  // case matters

    // Children in order: text, element, text, comment, text, element, text.
    const WQFIDOM_NodeList children = root.getChildNodes();
    ASSERT_EQ(children.getLength(), 7u);
    // DOM type numbers: 1 is an element, 3 a text, 8 a comment. The whitespace between tags is
    // kept as text, which makes seven children out of two elements and one comment.
    const int types[] = {3, 1, 3, 8, 3, 1, 3};
    for (unsigned long i = 0; i < children.getLength(); ++i) {
        EXPECT_EQ(children.item(i).getNodeType(), types[i]) << i;
    }
    // One past the last index gives a null node, not a failure.
    EXPECT_TRUE(children.item(7).isNull());
    EXPECT_EQ(children.item(1).getLocalName(), "bapiTraceLevel");
    EXPECT_EQ(children.item(1).getNodeName(), "xyz:bapiTraceLevel");
    EXPECT_EQ(WQFIDOM_Element(children.item(1)).getAttribute("value"), "10");
    const WQFIDOM_Element wait(children.item(5));
    EXPECT_EQ(wait.getLocalName(), "maxWaitTime");
    // The source spells this 7&#x35;0. Character 0x35 is the digit 5, so the caller sees the
    // resolved value 750.
    EXPECT_EQ(wait.getAttribute("value"), "750");
    EXPECT_EQ(wait.getAttribute("unit"), "ms");
    EXPECT_EQ(wait.getTextContent(), "text");
    EXPECT_EQ(children.item(0).getLocalName(), "");
    EXPECT_EQ(children.item(0).getNodeName(), "#text");

    // An element view of a non-element is null.
    EXPECT_TRUE(WQFIDOM_Element(children.item(3)).isNull());
    EXPECT_EQ(WQFIDOM_Element(children.item(3)).getAttribute("value"), "");
}

// When the inner block ends, the parser, the document handle and the source text are gone, and
// root is the only handle the test still holds. Reading a child and its attribute afterwards works
// only if a node handle keeps the whole tree alive and the tree does not point into the source
// buffer.
TEST_F(XmlTest, NodesKeepTheirDocumentAlive) {
    WQFIDOM_Node root;
    {
        WQFIDOM_Parser parser;
        WQFIDOM_Document doc;
        const std::string xml = "<a><b value=\"x\"/></a>";
        ASSERT_EQ(parser.parseMemory(xml.data(), xml.size(), doc), 1);
        root = doc.getDocumentElement();
    }
    EXPECT_EQ(WQFIDOM_Element(root.getFirstChild()).getAttribute("value"), "x");
}

// A prefix without an xmlns declaration breaks the namespace rules but not well-formedness, so the
// parse must still return 1 and the local name must come without the prefix.
TEST_F(XmlTest, UndeclaredPrefixStillGivesTheLocalName) {
    const std::string xml =
        "<abc:VORLINKEXConfiguration version=\"1.0\"><abc:ssoSupport value=\"true\"/></abc:VORLINKEXConfiguration>";
    WQFIDOM_Parser parser;
    WQFIDOM_Document doc;
    ASSERT_EQ(parser.parseMemory(xml.data(), xml.size(), doc), 1) << parser.getLastError();
    EXPECT_EQ(doc.getDocumentElement().getLocalName(), "VORLINKEXConfiguration");
    EXPECT_EQ(doc.getDocumentElement().getFirstChild().getLocalName(), "ssoSupport");
}

// The documents point at the same file by different routes: a general entity by URL and by plain
// path, a parameter entity, an external DTD subset, an entity in an attribute value, and an
// XInclude. The refusing loader shows whether a load was tried; the second pass shows what a
// caller would see if loads could succeed.
TEST_F(XmlTest, ExternalEntitiesAndDtdsAreNeverRead) {
    const std::string secretPath = m_dir.write("secret.txt", "TOPSECRET-4711");
    const std::string url = "file://" + secretPath;
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + url + "\">]>\n<r>&e;<c value=\"v\"/></r>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secretPath + "\">]>\n<r>before &e; after</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]>\n<r/>",
        "<!DOCTYPE r SYSTEM \"" + url + "\">\n<r/>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + url + "\">]>\n<r value=\"&e;\"/>",
        "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url + "\" parse=\"text\"/></r>",
    };
    for (const std::string& xml : documents) {
        const std::string path = m_dir.write("entity.xml", xml);
        // First with the recording loader: no load may even be attempted.
        {
            WQFIDOM_Parser parser;
            WQFIDOM_Document doc;
            // The result is ignored because rejection is acceptable too: XML forbids a reference
            // to an external entity inside an attribute value, for example.
            parser.parse(path.c_str(), doc);
            EXPECT_EQ(g_loadAttempts.size(), 0u)
                << xml << "\nloaded: " << (g_loadAttempts.empty() ? "" : g_loadAttempts[0]);
            g_loadAttempts.clear();
        }
        // Then with libxml2's own loader: the secret reaches nothing a caller sees.
        xmlSetExternalEntityLoader(g_previousLoader);
        WQFIDOM_Parser parser;
        WQFIDOM_Document doc;
        const int ok = parser.parse(path.c_str(), doc);
        // Switched back before the checks, so the next document starts its first pass with the
        // recording loader.
        xmlSetExternalEntityLoader(recordingLoader);
        // An error message could quote what was read, so it is searched whether or not the parse
        // succeeded.
        EXPECT_EQ(std::string(parser.getLastError()).find("TOPSECRET"), std::string::npos);
        if (ok == 1) {
            std::string seen;
            int count = 0;
            collect(doc, seen, count);
            EXPECT_EQ(seen.find("TOPSECRET"), std::string::npos) << seen;
        }
    }
}

// Expanding e would put a hidden element in front of c. libxml2 links a reference node to the
// entity's declaration as its child, so the handle has to report no children, or a walk like
// collect would descend into the declaration. The document type node likewise hides the
// declarations it holds.
TEST_F(XmlTest, EntityReferencesStayNodesOfTheirOwnWithoutChildren) {
    const std::string xml = "<!DOCTYPE r [<!ENTITY e \"<hidden value='1'/>\">]>\n<r>&e;<c value=\"v\"/></r>";
    WQFIDOM_Parser parser;
    WQFIDOM_Document doc;
    ASSERT_EQ(parser.parseMemory(xml.data(), xml.size(), doc), 1) << parser.getLastError();
    EXPECT_EQ(doc.getFirstChild().getNodeType(), WQFIDOM_Node::DOCUMENT_TYPE_NODE);
    EXPECT_TRUE(doc.getFirstChild().getFirstChild().isNull());
    const WQFIDOM_Node ref = doc.getDocumentElement().getFirstChild();
    EXPECT_EQ(ref.getNodeType(), WQFIDOM_Node::ENTITY_REFERENCE_NODE);
    EXPECT_EQ(ref.getNodeName(), "e");
    EXPECT_TRUE(ref.getFirstChild().isNull());
    EXPECT_EQ(ref.getChildNodes().getLength(), 0u);
    EXPECT_EQ(ref.getNextSibling().getLocalName(), "c");
}

// Each of l1 to l9 refers ten times to the one before it, so l9 stands for 10^9 copies of "lol",
// three billion characters from a short input. Two outcomes pass: a refusal with an error text, or
// a small tree with the reference left unexpanded.
TEST_F(XmlTest, NestedEntityExpansionStaysBounded) {
    std::string xml = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        xml += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) xml += "&l" + std::to_string(i - 1) + ";";
        xml += "\">";
    }
    xml += "]><r a=\"&l9;\">&l9;</r>";
    WQFIDOM_Parser parser;
    WQFIDOM_Document doc;
    if (parser.parseMemory(xml.data(), xml.size(), doc) == 1) {
        std::string seen;
        int count = 0;
        collect(doc, seen, count);
        // An unexpanded tree has four nodes: document, document type, root and one entity
        // reference.
        EXPECT_LT(count, 10);
        EXPECT_EQ(doc.getDocumentElement().getTextContent(), "");
    } else {
        EXPECT_STRNE(parser.getLastError(), "");
    }
}

// One parser and one document serve all the cases. A failed parse must return 0, leave the earlier
// tree in doc, and leave the parser usable for the next input.
TEST_F(XmlTest, MalformedOrMissingInputFailsAndLeavesTheDocument) {
    WQFIDOM_Parser parser;
    WQFIDOM_Document doc;
    const std::string good = "<keep/>";
    ASSERT_EQ(parser.parseMemory(good.data(), good.size(), doc), 1);

    // errorPart is only a fragment of the message: the file name, with a line number where one is
    // expected. In mismatch.xml the wrong end tag stands on the second line, hence ":2".
    struct Case {
        const char* name;
        const char* content;
        const char* errorPart;
    } cases[] = {
        {"mismatch.xml", "<a>\n<b></a>", "mismatch.xml:2"}, {"empty.xml", "", "empty.xml"},
        {"text.xml", "not xml at all", "text.xml:1"},       {"two-roots.xml", "<a/><b/>", "two-roots.xml:1"},
        {"undefined-entity.xml", "<a>&nope;</a>", "nope"},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir.write(c.name, c.content);
        EXPECT_EQ(parser.parse(path.c_str(), doc), 0) << c.name;
        EXPECT_NE(std::string(parser.getLastError()).find(c.errorPart), std::string::npos) << parser.getLastError();
        EXPECT_EQ(doc.getDocumentElement().getLocalName(), "keep");
    }

    const std::string missing = (m_dir.path() / "missing.xml").string();
    EXPECT_EQ(parser.parse(missing.c_str(), doc), 0);
    EXPECT_NE(std::string(parser.getLastError()).find("missing.xml: cannot open file"), std::string::npos);
    // A null path is reported as an ordinary failure, and so is a path that exists but is not a
    // file.
    EXPECT_EQ(parser.parse(nullptr, doc), 0);
    EXPECT_EQ(parser.parse(m_dir.path().c_str(), doc), 0);  // a directory
}

// The capture works on descriptor 2, not on the stderr stream, so it also catches text that
// library code writes to the descriptor directly.
TEST_F(XmlTest, ParseErrorsAreKeptNotPrinted) {
    // Redirect stderr into a file for the parse, then look at what arrived.
    const std::string captured = m_dir.write("stderr.txt", "");
    // Text still buffered from earlier would otherwise land in the capture file and make its size
    // non-zero.
    fflush(stderr);
    const int saved = dup(2);
    const int file = open(captured.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    // Descriptor 2 now refers to the file by itself, so the first descriptor is no longer needed.
    close(file);
    // In Shift_JIS 0x81 opens a two-byte character and 0xFF cannot be its second byte, so the
    // content cannot be decoded.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x81\xff</a>";
    WQFIDOM_Parser parser;
    WQFIDOM_Document doc;
    const int ok = parser.parseMemory(xml.data(), xml.size(), doc, "sjis.xml");
    // Flushed while descriptor 2 still points at the file; later, anything the parse had printed
    // would escape the check.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(std::string(parser.getLastError()).find("sjis.xml:1: "), std::string::npos) << parser.getLastError();
    EXPECT_EQ(std::filesystem::file_size(captured), 0u);
}

// A default-constructed handle answers with null, zero or empty text instead of failing, so
// chained calls and sibling loops can rely on isNull to stop. Type 0 cannot be confused with a
// real node, since DOM type numbers start at 1.
TEST_F(XmlTest, NullNodesAnswerEmpty) {
    const WQFIDOM_Node null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.getFirstChild().isNull());
    EXPECT_TRUE(null.getNextSibling().isNull());
    EXPECT_EQ(null.getNodeType(), 0);
    EXPECT_EQ(null.getLocalName(), "");
    EXPECT_EQ(null.getChildNodes().getLength(), 0u);
    EXPECT_FALSE(WQFIDOM_Element(null).hasAttribute("x"));
    EXPECT_TRUE(WQFIDOM_Document().getDocumentElement().isNull());
}

}  // namespace
