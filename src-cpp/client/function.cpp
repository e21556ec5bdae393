// Function, Record, Table and Inputs: parameters by name over the library's function object.
#include <vorlinkex/client/function.h>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/cbapitable.h>
#include <vorlinkex/client/errors.h>

#include "edge.h"
#include "names.h"

namespace vorlinkex {

namespace {

using detail::UpperName;

// The start of a structure's record: the library hands out its fields' views, not the buffer.
unsigned char* RecordStart(CBapiStruct* s)
{
    // With no field there is no view to start from. The null result makes Record::field report
    // each name as unknown.
    if (s->GetFieldCount() == 0)
        return nullptr;
    const BAPIFIELDINFO* first = s->GetFieldInfo(0);
    CBapiData& view = s->FieldValue(first);
    // The view points at the first field's data, so taking off that field's offset gives the
    // record's start, from which the other offsets count.
    return static_cast<unsigned char*>(view.GetDataPointer()) - first->nOffset;
}

}  // namespace

// ---- Record ----

Record::Record(unsigned char* data, const CBapiComplex* layout, const std::string* name)
    : m_pData(data), m_pLayout(layout), m_pName(name)
{
}

Field Record::field(std::string_view name) const
{
    // A string_view need not end in a zero byte, so the name is copied for c_str(). It goes down
    // as given, without the upper-casing that Function's lookups do. A record without data has no
    // field to offer and fails in the same way.
    const BAPIFIELDINFO* info = m_pData != nullptr ? m_pLayout->GetFieldInfo(std::string(name).c_str()) : nullptr;
    if (info == nullptr)
        throw UsageError(*m_pName + " has no field " + std::string(name));
    return Field(m_pData, info, m_pName);
}

// Checks the index but not m_pData, because Table::fieldName asks for names through a Record
// without data. A Field obtained that way must not be read or set.
Field Record::field(size_t index) const
{
    if (index >= fieldCount())
        throw UsageError(*m_pName + " has no field " + std::to_string(index) + " (it has " +
                         std::to_string(fieldCount()) + ")");
    return Field(m_pData, m_pLayout->GetFieldInfo(static_cast<int>(index)), m_pName);
}

size_t Record::fieldCount() const
{
    return static_cast<size_t>(m_pLayout->GetFieldCount());
}

std::string Record::fieldName(size_t index) const
{
    return field(index).m_pInfo->name;
}

// Writes in the given order and stops at the first error, with the fields before it already set.
void Record::set(const std::vector<std::pair<std::string, Value>>& fields) const
{
    for (const auto& [name, value] : fields)
        field(name).set(value);
}

// ---- Table ----

size_t Table::size() const
{
    return m_pTable->GetRowCount();
}

Record Table::operator[](size_t row) const
{
    // Rows count from 0. The check comes before the cast to int and before the library sees the
    // number.
    if (row >= size())
        throw UsageError(*m_pName + " has no row " + std::to_string(row) + " (it has " + std::to_string(size()) + ")");
    unsigned char* data =
        detail::AtEdge([&] { return static_cast<unsigned char*>(m_pTable->Row(static_cast<int>(row))); });
    // The table serves as the layout of its own rows, so a Record must not be used after the table
    // is gone.
    return Record(data, m_pTable, m_pName);
}

Record Table::append() const
{
    // A table the caller fills is input: the rows must travel even where the interface marks the
    // table as one whose rows are dropped before each call.
    m_pTable->SetAutoDelete(0);
    unsigned char* data = detail::AtEdge([&] { return static_cast<unsigned char*>(m_pTable->AppendEmptyRow()); });
    // Each field is initialised through a temporary view, so those the caller never sets are
    // initialised too.
    for (int i = 0; i < m_pTable->GetFieldCount(); ++i) {
        const BAPIFIELDINFO* info = m_pTable->GetFieldInfo(i);
        CBapiData view;
        view.SetAttributes(data + info->nOffset, static_cast<BAPI_TYPE>(info->nType), info->nLength, info->nDecimals);
        view.Init();
    }
    return Record(data, m_pTable, m_pName);
}

// The row joins the table before its fields are set, so a refused value leaves it there partly
// filled.
Record Table::append(const std::vector<std::pair<std::string, Value>>& fields) const
{
    Record row = append();
    row.set(fields);
    return row;
}

void Table::clear() const
{
    detail::AtEdge([&] { m_pTable->Clear(); });
}

size_t Table::fieldCount() const
{
    return static_cast<size_t>(m_pTable->GetFieldCount());
}

std::string Table::fieldName(size_t index) const
{
    // A Record without data is enough, since names come from the layout alone.
    return Record(nullptr, m_pTable, m_pName).fieldName(index);
}

// ---- Inputs ----

Inputs& Inputs::set(std::string name, Value value)
{
    // Inputs only collects; names and values are checked when Function::set applies them.
    // Duplicates are kept and applied in order, so the last value for a name wins.
    m_scalars.emplace_back(std::move(name), std::move(value));
    return *this;
}

Inputs& Inputs::structure(std::string name, FieldValues fields)
{
    m_structures.emplace_back(std::move(name), std::move(fields));
    return *this;
}

Inputs& Inputs::table(std::string name, std::vector<FieldValues> rows)
{
    m_tables.emplace_back(std::move(name), std::move(rows));
    return *this;
}

// ---- Function ----

Function::Function(std::shared_ptr<const FunctionInterface> iface, CBapiFunction* function)
    : m_pInterface(std::move(iface)), m_pFunction(function)
{
}

Function Function::FromNative(CBapiFunction& native)
{
    // The interface is read before the reference is taken, so if reading fails there is no
    // reference to give back.
    auto iface = std::make_shared<const FunctionInterface>(
        detail::AtEdge([&] { return FunctionInterface::FromFunction(native); }));
    // The constructor takes over a reference without adding one. This one belongs to the new
    // Function, and the caller keeps its own.
    native.addReference();
    return Function(std::move(iface), &native);
}

Function::Function(Function&& other) noexcept
    : m_pInterface(std::move(other.m_pInterface)), m_pFunction(other.m_pFunction)
{
    // Clearing the source keeps its destructor from releasing the reference that has moved here.
    other.m_pFunction = nullptr;
}

Function& Function::operator=(Function&& other) noexcept
{
    // Without this test, assigning an object to itself would release its reference and then clear
    // the pointer.
    if (this != &other) {
        if (m_pFunction != nullptr)
            m_pFunction->removeReference();
        m_pInterface = std::move(other.m_pInterface);
        m_pFunction = other.m_pFunction;
        other.m_pFunction = nullptr;
    }
    return *this;
}

Function::~Function()
{
    // Null after a move, when there is nothing to release.
    if (m_pFunction != nullptr) {
        try {
            m_pFunction->removeReference();
        } catch (...) {
            // A destructor of the library that throws has nothing left to tell the caller.
        }
    }
}

const std::string& Function::name() const
{
    return m_pInterface->name();
}

// Finds the parameter in the interface first, so an unknown name or a structure is a UsageError,
// while a parameter described but absent from the function object is an InternalError. The Field
// keeps bare pointers to the parameter and to the name in the interface, so it must not outlive
// this Function.
Field Function::importing(std::string_view name)
{
    const std::string upper = UpperName(name);
    const ParamInfo* p = m_pInterface->find(upper, Direction::kImport);
    if (p == nullptr || p->kind != ParamKind::kScalar)
        throw UsageError(this->name() + " has no scalar import " + upper);
    WQFSmartPointer<CBapiImpExp> param = m_pFunction->GetImportParam(upper.c_str());
    if (!param || !param->IsSimpleParam())
        throw InternalError(this->name() + ": import " + upper + " was not built");
    return Field(static_cast<CBapiSimple*>(param.get()), &p->name);
}

// Works as importing does, but looks among the exports, so an import of the same name is not found
// here.
Field Function::exporting(std::string_view name)
{
    const std::string upper = UpperName(name);
    const ParamInfo* p = m_pInterface->find(upper, Direction::kExport);
    if (p == nullptr || p->kind != ParamKind::kScalar)
        throw UsageError(this->name() + " has no scalar export " + upper);
    WQFSmartPointer<CBapiImpExp> param = m_pFunction->GetExportParam(upper.c_str());
    if (!param || !param->IsSimpleParam())
        throw InternalError(this->name() + ": export " + upper + " was not built");
    return Field(static_cast<CBapiSimple*>(param.get()), &p->name);
}

// An import wins over an export of the same name; that export is reached through exporting.
Field Function::scalar(std::string_view name)
{
    const std::string upper = UpperName(name);
    const ParamInfo* p = m_pInterface->find(upper, Direction::kImport);
    if (p != nullptr && p->kind == ParamKind::kScalar)
        return importing(upper);
    p = m_pInterface->find(upper, Direction::kExport);
    if (p != nullptr && p->kind == ParamKind::kScalar)
        return exporting(upper);
    throw UsageError(this->name() + " has no scalar parameter " + upper);
}

Record Function::structure(std::string_view name)
{
    const std::string upper = UpperName(name);
    for (Direction d : {Direction::kImport, Direction::kExport}) {
        const ParamInfo* p = m_pInterface->find(upper, d);
        // A scalar of this name among the imports does not end the search; an export structure may
        // still match.
        if (p == nullptr || p->kind != ParamKind::kStructure)
            continue;
        WQFSmartPointer<CBapiImpExp> param = d == Direction::kImport ? m_pFunction->GetImportParam(upper.c_str())
                                                                     : m_pFunction->GetExportParam(upper.c_str());
        // A structure the function object did not build is reported like an unknown name.
        if (!param || param->IsSimpleParam())
            break;
        CBapiStruct* s = static_cast<CBapiStruct*>(param.get());
        return Record(detail::AtEdge([&] { return RecordStart(s); }), s, &p->name);
    }
    throw UsageError(this->name() + " has no structure " + upper);
}

Table Function::table(std::string_view name)
{
    const std::string upper = UpperName(name);
    const ParamInfo* p = m_pInterface->find(upper, Direction::kTables);
    // An unknown name yields an empty pointer, so it and a table missing from the function object
    // share one error below.
    WQFSmartPointer<CBapiTable> t =
        p != nullptr ? m_pFunction->GetTableParam(upper.c_str()) : WQFSmartPointer<CBapiTable>();
    if (!t)
        throw UsageError(this->name() + " has no table " + upper);
    return Table(t.get(), &p->name);
}

// Applies scalars, then structures, then tables. Scalars go through importing, so the name of an
// export is refused. An error stops the run and leaves what was already applied.
void Function::set(const Inputs& inputs)
{
    for (const auto& [name, value] : inputs.scalars())
        importing(name).set(value);
    for (const auto& [name, fields] : inputs.structures())
        structure(name).set(fields);
    for (const auto& [name, rows] : inputs.tables()) {
        Table t = table(name);
        // The given rows replace those in the table; an empty list leaves it empty.
        t.clear();
        for (const FieldValues& row : rows)
            t.append(row);
    }
}

}  // namespace vorlinkex
