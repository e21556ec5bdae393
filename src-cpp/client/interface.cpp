// FunctionInterface: the descriptions of a library function object, copied so that they outlive it,
// and new function objects built over them.
#include <vorlinkex/client/interface.h>

#include <cstring>

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/client/errors.h>

#include "../cbapifunc_catalog.h"

namespace vorlinkex {

namespace {

// Copies the parameter descriptions of a library function object and builds new function objects
// from the copy. FromFunction fills two forms side by side: ParamInfo entries, which find and
// SameAs read, and the library's own parameter and field arrays, which NewFunction passes to the
// constructor. RecordOf gives it the layout of a table or structure, or null where there is none.
// The library's arrays point into m_names, so those strings must stay in place for as long as the
// arrays are used.
const CBapiComplex* RecordOf(CBapiFunction& function, const CParameter& cp)
{
    if (cp.nKind == 0)
        return function.GetTableParam(cp.name).get();
    WQFSmartPointer<CBapiImpExp> p =
        cp.nDirection == 0 ? function.GetImportParam(cp.name) : function.GetExportParam(cp.name);
    if (!p || p->IsSimpleParam())
        return nullptr;
    return static_cast<CBapiStruct*>(p.get());
}

}  // namespace

std::string FieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::kChar:
        return "CHAR";
    case FieldType::kDate:
        return "DATE";
    case FieldType::kPacked:
        return "PACKED";
    case FieldType::kTime:
        return "TIME";
    case FieldType::kBytes:
        return "BYTES";
    case FieldType::kNum:
        return "NUM";
    case FieldType::kFloat:
        return "FLOAT";
    case FieldType::kInt:
        return "INT";
    case FieldType::kInt2:
        return "INT2";
    case FieldType::kInt1:
        return "INT1";
    case FieldType::kString:
        return "STRING";
    }
    // Reached by a number without an enumerator, since the casts from library types do not check:
    // 99 would read "TYPE 99".
    return "TYPE " + std::to_string(static_cast<int32_t>(type));
}

// Tries each type number in turn and compares names exactly, including case. Zero means the name
// is not in the catalogue, and NewFunction reads zero in the same way.
FunctionType FunctionInterface::CatalogueType(const std::string& name)
{
    for (int type = 1; type <= 47; ++type) {
        const CBapiCatalogueEntry* entry = GetCatalogueEntry(type, false);
        if (entry != nullptr && name == entry->name)
            return static_cast<FunctionType>(type);
    }
    return static_cast<FunctionType>(0);
}

FunctionInterface FunctionInterface::FromFunction(CBapiFunction& function)
{
    FunctionInterface fi;
    fi.m_name = function.GetFunctionName();
    fi.m_nExceptions = function.GetExceptionCount();
    fi.m_catalogueType = function.GetFunctionType();

    const SParameter* sParams = function.GetSParams();
    // A null array counts as no scalar parameters, whatever the count says.
    for (int i = 0; i < function.GetSParamCount() && sParams != nullptr; ++i) {
        const SParameter& sp = sParams[i];
        ParamInfo p;
        p.name = sp.name != nullptr ? sp.name : "";
        p.kind = ParamKind::kScalar;
        p.direction = sp.nDirection == 0 ? Direction::kImport : Direction::kExport;
        p.type = static_cast<FieldType>(sp.nType);
        p.length = static_cast<int>(sp.nLength);
        fi.m_params.push_back(p);
        fi.m_names.push_back(p.name);
        // The pointer is taken from the string in m_names and not from p, which ends with this
        // pass of the loop.
        fi.m_sParams.push_back(SParameter{fi.m_names.back().c_str(), sp.nType, sp.nLength, sp.nDirection, 0});
    }

    const CParameter* cParams = function.GetCParams();
    for (int i = 0; i < function.GetCParamCount() && cParams != nullptr; ++i) {
        const CParameter& cp = cParams[i];
        // Entries that are neither table (0) nor structure (1) are left out of the interface.
        if (cp.nKind != 0 && cp.nKind != 1)
            continue;
        const CBapiComplex* record = RecordOf(function, cp);
        if (record == nullptr)
            throw InternalError(std::string("the interface of ") + fi.m_name + " lacks its parameter " + cp.name);
        ParamInfo p;
        p.name = cp.name;
        p.kind = cp.nKind == 0 ? ParamKind::kTable : ParamKind::kStructure;
        // A table is filed under kTables whatever its nDirection says; the direction matters for
        // structures alone.
        p.direction = cp.nKind == 0 ? Direction::kTables : cp.nDirection == 0 ? Direction::kImport : Direction::kExport;
        p.length = record->GetTotalLength();
        for (int f = 0; f < record->GetFieldCount(); ++f) {
            const BAPIFIELDINFO* info = record->GetFieldInfo(f);
            if (info == nullptr)
                continue;
            p.fields.push_back(FieldInfo{info->name, static_cast<FieldType>(info->nType), info->nOffset, info->nLength,
                                         info->nDecimals});
            // The fields of all records form one flat list, divided by the field count in each
            // CParameter. Records of 3 and 2 fields give five entries, the second record's
            // starting at index 3. A skipped null description is missing from both lists, and the
            // count comes from p.fields, so they stay in step.
            fi.m_fields.push_back(*info);
        }
        fi.m_names.push_back(p.name);
        fi.m_cParams.push_back(CParameter{fi.m_names.back().c_str(), cp.nLength, static_cast<unsigned>(p.fields.size()),
                                          cp.nDirection, cp.nKind});
        // Moved last, because the lines above still read its name and fields.
        fi.m_params.push_back(std::move(p));
    }
    return fi;
}

// Name and direction together form the key, so an import and an export may share a name. The
// comparison respects case; Function passes upper-case names. The pointer leads into m_params and
// ends with this interface.
const ParamInfo* FunctionInterface::find(const std::string& name, Direction direction) const
{
    for (const ParamInfo& p : m_params)
        if (p.direction == direction && p.name == name)
            return &p;
    return nullptr;
}

// Compares parameters by position, so the same ones in another order count as different. The
// function name, exception count and catalogue type are not compared.
bool FunctionInterface::SameAs(const FunctionInterface& other) const
{
    if (m_params.size() != other.m_params.size())
        return false;
    for (size_t i = 0; i < m_params.size(); ++i) {
        const ParamInfo& a = m_params[i];
        const ParamInfo& b = other.m_params[i];
        if (a.name != b.name || a.kind != b.kind || a.direction != b.direction || a.type != b.type ||
            a.length != b.length || a.fields.size() != b.fields.size())
            return false;
        for (size_t f = 0; f < a.fields.size(); ++f) {
            const FieldInfo& x = a.fields[f];
            const FieldInfo& y = b.fields[f];
            if (x.name != y.name || x.type != y.type || x.offset != y.offset || x.length != y.length ||
                x.decimals != y.decimals)
                return false;
        }
    }
    return true;
}

// Returns an object with a reference taken for the caller, who must release it. Catalogue
// functions come from the factory, others from the copied arrays.
CBapiFunction* FunctionInterface::NewFunction(uint64_t hConnection) const
{
    CBapiFunction* function = nullptr;
    if (m_catalogueType != 0) {
        WQFSmartPointer<CBapiFunction> built = CreateFunctionClassFactory(m_catalogueType, hConnection);
        function = built.get();
        // built gives up its reference at the end of this block, so one must be taken before that.
        if (function != nullptr)
            function->addReference();
    } else {
        function = new CBapiFunction(
            hConnection, m_name.c_str(), m_sParams.data(), static_cast<unsigned>(m_sParams.size()), m_cParams.data(),
            static_cast<unsigned>(m_cParams.size()), m_fields.data(), static_cast<FunctionType>(0));
        function->addReference();
    }
    if (function == nullptr)
        throw InternalError("no function object for " + m_name);
    return function;
}

}  // namespace vorlinkex
