// Feeds arbitrary bytes to the XML parser as a configuration file and walks
// the result the way the configuration reader does.
#include <wqf/WQFIDOM.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Falls back to the full node name when the parser supplies no local name, then keeps what follows
// the first colon. So "x:VORLINKEXConfiguration" gives "VORLINKEXConfiguration", and a name
// without a colon comes back whole.
I18NString localName(const WQFIDOM_Node& node) {
    I18NString name = node.getLocalName();
    if (name.empty()) name = node.getNodeName();
    const long colon = name.find(':');
    return colon >= 0 ? name.substr(colon + 1, -1) : name;
}

// Depth-first, each node compared before its children; bounded by the tree.
WQFIDOM_Node findRoot(const WQFIDOM_Node& node) {
    // The name is compared without its prefix, so a root is found whichever prefix the file binds
    // to it.
    if (node.getNodeType() == WQFIDOM_Node::ELEMENT_NODE && localName(node) == "VORLINKEXConfiguration") return node;
    for (WQFIDOM_Node child = node.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
        WQFIDOM_Node found = findRoot(child);
        if (!found.isNull()) return found;
    }
    // A default-constructed node is the null node, which the recursion above and the fuzz entry
    // test with isNull().
    return WQFIDOM_Node();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WQFIDOM_DOMImplementation::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WQFIDOM_Parser parser(0);
    WQFIDOM_Document doc;
    if (parser.parseMemory(reinterpret_cast<const char*>(data), size, doc, "fuzz.xml") != 1) return 0;

    const WQFIDOM_Node root = findRoot(doc);
    // Well-formed XML without the expected element ends here, before a null node is turned into an
    // element.
    if (root.isNull()) return 0;
    const WQFIDOM_Element rootElement(root);
    if (rootElement.getAttribute("version") != "1.0") return 0;

    const WQFIDOM_NodeList children = root.getChildNodes();
    for (unsigned long i = 0; i < children.getLength(); ++i) {
        const WQFIDOM_Node child = children.item(i);
        if (child.getNodeType() != WQFIDOM_Node::ELEMENT_NODE) continue;
        const WQFIDOM_Element element(child);
        const I18NString value = element.getAttribute("value");
        if (value.empty()) continue;
        // sscanf leaves this untouched when the value does not start with a number: "abc" keeps
        // the 0.
        long number = 0;
        std::sscanf(value.c_str(), "%ld", &number);
        (void)localName(child).size();
        (void)element.getTextContent();
    }
    return 0;
}
