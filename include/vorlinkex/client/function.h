// Function: one call of a function module, with its parameters set and read by name. Field, Record
// and Table are views into a Function's parameters and live no longer than it.
#ifndef VORLINKEX_CLIENT_FUNCTION_H
#define VORLINKEX_CLIENT_FUNCTION_H

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vorlinkex/client/interface.h>
#include <vorlinkex/client/values.h>
#include <vorlinkex/vorlinkex_export.h>

class CBapiComplex;
class CBapiFunction;
class CBapiSimple;
class CBapiTable;
struct BAPIFIELDINFO;

namespace vorlinkex {

// One scalar parameter or one field of a record. Setting converts the value to the field's type
// through the library's typed values, and throws ConversionError naming the field when it does not
// fit exactly (a text longer than the field, a number out of range, a packed number with more
// digits than the field holds). Reading converts the field's bytes into the Value its type yields.
class VORLINKEX_API Field {
public:
    // The parameter's name, or the field's within its record.
    std::string_view name() const;
    FieldType type() const { return m_type; }
    int length() const { return m_nLength; }
    int decimals() const { return m_nDecimals; }

    void set(const Value& value);
    Field& operator=(const Value& value)
    {
        set(value);
        return *this;
    }
    Value value() const;

    // The value's text (Value::str()).
    std::string str() const;
    int64_t toInt() const;      // integers, and NUM and packed values without decimals
    double toDouble() const;    // FLOAT and the integers
    Decimal toDecimal() const;  // packed numbers and the integers
    Date toDate() const;
    Time toTime() const;
    Bytes toBytes() const;

private:
    friend class Function;
    friend class Record;
    Field(CBapiSimple* simple, const std::string* name);
    Field(unsigned char* record, const BAPIFIELDINFO* info, const std::string* owner);

    [[noreturn]] void Mismatch(const char* wanted) const;

    // "PARAM" or "RECORD-FIELD", for messages.
    std::string Where() const;

    CBapiSimple* m_pSimple = nullptr;        // a scalar parameter, or
    unsigned char* m_pData = nullptr;        // the field's bytes in a record
    const BAPIFIELDINFO* m_pInfo = nullptr;  // and its description
    const std::string* m_pName;              // the parameter's name
    FieldType m_type;
    int m_nLength;
    int m_nDecimals;
};

// A structure parameter or a table row: fields by name or by position (from 0).
class VORLINKEX_API Record {
public:
    Field operator[](std::string_view field) const { return this->field(field); }
    Field operator[](size_t index) const { return field(index); }
    Field field(std::string_view name) const;
    Field field(size_t index) const;
    size_t fieldCount() const;
    std::string fieldName(size_t index) const;
    // Sets the named fields; throws UsageError for a name the record lacks.
    void set(const std::vector<std::pair<std::string, Value>>& fields) const;

private:
    friend class Function;
    friend class Table;
    Record(unsigned char* data, const CBapiComplex* layout, const std::string* name);

    unsigned char* m_pData;
    const CBapiComplex* m_pLayout;
    const std::string* m_pName;
};

// A table parameter's rows, numbered from 0.
class VORLINKEX_API Table {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Record;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Record;

        Record operator*() const { return (*m_pTable)[m_nRow]; }
        iterator& operator++()
        {
            ++m_nRow;
            return *this;
        }
        iterator operator++(int)
        {
            iterator old = *this;
            ++m_nRow;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.m_nRow == b.m_nRow; }
        friend bool operator!=(const iterator& a, const iterator& b) { return a.m_nRow != b.m_nRow; }

    private:
        friend class Table;
        iterator(const Table* table, size_t row) : m_pTable(table), m_nRow(row) {}
        const Table* m_pTable;
        size_t m_nRow;
    };

    size_t size() const;
    bool empty() const { return size() == 0; }
    // Throws UsageError beyond the last row.
    Record operator[](size_t row) const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    // A new last row holding each field's initial value. A table with rows appended is sent with
    // the call as it stands.
    Record append() const;
    Record append(const std::vector<std::pair<std::string, Value>>& fields) const;
    void clear() const;
    size_t fieldCount() const;
    std::string fieldName(size_t index) const;

private:
    friend class Function;
    Table(CBapiTable* table, const std::string* name) : m_pTable(table), m_pName(name) {}

    CBapiTable* m_pTable;
    const std::string* m_pName;
};

// Named values for a call by name: scalars, structures (field values) and tables (rows of field
// values).
using FieldValues = std::vector<std::pair<std::string, Value>>;

class VORLINKEX_API Inputs {
public:
    Inputs() = default;
    Inputs(std::initializer_list<std::pair<std::string, Value>> scalars) : m_scalars(scalars) {}

    Inputs& set(std::string name, Value value);
    Inputs& structure(std::string name, FieldValues fields);
    Inputs& table(std::string name, std::vector<FieldValues> rows);

    const FieldValues& scalars() const { return m_scalars; }
    const std::vector<std::pair<std::string, FieldValues>>& structures() const { return m_structures; }
    const std::vector<std::pair<std::string, std::vector<FieldValues>>>& tables() const { return m_tables; }

private:
    FieldValues m_scalars;
    std::vector<std::pair<std::string, FieldValues>> m_structures;
    std::vector<std::pair<std::string, std::vector<FieldValues>>> m_tables;
};

// One function module bound to a connection, reusable for many calls (Connection::invoke). Move-only.
// Parameter names are matched as the interface writes them (upper case).
class VORLINKEX_API Function {
public:
    // A function object of the library (one the service classes made, say) seen through this
    // layer; it takes a reference of its own.
    static Function FromNative(CBapiFunction& native);

    Function(Function&& other) noexcept;
    Function& operator=(Function&& other) noexcept;
    ~Function();
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;

    const std::string& name() const;
    const FunctionInterface& interface() const { return *m_pInterface; }

    // A scalar import (set before the call) or export (read after it); an import of the name is
    // preferred. Throws UsageError when the interface has no scalar of that name.
    Field operator[](std::string_view name) { return scalar(name); }
    Field scalar(std::string_view name);
    Field importing(std::string_view name);
    Field exporting(std::string_view name);
    // A structure import or export, an import preferred.
    Record structure(std::string_view name);
    Table table(std::string_view name);

    // Applies named values; throws UsageError naming the first name the interface lacks.
    void set(const Inputs& inputs);

    // The library's function object, for what this layer does not cover.
    CBapiFunction& native() { return *m_pFunction; }

private:
    friend class Connection;
    Function(std::shared_ptr<const FunctionInterface> iface, CBapiFunction* function);

    std::shared_ptr<const FunctionInterface> m_pInterface;
    CBapiFunction* m_pFunction;  // holds one reference
};

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_FUNCTION_H
