// What every native of the bridge shares: the Java classes it uses, scoped JNI resources, the three
// throw helpers, the failure mapping and the handles.
#ifndef VORLINKEX_JNI_JBAPISUPPORT_H
#define VORLINKEX_JNI_JBAPISUPPORT_H

#include <jni.h>

#include <cstdint>
#include <string>

#include <wqf/I18NString.h>
#include <wqf/WQFSmartPointer.h>

#include <vorlinkex/cbapiexception.h>

// The Java classes the bridge looks up; their names and constructors stand in one table beside the
// lookups (jbapisupport.cpp).
enum class JBapiClass { Exception, SAPException, CancelException, Field };

// A local reference, deleted when the scope ends, on every path.
class JBapiLocalRef {
public:
    JBapiLocalRef(JNIEnv* env, jobject ref) : m_env(env), m_ref(ref) {}
    ~JBapiLocalRef()
    {
        if (m_ref != NULL)
            m_env->DeleteLocalRef(m_ref);
    }
    JBapiLocalRef(const JBapiLocalRef&) = delete;
    JBapiLocalRef& operator=(const JBapiLocalRef&) = delete;

    jobject get() const { return m_ref; }
    // Gives the reference to the caller, who returns it to Java.
    jobject release()
    {
        jobject ref = m_ref;
        m_ref = NULL;
        return ref;
    }

private:
    JNIEnv* m_env;
    jobject m_ref;
};

// The characters of a Java string, released when the scope ends, on every path. The text is handed
// on as standard UTF-8 (see jbapitext.h); it may hold NUL bytes, which Size() counts.
class JBapiJavaText {
public:
    JBapiJavaText(JNIEnv* env, jstring s);
    ~JBapiJavaText();
    JBapiJavaText(const JBapiJavaText&) = delete;
    JBapiJavaText& operator=(const JBapiJavaText&) = delete;

    // False for a null string or characters the JVM could not give (its error is then pending).
    bool IsValid() const { return m_pChars != NULL; }
    const char* Cstr() const { return m_pText; }
    size_t Size() const { return m_nSize; }
    bool HasNul() const;
    // Gives the characters back to the JVM before the scope ends.
    void Release();

private:
    JNIEnv* m_env;
    jstring m_string;
    const char* m_pChars;
    const char* m_pText;
    size_t m_nSize;
    std::string m_converted;
};

// A Java class found for this call, its local reference deleted when the scope ends.
class JBapiClassRef {
public:
    JBapiClassRef(JNIEnv* env, JBapiClass which);
    jclass get() const { return static_cast<jclass>(m_ref.get()); }
    // The constructor the bridge calls, or NULL with the JVM's error pending.
    jmethodID Constructor() const;

private:
    JNIEnv* m_env;
    JBapiClass m_which;
    JBapiLocalRef m_ref;
};

// A Java string of the library's bytes, made valid modified UTF-8 first; NULL with the JVM's error
// pending when it cannot be made. A null text gives the empty string.
jstring JBapiNewString(JNIEnv* env, const char* text);

// The three throw helpers. Each throws nothing when a Java exception is pending already.
void ThrowJBapiException(JNIEnv* env, const char* text) noexcept;
void ThrowJBapiSAPException(JNIEnv* env, int code, const I18NString& key, const I18NString& message) noexcept;
void ThrowJBapiCancelException(JNIEnv* env) noexcept;

// The text of a JBapiException for an exception the library does not map itself; called from a
// handler only.
std::string JBapiDescribeCurrentException() noexcept;

// How a native reports a CBapiException of the cancellation kind.
enum class JBapiCancelMapping { AsSAPException, AsCancelException };

// Runs work and turns every C++ exception it throws into a Java exception, so that none crosses into
// the JVM: a text and a CBapiException as the library means them, anything else as a JBapiException
// that names it. The scoped resources inside work are released before the Java exception is thrown.
// True when work completed.
template <class Work>
bool JBapiMapFailures(JNIEnv* env, Work&& work, JBapiCancelMapping cancel = JBapiCancelMapping::AsSAPException)
{
    try {
        work();
        return true;
    } catch (const char* text) {
        ThrowJBapiException(env, text);
    } catch (const CBapiException& e) {
        if (cancel == JBapiCancelMapping::AsCancelException && e.GetKind() == CBAPI_EXC_CANCELLED)
            ThrowJBapiCancelException(env);
        else
            ThrowJBapiSAPException(env, e.GetRfcGroup(), e.GetRfcKey(), e.GetRfcMessage());
    } catch (...) {
        ThrowJBapiException(env, JBapiDescribeCurrentException().c_str());
    }
    return false;
}

// Handles are the addresses of heap smart pointers, each holding one reference.
template <class T> WQFSmartPointer<T>* JBapiFromHandle(jlong handle)
{
    return reinterpret_cast<WQFSmartPointer<T>*>(static_cast<intptr_t>(handle));
}

template <class T> jlong JBapiNewHandle(const WQFSmartPointer<T>& p)
{
    return static_cast<jlong>(reinterpret_cast<intptr_t>(new WQFSmartPointer<T>(p)));
}

// Drops the handle's reference and frees the handle; 0 does nothing.
template <class T> void JBapiReleaseHandle(jlong handle)
{
    delete JBapiFromHandle<T>(handle);
}

// The JNI name of a native of one of the bridge's classes.
#define JBAPI_NATIVE(cls, method) Java_com_tarvex_zqv_data_providers_olap_vantir_bapi_##cls##_##method

#endif  // VORLINKEX_JNI_JBAPISUPPORT_H
