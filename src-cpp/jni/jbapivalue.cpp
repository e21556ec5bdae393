#include "jbapivalue.h"

#include <cstring>

CBapiStruct* JBapiAsStructure(CBapiImpExp* pParam)
{
    if (pParam == NULL || pParam->IsSimpleParam())
        return NULL;
    return dynamic_cast<CBapiStruct*>(pParam);
}

void JBapiAssignText(CBapiData& value, const JBapiJavaText& text)
{
    value = text.Cstr();
    BAPI_TYPE type;
    int64_t length = 0;
    int64_t decimals = 0;
    value.GetAttributes(type, length, decimals);
    if (!text.HasNul() || type != BTYPE_CHAR || value.GetDataPointer() == NULL || length <= 0)
        return;
    // The assignment stopped at the first NUL and blanked the rest; the bytes after it belong in the
    // field too.
    size_t n = text.Size() < static_cast<size_t>(length) ? text.Size() : static_cast<size_t>(length);
    memcpy(value.GetDataPointer(), text.Cstr(), n);
}
