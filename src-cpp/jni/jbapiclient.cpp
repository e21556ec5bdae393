// Natives of JBapiClient: connections, the server's release, the trace and function objects.
#include <cstdio>
#include <cstring>
#include <memory>

#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapifunc.h>
#include <vorlinkex/cbapitrace.h>

#include "jbapisupport.h"

namespace {

struct CatalogueName {
    const char* name;
    FunctionType type;
};

// The function modules that Java gets from the compiled-in catalogue, compared in this order; every
// other name, the catalogue's other entries included, is discovered from the SAP system.
const CatalogueName kCatalogueNames[] = {
    {"BAPI_MDPROVIDER_GET_CATALOGS", BAPI_MDPROVIDER_GET_CATALOGS},
    {"BAPI_MDPROVIDER_GET_CUBES", BAPI_MDPROVIDER_GET_CUBES},
    {"BAPI_MDPROVIDER_GET_DIMENSIONS", BAPI_MDPROVIDER_GET_DIMENSIONS},
    {"BAPI_MDPROVIDER_GET_HIERARCHYS", BAPI_MDPROVIDER_GET_HIERARCHYS},
    {"BAPI_MDPROVIDER_GET_LEVELS", BAPI_MDPROVIDER_GET_LEVELS},
    {"BAPI_MDPROVIDER_GET_MEASURES", BAPI_MDPROVIDER_GET_MEASURES},
    {"BAPI_MDPROVIDER_GET_MEMBERS", BAPI_MDPROVIDER_GET_MEMBERS},
    {"BAPI_MDPROVIDER_GET_PROPERTIES", BAPI_MDPROVIDER_GET_PROPERTIES},
    {"BAPI_MDPROVIDER_GET_VARIABLES", BAPI_MDPROVIDER_GET_VARIABLES},
    {"BAPI_MDPROVIDER_RESOLVE_NAMES", BAPI_MDPROVIDER_RESOLVE_NAMES},
    {"BAPI_MDPROVIDER_SET_KEY_DATE", BAPI_MDPROVIDER_SET_KEY_DATE},
    {"BAPI_MDPROVIDER_GET_KEY_DATE", BAPI_MDPROVIDER_GET_KEY_DATE},
    {"BAPI_MDDATASET_CHECK_SYNTAX", BAPI_MDDATASET_CHECK_SYNTAX},
    {"BAPI_MDDATASET_CREATE_OBJECT", BAPI_MDDATASET_CREATE_OBJECT},
    {"BAPI_MDDATASET_DELETE_OBJECT", BAPI_MDDATASET_DELETE_OBJECT},
    {"BAPI_MDDATASET_FIND_CELL", BAPI_MDDATASET_FIND_CELL},
    {"BAPI_MDDATASET_FIND_TUPLE", BAPI_MDDATASET_FIND_TUPLE},
    {"BAPI_MDDATASET_GET_AXIS_INFO", BAPI_MDDATASET_GET_AXIS_INFO},
    {"BAPI_MDDATASET_GET_AXIS_DATA", BAPI_MDDATASET_GET_AXIS_DATA},
    {"BAPI_MDDATASET_GET_CELL_DATA", BAPI_MDDATASET_GET_CELL_DATA},
    {"BAPI_MDDATASET_SELECT_DATA", BAPI_MDDATASET_SELECT_DATA},
    {"BAPI_CUBE_GETDETAIL", BAPI_CUBE_GETDETAIL},
    {"BAPI_IOBJ_GETDETAIL", BAPI_IOBJ_GETDETAIL},
    {"RSNDI_SHIE_STRUCTURE_GET3", RSNDI_SHIE_STRUCTURE_GET3},
    {"RSZ_X_VALUES_GET", RSZ_X_VALUES_GET},
    {"RSR_MDX_CREATE_OBJECT", RSR_MDX_CREATE_OBJECT},
    {"RSR_MDX_GET_AXIS_INFO", RSR_MDX_GET_AXIS_INFO},
    {"RSR_MDX_GET_AXIS_DATA", RSR_MDX_GET_AXIS_DATA},
    {"RSR_MDX_GET_CELL_DATA", RSR_MDX_GET_CELL_DATA},
    {"BAPI_USER_GET_DETAIL", BAPI_USER_GET_DETAIL},
    {"RFC_ABAP_INSTALL_AND_RUN", RFC_ABAP_INSTALL_AND_RUN},
};
// Adding or dropping an entry stops the build until this count is changed as well.
static_assert(sizeof(kCatalogueNames) / sizeof(kCatalogueNames[0]) == 31, "31 names come from the catalogue");

// The catalogue's type for name (exactly, case-sensitively), or 0.
int CatalogueType(const char* name)
{
    // A linear search; the names are unique, so their order does not affect the result. 0 means
    // "not in the list", so an entry whose type was 0 would be treated by createFunction as a name
    // to discover.
    for (const CatalogueName& entry : kCatalogueNames)
        if (strcmp(entry.name, name) == 0)
            return entry.type;
    return 0;
}

uint64_t ConnectionHandle(jlong handle)
{
    // Java has no unsigned 64-bit type. A handle with its top bit set looks negative there and
    // gets its old value back here, so Java code may compare a handle with 0 but not test for
    // greater than 0.
    return static_cast<uint64_t>(handle);
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL JBAPI_NATIVE(JBapiClient, nativeConnect)(JNIEnv* env, jclass, jstring connectString)
{
    // Stays 0 unless Open delivers a handle, so each failing path returns 0.
    jlong handle = 0;
    JBapiMapFailures(env, [&] {
        JBapiJavaText text(env, connectString);
        if (!text.IsValid())
            return;
        // Open passes the string on unchanged.
        uint64_t hRfc = CBapiDatabase::instance()->Open(const_cast<char*>(text.Cstr()));
        // The characters are needed until Open returns, so they are released only after it.
        text.Release();
        if (hRfc == 0) {
            // This only marks a Java exception as pending and the C++ code runs on; the return
            // after it is what ends the work. The same holds for each throw in these natives.
            ThrowJBapiException(env, "Connection Error: NULL Connection Handle returned by SAP");
            return;
        }
        handle = static_cast<jlong>(hRfc);
    });
    return handle;
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiClient, disconnect)(JNIEnv* env, jclass, jlong connection)
{
    // Closing handle 0 is a quiet no-op; for any other handle, a result of 0 from Close becomes a
    // Java exception.
    if (connection == 0)
        return;
    JBapiMapFailures(env, [&] {
        if (CBapiDatabase::instance()->Close(ConnectionHandle(connection)) == 0)
            ThrowJBapiException(env, "Error Disconnecting from SAP");
    });
}

JNIEXPORT jboolean JNICALL JBAPI_NATIVE(JBapiClient, checkHandle)(JNIEnv* env, jclass, jlong connection)
{
    if (connection == 0)
        return JNI_FALSE;
    // The answer is false unless CheckHandle returns non-zero, so a failure inside the lambda does
    // not report a valid handle.
    jboolean valid = JNI_FALSE;
    JBapiMapFailures(env, [&] {
        valid = CBapiDatabase::instance()->CheckHandle(ConnectionHandle(connection)) != 0 ? JNI_TRUE : JNI_FALSE;
    });
    return valid;
}

JNIEXPORT jstring JNICALL JBAPI_NATIVE(JBapiClient, getSAPVersionInfo)(JNIEnv* env, jclass, jlong connection)
{
    jstring result = NULL;
    JBapiMapFailures(env, [&] {
        // Connection 0 skips the query and gives an empty string, not null. Null comes back when
        // the query fails, together with the exception.
        char szVersion[64] = "";
        if (connection != 0) {
            CBapiString release;
            CBapiString kernel;
            if (CBapiDatabase::instance()->GetServerParameters(ConnectionHandle(connection), &release, &kernel) == 0) {
                ThrowJBapiException(env, "Error Retrieving Version Information from SAP");
                return;
            }
            // Joins the two as "release:kernel", for example "750:753". The replacement by "" is
            // needed because a null pointer for %s is undefined behaviour. Longer text is cut to
            // 63 characters plus the terminator.
            snprintf(szVersion, sizeof(szVersion), "%s:%s", release.Cstr() != NULL ? release.Cstr() : "",
                     kernel.Cstr() != NULL ? kernel.Cstr() : "");
        }
        result = JBapiNewString(env, szVersion);
    });
    return result;
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiClient, trace)(JNIEnv* env, jclass, jstring text)
{
    JBapiMapFailures(env, [&] {
        JBapiJavaText chars(env, text);
        if (!chars.IsValid())
            return;
        // The core sets the trace up from the configuration when nothing else has yet.
        CBapiCore::GetInstance();
        CBapiTrace* pTrace = CBapiTrace::CreateInstance();
        pTrace->WriteNewLines(2);
        pTrace->WriteText(0, ">>> Java Trace:", 0);
        pTrace->WriteText(4, chars.Cstr(), 0);
    });
}

// The result is the address of a heap-allocated smart pointer, not of the function itself. Java
// owns it and gives it back through JBapiFunction.releaseFunction; each handle that is never given
// back keeps its function alive.
JNIEXPORT jlong JNICALL JBAPI_NATIVE(JBapiClient, createFunction)(JNIEnv* env, jclass, jstring name, jlong connection)
{
    jlong handle = 0;
    JBapiMapFailures(env, [&] {
        JBapiJavaText chars(env, name);
        if (!chars.IsValid())
            return;
        // A name with a NUL names no function module; cut at the NUL it would name another.
        if (chars.HasNul()) {
            chars.Release();
            ThrowJBapiException(env, "SPECIFIED FUNCTION DOES NOT EXIST");
            return;
        }
        // Until release() below, the unique_ptr owns the smart pointer, so an early return or a
        // C++ exception frees it along with any function in it.
        std::unique_ptr<WQFSmartPointer<CBapiFunction>> function(new WQFSmartPointer<CBapiFunction>());
        // Must be looked up while chars is still held. Catalogue names go to the class factory by
        // number and need no text afterwards; the other branch releases the text only after the
        // constructor has read it.
        int type = CatalogueType(chars.Cstr());
        if (type != 0) {
            chars.Release();
            *function = CreateFunctionClassFactory(static_cast<FunctionType>(type), ConnectionHandle(connection));
        } else {
            *function = new CBapiFunction(ConnectionHandle(connection), chars.Cstr());
            chars.Release();
        }
        // Reached with null when the factory has no object for the type.
        if (!*function) {
            ThrowJBapiException(env, "SPECIFIED FUNCTION DOES NOT EXIST");
            return;
        }
        // Going through intptr_t first converts the pointer to an integer of its own width, which
        // is then widened to jlong where pointers have 32 bits.
        handle = static_cast<jlong>(reinterpret_cast<intptr_t>(function.release()));
    });
    return handle;
}

}  // extern "C"
