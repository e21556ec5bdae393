// Natives of JBapiTable: raw rows as direct buffers over the table's own memory, and the fields'
// descriptions.
#include <vorlinkex/cbapitable.h>

#include "jbapisupport.h"

namespace {

// Unwraps a handle without taking a reference of its own, so the pointer is good only while the
// table is held elsewhere, normally by the handle. NULL stands for a zero handle or an empty smart
// pointer, and the natives answer it with 0, NULL or no action, without a Java exception.
CBapiTable* Table(jlong handle)
{
    WQFSmartPointer<CBapiTable>* p = JBapiFromHandle<CBapiTable>(handle);
    return p != NULL ? p->get() : NULL;
}

// A buffer over one row; Java reads and writes the row in place.
jobject RowBuffer(JNIEnv* env, void* pRow, int nLength)
{
    if (env->ExceptionCheck())
        return NULL;
    // A negative capacity is not allowed, so it becomes 0. The JVM neither owns nor keeps alive
    // the memory behind a direct buffer: Java must stop using it once the row's memory is gone.
    return env->NewDirectByteBuffer(pRow, nLength > 0 ? nLength : 0);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JBAPI_NATIVE(JBapiTable, getNumRows)(JNIEnv* env, jclass, jlong table)
{
    CBapiTable* pTable = Table(table);
    jint rows = 0;
    if (pTable == NULL)
        return rows;
    // The result is declared outside the lambda, so a failure leaves it at 0 with the Java
    // exception pending; Java sees the exception, not the 0.
    JBapiMapFailures(env, [&] { rows = static_cast<jint>(pTable->GetRowCount()); });
    return rows;
}

JNIEXPORT jint JNICALL JBAPI_NATIVE(JBapiTable, getRowLength)(JNIEnv* env, jclass, jlong table)
{
    CBapiTable* pTable = Table(table);
    jint length = 0;
    if (pTable == NULL)
        return length;
    JBapiMapFailures(env, [&] { length = pTable->GetLength(); });
    return length;
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiTable, clear)(JNIEnv* env, jclass, jlong table)
{
    CBapiTable* pTable = Table(table);
    if (pTable == NULL)
        return;
    JBapiMapFailures(env, [&] { pTable->Clear(); });
}

JNIEXPORT jobject JNICALL JBAPI_NATIVE(JBapiTable, appendRow)(JNIEnv* env, jclass, jlong table)
{
    CBapiTable* pTable = Table(table);
    jobject buffer = NULL;
    if (pTable == NULL)
        return buffer;
    JBapiMapFailures(env, [&] {
        int nLength = pTable->GetLength();
        // The row is appended before its buffer is made, so a NULL buffer does not mean that the
        // table is unchanged.
        void* pRow = pTable->AppendEmptyRow();
        buffer = RowBuffer(env, pRow, nLength);
    });
    return buffer;
}

JNIEXPORT jobject JNICALL JBAPI_NATIVE(JBapiTable, getRow)(JNIEnv* env, jclass, jlong table, jint index)
{
    CBapiTable* pTable = Table(table);
    jobject buffer = NULL;
    if (pTable == NULL)
        return buffer;
    JBapiMapFailures(env, [&] {
        int nLength = pTable->GetLength();
        // The index goes to the table as it came from Java; an exception thrown for it becomes a
        // Java exception and the buffer stays NULL.
        void* pRow = pTable->Row(index);
        buffer = RowBuffer(env, pRow, nLength);
    });
    return buffer;
}

JNIEXPORT jobjectArray JNICALL JBAPI_NATIVE(JBapiTable, getFields)(JNIEnv* env, jclass, jlong table)
{
    CBapiTable* pTable = Table(table);
    jobjectArray result = NULL;
    if (pTable == NULL)
        return result;
    JBapiMapFailures(env, [&] {
        JBapiClassRef cls(env, JBapiClass::Field);
        if (cls.get() == NULL)
            return;
        int nFields = pTable->GetFieldCount();
        // The array starts with NULL elements, which the loop fills in field order.
        JBapiLocalRef fields(env, env->NewObjectArray(nFields, cls.get(), NULL));
        if (fields.get() == NULL)
            return;
        // One lookup serves the whole loop, since a method ID stays valid while its class is
        // loaded, and the local reference keeps the class loaded here.
        jmethodID constructor = cls.Constructor();
        if (constructor == NULL)
            return;
        for (int i = 0; i < nFields; ++i) {
            const char* pszName = NULL;
            int nOffset = 0, nLength = 0, nDecimals = 0;
            unsigned nType = 0;
            pTable->GetFieldInfoForJava(i, &pszName, &nOffset, &nLength, &nDecimals, &nType);
            // Each element's references go at once: a wide table must not exhaust the local frame.
            JBapiLocalRef name(env, JBapiNewString(env, pszName));
            if (name.get() == NULL)
                return;
            // The arguments follow the signature in the class table: the name, then offset,
            // length, decimals and type as four ints. Variadic arguments are not checked by the
            // compiler, so both places must change together.
            JBapiLocalRef field(env,
                                env->NewObject(cls.get(), constructor, name.get(), nOffset, nLength, nDecimals,
                                               static_cast<jint>(nType)));
            if (field.get() == NULL)
                return;
            env->SetObjectArrayElement(static_cast<jobjectArray>(fields.get()), i, field.get());
            // Storing an element reports failure only through a pending exception, which must be
            // seen before the next pass makes further JNI calls.
            if (env->ExceptionCheck())
                return;
        }
        // Releasing keeps the scope's end from deleting the array that Java is to receive. On the
        // early returns above, the half-filled array is deleted instead and the result stays NULL.
        result = static_cast<jobjectArray>(fields.release());
    });
    return result;
}

JNIEXPORT void JNICALL JBAPI_NATIVE(JBapiTable, releaseTable)(JNIEnv* env, jclass, jlong table)
{
    if (table == 0)
        return;
    // The delete runs inside the mapping so that an exception raised while the table goes away
    // cannot cross into the JVM.
    JBapiMapFailures(env, [&] { JBapiReleaseHandle<CBapiTable>(table); });
}

}  // extern "C"
