// CBapiException: its factories, copies, throwing and code page conversion; the allocation helper.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <wqf/WQFMessage.h>
#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapialloc.h>
#include <vorlinkex/cbapiexception.h>

namespace {

// These tests build exceptions through the factories and the four-argument constructor and read
// back kind, code, RFC group, key, text, code page and messages. Texts go in as raw bytes and are
// expected back as UTF-8, so the string literals are byte sequences rather than readable text.
// Later tests copy, assign, clone and throw an exception and compare the result with the original
// through a shared helper. The last part runs the allocation macro over a type whose constructor
// throws on request.
const WQFMessage& OnlyCatalogMessage(const CBapiException& e)
{
    EXPECT_EQ(1u, e.getMessageCount());
    const WQFMessage* message = dynamic_cast<const WQFMessage*>(&e.getMessageAt(0));
    EXPECT_NE(nullptr, message);
    EXPECT_STREQ("bapimsgs", message->getCatalog());
    return *message;
}

// Back traces are left out of the comparison, so the helper also fits a caught copy, which carries
// an entry for the place of the throw. Texts are compared by content, so a copy may hold its own
// buffers.
void ExpectSameException(const CBapiException& a, const CBapiException& b)
{
    EXPECT_EQ(a.GetKind(), b.GetKind());
    EXPECT_EQ(a.getCode(), b.getCode());
    EXPECT_EQ(a.GetRfcGroup(), b.GetRfcGroup());
    EXPECT_STREQ(a.GetCodePage(), b.GetCodePage());
    EXPECT_EQ(a.GetRfcKey(), b.GetRfcKey());
    EXPECT_EQ(a.GetRfcMessage(), b.GetRfcMessage());
    EXPECT_EQ(a.getMessage(), b.getMessage());
    EXPECT_EQ(a.getMessageCount(), b.getMessageCount());
}

TEST(CBapiException, InternalCarriesTheIdWithoutParameters)
{
    CBapiException e = CBapiException::CreateIntException(1, BAPIMSG_FUNCTION_NOT_CREATED);
    EXPECT_EQ(1, e.GetKind());
    // The code repeats the kind given to the factory, and the group is -1 because no RFC error
    // lies behind this exception.
    EXPECT_EQ(1, e.getCode());
    EXPECT_EQ(-1, e.GetRfcGroup());
    EXPECT_STREQ("1100", e.GetCodePage());
    EXPECT_TRUE(e.GetRfcKey().empty());
    EXPECT_TRUE(e.GetRfcMessage().empty());
    const WQFMessage& message = OnlyCatalogMessage(e);
    // The id is written out as a number although the factory was given the constant, so
    // renumbering the constant fails here.
    EXPECT_EQ(0x9db2c45cu, message.getId());
    EXPECT_EQ(0u, message.getParmCount());
    EXPECT_STREQ("CBapiException", e.getThrowableName());
}

TEST(CBapiException, ExternalConvertsTheTextWithTheConnectionsCodePage)
{
    // The hex escape ends at the x, which is no hex digit, so the literal holds the single byte e9
    // followed by "xistiert". That byte must come back as the two bytes c3 a9.
    CBapiException e =
        CBapiException::CreateExtException(2, "Benutzer \xe9xistiert nicht", "BAPI_USER_GET_DETAIL", "1100");
    EXPECT_EQ(2, e.GetKind());
    EXPECT_EQ(-1, e.GetRfcGroup());
    EXPECT_STREQ("1100", e.GetCodePage());
    const WQFMessage& message = OnlyCatalogMessage(e);
    EXPECT_EQ(0x9db876bcu, message.getId());
    // This has to be an ASSERT, because the next lines index both parameters: the converted text
    // first, the context second.
    ASSERT_EQ(2u, message.getParmCount());
    EXPECT_STREQ("Benutzer \xc3\xa9xistiert nicht", message.getParm(0).getString().c_str());
    EXPECT_STREQ("BAPI_USER_GET_DETAIL", message.getParm(1).getString().c_str());

    // A NULL context is accepted, and a code page longer than four characters is cut, so "41109"
    // is stored as "4110".
    CBapiException cut = CBapiException::CreateExtException(2, "x", NULL, "41109");
    EXPECT_STREQ("4110", cut.GetCodePage());
}

TEST(CBapiException, RfcCarriesGroupKeyAndMessage)
{
    // A group of -1 is legal here too. The kind, not the group, tells an RFC exception from the
    // others.
    CBapiException e = CBapiException::CreateRfcException(-1, "K", "M", NULL);
    EXPECT_EQ(3, e.GetKind());
    EXPECT_EQ(3, e.getCode());
    EXPECT_EQ(-1, e.GetRfcGroup());
    EXPECT_STREQ("1100", e.GetCodePage());
    EXPECT_EQ("K", e.GetRfcKey());
    EXPECT_EQ("M", e.GetRfcMessage());

    CBapiException logon =
        CBapiException::CreateRfcException(3, "RFC_LOGON_FAILURE", "Name or password is incorrect", NULL);
    const WQFMessage& message = OnlyCatalogMessage(logon);
    EXPECT_EQ(0x9dbf087fu, message.getId());
    // Group, key and text become parameters 0 to 2 in that order. The group stays an integer, and
    // its type is checked before it is read as one.
    ASSERT_EQ(3u, message.getParmCount());
    EXPECT_TRUE(message.getParm(0).isInt());
    EXPECT_EQ(3, message.getParm(0).getInt());
    EXPECT_STREQ("RFC_LOGON_FAILURE", message.getParm(1).getString().c_str());
    EXPECT_STREQ("Name or password is incorrect", message.getParm(2).getString().c_str());
}

TEST(CBapiException, TextsAreConvertedFromTheirCodePage)
{
    struct Case {
        const char* codePage;
        const char* stored;
        const char* bytes;
        const char* utf8;
    };
    // The rows for "9999" show the default conversion at work: a lone e9 becomes c3 a9, while c3
    // a9, already valid UTF-8, passes unchanged. The "1401" row proves that a known code page is
    // really used, as b1 becomes c4 85 there.
    const Case cases[] = {
        {"4110", "4110", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
        {"1401", "1401", "\xb1", "\xc4\x85"},
        {"41109", "4110", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},  // looked up in its cut form
        {"9999", "9999", "\xe9", "\xc3\xa9"},  // unknown: default conversion, code page still kept
        {"9999", "9999", "\xc3\xa9", "\xc3\xa9"},
        // None given: the default conversion, although "1100" is stored.
        {NULL, "1100", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
        {NULL, "1100", "\xe9", "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage ? c.codePage : "(null)");
        // Each row goes through the constructor and then through the external factory, since both
        // have to convert the text.
        CBapiException e(7, "KEY", c.bytes, c.codePage);
        EXPECT_STREQ(c.stored, e.GetCodePage());
        EXPECT_STREQ(c.utf8, e.GetRfcMessage().c_str());
        EXPECT_EQ(7, e.GetRfcGroup());

        CBapiException ext = CBapiException::CreateExtException(2, c.bytes, "Z_CONTEXT", c.codePage);
        EXPECT_STREQ(c.stored, ext.GetCodePage());
        EXPECT_STREQ(c.utf8, OnlyCatalogMessage(ext).getParm(0).getString().c_str());
    }
}

// The texts reach the exception zero-terminated, so they are never UTF-16 (its zero bytes would end them):
// with a Unicode partner's code page they take the default conversion instead of being read as UTF-16
// past their terminator.
TEST(CBapiException, NarrowTextsWithAUtf16CodePageAreNotReadAsUtf16)
{
    for (const char* codePage : {"4102", "4103"}) {
        SCOPED_TRACE(codePage);
        // Exactly as long as the text, so that reading past the terminator is caught.
        std::unique_ptr<char[]> text(new char[7]);
        // Six characters and the terminator make the seven bytes of the buffer. Reading in
        // two-byte units would find no zero pair inside it and run on.
        memcpy(text.get(), "Fehl\xe9r", 7);

        CBapiException e(1, "RFC_ERROR", text.get(), codePage);
        EXPECT_STREQ(codePage, e.GetCodePage());
        EXPECT_STREQ("Fehl\xc3\xa9r", e.GetRfcMessage().c_str());

        CBapiException ext = CBapiException::CreateExtException(2, text.get(), "Z_CONTEXT", codePage);
        EXPECT_STREQ("Fehl\xc3\xa9r", OnlyCatalogMessage(ext).getParm(0).getString().c_str());
    }
}

TEST(CBapiException, CancelNamesTheOperation)
{
    CBapiException e = CBapiException::CreateCancelException(4, "CBapiTools::RunABAP");
    EXPECT_EQ(4, e.GetKind());
    EXPECT_EQ(-1, e.GetRfcGroup());
    ASSERT_EQ(1u, e.getMessageCount());
    // A cancellation carries a plain string message and no catalogue entry, so the helper for
    // catalogue messages can't be used here.
    const WQFMessageString* message = dynamic_cast<const WQFMessageString*>(&e.getMessageAt(0));
    ASSERT_NE(nullptr, message);
    EXPECT_STREQ("CBapiTools::RunABAP Cancelled", message->getString().c_str());
    EXPECT_STREQ("CBapiTools::RunABAP Cancelled", e.getMessage().c_str());
}

TEST(CBapiException, CopiesKeepEverything)
{
    CBapiException original(9, "RFC_CLOSED", "connection \xe9 closed", "1100");
    // A second message and a back trace entry are added so that the copies below have more to
    // carry over than the constructor's own values.
    original << WQFMessageString("more");
    original.addBackTrace(WQFFileLocation("a.cpp", 1), "A::B", "WQF_THROW");

    CBapiException copy(original);
    ExpectSameException(original, copy);
    EXPECT_EQ(1u, copy.getBackTrace().size());

    // The target starts with other values, for instance group -1 instead of 9, so a member
    // forgotten by the assignment shows up as a difference.
    CBapiException assigned = CBapiException::CreateIntException(1, 1);
    assigned = original;
    ExpectSameException(original, assigned);

    // The clone belongs to the caller and is deleted through the base pointer. The cast checks
    // that it kept its dynamic type and was not sliced to the base.
    WQFThrowable* cloned = original.clone();
    CBapiException* clonedException = dynamic_cast<CBapiException*>(cloned);
    ASSERT_NE(nullptr, clonedException);
    ExpectSameException(original, *clonedException);
    EXPECT_EQ(1u, clonedException->getBackTrace().size());
    delete cloned;
}

TEST(CBapiException, HurlAddsTheThrowingPlaceAndThrowsACopy)
{
    CBapiException original = CBapiException::CreateRfcException(2, "RFC_ERROR_CONNECT", "refused", NULL);
    int nLine = 0;
    try {
        // The throw must stay on the very next line, because the expected line number is worked
        // out from this one. The variable lives outside the try block so that the handler can see
        // it.
        nLine = __LINE__ + 1;
        CBAPI_HURL(original);
    } catch (const CBapiException& e) {
        ExpectSameException(original, e);
        ASSERT_EQ(1u, e.getBackTrace().size());
        EXPECT_EQ(__FILE__, e.getBackTrace()[0].fileName);
        EXPECT_EQ(nLine, e.getBackTrace()[0].line);
        // The function is the body gtest generates from the suite and test names, without the
        // unnamed namespace. Renaming the test means changing this string.
        EXPECT_EQ("CBapiException_HurlAddsTheThrowingPlaceAndThrowsACopy_Test::TestBody", e.getBackTrace()[0].function);
        EXPECT_EQ("WQF_THROW", e.getBackTrace()[0].macro);
        // Returning from the handler is the passing path; falling out of the try block reaches the
        // failure below.
        return;
    }
    FAIL() << "nothing thrown";
}

// The argument selects the failure: 0 none, 1 out of memory, 2 another standard exception, 3 a
// library error with a back trace of its own, 4 a bare string.
struct ThrowsOnConstruction {
    explicit ThrowsOnConstruction(int what)
    {
        if (what == 1)
            throw std::bad_alloc();
        if (what == 2)
            throw std::out_of_range("index 7");
        if (what == 3)
            WQF_THROW(WQFAssertError(0, "WQF_ASSERT(inner);"));
        if (what == 4)
            throw "Memory Allocation Failure!";
    }
};

TEST(CBapiAllocation, FollowsTheConvention)
{
    ThrowsOnConstruction* p = CBAPI_NEW(ThrowsOnConstruction)(0);
    ASSERT_NE(nullptr, p);
    delete p;

    try {
        CBAPI_NEW(ThrowsOnConstruction)(1);
        // FAIL records the failure and returns. It does not rely on an exception, so the handler
        // below can't swallow it.
        FAIL();
    } catch (const WQFOutOfMemoryError& e) {
        ASSERT_EQ(1u, e.getBackTrace().size());
        EXPECT_EQ("WQF_THROW", e.getBackTrace()[0].macro);
        EXPECT_EQ(__FILE__, e.getBackTrace()[0].fileName);
        EXPECT_EQ("CBapiAllocation_FollowsTheConvention_Test::TestBody", e.getBackTrace()[0].function);
    }

    try {
        CBAPI_NEW(ThrowsOnConstruction)(2);
        FAIL();
    } catch (const WQFStdExceptionError& e) {
        // The text of the standard exception survives the translation into the library's own type.
        EXPECT_STREQ("index 7", e.getText());
        EXPECT_EQ("WQF_THROW", e.getBackTrace()[0].macro);
    }

    try {
        CBAPI_NEW(ThrowsOnConstruction)(3);
        FAIL();
    } catch (const WQFAssertError& e) {
        EXPECT_STREQ("WQF_ASSERT(inner);", e.getText());
        // The error keeps its type and gains a second entry: the constructor's throw comes first,
        // the rethrow by the allocation macro after it.
        ASSERT_EQ(2u, e.getBackTrace().size());
        EXPECT_EQ("WQF_THROW", e.getBackTrace()[0].macro);
        EXPECT_EQ("WQF_RETHROW", e.getBackTrace()[1].macro);
    }

    // A thrown string is neither translated nor given a trace; it reaches the caller as it is.
    EXPECT_THROW(CBAPI_NEW(ThrowsOnConstruction)(4), const char*);
}

}  // namespace
