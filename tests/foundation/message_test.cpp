/*
 * Covers the path from a message id to readable text: the catalog finds a text by catalog name and
 * id, format fills its numbered placeholders, and a message set joins the rendered messages. Texts
 * registered here stay in the catalog, which is reached through static calls, so the tests that
 * register use a catalog name of their own and leave the built-in one alone.
 */
#include <wqf/WQFMessage.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(MessageCatalog, EveryLibraryIdHasABuiltInText) {
    const uint32_t ids[] = {0x9db2c45c, 0x9dba1230, 0x9dbf9641, 0x9dbc4619, 0x9db54476,
                            0x9db12472, 0x9db16d38, 0x9db5665c, 0x9dbf087f, 0x9db876bc};
    for (uint32_t id : ids) {
        I18NString text;
        // The hex value in the failure output tells which id has no text.
        EXPECT_TRUE(WQFMessageCatalog::lookupText("bapimsgs", id, text)) << std::hex << id;
        EXPECT_FALSE(text.empty());
    }
    I18NString text;
    EXPECT_TRUE(WQFMessageCatalog::lookupText("bapimsgs", 0x9dba1230, text));
    EXPECT_EQ(text, "Couldn't perform RFC call receive!");
}

TEST(MessageCatalog, RendersParametersInOrder) {
    WQFMessage rfc("bapimsgs", 0x9dbf087f);
    // Parameters are taken by position: 2 ends up as the group, the second as the key and the
    // third as the trailing text.
    rfc << WQFMessageParm(2) << WQFMessageParm("RFC_ERROR_LOGON_FAILURE")
        << WQFMessageParm("Name or password is incorrect");
    EXPECT_EQ(rfc.render(), "RFC error (group 2, key RFC_ERROR_LOGON_FAILURE): Name or password is incorrect");

    WQFMessage ext("bapimsgs", 0x9db876bc);
    // The parameter arrives as Latin-1 and is converted when the I18NString is built, so the
    // rendered message is UTF-8.
    ext << WQFMessageParm(I18NString("Tabelle \xFC"
                                     "berf\xFC"
                                     "llt"))
        << WQFMessageParm("Z_READ");
    EXPECT_EQ(ext.render(),
              "Tabelle \xC3\xBC"
              "berf\xC3\xBC"
              "llt (in Z_READ)");
}

TEST(MessageCatalog, FormatHandlesMissingExtraAndEscapedPlaceholders) {
    // Placeholders count from 1 and may appear in any order, so "%2-%1" gives "42-a". A number
    // without a parameter vanishes, "%%" gives one percent sign, and "%x", "%0" or a lone "%" stay
    // as they are.
    const std::vector<WQFMessageParm> parms = {WQFMessageParm("a"), WQFMessageParm(42L)};
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%2-%1", "42-a"},      {"%1 %3|", "a |"},  // no third parameter
        {"100%% %1", "100% a"}, {"%", "%"},        {"%x %0", "%x %0"}, {"no placeholders", "no placeholders"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WQFMessageCatalog::format(I18NString(c.text), parms), c.expected) << c.text;
    }
}

TEST(MessageCatalog, RegisteredTextsReplaceAndUnknownIdsStillShowEverything) {
    WQFMessageCatalogEntry entries[] = {{0x00000001, "first %1"}, {0x00000002, "second"}};
    WQFMessageCatalog::registerTexts("testmsgs", entries, 2);
    WQFMessage m("testmsgs", 1);
    m << WQFMessageParm("x");
    EXPECT_EQ(m.render(), "first x");
    WQFMessageCatalog::registerText("testmsgs", 1, "replaced %1");
    // The same message object shows the new text, so the lookup happens when it is rendered, not
    // when it is built.
    EXPECT_EQ(m.render(), "replaced x");

    WQFMessage unknown("bapimsgs", 0x12345678);
    unknown << WQFMessageParm("p") << WQFMessageParm(3);
    // Without a text the catalog name, the id padded to eight hex digits and the parameters are
    // still shown. With no parameters the parentheses are dropped, as the next case shows.
    EXPECT_EQ(unknown.render(), "bapimsgs message 0x12345678 (p, 3)");
    EXPECT_EQ(WQFMessage("nocat", 0xab).render(), "nocat message 0x000000ab");
}

TEST(MessageSet, KeepsKindsOrderAndRendersJoined) {
    WQFMessageSet set;
    set << WQFMessageString("CBapiTools::RunABAP Cancelled");
    set << (WQFMessage("bapimsgs", 0x9db5665c));
    ASSERT_EQ(set.getMessageCount(), 2u);
    // The casts succeed only if the set keeps each message in its own type instead of cutting it
    // down to a common base.
    EXPECT_NE(dynamic_cast<const WQFMessageString*>(&set.getMessageAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<const WQFMessage*>(&set.getMessageAt(1)), nullptr);
    EXPECT_EQ(set.renderMessages(" / "), "CBapiTools::RunABAP Cancelled / A required table parameter is missing.");
    WQFMessageSet copy(set);
    set << WQFMessageString("more");
    EXPECT_EQ(copy.getMessageCount(), 2u);
}

}  // namespace
