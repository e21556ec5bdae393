// FunctionInterface: what a function module takes and returns, as the metadata cache keeps it.
#ifndef VORLINKEX_CLIENT_INTERFACE_H
#define VORLINKEX_CLIENT_INTERFACE_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <vorlinkex/cbapicatalog.h>
#include <vorlinkex/cbapicomp.h>
#include <vorlinkex/vorlinkex_export.h>

class CBapiFunction;

namespace vorlinkex {

// The ABAP types; the codes are the library's type codes.
enum class FieldType : int32_t {
    kChar = 0,
    kDate = 1,
    kPacked = 2,
    kTime = 3,
    kBytes = 4,
    kNum = 6,
    kFloat = 7,
    kInt = 8,
    kInt2 = 9,
    kInt1 = 10,
    kString = 29,
};

// "CHAR", "DATE", "PACKED", ...; "TYPE <code>" for a code of no known type.
VORLINKEX_API std::string FieldTypeName(FieldType type);

struct FieldInfo {
    std::string name;
    FieldType type = FieldType::kChar;
    int offset = 0;  // bytes in the record
    int length = 0;  // bytes
    int decimals = 0;
};

enum class ParamKind { kScalar, kStructure, kTable };
enum class Direction { kImport, kExport, kTables };

struct ParamInfo {
    std::string name;
    ParamKind kind = ParamKind::kScalar;
    Direction direction = Direction::kImport;
    FieldType type = FieldType::kChar;  // scalars
    int length = 0;                     // scalars: bytes; records: the record length
    std::vector<FieldInfo> fields;      // structures and tables
};

// Immutable once built, shared by every Function made from it. It holds the description arrays the
// library's function object is built over, so those live as long as any such object.
class VORLINKEX_API FunctionInterface {
public:
    // The descriptions of a function object (discovered, loaded or built from the catalogue).
    static FunctionInterface FromFunction(CBapiFunction& function);
    // The catalogue number of a module the compiled-in catalogue knows, 0 for any other.
    static FunctionType CatalogueType(const std::string& name);

    const std::string& name() const { return m_name; }
    const std::vector<ParamInfo>& parameters() const { return m_params; }
    // The parameter of that name and direction (kTables for tables); null when there is none.
    const ParamInfo* find(const std::string& name, Direction direction) const;
    int exceptionCount() const { return m_nExceptions; }
    // The catalogue number of a compiled-in interface, 0 for a discovered one.
    FunctionType catalogueType() const { return m_catalogueType; }

    // Same parameters, kinds, types, lengths and fields.
    bool SameAs(const FunctionInterface& other) const;

    // A new library function object on the connection, built from these descriptions.
    CBapiFunction* NewFunction(uint64_t hConnection) const;

private:
    std::string m_name;
    std::vector<ParamInfo> m_params;
    int m_nExceptions = 0;
    FunctionType m_catalogueType = static_cast<FunctionType>(0);
    // The library's description arrays; SParameter and CParameter point into m_names.
    std::deque<std::string> m_names;
    std::vector<SParameter> m_sParams;
    std::vector<CParameter> m_cParams;
    std::vector<BAPIFIELDINFO> m_fields;
};

}  // namespace vorlinkex

#endif  // VORLINKEX_CLIENT_INTERFACE_H
