// Typed values and parameters as the natives reach them.
#ifndef VORLINKEX_JNI_JBAPIVALUE_H
#define VORLINKEX_JNI_JBAPIVALUE_H

#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapiimex.h>
#include <vorlinkex/cbapistrc.h>

#include "jbapisupport.h"

// The parameter as a structure, or NULL for a scalar (or none): a scalar's buffer is not a record.
CBapiStruct* JBapiAsStructure(CBapiImpExp* pParam);

// Assigns a Java text to a field through the typed value's text assignment. A character field takes
// the whole text, NUL bytes included; other types end the text at a NUL, as any text ends there.
void JBapiAssignText(CBapiData& value, const JBapiJavaText& text);

#endif  // VORLINKEX_JNI_JBAPIVALUE_H
