// SAP code pages and the helpers that take blank-padded character fields out of RFC records.
#ifndef VORLINKEX_CBAPIGLOB_H
#define VORLINKEX_CBAPIGLOB_H

#include <vorlinkex/vorlinkex_export.h>

// Charset name of a four-digit SAP code page ("4110" -> "utf-8"), or NULL when codePage is NULL or not
// one of the known code pages. The text must match exactly: no trimming, no numeric reading.
VORLINKEX_API const char* GetCodePageCharset(const char* codePage);

// Copies the character field of length bytes at offset in rfcStruct into str (length + 1 bytes), drops
// trailing white space and returns str; NULL when length < 1.
VORLINKEX_API char* GetRfcChar(char* str, const char* rfcStruct, int offset, int length);

// Copies the field rfcParam of rfcLen bytes into the buffer cstr of cLen bytes, cutting it to fit,
// drops trailing white space and returns the length of the text left.
VORLINKEX_API long long RfcStrCpy(char* rfcParam, unsigned rfcLen, char* cstr, unsigned cLen);

#endif  // VORLINKEX_CBAPIGLOB_H
