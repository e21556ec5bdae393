// Building catalogue functions by type.
#include <vorlinkex/cbapifunc.h>

#include <new>

#include <vorlinkex/cbapidb.h>

#include "cbapifunc_catalog.h"
#include "cbapifunc_trace.h"

WQFSmartPointer<CBapiFunction> CreateFunctionClassFactory(FunctionType type, uint64_t hConnection)
{
    WQFSmartPointer<CBapiFunction> result;
    // Only RSZ_X_VALUES_GET depends on the partner: from release 740 on its value tables carry
    // 250-character fields, and the short layout would cut every value.
    bool bLongValues = false;
    if (type == RSZ_X_VALUES_GET) {
        CBapiString release;
        CBapiString kernelRelease;
        CBapiDatabase::instance()->GetServerParameters(hConnection, &release, &kernelRelease);
        bLongValues = IsLongValuesRelease(release.Cstr());
    }

    const CBapiCatalogueEntry* pEntry = GetCatalogueEntry(static_cast<int>(type), bLongValues);
    if (pEntry == NULL) {
        CBAPIFUNC_DEBUG("CreateFunctionClassFactory", "Unknown BAPI function !");
        throw "Unknown BAPI ID Requested!";
    }
    CBapiFunction* pFunction =
        new (std::nothrow) CBapiFunction(hConnection, pEntry->name, pEntry->sParams, pEntry->nSParams, pEntry->cParams,
                                         pEntry->nCParams, pEntry->fields, type);
    if (pFunction != NULL)
        result = pFunction;
    return result;
}
