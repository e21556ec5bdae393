/*
 * Presents a libxml2 tree through small DOM handles. The parser reads a file or buffer, runs a
 * fresh libxml2 context over it and, on success, gives the document a shared owner whose deleter
 * frees the tree. A handle is a raw node pointer plus a copy of that owner, and navigation passes
 * the owner on, so nodes and lists keep the tree alive after the document object is gone. A null
 * pointer marks the empty handle, which the accessors answer with empty results. Text is gathered
 * by appendText, which leaves out entity references.
 */
#include <wqf/WQFIDOM.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace {

xmlNodePtr asNode(void* p) {
    return static_cast<xmlNodePtr>(p);
}

// libxml2 holds its strings as UTF-8, so they go through fromUtf8 and never through the ISO-8859-1
// fallback.
I18NString fromXml(const xmlChar* s) {
    return s == nullptr ? I18NString() : I18NString::fromUtf8(reinterpret_cast<const char*>(s));
}

// Guards reads of the ns field. Structures such as xmlDoc share just their leading fields with
// xmlNode, so reading ns through the cast pointer would hit something else there.
bool isNamed(xmlNodePtr n) {
    return n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE;
}

// Nodes whose children the DOM does not show. An entity reference's
// children are the entity's declaration; walking into them would expand
// the entity (and nested references multiply without bound), and a DTD
// holds only declarations.
bool hidesChildren(xmlNodePtr n) {
    return n->type == XML_ENTITY_REF_NODE || n->type == XML_DTD_NODE || n->type == XML_ENTITY_DECL;
}

// The libxml2 parse options: no network, no entity substitution, no DTD
// loading or default attributes, and errors kept instead of printed.
const int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Takes n and its following siblings in document order, so callers pass a node's children and not
// the node itself. The recursion goes one level deeper per nested element; libxml2 limits nesting
// as long as XML_PARSE_HUGE stays out of the parse options.
void appendText(xmlNodePtr n, std::string& out) {
    for (; n != nullptr; n = n->next) {
        switch (n->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (n->content != nullptr) out += reinterpret_cast<const char*>(n->content);
                break;
            case XML_ELEMENT_NODE:
                appendText(n->children, out);
                break;
            default:
                break;  // comments, PIs and entity references add nothing
        }
    }
}

// Frees the context on whichever path the parse returns. The resulting document is a separate
// allocation and outlives it.
struct ParserContext {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    ~ParserContext() {
        if (ctxt != nullptr) xmlFreeParserCtxt(ctxt);
    }
};

// libxml2 reports some errors (character encoding, I/O) through its generic
// handler, which prints to stderr; a library must not write there. The
// handler is per thread, so this only quiets the parsing thread. The
// parser context keeps the error for getLastError().
void ignoreGenericError(void* /*ctx*/, const char* /*msg*/, ...) {}

// Saves the thread's handler and its context, and puts both back at the end of the scope so that
// the application's own handler works again. A copy would restore them a second time, hence no
// copying.
class QuietGenericErrors {
public:
    QuietGenericErrors() : m_oldFunc(xmlGenericError), m_oldContext(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &ignoreGenericError);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_oldContext, m_oldFunc); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    xmlGenericErrorFunc m_oldFunc;
    void* m_oldContext;
};

// Builds texts such as "a.xml:3: reason"; the line number is left out when libxml2 reports none.
std::string describeError(const xmlError* error, const char* name) {
    std::ostringstream out;
    out << (name ? name : "(document)");
    if (error == nullptr || error->message == nullptr) {
        out << ": not a well-formed XML document";
        return out.str();
    }
    if (error->line > 0) out << ":" << error->line;
    // libxml2 ends its messages with a newline, which would break the one-line form.
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    out << ": " << message;
    return out.str();
}

}  // namespace

int WQFIDOM_DOMImplementation::initialize() {
    static std::once_flag once;
    // Parsers may be constructed on several threads at once; the others wait here until the first
    // call has finished.
    std::call_once(once, [] { xmlInitParser(); });
    return 1;
}

WQFIDOM_Node::WQFIDOM_Node() : m_pNode(nullptr) {}

// A null node drops the owner too, so an empty handle never keeps a document in memory.
WQFIDOM_Node::WQFIDOM_Node(std::shared_ptr<void> owner, void* node)
    : m_owner(node ? std::move(owner) : nullptr), m_pNode(node) {}

WQFIDOM_Node::~WQFIDOM_Node() = default;

WQFIDOM_Node WQFIDOM_Node::getFirstChild() const {
    if (m_pNode == nullptr || hidesChildren(asNode(m_pNode))) return WQFIDOM_Node();
    return WQFIDOM_Node(m_owner, asNode(m_pNode)->children);
}

WQFIDOM_Node WQFIDOM_Node::getNextSibling() const {
    // libxml2 chains the attributes of an element through next, but in the DOM an attribute has no
    // siblings.
    if (m_pNode == nullptr || asNode(m_pNode)->type == XML_ATTRIBUTE_NODE) return WQFIDOM_Node();
    return WQFIDOM_Node(m_owner, asNode(m_pNode)->next);
}

WQFIDOM_Node WQFIDOM_Node::getParentNode() const {
    if (m_pNode == nullptr) return WQFIDOM_Node();
    // Climbing ends at the document node, whose parent is null and so gives an empty handle.
    return WQFIDOM_Node(m_owner, asNode(m_pNode)->parent);
}

// Collects the children once, as raw pointers, which makes item() a plain index access. The list
// holds the owner because the pointers alone would not keep the tree alive.
WQFIDOM_NodeList WQFIDOM_Node::getChildNodes() const {
    WQFIDOM_NodeList list;
    auto items = std::make_shared<std::vector<void*>>();
    for (WQFIDOM_Node child = getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
        items->push_back(child.m_pNode);
    }
    list.m_owner = m_owner;
    // The length has to be read before the move below empties items.
    list.m_nLength = static_cast<unsigned long>(items->size());
    list.m_items = std::move(items);
    return list;
}

int WQFIDOM_Node::getNodeType() const {
    if (m_pNode == nullptr) return 0;
    const int type = asNode(m_pNode)->type;
    // libxml2 uses the DOM's own numbers for the DOM node types, so these pass unchanged. Its
    // extra types for HTML documents and DTDs are mapped below, and the rest, such as element
    // declarations, give 0.
    if (type >= ELEMENT_NODE && type <= NOTATION_NODE) return type;
    if (type == XML_HTML_DOCUMENT_NODE) return DOCUMENT_NODE;
    if (type == XML_DTD_NODE) return DOCUMENT_TYPE_NODE;
    return 0;
}

I18NString WQFIDOM_Node::getLocalName() const {
    if (m_pNode == nullptr || !isNamed(asNode(m_pNode))) return I18NString();
    // libxml2 keeps the prefix apart when it is declared; an undeclared one
    // stays in the name, so cut it here as well.
    const char* name = reinterpret_cast<const char*>(asNode(m_pNode)->name);
    if (name == nullptr) return I18NString();
    // A stored name x:item gives item; a name without a colon is returned whole.
    const char* colon = std::strchr(name, ':');
    return I18NString::fromUtf8(colon ? colon + 1 : name);
}

I18NString WQFIDOM_Node::getNodeName() const {
    if (m_pNode == nullptr) return I18NString();
    xmlNodePtr n = asNode(m_pNode);
    switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            I18NString name;
            // An element in a default namespace has an ns without a prefix and keeps its bare
            // name. An undeclared prefix is already part of n->name, so nothing is added for it.
            if (n->ns != nullptr && n->ns->prefix != nullptr) {
                name = fromXml(n->ns->prefix);
                name += ":";
            }
            name += fromXml(n->name);
            return name;
        }
        case XML_TEXT_NODE:
            return I18NString("#text");
        case XML_CDATA_SECTION_NODE:
            return I18NString("#cdata-section");
        case XML_COMMENT_NODE:
            return I18NString("#comment");
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            return I18NString("#document");
        case XML_DOCUMENT_FRAG_NODE:
            return I18NString("#document-fragment");
        default:
            // Processing instructions give their target and entity references the name of the
            // entity.
            return fromXml(n->name);
    }
}

I18NString WQFIDOM_Node::getPrefix() const {
    if (m_pNode == nullptr || !isNamed(asNode(m_pNode))) return I18NString();
    xmlNodePtr n = asNode(m_pNode);
    // The prefix is empty both for a default namespace and for none at all; getNamespaceURI tells
    // the two apart.
    return n->ns != nullptr ? fromXml(n->ns->prefix) : I18NString();
}

I18NString WQFIDOM_Node::getNamespaceURI() const {
    if (m_pNode == nullptr || !isNamed(asNode(m_pNode))) return I18NString();
    xmlNodePtr n = asNode(m_pNode);
    return n->ns != nullptr ? fromXml(n->ns->href) : I18NString();
}

I18NString WQFIDOM_Node::getNodeValue() const {
    if (m_pNode == nullptr) return I18NString();
    xmlNodePtr n = asNode(m_pNode);
    switch (n->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return fromXml(n->content);
        // An attribute has no content field of its own: libxml2 keeps its value as a list of child
        // nodes.
        case XML_ATTRIBUTE_NODE: {
            std::string value;
            appendText(n->children, value);
            return I18NString::fromUtf8(value.c_str(), static_cast<long>(value.size()));
        }
        default:
            return I18NString();
    }
}

I18NString WQFIDOM_Node::getTextContent() const {
    if (m_pNode == nullptr) return I18NString();
    xmlNodePtr n = asNode(m_pNode);
    // Elements and documents join the text below them; for other types the text content is the
    // node's own value.
    if (n->type != XML_ELEMENT_NODE && n->type != XML_DOCUMENT_NODE) return getNodeValue();
    std::string text;
    appendText(n->children, text);
    return I18NString::fromUtf8(text.c_str(), static_cast<long>(text.size()));
}

WQFIDOM_NodeList::WQFIDOM_NodeList() : m_nLength(0) {}

unsigned long WQFIDOM_NodeList::getLength() const {
    return m_nLength;
}

WQFIDOM_Node WQFIDOM_NodeList::item(unsigned long index) const {
    // This also covers a default-constructed list, whose length is 0 and whose m_items must not be
    // dereferenced.
    if (index >= m_nLength) return WQFIDOM_Node();
    // The cast must name exactly the vector type that getChildNodes stores, because the pointer
    // itself no longer carries it.
    const auto* items = static_cast<const std::vector<void*>*>(m_items.get());
    return WQFIDOM_Node(m_owner, (*items)[index]);
}

WQFIDOM_Element::WQFIDOM_Element() = default;

// Any node that is not an element gives an empty handle. findAttribute depends on this, since it
// reads the properties field, which is meaningful for elements alone.
WQFIDOM_Element::WQFIDOM_Element(const WQFIDOM_Node& node) {
    if (node.m_pNode != nullptr && asNode(node.m_pNode)->type == XML_ELEMENT_NODE) {
        m_owner = node.m_owner;
        m_pNode = node.m_pNode;
    }
}

namespace {

// Compares the name as written, prefix included, and not the namespace URI: an attribute a:b is
// found as "a:b" but not as "b".
xmlAttrPtr findAttribute(void* element, const char* name) {
    if (element == nullptr || name == nullptr) return nullptr;
    for (xmlAttrPtr a = asNode(element)->properties; a != nullptr; a = a->next) {
        std::string qualified;
        if (a->ns != nullptr && a->ns->prefix != nullptr) {
            qualified = reinterpret_cast<const char*>(a->ns->prefix);
            qualified += ':';
        }
        qualified += reinterpret_cast<const char*>(a->name);
        if (qualified == name) return a;
    }
    return nullptr;
}

}  // namespace

bool WQFIDOM_Element::hasAttribute(const char* name) const {
    return findAttribute(m_pNode, name) != nullptr;
}

// A missing attribute and an empty one both give an empty string; hasAttribute tells them apart.
I18NString WQFIDOM_Element::getAttribute(const char* name) const {
    xmlAttrPtr a = findAttribute(m_pNode, name);
    if (a == nullptr) return I18NString();
    // Only the literal text: entity references in the value are not expanded.
    std::string value;
    appendText(a->children, value);
    return I18NString::fromUtf8(value.c_str(), static_cast<long>(value.size()));
}

WQFIDOM_Document::WQFIDOM_Document() = default;

WQFIDOM_Element WQFIDOM_Document::getDocumentElement() const {
    if (m_pNode == nullptr) return WQFIDOM_Element();
    // The root lookup passes over comments and processing instructions that stand before the root
    // element.
    return WQFIDOM_Element(WQFIDOM_Node(m_owner, xmlDocGetRootElement(static_cast<xmlDocPtr>(m_pNode))));
}

WQFIDOM_Parser::WQFIDOM_Parser(int /*options*/) {
    WQFIDOM_DOMImplementation::initialize();
}

WQFIDOM_Parser::~WQFIDOM_Parser() = default;

int WQFIDOM_Parser::parse(const char* path, WQFIDOM_Document& document) {
    if (path == nullptr || *path == '\0') {
        m_lastError = "no file name given";
        return 0;
    }
    // Read the file ourselves: libxml2's own loader would also open
    // compressed files and URLs.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) {
        m_lastError = std::string(path) + ": cannot open file: " + std::strerror(errno);
        return 0;
    }
    std::string data;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) data.append(buffer, got);
    // fread returns 0 at the end of the file and on failure alike, so the stream has to be asked
    // which it was. On Linux a directory can be opened for reading and fails here.
    if (std::ferror(file.get())) {
        m_lastError = std::string(path) + ": cannot read file: " + std::strerror(errno);
        return 0;
    }
    // The path serves only to label error messages; the parser itself gets just the bytes.
    return parseMemory(data.data(), data.size(), document, path);
}

int WQFIDOM_Parser::parseMemory(const char* data, size_t size, WQFIDOM_Document& document, const char* name) {
    m_lastError.clear();
    // A null pointer with size 0 passes this test and is handed to libxml2 as an empty buffer.
    if (data == nullptr && size > 0) {
        m_lastError = "no data given";
        return 0;
    }
    // libxml2 takes the size as an int, so a larger value would not survive the cast below.
    if (size > static_cast<size_t>(INT32_MAX)) {
        m_lastError = std::string(name ? name : "(document)") + ": document too large";
        return 0;
    }
    // Declared before the context and therefore destroyed after it, so the handler stays quiet
    // while the context is created and freed.
    QuietGenericErrors quiet;
    ParserContext parser;
    if (parser.ctxt == nullptr) {
        m_lastError = "out of memory";
        return 0;
    }
    xmlDocPtr doc =
        xmlCtxtReadMemory(parser.ctxt, data ? data : "", static_cast<int>(size), nullptr, nullptr, kParseOptions);
    if (doc == nullptr || !parser.ctxt->wellFormed) {
        // The error belongs to the context, so its text is copied before the context goes out of
        // scope.
        m_lastError = describeError(xmlCtxtGetLastError(parser.ctxt), name);
        // No owner exists yet at this point, so a partial tree has to be freed by hand.
        if (doc != nullptr) xmlFreeDoc(doc);
        return 0;
    }
    std::shared_ptr<void> owner(doc, [](void* d) { xmlFreeDoc(static_cast<xmlDocPtr>(d)); });
    // The document changes on success alone: after a failed parse it still shows its earlier tree.
    // Handles into that earlier tree stay valid after a success too, through their own copies of
    // the owner.
    document.m_owner = owner;
    document.m_pNode = doc;
    return 1;
}
