// Messages, message sets and the message catalogue.
#ifndef WQF_WQFMESSAGE_H
#define WQF_WQFMESSAGE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <wqf/I18NString.h>

// One parameter of a catalogue message: a text or an int.
class WQFMessageParm {
public:
    WQFMessageParm(const char* text);  // default conversion; null: ""
    WQFMessageParm(const I18NString& text);
    WQFMessageParm(int value);
    WQFMessageParm(unsigned int value);
    WQFMessageParm(long value);

    bool isInt() const { return m_bInt; }
    long getInt() const { return m_nValue; }                // 0 for a text
    const I18NString& getString() const { return m_text; }  // "" for an int
    // The text, or the int in decimal.
    I18NString toString() const;

private:
    bool m_bInt;
    long m_nValue;
    I18NString m_text;
};

// Anything a message set holds. Copied through clone() so that a set keeps
// the real kind of each message.
class WQFMessageBase {
public:
    virtual ~WQFMessageBase();
    virtual WQFMessageBase* clone() const = 0;
    // The readable text with parameters filled in.
    virtual I18NString render() const = 0;
};

// A message with parameters, appended in order with operator<<.
class WQFMessageComponents : public WQFMessageBase {
public:
    WQFMessageComponents& operator<<(const WQFMessageParm& parm);
    size_t getParmCount() const { return m_parms.size(); }
    // Precondition: index < getParmCount().
    const WQFMessageParm& getParm(size_t index) const { return m_parms[index]; }
    const std::vector<WQFMessageParm>& getParms() const { return m_parms; }

private:
    std::vector<WQFMessageParm> m_parms;
};

// A message of a catalogue: catalogue name, 32-bit id and parameters. The
// text comes from WQFMessageCatalog when it is rendered, so a message whose
// text is not registered still carries everything needed to produce one.
class WQFMessage : public WQFMessageComponents {
public:
    WQFMessage(const char* catalog, uint32_t id);
    WQFMessageBase* clone() const override;
    I18NString render() const override;

    const char* getCatalog() const { return m_catalog.c_str(); }
    uint32_t getId() const { return m_nId; }

private:
    std::string m_catalog;
    uint32_t m_nId;
};

// A plain text message.
class WQFMessageString : public WQFMessageBase {
public:
    WQFMessageString(const char* text);  // default conversion; null: ""
    WQFMessageString(const I18NString& text);
    WQFMessageBase* clone() const override;
    I18NString render() const override { return m_text; }
    const I18NString& getString() const { return m_text; }

private:
    I18NString m_text;
};

// An ordered list of messages; copies are deep.
class WQFMessageSet {
public:
    WQFMessageSet();
    WQFMessageSet(const WQFMessageSet& other);
    WQFMessageSet& operator=(const WQFMessageSet& other);
    virtual ~WQFMessageSet();

    // Appends a copy of message.
    void addMessage(const WQFMessageBase& message);
    WQFMessageSet& operator<<(const WQFMessageBase& message);

    size_t getMessageCount() const { return m_messages.size(); }
    // Precondition: index < getMessageCount().
    const WQFMessageBase& getMessageAt(size_t index) const { return *m_messages[index]; }
    // Every message rendered, in order, joined by separator.
    I18NString renderMessages(const char* separator = "; ") const;

private:
    std::vector<std::unique_ptr<WQFMessageBase>> m_messages;
};

// Process-wide registry of message texts by (catalogue, id). A text holds
// placeholders %1 to %9 for the parameters in order ("%%" is a percent
// sign); a placeholder without a parameter renders as nothing, parameters
// without a placeholder are left out. Thread-safe.
//
// The catalogue "bapimsgs" comes with built-in texts; registering an id
// again replaces its text.
struct WQFMessageCatalogEntry {
    uint32_t id;
    const char* text;  // UTF-8
};

class WQFMessageCatalog {
public:
    static void registerText(const char* catalog, uint32_t id, const char* text);
    static void registerTexts(const char* catalog, const WQFMessageCatalogEntry* entries, size_t count);
    // The registered text, or false when there is none.
    static bool lookupText(const char* catalog, uint32_t id, I18NString& text);
    // The message's text with its parameters filled in. Without a
    // registered text: "<catalog> message 0x<id>" followed by the
    // parameters in parentheses, e.g. "bapimsgs message 0x9db2c45c (a, 3)".
    static I18NString render(const WQFMessage& message);
    // Fills %1..%9 of text with parms.
    static I18NString format(const I18NString& text, const std::vector<WQFMessageParm>& parms);
};

#endif  // WQF_WQFMESSAGE_H
