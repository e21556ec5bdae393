// client_support.h - an in-process sandbox and a small caller on the runtime's client side.
#ifndef VXSANDBOX_TESTS_CLIENT_SUPPORT_H
#define VXSANDBOX_TESTS_CLIENT_SUPPORT_H

#include <vxsandbox/sandbox.h>

#include <rfc/rfc.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxsandbox {

// Starts a sandbox inside the test process and calls it through the RFC client library, as an
// outside program would. RunningSandbox supplies the connect string, Connection opens it, and Call
// gathers parameters and tables by name, is bound to a handle with On, sends everything with Run
// and then hands out the results as text. Records are built and read in the structure's
// non-Unicode form throughout. A Call keeps a reference to the repository it was given, so that
// repository must outlive it.
inline SandboxConfig ShippedConfig() { return SandboxConfig::Load(SourceSandbox() / "config" / "sandbox.json"); }

// A sandbox started on an ephemeral loopback port for the life of the object.
class RunningSandbox {
 public:
  explicit RunningSandbox(SandboxConfig config = ShippedConfig()) {
    SandboxOptions o;
    o.port = 0;
    sandbox_ = std::make_unique<Sandbox>(std::move(config), o);
    // Started within the constructor, so that ConnectString can ask for the port that was actually
    // assigned in place of 0.
    sandbox_->Start();
  }
  Sandbox& operator*() { return *sandbox_; }
  Sandbox* operator->() { return sandbox_.get(); }

  // The logon argument replaces the whole default logon, so a caller who changes one value has to
  // pass the others too.
  std::string ConnectString(const std::string& logon = "CLIENT=001 USER=DEMO PASSWD=Welcome1 LANG=EN") const {
    // LCHECK=1: the logon happens during the open, so that a refusal fails the open itself.
    return "TYPE=3 LCHECK=1 GWHOST=127.0.0.1 GWSERV=" + std::to_string(sandbox_->port()) + " " + logon;
  }

 private:
  std::unique_ptr<Sandbox> sandbox_;
};

inline std::string LastMessage() {
  RFC_ERROR_INFO_EX e{};
  RfcLastErrorEx(&e);
  return e.message;
}

// An open connection, closed at the end of the scope.
class Connection {
 public:
  // A failed open does not throw: the handle stays 0, the destructor then closes nothing, and the
  // caller must test the object before using it. The error record is kept either way.
  explicit Connection(const std::string& connectString) {
    RFC_ERROR_INFO_EX e{};
    handle_ = RfcOpenEx(connectString.c_str(), &e);
    error_ = e;
  }
  ~Connection() {
    if (handle_) RfcClose(handle_);
  }
  // A copy would close the same handle a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  RFC_HANDLE handle() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }
  const RFC_ERROR_INFO_EX& error() const { return error_; }

 private:
  RFC_HANDLE handle_ = 0;
  RFC_ERROR_INFO_EX error_{};
};

// Installs a dictionary structure of the repository on the client side; records are laid out
// as the structure's non-Unicode form.
inline RFC_TYPEHANDLE Install(const Structure& s) {
  std::vector<RFC_TYPE_ELEMENT> elements;
  // The elements borrow each name's characters until the install call below, so the loop binds by
  // reference; a copy per iteration would leave dangling pointers.
  for (const DictField& f : s.fields())
    elements.push_back({f.name.c_str(), static_cast<RFC_TYPEHANDLE>(ToFieldType(f.type)), f.length, f.decimals});
  RFC_TYPEHANDLE h = 0;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_EQ(RfcInstallStructure(s.name().c_str(), elements.data(), static_cast<unsigned>(elements.size()), &h), RFC_OK)
      << s.name() << ": " << LastMessage();
  return h;
}

// Strips padding at the end only; leading blanks stay. Blanks that really belong to the end of a
// value are lost as well.
inline std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// One remote call built from names and texts; character-like values only, plus INT.
class Call {
 public:
  Call(const Repository& repo, std::string function) : repo_(repo), function_(std::move(function)) {}
  Call(Call&& o) noexcept
      : repo_(o.repo_),
        function_(std::move(o.function_)),
        handle_(o.handle_),
        scalars_(std::move(o.scalars_)),
        structures_(std::move(o.structures_)),
        tables_(std::move(o.tables_)),
        order_(std::move(o.order_)) {
    o.tables_.clear();  // the tables now belong to this call
  }
  ~Call() {
    for (auto& t : tables_) ItDelete(t.second.itab);
  }

  Call& Export(const std::string& name, const std::string& text, unsigned length, RFC_TYPEHANDLE type = RFCTYPE_CHAR) {
    // Cutting first keeps the subtraction below from wrapping round. After it, a NUM "7" of length
    // 3 becomes "007", while BYTE values are filled with zero bytes and other types with blanks.
    std::string v = text.substr(0, std::min<size_t>(text.size(), length));
    if (type == RFCTYPE_NUM)
      v = std::string(length - v.size(), '0') + v;
    else if (type != RFCTYPE_BYTE)
      v.resize(length, ' ');
    else
      v.resize(length, '\0');
    scalars_.push_back({name, type, v, true});
    return *this;
  }
  Call& ExportInt(const std::string& name, int32_t value) {
    scalars_.push_back({name, RFCTYPE_INT, std::string(reinterpret_cast<char*>(&value), 4), true});
    return *this;
  }
  // The buffer's size is the length announced to the runtime, so a value to be read with Int needs
  // at least 4 here.
  Call& Import(const std::string& name, unsigned length, RFC_TYPEHANDLE type = RFCTYPE_CHAR) {
    scalars_.push_back({name, type, std::string(length, ' '), false});
    return *this;
  }
  Call& ImportStructure(const std::string& name, const std::string& structure) {
    const Structure* s = repo_.FindStructure(structure);
    EXPECT_NE(s, nullptr) << structure;
    // Kept besides the raw buffer, because StructureText needs the structure to find a field's
    // place in it.
    structures_[name] = s;
    scalars_.push_back({name, Install(*s), std::string(s->form(false).length, '\0'), false});
    return *this;
  }
  Call& Table(const std::string& name, const std::string& structure) {
    const Structure* s = repo_.FindStructure(structure);
    EXPECT_NE(s, nullptr) << structure;
    tables_[name] = {s, Install(*s), ItCreate(name.c_str(), s->form(false).length, 0, 0)};
    order_.push_back(name);
    return *this;
  }
  // Appends a row with the given fields set (text form; others initial).
  Call& Row(const std::string& table, const std::map<std::string, std::string>& values) {
    // Throws std::out_of_range unless Table was called for this name before.
    TableData& t = tables_.at(table);
    char* row = static_cast<char*>(ItAppLine(t.itab));
    const RecordForm& form = t.structure->form(false);
    // Walks the structure's fields, not the given values, so a key that matches no field has no
    // effect.
    for (size_t i = 0; i < t.structure->fields().size(); ++i) {
      const DictField& f = t.structure->fields()[i];
      char* p = row + form.fields[i].offset;
      auto v = values.find(f.name);
      std::string text = v == values.end() ? "" : v->second;
      if (f.type == AbapType::kNum) {
        // A "1" for a field of length 2 becomes "01". The condition prevents a wrapped subtraction
        // for longer texts, of which the copy takes the first f.length characters.
        text = std::string(f.length > text.size() ? f.length - text.size() : 0, '0') + text;
        std::memcpy(p, text.data(), f.length);
      } else if (IsCharacterLike(f.type)) {
        text.resize(f.length, ' ');
        std::memcpy(p, text.data(), f.length);
      }
    }
    return *this;
  }

  RFC_RC Run() {
    std::vector<RFC_PARAMETER> exporting, importing;
    // By reference, since each parameter points into the stored name and value: the runtime writes
    // replies straight into those buffers, where Text and Int find them.
    for (Scalar& s : scalars_) {
      RFC_PARAMETER p{s.name.c_str(), static_cast<unsigned>(s.name.size()), s.type,
                      static_cast<unsigned>(s.value.size()), s.value.data()};
      (s.out ? exporting : importing).push_back(p);
    }
    // An entry with a null name ends each list.
    exporting.push_back({nullptr, 0, 0, 0, nullptr});
    importing.push_back({nullptr, 0, 0, 0, nullptr});
    std::vector<RFC_TABLE> tables;
    for (const std::string& name : order_) {
      TableData& t = tables_[name];
      tables.push_back({name.c_str(), static_cast<unsigned>(name.size()), t.type, t.structure->form(false).length,
                        t.itab, RFC_ITMODE_BYREFERENCE});
    }
    tables.push_back({nullptr, 0, 0, 0, nullptr, RFC_ITMODE_BYREFERENCE});
    const char* exception = nullptr;
    RFC_RC rc =
        RfcCallReceive(handle_, function_.c_str(), exporting.data(), importing.data(), tables.data(), &exception);
    // The exception text is reset on every run, whereas the message changes only on failure, so
    // check the return code before reading it.
    exception_ = rc == RFC_EXCEPTION && exception ? exception : "";
    if (rc != RFC_OK) message_ = LastMessage();
    return rc;
  }
  Call& On(RFC_HANDLE h) {
    handle_ = h;
    return *this;
  }

  std::string Text(const std::string& name) const { return Trim(Find(name).value); }
  int32_t Int(const std::string& name) const {
    int32_t v;
    std::memcpy(&v, Find(name).value.data(), 4);
    return v;
  }
  std::string StructureText(const std::string& name, const std::string& field) const {
    return FieldText(*structures_.at(name), Find(name).value.data(), field);
  }
  size_t Rows(const std::string& table) const { return ItFill(tables_.at(table).itab); }
  std::string RowText(const std::string& table, size_t row, const std::string& field) const {
    const TableData& t = tables_.at(table);
    // Callers count rows from 0, the runtime counts lines from 1.
    return FieldText(*t.structure, static_cast<const char*>(ItGetLine(t.itab, static_cast<unsigned>(row + 1))), field);
  }
  const std::string& exception() const { return exception_; }
  const std::string& message() const { return message_; }

  static std::string FieldText(const Structure& s, const char* record, const std::string& field) {
    for (size_t i = 0; i < s.fields().size(); ++i)
      if (s.fields()[i].name == field) {
        const Placement& p = s.form(false).fields[i];
        if (s.fields()[i].type == AbapType::kInt) {
          int32_t v;
          // Copied bytewise, because a char buffer gives no alignment guarantee for an int32_t.
          std::memcpy(&v, record + p.offset, 4);
          return std::to_string(v);
        }
        return Trim(std::string(record + p.offset, p.length));
      }
    ADD_FAILURE() << s.name() << " has no field " << field;
    return "";
  }

 private:
  struct Scalar {
    std::string name;
    RFC_TYPEHANDLE type;
    std::string value;
    bool out;
  };
  struct TableData {
    const Structure* structure = nullptr;
    RFC_TYPEHANDLE type = 0;
    ITAB_H itab = nullptr;
  };
  // The first match wins, so an export and an import of the same name would both resolve to
  // whichever was added first.
  const Scalar& Find(const std::string& name) const {
    for (const Scalar& s : scalars_)
      if (s.name == name) return s;
    throw std::out_of_range(name);
  }

  const Repository& repo_;
  std::string function_;
  RFC_HANDLE handle_ = 0;
  std::vector<Scalar> scalars_;
  std::map<std::string, const Structure*> structures_;
  std::map<std::string, TableData> tables_;
  // Tables are sent in the order they were declared; the map alone would sort them by name.
  std::vector<std::string> order_;
  std::string exception_;
  std::string message_;
};

}  // namespace vxsandbox

#endif
