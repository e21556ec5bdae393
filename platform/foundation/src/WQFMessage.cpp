/*
 * Carries messages as a catalogue name, a number and parameters, and turns them into text only
 * when rendered. WQFMessage looks its text up in a process-wide registry guarded by a mutex and
 * fills in the placeholders, or spells out its identity and parameters when no text is registered.
 * WQFMessageString brings its own text. WQFMessageSet keeps clones of what is added, so callers
 * may pass temporaries, and joins the rendered parts. A text registered later takes effect at the
 * next render.
 */
#include <wqf/WQFMessage.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

WQFMessageParm::WQFMessageParm(const char* text) : m_bInt(false), m_nValue(0), m_text(text) {}

WQFMessageParm::WQFMessageParm(const I18NString& text) : m_bInt(false), m_nValue(0), m_text(text) {}

WQFMessageParm::WQFMessageParm(int value) : m_bInt(true), m_nValue(value) {}

WQFMessageParm::WQFMessageParm(unsigned int value) : m_bInt(true), m_nValue(static_cast<long>(value)) {}

WQFMessageParm::WQFMessageParm(long value) : m_bInt(true), m_nValue(value) {}

I18NString WQFMessageParm::toString() const {
    if (!m_bInt) return m_text;
    return I18NString(std::to_string(m_nValue));
}

WQFMessageBase::~WQFMessageBase() = default;

WQFMessageComponents& WQFMessageComponents::operator<<(const WQFMessageParm& parm) {
    m_parms.push_back(parm);
    return *this;
}

WQFMessage::WQFMessage(const char* catalog, uint32_t id) : m_catalog(catalog ? catalog : ""), m_nId(id) {}

// Copies the concrete type, so WQFMessageSet can duplicate a message through a base reference
// without slicing it.
WQFMessageBase* WQFMessage::clone() const {
    return new WQFMessage(*this);
}

I18NString WQFMessage::render() const {
    return WQFMessageCatalog::render(*this);
}

WQFMessageString::WQFMessageString(const char* text) : m_text(text) {}

WQFMessageString::WQFMessageString(const I18NString& text) : m_text(text) {}

WQFMessageBase* WQFMessageString::clone() const {
    return new WQFMessageString(*this);
}

WQFMessageSet::WQFMessageSet() = default;

WQFMessageSet::WQFMessageSet(const WQFMessageSet& other) {
    m_messages.reserve(other.m_messages.size());
    // Cloning instead of sharing keeps the two sets independent.
    for (const auto& m : other.m_messages) m_messages.emplace_back(m->clone());
}

WQFMessageSet& WQFMessageSet::operator=(const WQFMessageSet& other) {
    if (this != &other) {
        // The copy is finished before anything is swapped, so a clone that throws leaves this set
        // unchanged. The old messages go away with the copy.
        WQFMessageSet copy(other);
        m_messages.swap(copy.m_messages);
    }
    return *this;
}

WQFMessageSet::~WQFMessageSet() = default;

void WQFMessageSet::addMessage(const WQFMessageBase& message) {
    m_messages.emplace_back(message.clone());
}

WQFMessageSet& WQFMessageSet::operator<<(const WQFMessageBase& message) {
    addMessage(message);
    return *this;
}

I18NString WQFMessageSet::renderMessages(const char* separator) const {
    I18NString out;
    for (size_t i = 0; i < m_messages.size(); ++i) {
        // Three messages get two separators; a null separator adds nothing.
        if (i > 0) out += separator;
        out += m_messages[i]->render();
    }
    return out;
}

namespace {

using CatalogKey = std::pair<std::string, uint32_t>;

// Our own texts for the library's catalogue; the library may replace them.
const WQFMessageCatalogEntry kBapiMessages[] = {
    {0x9db2c45c, "The function object could not be found or created."},
    {0x9dba1230, "Couldn't perform RFC call receive!"},
    {0x9dbf9641, "No function object is available where one is required."},
    {0x9dbc4619, "The export parameter value is not available."},
    {0x9db54476, "The required function module name is missing."},
    {0x9db12472, "The required output file name is missing."},
    {0x9db16d38, "The function interface could not be dumped."},
    {0x9db5665c, "A required table parameter is missing."},
    {0x9dbf087f, "RFC error (group %1, key %2): %3"},
    {0x9db876bc, "%1 (in %2)"},
};

// Texts are keyed by catalogue and number together, so two catalogues may use the same number. The
// constructor fills in the built-in texts without the lock, as no other thread can reach the
// object yet.
struct Registry {
    std::mutex lock;
    std::map<CatalogKey, std::string> texts;

    Registry() {
        for (const auto& entry : kBapiMessages) texts[CatalogKey("bapimsgs", entry.id)] = entry.text;
    }
};

Registry& registry() {
    static Registry* instance = new Registry();  // never destroyed: messages render during exit
    return *instance;
}

}  // namespace

void WQFMessageCatalog::registerText(const char* catalog, uint32_t id, const char* text) {
    if (catalog == nullptr) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // The text is stored as valid UTF-8, and an existing entry is replaced. A null text is stored
    // as an empty one, which lookupText still reports as found.
    r.texts[CatalogKey(catalog, id)] = I18NString(text).utf8();
}

void WQFMessageCatalog::registerTexts(const char* catalog, const WQFMessageCatalogEntry* entries, size_t count) {
    if (catalog == nullptr || entries == nullptr) return;
    // registerText takes the lock for each entry. Holding it around the loop would deadlock,
    // because std::mutex is not recursive.
    for (size_t i = 0; i < count; ++i) registerText(catalog, entries[i].id, entries[i].text);
}

bool WQFMessageCatalog::lookupText(const char* catalog, uint32_t id, I18NString& text) {
    if (catalog == nullptr) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto it = r.texts.find(CatalogKey(catalog, id));
    if (it == r.texts.end()) return false;
    // The text is copied out under the lock, since another thread may replace the entry right
    // after it is released.
    text = I18NString::fromUtf8(it->second.c_str(), static_cast<long>(it->second.size()));
    return true;
}

// Replaces %1 to %9 by parameters and %% by a percent sign: "%1 (in %2)" with a and b gives "a (in
// b)". Parameter text goes straight to the output and is not scanned again, so a percent sign in
// it stays as it is.
I18NString WQFMessageCatalog::format(const I18NString& text, const std::vector<WQFMessageParm>& parms) {
    const std::string& in = text.utf8();
    I18NString out;
    std::string plain;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 1 < in.size()) {
            const char next = in[i + 1];
            if (next == '%') {
                plain += '%';
                ++i;
                continue;
            }
            // A placeholder has one digit: "%10" is the first parameter followed by a 0.
            if (next >= '1' && next <= '9') {
                // Literal text collected so far must go out before the parameter to keep the
                // order. The cut falls at an ASCII character, so it never splits a multi-byte
                // sequence.
                out += I18NString::fromUtf8(plain.c_str(), static_cast<long>(plain.size()));
                plain.clear();
                const size_t index = static_cast<size_t>(next - '1');
                // A placeholder without a matching parameter disappears from the output.
                if (index < parms.size()) out += parms[index].toString();
                ++i;
                continue;
            }
        }
        // A percent sign at the end or before another character is kept literally.
        plain += in[i];
    }
    out += I18NString::fromUtf8(plain.c_str(), static_cast<long>(plain.size()));
    return out;
}

I18NString WQFMessageCatalog::render(const WQFMessage& message) {
    I18NString text;
    if (lookupText(message.getCatalog(), message.getId(), text)) return format(text, message.getParms());

    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(message.getId()));
    // Without a registered text, catalogue bapimsgs, number 0x10 and parameters 5 and x give
    // "bapimsgs message 0x00000010 (5, x)".
    I18NString out(message.getCatalog());
    out += " message ";
    out += id;
    if (message.getParmCount() > 0) {
        out += " (";
        for (size_t i = 0; i < message.getParmCount(); ++i) {
            if (i > 0) out += ", ";
            out += message.getParm(i).toString();
        }
        out += ")";
    }
    return out;
}
