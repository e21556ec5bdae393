// Natives of JBapiFunction: import values, the call with its optional check of the BAPI return
// structure, export values, parameter and table handles, cancellation and release.

#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>

#include "jbapisupport.h"
#include "jbapivalue.h"

namespace {

// Borrows the function from the smart pointer behind the handle without taking a reference. The
// result is valid only while the handle is, so Java must not call releaseFunction while another
// native is using the same handle. NULL makes the natives below do nothing.
CBapiFunction* Function(jlong handle)
{
    WQFSmartPointer<CBapiFunction>* p = JBapiFromHandle<CBapiFunction>(handle);
    return p != NULL ? p->get() : NULL;
}

bool IsSuccessType(const I18NString& type)
{
    return type.empty() || type == "S" || type == "W";
}

// Checks the export RETURN after a call: nothing for a successful message type, a JBapiSAPException
// with its number and text otherwise. False when the function has no RETURN structure (none, or a
// scalar of that name).
bool CheckReturn(JNIEnv* env, CBapiFunction* pFunction)
{
    // ret must stay in scope to the end, since pStruct only points into it.
    WQFSmartPointer<CBapiImpExp> ret = pFunction->GetExportParam("RETURN");
    CBapiStruct* pStruct = JBapiAsStructure(ret.get());
    if (pStruct == NULL)
        return false;
    // The type is read by position, as the structure's first field, while the texts below are read
    // by name.
    I18NString type = static_cast<const char*>(pStruct->FieldValue(0));
    if (IsSuccessType(type))
        return true;
    // Every FieldValue re-targets the structure's one view: take each text before the next.
    I18NString message = static_cast<const char*>(pStruct->FieldValue("MESSAGE"));
    I18NString number = static_cast<const char*>(pStruct->FieldValue("NUMBER"));
    ThrowJBapiSAPException(env, 101, number, message);
    // True although an exception is now pending: it means RETURN was found and dealt with, and
    // keeps execute from raising a second exception.
    return true;
}

// Lets import and export lookups share ParameterHandle; both getters must keep this signature.
typedef WQFSmartPointer<CBapiImpExp> (CBapiFunction::*ParameterLookup)(const char*);

// A handle to the import or export parameter of that name, 0 without an exception when there is none.
jlong ParameterHandle(JNIEnv* env, jlong function, jstring name, ParameterLookup lookup)
{
    CBapiFunction* pFunction = Function(function);
    jlong handle = 0;
    if (pFunction == NULL)
        return handle;
    JBapiMapFailures(env, [&] {
        JBapiJavaText chars(env, name);
        // A name containing NUL is treated as not found, since the lookup would see only the part
        // before it.
        if (!chars.IsValid() || chars.HasNul())
            return;
        WQFSmartPointer<CBapiImpExp> param = (pFunction->*lookup)(chars.Cstr());
        chars.Release();
        // A missing parameter leaves 0, which Java has to test for; getTableParameter throws
        // instead.
        if (param)
            handle = JBapiNewHandle(param);
    });
    return handle;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiFunction, cancelSoft)(JNIEnv* env, jclass, jlong function)
{
    CBapiFunction* pFunction = Function(function);
    if (pFunction == NULL)
        return;
    // Only sets the request and does not wait for the call to end. execute occupies its thread
    // until CallReceive returns, so a request during the call has to come from another thread.
    JBapiMapFailures(env, [&] { pFunction->SetCancelRequest(1); });
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiFunction, execute)(JNIEnv* env, jclass, jlong function, jboolean checkReturn)
{
    CBapiFunction* pFunction = Function(function);
    if (pFunction == NULL)
        return;
    JBapiMapFailures(
        env,
        [&] {
            char* exception = NULL;
            pFunction->CallReceive(exception, 0);
            // Without the check, a failure reported in RETURN raises nothing, and the caller has
            // to read the structure itself.
            if (!checkReturn)
                return;
            if (!CheckReturn(env, pFunction))
                ThrowJBapiException(env, "Failed to retrieve SAP BW Return Structure from SAP.");
        },
        JBapiCancelMapping::AsCancelException);
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiFunction, setImportParameter)(JNIEnv* env, jclass, jlong function,
                                                                       jstring name, jstring value)
{
    CBapiFunction* pFunction = Function(function);
    if (pFunction == NULL)
        return;
    JBapiMapFailures(env, [&] {
        JBapiJavaText chars(env, name);
        JBapiJavaText text(env, value);
        if (!chars.IsValid() || !text.IsValid())
            return;
        WQFSmartPointer<CBapiImpExp> param;
        // For a name with NUL, param stays null and the caller gets the same exception as for an
        // unknown name.
        if (!chars.HasNul())
            param = pFunction->GetImportParam(chars.Cstr());
        chars.Release();
        if (!param) {
            text.Release();
            ThrowJBapiException(env, "SPECIFIED IMPORT PARAMETER IS NOT PRESENT");
            return;
        }
        // This test must precede the cast below: static_cast checks nothing, and treating a
        // structure as a CBapiSimple would be undefined behaviour.
        if (!param->IsSimpleParam()) {
            text.Release();
            ThrowJBapiException(env, "SPECIFIED Parameter IS NOT A SIMPLE PARAMETER");
            return;
        }
        // text is still held here because the assignment reads it; the failing paths above release
        // it before they throw.
        JBapiAssignText(static_cast<CBapiSimple*>(param.get())->Value(), text);
    });
}

JNIEXPORT jlong JNICALL JBAPI_NATIVE(JBapiFunction, getImportParameter)(JNIEnv* env, jclass, jlong function,
                                                                        jstring name)
{
    return ParameterHandle(env, function, name, &CBapiFunction::GetImportParam);
}

JNIEXPORT jlong JNICALL JBAPI_NATIVE(JBapiFunction, getExportParameter)(JNIEnv* env, jclass, jlong function,
                                                                        jstring name)
{
    return ParameterHandle(env, function, name, &CBapiFunction::GetExportParam);
}

JNIEXPORT jstring JNICALL JBAPI_NATIVE(JBapiFunction, getExportParameterValue)(JNIEnv* env, jclass, jlong function,
                                                                               jstring name)
{
    CBapiFunction* pFunction = Function(function);
    jstring result = NULL;
    if (pFunction == NULL)
        return result;
    JBapiMapFailures(env, [&] {
        JBapiJavaText chars(env, name);
        if (!chars.IsValid() || chars.HasNul())
            return;
        WQFSmartPointer<CBapiImpExp> param = pFunction->GetExportParam(chars.Cstr());
        chars.Release();
        // An unknown name and a structure both give null without an exception, unlike
        // setImportParameter, which throws for either. As there, the test guards the cast.
        if (!param || !param->IsSimpleParam())
            return;
        result = JBapiNewString(env, static_cast<CBapiSimple*>(param.get())->Value());
    });
    return result;
}

JNIEXPORT jlong JNICALL JBAPI_NATIVE(JBapiFunction, getTableParameter)(JNIEnv* env, jclass, jlong function,
                                                                       jstring name)
{
    CBapiFunction* pFunction = Function(function);
    jlong handle = 0;
    if (pFunction == NULL)
        return handle;
    JBapiMapFailures(env, [&] {
        JBapiJavaText chars(env, name);
        if (!chars.IsValid())
            return;
        // Stays null for a name with NUL, which then fails like an unknown table.
        WQFSmartPointer<CBapiTable> table;
        if (!chars.HasNul())
            table = pFunction->GetTableParam(chars.Cstr());
        chars.Release();
        if (!table) {
            ThrowJBapiException(env, "SPECIFIED Table DOES NOT EXIST");
            return;
        }
        handle = JBapiNewHandle(table);
    });
    return handle;
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiFunction, releaseFunction)(JNIEnv* env, jclass, jlong function)
{
    // Handle 0 is ignored. Any other value must be given back once and not used afterwards,
    // because the smart pointer it addresses is gone.
    if (function == 0)
        return;
    // The last reference destroys the function, which writes its statistics to the trace.
    JBapiMapFailures(env, [&] { JBapiReleaseHandle<CBapiFunction>(function); });
}

}  // extern "C"
