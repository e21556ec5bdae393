// The character set of a connection: its code pages and whether the partner is a Unicode system.
#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapiglob.h>
#include <vorlinkex/cbapitrace.h>

#include "cbapidatatrace.h"
#include "cbapidb_internal.h"

namespace {

// The caller passes its own file and line, so the block points to the failing operation and not to
// this helper.
void TraceCodePageError(const char* pszOperation, const char* pszFile, int nLine)
{
    RFC_ERROR_INFO_EX info;
    CBapiLastError(&info);
    BapiErrorBlock(pszOperation, pszFile, nLine, info.message);
}

// The partner's code page and bytes per character; the connection's other code page facts are not kept.
RFC_RC QueryPartnerCodePage(uint64_t handle, char* pszPartner, int* pnPartnerBytes)
{
    // RfcGetCodePagesInfo fills all its outputs in one call, so the unwanted ones need real
    // buffers here, which are dropped on return.
    char szOwn[RFC_CODEPAGE_SIZE];
    char szWire[RFC_CODEPAGE_SIZE];
    char szConversion[RFC_CODEPAGE_SIZE];
    int nOwnBytes = 0;
    return RfcGetCodePagesInfo(static_cast<RFC_HANDLE>(handle), pszPartner, szOwn, szWire, szConversion, &nOwnBytes,
                               pnPartnerBytes);
}

}  // namespace

// A NULL code page counts as success: there is nothing to set and the connection stays as it is.
// Only a refusal by the library gives 0.
int CBapiDatabase::SetCodePage(uint64_t handle, char* codePage)
{
    if (codePage == NULL)
        return 1;
    if (RfcSetCodePage(static_cast<RFC_HANDLE>(handle), codePage) == RFC_OK)
        return 1;
    TraceCodePageError("CBapiDatabase::SetCodePage", __FILE__, __LINE__);
    return 0;
}

// The partner's code page is written straight into the caller's buffer, which needs room for
// RFC_CODEPAGE_SIZE characters. Unlike in SetCodePage, NULL is a failure.
int CBapiDatabase::GetCodePage(uint64_t handle, char* codePage)
{
    if (codePage == NULL)
        return 0;
    int nPartnerBytes = 0;
    if (QueryPartnerCodePage(handle, codePage, &nPartnerBytes) == RFC_OK)
        return 1;
    TraceCodePageError("CBapiDatabase::GetCodePage", __FILE__, __LINE__);
    return 0;
}

int CBapiDatabase::GetCodePagesInfo(uint64_t handle, char* partnerCodePage, char* ownCodePage, char* wireCodePage,
                                    char* conversion, int* ownBytesPerChar, int* partnerBytesPerChar)
{
    // All six outputs are required; one NULL ends the call with 0 before the library is asked and
    // without a trace entry.
    if (partnerCodePage == NULL || ownCodePage == NULL || wireCodePage == NULL || conversion == NULL ||
        ownBytesPerChar == NULL || partnerBytesPerChar == NULL)
        return 0;
    if (RfcGetCodePagesInfo(static_cast<RFC_HANDLE>(handle), partnerCodePage, ownCodePage, wireCodePage, conversion,
                            ownBytesPerChar, partnerBytesPerChar) == RFC_OK)
        return 1;
    TraceCodePageError("CBapiDatabase::GetCodePagesInfo", __FILE__, __LINE__);
    return 0;
}

// Has three results, so it must not be tested as a plain boolean: -1 for a zero handle or failed
// query, 1 for Unicode, 0 otherwise. The unnamed parameter is ignored, and partnerBytesPerChar is
// optional and written only on success.
int CBapiDatabase::IsUnicodeServer(uint64_t handle, char*, int* partnerBytesPerChar)
{
    if (handle == 0)
        return -1;
    char szPartner[RFC_CODEPAGE_SIZE];
    int nPartnerBytes = 0;
    if (QueryPartnerCodePage(handle, szPartner, &nPartnerBytes) != RFC_OK) {
        TraceCodePageError("CBapiDatabase::GetCodePagesInfo", __FILE__, __LINE__);
        return -1;
    }
    if (partnerBytesPerChar != NULL)
        *partnerBytesPerChar = nPartnerBytes;
    // The width decides: 2 bytes per character gives 1, a single byte gives 0.
    return nPartnerBytes > 1 ? 1 : 0;
}

// Needs no connection; the lookup depends on the code page text alone.
const char* CBapiDatabase::ConvertCodePage(const char* codePage)
{
    return GetCodePageCharset(codePage);
}
