// A read-only XML DOM.
#ifndef WQF_WQFIDOM_H
#define WQF_WQFIDOM_H

#include <cstddef>
#include <memory>
#include <string>

#include <wqf/I18NString.h>

class WQFIDOM_NodeList;

class WQFIDOM_DOMImplementation {
public:
    // Prepares the XML services. Idempotent and thread-safe; returns 1.
    static int initialize();
};

// A handle on one node of a parsed document. Handles are cheap to copy and
// keep their document alive, so a node never outlives its tree. A default
// handle is null; every operation on a null handle gives a null handle,
// 0 or "".
class WQFIDOM_Node {
public:
    enum NodeType {
        ELEMENT_NODE = 1,
        ATTRIBUTE_NODE = 2,
        TEXT_NODE = 3,
        CDATA_SECTION_NODE = 4,
        ENTITY_REFERENCE_NODE = 5,
        ENTITY_NODE = 6,
        PROCESSING_INSTRUCTION_NODE = 7,
        COMMENT_NODE = 8,
        DOCUMENT_NODE = 9,
        DOCUMENT_TYPE_NODE = 10,
        DOCUMENT_FRAGMENT_NODE = 11,
        NOTATION_NODE = 12
    };

    WQFIDOM_Node();
    virtual ~WQFIDOM_Node();

    bool isNull() const { return m_pNode == nullptr; }

    WQFIDOM_Node getFirstChild() const;
    WQFIDOM_Node getNextSibling() const;
    WQFIDOM_Node getParentNode() const;
    WQFIDOM_NodeList getChildNodes() const;

    // One of NodeType; 0 for a null node. Nodes that do not fit the DOM types
    // (DTD declarations and the like) report 0 as well.
    int getNodeType() const;
    // Elements and attributes: the name without its namespace prefix;
    // other nodes: "".
    I18NString getLocalName() const;
    // Elements and attributes: the qualified name ("prefix:name"); text
    // "#text", comment "#comment", CDATA "#cdata-section", document
    // "#document", entity reference its entity name, others their name.
    I18NString getNodeName() const;
    // The namespace prefix of an element or attribute, or "".
    I18NString getPrefix() const;
    // The namespace URI of an element or attribute, or "".
    I18NString getNamespaceURI() const;
    // Text, CDATA, comment, attribute: the content; others: "".
    I18NString getNodeValue() const;
    // The text of the node and everything below it (entity references add
    // nothing: their entities are never expanded).
    I18NString getTextContent() const;

    bool operator==(const WQFIDOM_Node& other) const { return m_pNode == other.m_pNode; }
    bool operator!=(const WQFIDOM_Node& other) const { return m_pNode != other.m_pNode; }

protected:
    WQFIDOM_Node(std::shared_ptr<void> owner, void* node);

    std::shared_ptr<void> m_owner;  // the document the node belongs to
    void* m_pNode;                  // the parser's own node
    friend class WQFIDOM_NodeList;
    friend class WQFIDOM_Element;
    friend class WQFIDOM_Document;
    friend class WQFIDOM_Parser;
};

// The children of a node, in document order, as they were when the list was
// made.
class WQFIDOM_NodeList {
public:
    WQFIDOM_NodeList();
    unsigned long getLength() const;
    // A null node when index >= getLength().
    WQFIDOM_Node item(unsigned long index) const;

private:
    friend class WQFIDOM_Node;
    std::shared_ptr<void> m_owner;
    std::shared_ptr<const void> m_items;  // the node pointers
    unsigned long m_nLength;
};

// An element view of a node: null when the node is not an element.
class WQFIDOM_Element : public WQFIDOM_Node {
public:
    WQFIDOM_Element();
    explicit WQFIDOM_Element(const WQFIDOM_Node& node);

    // Attributes are matched by qualified name, exactly (case matters).
    bool hasAttribute(const char* name) const;
    // The attribute's value, or "" when absent.
    I18NString getAttribute(const char* name) const;
    I18NString getTagName() const { return getNodeName(); }
};

// A parsed document; the document node itself. Null until parsed into.
class WQFIDOM_Document : public WQFIDOM_Node {
public:
    WQFIDOM_Document();
    // The root element, or a null node.
    WQFIDOM_Element getDocumentElement() const;

private:
    friend class WQFIDOM_Parser;
};

// Parses files into documents. Never reads the network, never expands an
// entity and never loads a DTD, so a document cannot make the parser read
// any other file: entity references stay in the tree as
// ENTITY_REFERENCE_NODE children. Parse errors are not printed; the last
// one is kept in getLastError().
class WQFIDOM_Parser {
public:
    // The argument is reserved for parser options; pass 0.
    explicit WQFIDOM_Parser(int options = 0);
    ~WQFIDOM_Parser();
    WQFIDOM_Parser(const WQFIDOM_Parser&) = delete;
    WQFIDOM_Parser& operator=(const WQFIDOM_Parser&) = delete;

    // 1 when the file was read and is well-formed (document then holds it),
    // else 0 (document is left as it was).
    int parse(const char* path, WQFIDOM_Document& document);
    // The same for a document in memory; name is used in error texts.
    int parseMemory(const char* data, size_t size, WQFIDOM_Document& document, const char* name = nullptr);

    // Why the last parse failed ("" after a success), e.g.
    // "config.xml:3: Opening and ending tag mismatch: a line 2 and b".
    const char* getLastError() const { return m_lastError.c_str(); }

private:
    std::string m_lastError;
};

#endif  // WQF_WQFIDOM_H
