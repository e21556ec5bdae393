package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/** Texts beyond ASCII both ways, on a Unicode and a non-Unicode partner. */
class NativeTextTest {
    /** Texts every code page of the sandboxes holds. */
    private static final String[] LATIN = {"Grüße", "Ærøskøbing ¿Señor?", "naïve café"};
    /** Texts only a Unicode partner holds: beyond Latin-1, and beyond U+FFFF. */
    private static final String[] UNICODE_ONLY = {"日本語のテキスト", "emoji 😀 and 𝄞", "Ελληνικά"};

    private static String echo(long connection, String text) throws JBapiException {
        long f = JBapiClient.createFunction("STFC_CONNECTION", connection);
        try {
            JBapiFunction.setImportParameter(f, "REQUTEXT", text);
            JBapiFunction.execute(f, false);
            return JBapiFunction.getExportParameterValue(f, "ECHOTEXT");
        } finally {
            JBapiFunction.releaseFunction(f);
        }
    }

    @ParameterizedTest
    @EnumSource(TestSandbox.Kind.class)
    void textsTravelToThePartnerAndBack(TestSandbox.Kind kind) throws Exception {
        long connection = TestSandbox.get(kind).connect();
        try {
            List<String> texts = new ArrayList<>(List.of(LATIN));
            if (kind == TestSandbox.Kind.UNICODE) {
                texts.addAll(List.of(UNICODE_ONLY));
            }
            for (String text : texts) {
                assertEquals(text, echo(connection, text), kind + ": " + text);
            }
            // A NUL reaches the field as a 0 byte, not in the JVM's two-byte form; the library's
            // texts end at it on the way back.
            assertEquals("a", echo(connection, "a\0b"));
        } finally {
            JBapiClient.disconnect(connection);
        }
    }

    @ParameterizedTest
    @EnumSource(TestSandbox.Kind.class)
    void structureFieldsTakeAndGiveTheSameTexts(TestSandbox.Kind kind) throws Exception {
        long connection = TestSandbox.get(kind).connect();
        long f = JBapiClient.createFunction("Z_VX_RETURN_MESSAGE", connection);
        try {
            String text = kind == TestSandbox.Kind.UNICODE ? "Größe 😀 日本" : "Größe ¿Señor?";
            JBapiFunction.setImportParameter(f, "MSGTY", "E");
            JBapiFunction.setImportParameter(f, "MESSAGE", text);
            JBapiSAPException e = assertThrows(JBapiSAPException.class,
                    () -> JBapiFunction.execute(f, true));
            assertEquals(text, e.getMessage());
            long ret = JBapiFunction.getExportParameter(f, "RETURN");
            try {
                assertEquals(text, JBapiStructure.getString(ret, "MESSAGE"));
                JBapiStructure.setString(ret, "MESSAGE", "Ünïcödé " + text);
                assertEquals("Ünïcödé " + text, JBapiStructure.getString(ret, "MESSAGE"));
            } finally {
                JBapiStructure.releaseStructure(ret);
            }
        } finally {
            JBapiFunction.releaseFunction(f);
            JBapiClient.disconnect(connection);
        }
    }

    @Test
    void characterTheNonUnicodePartnerCannotHoldIsSubstituted() throws Exception {
        long connection = TestSandbox.get(TestSandbox.Kind.NON_UNICODE).connect();
        try {
            // The runtime substitutes what code page 1100 lacks; the rest arrives.
            assertEquals("emoji \u001a ü", echo(connection, "emoji 😀 ü"));
        } finally {
            JBapiClient.disconnect(connection);
        }
    }

    @ParameterizedTest
    @EnumSource(TestSandbox.Kind.class)
    void tableRowsArriveInUtf8(TestSandbox.Kind kind) throws Exception {
        long connection = TestSandbox.get(kind).connect();
        long f = JBapiClient.createFunction("RFC_READ_TABLE", connection);
        try {
            JBapiFunction.setImportParameter(f, "QUERY_TABLE", "ZVX_JNI_TEXTS");
            JBapiFunction.execute(f, false);
            long data = JBapiFunction.getTableParameter(f, "DATA");
            try {
                assertEquals(3, JBapiTable.getNumRows(data));
                String[] expected = {"01Grüße", "02Ærøskøbing", "03¿Señor?"};
                for (int i = 0; i < expected.length; i++) {
                    ByteBuffer row = JBapiTable.getRow(data, i);
                    byte[] bytes = new byte[row.capacity()];
                    row.get(bytes);
                    String text = new String(bytes, StandardCharsets.UTF_8).stripTrailing();
                    assertEquals(expected[i], text, kind + " row " + i);
                }
            } finally {
                JBapiTable.releaseTable(data);
            }
        } finally {
            JBapiFunction.releaseFunction(f);
            JBapiClient.disconnect(connection);
        }
    }

    @ParameterizedTest
    @EnumSource(TestSandbox.Kind.class)
    void releasesReadTheSameOnBothKinds(TestSandbox.Kind kind) throws Exception {
        long connection = TestSandbox.get(kind).connect();
        try {
            assertNotEquals(0, connection);
            assertEquals("740:753", JBapiClient.getSAPVersionInfo(connection));
            assertTrue(JBapiClient.checkHandle(connection));
        } finally {
            JBapiClient.disconnect(connection);
        }
    }
}
