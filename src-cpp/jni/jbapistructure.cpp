// Natives of JBapiStructure: the fields of a structure parameter as texts.
#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapistrc.h>

#include "jbapisupport.h"
#include "jbapivalue.h"

namespace {

// The structure behind a handle; a scalar parameter's handle is refused, its buffer is no record.
CBapiStruct* Structure(JNIEnv* env, jlong handle)
{
    // A zero handle and a handle whose smart pointer is empty both give NULL without a Java
    // exception, unlike the scalar case further down, which leaves one pending.
    WQFSmartPointer<CBapiImpExp>* p = JBapiFromHandle<CBapiImpExp>(handle);
    if (p == NULL || !*p)
        return NULL;
    CBapiStruct* pStruct = JBapiAsStructure(p->get());
    // The throw helper only makes a Java exception pending and then returns, so the callers must
    // still test for NULL and leave.
    if (pStruct == NULL)
        ThrowJBapiException(env, "SPECIFIED Parameter IS NOT A STRUCTURE");
    return pStruct;
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL JBAPI_NATIVE(JBapiStructure, getString__JLjava_lang_String_2)(JNIEnv* env, jclass,
                                                                                        jlong structure, jstring field)
{
    jstring result = NULL;
    if (structure == 0)
        return result;
    JBapiMapFailures(env, [&] {
        JBapiJavaText chars(env, field);
        // A null field name ends here with a NULL result and no exception; if the JVM failed to
        // give the characters, its own error stays pending.
        if (!chars.IsValid())
            return;
        CBapiStruct* pStruct = Structure(env, structure);
        if (pStruct == NULL)
            return;
        // Cstr() ends at the first NUL, so a name such as "AB", NUL, "C" would otherwise find the
        // field AB. The thrown text reaches Java as a JBapiException.
        if (chars.HasNul())
            throw "Field not found in structure!";
        // The structure's one view moves on with the next access: keep a view of our own.
        CBapiData value(pStruct->FieldValue(chars.Cstr()));
        chars.Release();
        result = JBapiNewString(env, value);
    });
    return result;
}

JNIEXPORT jstring JNICALL JBAPI_NATIVE(JBapiStructure, getString__JI)(JNIEnv* env, jclass, jlong structure, jint index)
{
    jstring result = NULL;
    if (structure == 0)
        return result;
    JBapiMapFailures(env, [&] {
        CBapiStruct* pStruct = Structure(env, structure);
        if (pStruct == NULL)
            return;
        // The view is turned into a Java string before any further access to the structure, so no
        // copy is needed here.
        result = JBapiNewString(env, pStruct->FieldValue(static_cast<int>(index)));
    });
    return result;
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiStructure, setString)(JNIEnv* env, jclass, jlong structure, jstring field,
                                                               jstring value)
{
    if (structure == 0)
        return;
    JBapiMapFailures(env, [&] {
        JBapiJavaText chars(env, field);
        JBapiJavaText text(env, value);
        // Both texts are tested before the structure is touched, so a null value leaves the field
        // as it was.
        if (!chars.IsValid() || !text.IsValid())
            return;
        CBapiStruct* pStruct = Structure(env, structure);
        if (pStruct == NULL)
            return;
        if (chars.HasNul())
            throw "Field not found in structure!";
        JBapiAssignText(pStruct->FieldValue(chars.Cstr()), text);
    });
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiStructure, releaseStructure)(JNIEnv* env, jclass, jlong structure)
{
    if (structure == 0)
        return;
    // The handle is dead afterwards and must not be passed in again; the structure itself lives on
    // while other smart pointers hold it.
    JBapiMapFailures(env, [&] { JBapiReleaseHandle<CBapiImpExp>(structure); });
}

}  // extern "C"
