package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.Test;

/** The table and structure natives: raw rows in place, field descriptions, fields as texts. */
class NativeTableTest extends SandboxCallFixture {
    /** Row n of the sandbox's bulk test tables: its number and a text repeating it. */
    private static byte[] perfRow(int n, int textWidth) {
        StringBuilder text = new StringBuilder();
        String unit = "Row " + n + " of the bulk test. ";
        while (text.length() < textWidth) {
            text.append(unit);
        }
        String row = String.format("%010d", n) + text.substring(0, textWidth);
        return row.getBytes(StandardCharsets.US_ASCII);
    }

    private static byte[] bytes(ByteBuffer buffer) {
        byte[] b = new byte[buffer.capacity()];
        buffer.duplicate().get(b);
        return b;
    }

    @Test
    void rowsAppendedFromJavaReachThePartnerByteForByte() throws Exception {
        long f = create("STFC_PERFORMANCE");
        long itab = JBapiFunction.getTableParameter(f, "ITAB0332");
        try {
            int length = JBapiTable.getRowLength(itab);
            assertEquals(332, length);
            for (int n = 1; n <= 3; n++) {
                ByteBuffer row = JBapiTable.appendRow(itab);
                assertEquals(length, row.capacity());
                row.put(perfRow(n, 322));
            }
            assertEquals(3, JBapiTable.getNumRows(itab));
            JBapiFunction.setImportParameter(f, "CHECKTAB", "X");
            JBapiFunction.setImportParameter(f, "LGIT0332", "3");
            JBapiFunction.execute(f, false);
            assertEquals("ITAB0332 as expected", JBapiFunction.getExportParameterValue(f, "TEXT0332"));
            assertEquals("0", JBapiFunction.getExportParameterValue(f, "EXITCODE"));

            // One byte changed in place is one row the partner no longer recognises.
            JBapiTable.clear(itab);
            assertEquals(0, JBapiTable.getNumRows(itab));
            for (int n = 1; n <= 3; n++) {
                JBapiTable.appendRow(itab).put(perfRow(n, 322));
            }
            JBapiTable.getRow(itab, 1).put(200, (byte) '#');
            JBapiFunction.execute(f, false);
            assertEquals("E", JBapiFunction.getExportParameterValue(f, "EXITCODE"));
            assertEquals("ITAB0332: row 2 is not as sent", JBapiFunction.getExportParameterValue(f, "TEXT0332"));
        } finally {
            JBapiTable.releaseTable(itab);
        }
    }

    @Test
    void rowsFromThePartnerAreReadInPlace() throws Exception {
        long f = create("STFC_PERFORMANCE");
        JBapiFunction.setImportParameter(f, "LGET0332", "5");
        JBapiFunction.execute(f, false);
        long etab = JBapiFunction.getTableParameter(f, "ETAB0332");
        try {
            assertEquals(5, JBapiTable.getNumRows(etab));
            for (int i = 0; i < 5; i++) {
                assertArrayEquals(perfRow(i + 1, 322), bytes(JBapiTable.getRow(etab, i)), "row " + i);
            }
            JBapiException negative = assertThrows(JBapiException.class, () -> JBapiTable.getRow(etab, -1));
            assertEquals("Invalid table row!", negative.getMessage());
            JBapiException beyond = assertThrows(JBapiException.class, () -> JBapiTable.getRow(etab, 5));
            assertEquals("Table row does not exist!", beyond.getMessage());
        } finally {
            JBapiTable.releaseTable(etab);
        }
    }

    @Test
    void fieldsDescribeTheRowInOrder() throws Exception {
        long f = create("RFC_READ_TABLE");
        long fields = JBapiFunction.getTableParameter(f, "FIELDS");
        try {
            JBapiField[] described = JBapiTable.getFields(fields);
            int offset = 0;
            String[] names = {"FIELDNAME", "OFFSET", "LENGTH", "TYPE", "FIELDTEXT"};
            assertEquals(names.length, described.length);
            for (int i = 0; i < names.length; i++) {
                assertEquals(names[i], described[i].getName());
                assertEquals(offset, described[i].getOffset(), names[i]);
                offset += described[i].getLength();
            }
            assertEquals(JBapiField.TYPE_NUM, described[1].getType());
            assertEquals(offset, JBapiTable.getRowLength(fields));
        } finally {
            JBapiTable.releaseTable(fields);
        }
    }

    @Test
    void wideTableIsDescribedWithoutExhaustingLocalReferences() throws Exception {
        long f = create("Z_VX_JNI_WIDE");
        long wide = JBapiFunction.getTableParameter(f, "WIDE");
        try {
            JBapiField[] described = JBapiTable.getFields(wide);
            assertEquals(300, described.length);
            for (int i = 0; i < described.length; i++) {
                assertEquals(String.format("F%03d", i + 1), described[i].getName());
                assertEquals(2 * i, described[i].getOffset());
                assertEquals(2, described[i].getLength());
            }
        } finally {
            JBapiTable.releaseTable(wide);
        }
    }

    @Test
    void structureFieldsByNameAndByIndexAgree() throws Exception {
        long f = create("Z_VX_RETURN_MESSAGE");
        JBapiFunction.setImportParameter(f, "MSGTY", "W");
        JBapiFunction.setImportParameter(f, "MESSAGE", "Lager fast leer");
        JBapiFunction.execute(f, false);
        long ret = JBapiFunction.getExportParameter(f, "RETURN");
        try {
            assertEquals("W", JBapiStructure.getString(ret, 0));
            assertEquals("Lager fast leer", JBapiStructure.getString(ret, "MESSAGE"));
            assertEquals(JBapiStructure.getString(ret, "MESSAGE"), JBapiStructure.getString(ret, 3));
            assertEquals("SBXCLNT001", JBapiStructure.getString(ret, "SYSTEM"));

            JBapiStructure.setString(ret, "MESSAGE", "Neu");
            assertEquals("Neu", JBapiStructure.getString(ret, 3));

            for (JBapiException e : new JBapiException[] {
                    assertThrows(JBapiException.class, () -> JBapiStructure.getString(ret, "NO_SUCH_FIELD")),
                    assertThrows(JBapiException.class, () -> JBapiStructure.getString(ret, 99)),
                    assertThrows(JBapiException.class, () -> JBapiStructure.setString(ret, "NO_SUCH_FIELD", "x")),
                    assertThrows(JBapiException.class, () -> JBapiStructure.setString(ret, "MESSAGE\0X", "x"))}) {
                assertEquals("Field not found in structure!", e.getMessage());
            }
        } finally {
            JBapiStructure.releaseStructure(ret);
        }
    }

    @Test
    void structureHandleOfAScalarIsRefused() throws Exception {
        long f = create("STFC_CONNECTION");
        long scalar = JBapiFunction.getImportParameter(f, "REQUTEXT");
        try {
            for (JBapiException e : new JBapiException[] {
                    assertThrows(JBapiException.class, () -> JBapiStructure.getString(scalar, "REQUTEXT")),
                    assertThrows(JBapiException.class, () -> JBapiStructure.getString(scalar, 0)),
                    assertThrows(JBapiException.class, () -> JBapiStructure.setString(scalar, "X", "y"))}) {
                assertEquals("SPECIFIED Parameter IS NOT A STRUCTURE", e.getMessage());
            }
        } finally {
            JBapiStructure.releaseStructure(scalar);
        }
    }

    @Test
    void textThatDoesNotConvertIntoTheFieldIsRefused() throws Exception {
        long f = create("BAPI_CUBE_GETDETAIL");
        long details = JBapiFunction.getExportParameter(f, "DETAILS");
        try {
            JBapiStructure.setString(details, "CONTTIMESTMP", "20240105091500");
            assertEquals("20240105091500", JBapiStructure.getString(details, "CONTTIMESTMP"));
            // Eight packed bytes hold fifteen digits.
            JBapiException e = assertThrows(JBapiException.class,
                    () -> JBapiStructure.setString(details, "CONTTIMESTMP", "12345678901234567890"));
            assertEquals("Data conversion failed!", e.getMessage());
        } finally {
            JBapiStructure.releaseStructure(details);
        }
    }
}
