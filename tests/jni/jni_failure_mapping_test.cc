// The bridge's failure mapping against a recording JNI environment: every kind of C++ exception
// becomes the Java exception it stands for, none escapes, and nothing is thrown over a pending one.
#include <cstdarg>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vorlinkex/cbapiexception.h>

#include "jbapisupport.h"

namespace {

// Slashes are the form in which FindClass takes package names. The closing slash lets a simple
// class name be appended directly.
const std::string kPackage = "com/tarvex/zqv/data/providers/olap/vantir/bapi/";

// What the natives did to the JVM: the exceptions thrown, as class, constructor and texts.
struct Recorder {
    std::vector<std::string> classes;  // FindClass'd names; a jclass is an index + 1
    std::vector<std::string> strings;  // NewStringUTF'd texts; a jstring is an index + 1
    std::string thrownClass;
    std::string thrownText;
    int thrownCode = 0;
    std::string thrownKey;
    // Set by ThrowNew and Throw and reported by ExceptionCheck. No recorded call clears it; a test
    // starts afresh by assigning a new Recorder.
    bool pending = false;
    int throws = 0;
    // FindClass, NewStringUTF and NewObjectV add one and DeleteLocalRef takes one off, so a
    // balanced run ends at zero.
    int liveLocalRefs = 0;
};

// JNI functions are plain function pointers with no room for a context argument, so they reach the
// current test's recorder through this global.
Recorder* g_pRecorder = nullptr;

// Turns a list position into a made-up handle. Adding 1 keeps position 0 from becoming a null
// handle, which would look like a failed JNI call; Index takes the 1 off again. These handles must
// not be dereferenced.
template <class T> T Ref(size_t index)
{
    return reinterpret_cast<T>(index + 1);
}

size_t Index(const void* ref)
{
    return reinterpret_cast<size_t>(ref) - 1;
}

jboolean JNICALL ExceptionCheck(JNIEnv*)
{
    return g_pRecorder->pending ? JNI_TRUE : JNI_FALSE;
}

jclass JNICALL FindClass(JNIEnv*, const char* name)
{
    g_pRecorder->classes.push_back(name);
    ++g_pRecorder->liveLocalRefs;
    return Ref<jclass>(g_pRecorder->classes.size() - 1);
}

void JNICALL DeleteLocalRef(JNIEnv*, jobject)
{
    // Only the number is tracked; releasing the wrong reference would not be noticed here.
    --g_pRecorder->liveLocalRefs;
}

jint JNICALL ThrowNew(JNIEnv*, jclass cls, const char* text)
{
    g_pRecorder->thrownClass = g_pRecorder->classes[Index(cls)];
    g_pRecorder->thrownText = text;
    g_pRecorder->pending = true;
    ++g_pRecorder->throws;
    return 0;
}

// The signature is a constructor taking an int and two strings, the order in which NewObjectV
// reads its arguments. The returned id only has to be non-null, as nothing here looks at it.
jmethodID JNICALL GetMethodID(JNIEnv*, jclass, const char* name, const char* signature)
{
    EXPECT_STREQ("<init>", name);
    EXPECT_STREQ("(ILjava/lang/String;Ljava/lang/String;)V", signature);
    return reinterpret_cast<jmethodID>(1);
}

jstring JNICALL NewStringUTF(JNIEnv*, const char* text)
{
    g_pRecorder->strings.push_back(text);
    ++g_pRecorder->liveLocalRefs;
    return Ref<jstring>(g_pRecorder->strings.size() - 1);
}

// The C++ form of NewObject hands its arguments on to NewObjectV.
jobject JNICALL NewObjectV(JNIEnv*, jclass cls, jmethodID, va_list args)
{
    // Arguments come off the list in constructor order: code, key, message. Separate statements
    // fix that order, which a single expression would not.
    g_pRecorder->thrownCode = va_arg(args, jint);
    g_pRecorder->thrownKey = g_pRecorder->strings[Index(va_arg(args, jstring))];
    g_pRecorder->thrownText = g_pRecorder->strings[Index(va_arg(args, jstring))];
    g_pRecorder->thrownClass = g_pRecorder->classes[Index(cls)];
    ++g_pRecorder->liveLocalRefs;
    // Position 1000 is in neither list. The handle only has to be non-null, because the details
    // are already recorded above and Throw does not look at it.
    return Ref<jobject>(1000);
}

jint JNICALL Throw(JNIEnv*, jthrowable)
{
    // The class and texts were recorded when the object was built, so only the pending state and
    // the count change here.
    g_pRecorder->pending = true;
    ++g_pRecorder->throws;
    return 0;
}

class FailureMappingTest : public ::testing::Test {
protected:
    FailureMappingTest()
    {
        // The table is value-initialized, so entries not set here stay null, and a call to another
        // JNI function crashes the test instead of passing unseen.
        m_functions.ExceptionCheck = ExceptionCheck;
        m_functions.FindClass = FindClass;
        m_functions.DeleteLocalRef = DeleteLocalRef;
        m_functions.ThrowNew = ThrowNew;
        m_functions.GetMethodID = GetMethodID;
        m_functions.NewStringUTF = NewStringUTF;
        m_functions.NewObjectV = NewObjectV;
        m_functions.Throw = Throw;
        m_env.functions = &m_functions;
        // Assigning a new Recorder to m_recorder later changes it in place, so this pointer stays
        // valid.
        g_pRecorder = &m_recorder;
    }
    ~FailureMappingTest() override { g_pRecorder = nullptr; }

    // Passes on whether the work completed and, on success and failure alike, checks that local
    // references were released.
    template <class Work> bool Run(Work work, JBapiCancelMapping cancel = JBapiCancelMapping::AsSAPException)
    {
        bool completed = JBapiMapFailures(&m_env, work, cancel);
        EXPECT_EQ(0, m_recorder.liveLocalRefs) << "local references left behind";
        return completed;
    }

    JNINativeInterface_ m_functions{};
    JNIEnv m_env{};
    Recorder m_recorder;
};

TEST_F(FailureMappingTest, WorkThatCompletesThrowsNothing)
{
    EXPECT_TRUE(Run([] {}));
    EXPECT_EQ(0, m_recorder.throws);
}

// Lambdas without captures convert to plain function pointers, so the table can hold one per
// exception type.
struct TextCase {
    const char* name;
    void (*raise)();
    const char* text;
};

TEST_F(FailureMappingTest, EveryOtherExceptionBecomesAJBapiExceptionNamingIt)
{
    const TextCase cases[] = {
        {"library text", [] { throw "Table row does not exist!"; }, "Table row does not exist!"},
        {"assertion", [] { throw WQFAssertError(0, "WQF_ASSERT(m_pData != NULL);"); },
         "WQFAssertError: WQF_ASSERT(m_pData != NULL);"},
        {"foundation allocation", [] { throw WQFOutOfMemoryError(); }, "WQFOutOfMemoryError"},
        {"allocation", [] { throw std::bad_alloc(); }, "Memory Allocation Failure!"},
        {"standard", [] { throw std::out_of_range("vector::at"); },
         "Unexpected exception in the native library: vector::at"},
        {"anything", [] { throw 42; }, "Unexpected exception of unknown type in the native library"},
        // Java receives modified UTF-8 even for a text in another code page.
        {"latin-1 text", [] { throw "M\xFCller"; }, "M\xC3\xBCller"},
    };
    for (const TextCase& c : cases) {
        // Without the reset, the exception left pending by the previous case would suppress the
        // next one.
        m_recorder = Recorder();
        EXPECT_FALSE(Run(c.raise)) << c.name;
        EXPECT_EQ(1, m_recorder.throws) << c.name;
        EXPECT_EQ(kPackage + "JBapiException", m_recorder.thrownClass) << c.name;
        EXPECT_EQ(c.text, m_recorder.thrownText) << c.name;
    }
}

TEST_F(FailureMappingTest, RfcExceptionBecomesAJBapiSAPExceptionWithGroupKeyAndMessage)
{
    // This route can hold a class, two strings and the exception object as local references at
    // once; Run expects all of them back.
    EXPECT_FALSE(Run([] {
        throw CBapiException::CreateRfcException(3, "RFC_LOGON_FAILURE", "Name or password is incorrect", NULL);
    }));
    EXPECT_EQ(kPackage + "JBapiSAPException", m_recorder.thrownClass);
    EXPECT_EQ(3, m_recorder.thrownCode);
    EXPECT_EQ("RFC_LOGON_FAILURE", m_recorder.thrownKey);
    EXPECT_EQ("Name or password is incorrect", m_recorder.thrownText);
    EXPECT_EQ(1, m_recorder.throws);
}

TEST_F(FailureMappingTest, CancellationIsACancelExceptionOnlyWhereTheNativeSaysSo)
{
    // The same exception goes through both mappings. Only AsCancelException yields the cancel
    // class with its fixed text; the default yields code -1 with empty key and message. The name
    // CallReceive reaches Java in neither case.
    auto cancel = [] { throw CBapiException::CreateCancelException(CBAPI_EXC_CANCELLED, "CallReceive"); };
    EXPECT_FALSE(Run(cancel, JBapiCancelMapping::AsCancelException));
    EXPECT_EQ(kPackage + "JBapiCancelException", m_recorder.thrownClass);
    EXPECT_EQ("Cancel", m_recorder.thrownText);

    m_recorder = Recorder();
    EXPECT_FALSE(Run(cancel));
    EXPECT_EQ(kPackage + "JBapiSAPException", m_recorder.thrownClass);
    EXPECT_EQ(-1, m_recorder.thrownCode);
    EXPECT_EQ("", m_recorder.thrownKey);
    EXPECT_EQ("", m_recorder.thrownText);
}

TEST_F(FailureMappingTest, NothingIsThrownOverAPendingJavaException)
{
    // Plays a Java exception raised before the native work failed. JNI allows only a few calls in
    // that state, ExceptionCheck among them, so class lookups must not happen either. Text and RFC
    // failures map to different Java classes, so both are tried, and both still report false.
    m_recorder.pending = true;
    EXPECT_FALSE(Run([] { throw "Invalid table row!"; }));
    EXPECT_FALSE(Run([] { throw CBapiException::CreateRfcException(4, "RFC_CLOSED", "closed", NULL); }));
    EXPECT_EQ(0, m_recorder.throws);
    EXPECT_TRUE(m_recorder.classes.empty()) << "no JNI lookup may run with an exception pending";
}

}  // namespace
