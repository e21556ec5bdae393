// The compiled-in catalogue as the function layer reads it. Private to the library.
#ifndef VORLINKEX_CBAPIFUNC_CATALOG_H
#define VORLINKEX_CBAPIFUNC_CATALOG_H

#include <vorlinkex/cbapicatalog.h>

// The interface of one catalogue function module. The arrays are immutable: every construction lays
// out its own copy of the field descriptions, so threads may build functions of one type at once.
struct CBapiCatalogueEntry {
    const char* name;
    const SParameter* sParams;
    unsigned nSParams;
    const CParameter* cParams;
    unsigned nCParams;
    const BAPIFIELDINFO* fields;
    unsigned nFields;
};

// The entry of a type from 1 to 47, null for any other value. bLongValues chooses the variant of
// RSZ_X_VALUES_GET whose value tables carry 250-character fields; other types ignore it.
const CBapiCatalogueEntry* GetCatalogueEntry(int type, bool bLongValues);

// Whether a partner release gets the long value fields of RSZ_X_VALUES_GET: release 740 and every
// later one. Blanks before the number and dots in it ("7.40") are skipped; a release without digits
// is treated as older.
bool IsLongValuesRelease(const char* release);

#endif  // VORLINKEX_CBAPIFUNC_CATALOG_H
