/*
 * Verifies that exceptions and errors carry their code, messages and back trace intact through
 * copying, cloning, assigning and throwing, and that the macros raise them with the right text and
 * location. One sample exception and one checking function serve the copy tests, so each route is
 * held to the same contents. The later tests go through WQF_ASSERT, WQF_ALLOC_GUARD and WQF_THROW
 * and look at the back trace that these leave behind, including how function names are cut from a
 * compiler's signature text.
 */
#include <wqf/WQFThrowable.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

WQFException sampleException() {
    WQFException e(3);
    // The outer parentheses matter: the parameters must go into the message before it is added,
    // otherwise they would be streamed at the exception. The sample mixes a number with strings to
    // cover both kinds of parameter.
    e << (WQFMessage("bapimsgs", 0x9dbf087f) << WQFMessageParm(-1) << WQFMessageParm("K") << WQFMessageParm("M"));
    e << WQFMessageString("plain");
    e.addBackTrace(WQFFileLocation("a.cpp", 10), "A::f", "WQF_THROW");
    // The null function name is deliberate; expectSample requires it to be stored as an empty
    // string.
    e.addBackTrace(WQFFileLocation("b.cpp", 20), nullptr, "WQF_RETHROW");
    return e;
}

// Returns void because the ASSERT macros leave a function with a plain return. A fatal failure
// therefore ends this helper, not the test that called it.
void expectSample(const WQFException& e) {
    EXPECT_EQ(e.getCode(), 3);
    ASSERT_EQ(e.getMessageCount(), 2u);
    const auto* first = dynamic_cast<const WQFMessage*>(&e.getMessageAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->getCatalog(), "bapimsgs");
    EXPECT_EQ(first->getId(), 0x9dbf087fu);
    ASSERT_EQ(first->getParmCount(), 3u);
    EXPECT_TRUE(first->getParm(0).isInt());
    EXPECT_EQ(first->getParm(0).getInt(), -1);
    EXPECT_EQ(first->getParm(1).getString(), "K");
    EXPECT_EQ(first->getParm(2).getString(), "M");
    const auto* second = dynamic_cast<const WQFMessageString*>(&e.getMessageAt(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getString(), "plain");

    ASSERT_EQ(e.getBackTrace().size(), 2u);
    EXPECT_EQ(e.getBackTrace()[0].fileName, "a.cpp");
    EXPECT_EQ(e.getBackTrace()[0].line, 10);
    EXPECT_EQ(e.getBackTrace()[0].function, "A::f");
    EXPECT_EQ(e.getBackTrace()[0].macro, "WQF_THROW");
    EXPECT_EQ(e.getBackTrace()[1].function, "");
    EXPECT_EQ(e.getBackTrace()[1].macro, "WQF_RETHROW");
}

TEST(Throwable, CopyCloneAndThrowKeepMessagesAndBackTrace) {
    const WQFException original = sampleException();
    expectSample(original);

    const WQFException copy(original);
    expectSample(copy);

    // The clone belongs to the caller, so it goes straight into a unique_ptr. Being seen through
    // the base class, it must prove its real type before its contents are checked.
    std::unique_ptr<WQFThrowable> cloned(original.clone());
    ASSERT_NE(dynamic_cast<WQFException*>(cloned.get()), nullptr);
    expectSample(*dynamic_cast<WQFException*>(cloned.get()));

    WQFException assigned(0);
    // Starts from a different code and no messages, so everything expectSample finds must have
    // come from the assignment.
    assigned = original;
    expectSample(assigned);

    try {
        throw original;
    } catch (const WQFThrowable& caught) {
        // The handler takes the base by reference, so the thrown type is preserved; if it had been
        // lost, this cast would throw std::bad_cast.
        expectSample(dynamic_cast<const WQFException&>(caught));
    }
}

TEST(Throwable, ACopyIsIndependentOfItsSource) {
    WQFException original = sampleException();
    const WQFException copy(original);
    // Changes the source only after the copy was made; shared lists would raise the copy's counts
    // to three.
    original << WQFMessageString("later");
    original.addBackTrace(WQFFileLocation("c.cpp", 1), "g", "WQF_RETHROW");
    EXPECT_EQ(copy.getMessageCount(), 2u);
    EXPECT_EQ(copy.getBackTrace().size(), 2u);
}

TEST(Throwable, TextsNameTheThrowableAndItsMessages) {
    const WQFException e = sampleException();
    EXPECT_STREQ(e.getThrowableName(), "WQFException");
    EXPECT_EQ(e.getMessage(), "RFC error (group -1, key K): M; plain");
    EXPECT_EQ(e.toString(), "WQFException: RFC error (group -1, key K): M; plain");
    // With only the third flag set the text is the back trace alone, newest entry first: b.cpp was
    // added second and leads, and its empty function name is shown as a question mark.
    EXPECT_EQ(e.toString(false, false, true, " | "), "at ? (b.cpp:20) [WQF_RETHROW] | at A::f (a.cpp:10) [WQF_THROW]");
}

int checkedValue(const int* p) {
    // The condition's spelling, NULL included, is part of what the tests compare, so it cannot be
    // reworded without changing the expected text.
    WQF_ASSERT(p != NULL);
    return *p;
}

TEST(Assert, RaisesTheConditionTextWithABackTraceEntry) {
    const int value = 7;
    EXPECT_EQ(checkedValue(&value), 7);
    try {
        checkedValue(nullptr);
        FAIL() << "no exception";
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ(e.getText(), "WQF_ASSERT(p != NULL);");
        EXPECT_EQ(e.getMessage(), "WQF_ASSERT(p != NULL);");
        EXPECT_EQ(e.getCode(), 0);
        EXPECT_STREQ(e.getThrowableName(), "WQFAssertError");
        ASSERT_EQ(e.getBackTrace().size(), 1u);
        // Searches for the file name instead of comparing it, because the path in front of it
        // depends on how the compiler was called.
        EXPECT_NE(e.getBackTrace()[0].fileName.find("throwable_test.cpp"), std::string::npos);
        EXPECT_GT(e.getBackTrace()[0].line, 0);
        EXPECT_EQ(e.getBackTrace()[0].function, "checkedValue");
        EXPECT_EQ(e.getBackTrace()[0].macro, "WQF_THROW");
        // Cloning has to keep the most derived type, which the throwable's name reveals through
        // the base pointer.
        std::unique_ptr<WQFThrowable> cloned(e.clone());
        EXPECT_STREQ(cloned->getThrowableName(), "WQFAssertError");
        EXPECT_EQ(cloned->getMessage(), "WQF_ASSERT(p != NULL);");
    }
}

// A member template, whose signature text can also carry the template arguments. The expected name
// has the class but neither those arguments nor the unnamed namespace.
struct Checker {
    template <class T>
    void check(const T* p) const {
        WQF_ASSERT(p != NULL);
    }
};

TEST(Assert, BackTraceNamesTheQualifiedFunction) {
    try {
        Checker().check<int>(nullptr);
        FAIL() << "no exception";
    } catch (const WQFAssertError& e) {
        ASSERT_EQ(e.getBackTrace().size(), 1u);
        EXPECT_EQ(e.getBackTrace()[0].function, "Checker::check");
    }
}

TEST(QualifiedFunctionName, IsReadFromTheSignatureText) {
    struct Case {
        const char* signature;
        const char* plain;
        const char* expected;
    };
    // Return type, parameters and the unnamed namespace are dropped, while class qualifiers and
    // their template arguments stay: "void vx::Outer<T>::Inner::run(T) [with T = int]" gives
    // "vx::Outer<T>::Inner::run". The plain name tells which word to look for, and is itself the
    // result when the signature is null or does not contain it.
    const Case cases[] = {
        {"void CBapiFunction::CallReceive(long long unsigned int)", "CallReceive", "CBapiFunction::CallReceive"},
        {"static CBapiException CBapiException::CreateIntException(long int, long unsigned int)", "CreateIntException",
         "CBapiException::CreateIntException"},
        {"CBapiTable::CBapiTable(const char*, int, int)", "CBapiTable", "CBapiTable::CBapiTable"},
        {"virtual CBapiTrace::~CBapiTrace()", "~CBapiTrace", "CBapiTrace::~CBapiTrace"},
        {"int {anonymous}::checkedValue(const int*)", "checkedValue", "checkedValue"},
        {"virtual void {anonymous}::Suite_Case_Test::TestBody()", "TestBody", "Suite_Case_Test::TestBody"},
        {"void vx::Outer<T>::Inner::run(T) [with T = int]", "run", "vx::Outer<T>::Inner::run"},
        {"bool A::operator()(int) const", "operator()", "A::operator()"},
        {"void A::rerun(int)", "run", "run"},                   // only whole words count
        {"A::f()::<lambda(int)>", "operator()", "operator()"},  // not in the text: the plain name
        {"void __cdecl CBapiDatabase::Open(const char *)", "Open", "CBapiDatabase::Open"},
        {nullptr, "f", "f"},
    };
    for (const Case& c : cases) {
        // One case has a null signature, and streaming a null char pointer is undefined, so the
        // failure text replaces it.
        EXPECT_EQ(wqfQualifiedFunctionName(c.signature, c.plain), c.expected) << (c.signature ? c.signature : "(null)");
    }
    // Without a plain name there is nothing to look for, and the result is empty even though the
    // signature is usable.
    EXPECT_EQ(wqfQualifiedFunctionName("void f()", nullptr), "");
}

TEST(Assert, ConditionTextIsSpelledAsWritten) {
    const char* m_pData = nullptr;
    try {
        WQF_ASSERT(m_pData != NULL);
        FAIL() << "no exception";
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ(e.getText(), "WQF_ASSERT(m_pData != NULL);");
    }
}

TEST(Errors, AllocationGuardTranslatesStandardExceptions) {
    try {
        // The guard takes the statement to run as its argument. std::bad_alloc becomes the
        // library's own out-of-memory error with code 0 and no text.
        WQF_ALLOC_GUARD(throw std::bad_alloc());
        FAIL() << "no exception";
    } catch (const WQFOutOfMemoryError& e) {
        EXPECT_EQ(e.getCode(), 0);
        EXPECT_STREQ(e.getText(), "");
        ASSERT_EQ(e.getBackTrace().size(), 1u);
        EXPECT_EQ(e.getBackTrace()[0].macro, "WQF_THROW");
    }
    try {
        // Other standard exceptions keep their what() text but are reported as one common type, so
        // callers need no handler for each.
        WQF_ALLOC_GUARD(throw std::length_error("too long"));
        FAIL() << "no exception";
    } catch (const WQFStdExceptionError& e) {
        EXPECT_STREQ(e.getText(), "too long");
        EXPECT_STREQ(e.getThrowableName(), "WQFStdExceptionError");
    }
    try {
        // An error of the library's own passes through unchanged in type and text. The guard only
        // appends to its back trace, so entry 0 is the original throw and entry 1 the rethrow.
        WQF_ALLOC_GUARD(WQF_THROW(WQFOutOfMemoryError(0, "inner")));
        FAIL() << "no exception";
    } catch (const WQFOutOfMemoryError& e) {
        EXPECT_STREQ(e.getText(), "inner");
        ASSERT_EQ(e.getBackTrace().size(), 2u);
        EXPECT_EQ(e.getBackTrace()[1].macro, "WQF_RETHROW");
    }
}

TEST(Errors, ErrorsAreNotExceptions) {
    // A handler for failures must not swallow broken assumptions.
    bool caughtAsError = false;
    // The inner handler must not match, so the error travels on to the outer one. The flag also
    // catches the case in which nothing was thrown at all.
    try {
        try {
            WQF_THROW(WQFAssertError(0, "x"));
        } catch (const WQFException&) {
            FAIL() << "an assertion is not a WQFException";
        }
    } catch (const WQFError&) {
        caughtAsError = true;
    }
    EXPECT_TRUE(caughtAsError);
}

}  // namespace
