/*
 * Carries texts and failures over the JNI boundary: Java strings become standard UTF-8, the
 * library's bytes become Java strings, and C++ exceptions become pending Java exceptions. Class
 * and constructor lookups go through one table, and the throw helpers build on those lookups and
 * on the string conversion. The JVM allows very few calls while an exception is pending, so the
 * code tests for one before it looks up or creates anything, and the first exception wins. The
 * throw helpers are noexcept, because they run while another failure is being reported, and
 * therefore catch what their own allocations may throw.
 */
#include "jbapisupport.h"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include <wqf/WQFThrowable.h>

#include "jbapitext.h"

namespace {

// One row of the lookup table, found by its enumerator and not by its position. The constructor is
// a JNI signature and must agree with the arguments passed to NewObject:
// "(ILjava/lang/String;Ljava/lang/String;)V" takes an int and two strings.
struct JavaClassEntry {
    JBapiClass which;
    const char* name;
    const char* constructor;
};

// Class and constructor lookups of the whole bridge.
const JavaClassEntry kJavaClasses[] = {
    {JBapiClass::Exception, "com/tarvex/zqv/data/providers/olap/vantir/bapi/JBapiException", "(Ljava/lang/String;)V"},
    {JBapiClass::SAPException, "com/tarvex/zqv/data/providers/olap/vantir/bapi/JBapiSAPException",
     "(ILjava/lang/String;Ljava/lang/String;)V"},
    {JBapiClass::CancelException, "com/tarvex/zqv/data/providers/olap/vantir/bapi/JBapiCancelException",
     "(Ljava/lang/String;)V"},
    {JBapiClass::Field, "com/tarvex/zqv/data/providers/olap/vantir/bapi/JBapiField", "(Ljava/lang/String;IIII)V"},
};

const JavaClassEntry& Entry(JBapiClass which)
{
    for (const JavaClassEntry& e : kJavaClasses)
        if (e.which == which)
            return e;
    // An enumerator without a row falls back to the first one, the general exception class, so a
    // new enumerator needs its own row.
    return kJavaClasses[0];
}

jclass FindJavaClass(JNIEnv* env, JBapiClass which)
{
    // FindClass must not run with an exception pending; the NULL makes the callers give up and
    // keeps that exception.
    if (env->ExceptionCheck())
        return NULL;
    return env->FindClass(Entry(which).name);
}

// ThrowNew of a class whose constructor takes the message; nothing when an exception is pending.
void ThrowWithMessage(JNIEnv* env, JBapiClass which, const char* text) noexcept
{
    JBapiClassRef cls(env, which);
    if (cls.get() == NULL)
        return;
    // ThrowNew takes modified UTF-8 like NewStringUTF.
    std::string converted;
    // The conversion allocates, and an exception leaving this noexcept function would end the
    // process. The replacement text is plain ASCII and needs no conversion. The converted string
    // stands outside the block because ThrowNew still reads from it.
    try {
        if (JBapiToModifiedUtf8(text, converted))
            text = converted.c_str();
    } catch (...) {
        text = "Memory Allocation Failure!";
    }
    env->ThrowNew(cls.get(), text);
}

}  // namespace

JBapiJavaText::JBapiJavaText(JNIEnv* env, jstring s)
    : m_env(env), m_string(s), m_pChars(NULL), m_pText(NULL), m_nSize(0)
{
    if (s == NULL || env->ExceptionCheck())
        return;
    m_pChars = env->GetStringUTFChars(s, NULL);
    if (m_pChars == NULL)
        return;
    m_pText = m_pChars;
    // The JVM writes a NUL inside the string as C0 80, so strlen covers the whole text here.
    m_nSize = strlen(m_pChars);
    try {
        if (JBapiModifiedToStandardUtf8(m_pChars, m_converted)) {
            m_pText = m_converted.c_str();
            m_nSize = m_converted.size();
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the characters go
        // back to the JVM by hand.
        Release();
        throw;
    }
}

JBapiJavaText::~JBapiJavaText()
{
    Release();
}

void JBapiJavaText::Release()
{
    if (m_pChars == NULL)
        return;
    m_env->ReleaseStringUTFChars(m_string, m_pChars);
    m_pChars = NULL;
    // A rewritten text lives in this object and stays readable after the release; otherwise the
    // text was the JVM's own buffer, and the pointer is dropped with it.
    if (m_pText != m_converted.c_str())
        m_pText = NULL;
}

bool JBapiJavaText::HasNul() const
{
    // The string "A", NUL, "B" has a size of 3 while strlen stops at 1, and the difference reveals
    // the NUL.
    return m_pText != NULL && strlen(m_pText) != m_nSize;
}

JBapiClassRef::JBapiClassRef(JNIEnv* env, JBapiClass which)
    : m_env(env), m_which(which), m_ref(env, FindJavaClass(env, which))
{
}

jmethodID JBapiClassRef::Constructor() const
{
    if (get() == NULL || m_env->ExceptionCheck())
        return NULL;
    return m_env->GetMethodID(get(), "<init>", Entry(m_which).constructor);
}

jstring JBapiNewString(JNIEnv* env, const char* text)
{
    if (env->ExceptionCheck())
        return NULL;
    if (text == NULL)
        text = "";
    std::string converted;
    // The converted string must outlive the NewStringUTF call, which reads from it.
    if (JBapiToModifiedUtf8(text, converted))
        text = converted.c_str();
    return env->NewStringUTF(text);
}

void ThrowJBapiException(JNIEnv* env, const char* text) noexcept
{
    ThrowWithMessage(env, JBapiClass::Exception, text != NULL ? text : "");
}

void ThrowJBapiCancelException(JNIEnv* env) noexcept
{
    ThrowWithMessage(env, JBapiClass::CancelException, "Cancel");
}

void ThrowJBapiSAPException(JNIEnv* env, int code, const I18NString& key, const I18NString& message) noexcept
{
    try {
        // The foundation's strings are Unicode; the JVM wants their UTF-8 in its modified form.
        I18NConverter utf8("UTF-8");
        JBapiClassRef cls(env, JBapiClass::SAPException);
        jmethodID constructor = cls.Constructor();
        if (constructor == NULL)
            return;
        std::string sKey = key.toBytes(utf8);
        std::string sMessage = message.toBytes(utf8);
        JBapiLocalRef jKey(env, JBapiNewString(env, sKey.c_str()));
        // NULL means the JVM has raised an error of its own; the next JNI call would be illegal,
        // and that error is the one Java sees.
        if (jKey.get() == NULL)
            return;
        JBapiLocalRef jMessage(env, JBapiNewString(env, sMessage.c_str()));
        if (jMessage.get() == NULL)
            return;
        JBapiLocalRef exception(
            env, env->NewObject(cls.get(), constructor, static_cast<jint>(code), jKey.get(), jMessage.get()));
        if (exception.get() == NULL)
            return;
        env->Throw(static_cast<jthrowable>(exception.get()));
    } catch (...) {
        // If a Java exception is pending already, this call adds nothing, since its class lookup
        // returns NULL.
        ThrowJBapiException(env, JBapiDescribeCurrentException().c_str());
    }
}

std::string JBapiDescribeCurrentException() noexcept
{
    try {
        try {
            // Rethrowing gives the current exception its type back so the handlers can sort it.
            // With no exception being handled this would end the process. Derived types come
            // before their bases: std::bad_alloc would otherwise be caught as std::exception. The
            // outer block answers a failure to build the text with an empty string.
            throw;
        } catch (const WQFThrowable& e) {
            I18NString message = e.getMessage();
            std::string text = e.getThrowableName();
            if (!message.empty())
                text += std::string(": ") + message.c_str();
            return text;
        } catch (const std::bad_alloc&) {
            return "Memory Allocation Failure!";
        } catch (const std::exception& e) {
            return std::string("Unexpected exception in the native library: ") + e.what();
        } catch (...) {
            return "Unexpected exception of unknown type in the native library";
        }
    } catch (...) {
        return std::string();
    }
}
