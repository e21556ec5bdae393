package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.time.LocalDate;
import java.time.LocalTime;
import java.time.format.DateTimeFormatter;
import java.util.List;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The typed accessors held against the library's own conversions of the same bytes: the sandbox
 * answers Z_VX_ALL_TYPES with the same values as the export structures FIRST and SECOND, which the
 * natives read as text, and as the rows of ROWS, which the accessors read in place.
 */
class BapiRowAccessorsTest {
    private static final DateTimeFormatter HHMMSS = DateTimeFormatter.ofPattern("HHmmss");

    /** A connection that speaks UTF-8, the library's texts; the runtime converts into the partner's code page. */
    private static BapiConnection open(TestSandbox.Kind kind) throws JBapiException {
        return BapiConnection.open(TestSandbox.get(kind).connectString());
    }

    /** The typed value of a field, as the accessor for its type reads it. */
    private static Object typed(BapiRow row, BapiField f) {
        switch (f.type()) {
            case CHAR:
                return row.getString(f);
            case NUM:
            case BCD:
                return row.getBigDecimal(f);
            case DATE:
                return row.getDate(f);
            case TIME:
                return row.getTime(f);
            case INT:
            case INT2:
            case INT1:
                return row.getLong(f);
            case FLOAT:
                return row.getDouble(f);
            default: {
                // The library's text of raw bytes ends at the first zero byte.
                String raw = new String(row.getBytes(f), StandardCharsets.ISO_8859_1);
                return raw.indexOf(0) < 0 ? raw : raw.substring(0, raw.indexOf(0));
            }
        }
    }

    /** The same value from the library's text of the field. */
    private static Object fromNativeText(BapiField f, String text) {
        switch (f.type()) {
            case NUM:
            case BCD:
                return new BigDecimal(text);
            case DATE:
                return text.isEmpty() || text.equals("00000000") ? null : LocalDate.parse(text, DateTimeFormatter.BASIC_ISO_DATE);
            case TIME:
                return text.isEmpty() ? null : LocalTime.parse(text, HHMMSS);
            case INT:
            case INT2:
            case INT1:
                return Long.parseLong(text);
            default:
                return text;
        }
    }

    /** Writes a typed value through the setter for its type. */
    private static void setTyped(BapiRow row, BapiField f, Object value) {
        switch (f.type()) {
            case CHAR:
                row.setString(f, (String) value);
                break;
            case NUM:
            case BCD:
                row.setBigDecimal(f, (BigDecimal) value);
                break;
            case DATE:
                row.setDate(f, (LocalDate) value);
                break;
            case TIME:
                row.setTime(f, (LocalTime) value);
                break;
            case INT:
            case INT2:
            case INT1:
                row.setLong(f, (Long) value);
                break;
            case FLOAT:
                row.setDouble(f, (Double) value);
                break;
            default:
                row.setBytes(f, ((String) value).getBytes(StandardCharsets.ISO_8859_1));
        }
    }

    @ParameterizedTest
    @EnumSource(TestSandbox.Kind.class)
    void everyFieldTypeDecodesAsTheLibraryReadsTheSameBytesAndEncodesBackToThem(TestSandbox.Kind kind)
            throws Exception {
        try (BapiConnection c = open(kind);
                BapiFunction f = c.function("Z_VX_ALL_TYPES")) {
            f.execute();
            BapiTable rows = f.table("ROWS");
            List<BapiField> fields = rows.fields();
            assertEquals(10, fields.size());
            String[] structures = {"FIRST", "SECOND"};
            for (int i = 0; i < structures.length; i++) {
                BapiStructure s = f.exportStructure(structures[i]);
                BapiRow row = rows.row(i);
                BapiRow copy = rows.appendRow();
                for (BapiField field : fields) {
                    String where = kind + " " + structures[i] + "." + field.name();
                    Object value = typed(row, field);
                    // The library gives no text for a float; its value is checked below.
                    if (field.type() != BapiFieldType.FLOAT) {
                        String text = s.getString(field.name());
                        assertEquals(fromNativeText(field, text), value, where);
                        if (field.type() != BapiFieldType.BYTE) {
                            assertEquals(text, row.getString(field), where + " as text");
                        }
                    }
                    setTyped(copy, field, value);
                    if (value == null) {
                        // An initial date is written as zeros; the sandbox sends blanks.
                        assertEquals(null, typed(copy, field), where + " written back");
                    } else {
                        assertArrayEquals(row.getBytes(field), copy.getBytes(field), where + " written back");
                    }
                }
            }
            BapiRow first = rows.row(0);
            assertEquals("Grüße", first.getString("TEXT"));
            assertEquals(42, first.getInt("DIGITS"));
            assertEquals("000042", first.getString("DIGITS"));
            assertEquals(LocalDate.of(2024, 2, 29), first.getDate("DAY"));
            assertEquals(LocalTime.of(23, 59, 59), first.getTime("CLOCK"));
            assertEquals(new BigDecimal("1234567.89"), first.getBigDecimal("AMOUNT"));
            assertArrayEquals(new byte[] {0x41, 0x42, 0x43, 0x44}, first.getBytes("RAW"));
            assertEquals("41424344", first.getString("RAW"));
            assertEquals(Integer.MAX_VALUE, first.getInt("INT4"));
            assertEquals(2.5, first.getDouble("RATIO"));
            assertEquals(BapiFieldType.INT2, rows.field("SMALL").type());
            assertEquals(2, rows.field("SMALL").length());
            assertEquals(32767, first.getInt("SMALL"));
            assertEquals(BapiFieldType.INT1, rows.field("TINY").type());
            assertEquals(-56, first.getInt("TINY"), "200 as a signed byte");
            BapiRow second = rows.row(1);
            assertEquals(null, second.getDate("DAY"), "the initial date");
            assertEquals(null, second.getTime("CLOCK"), "a time of blanks");
            assertEquals("-0.05", second.getString("AMOUNT"));
            assertEquals(Integer.MIN_VALUE, second.getInt("INT4"));
            assertEquals(-1e-300, second.getDouble("RATIO"));
            assertEquals(-32768, second.getInt("SMALL"));
        }
    }

    @Test
    void anAppendedRowHoldsTheInitialValues() throws Exception {
        try (BapiConnection c = open(TestSandbox.Kind.NON_UNICODE);
                BapiFunction f = c.function("Z_VX_ALL_TYPES")) {
            BapiRow row = f.table("ROWS").appendRow();
            assertEquals("", row.getString("TEXT"));
            assertEquals("000000", row.getString("DIGITS"));
            assertEquals(null, row.getDate("DAY"));
            assertEquals(LocalTime.MIDNIGHT, row.getTime("CLOCK"));
            assertEquals(new BigDecimal("0.00"), row.getBigDecimal("AMOUNT"));
            assertEquals(0, row.getInt("INT4"));
        }
    }

    private static final class Refusal {
        final String field;
        final Consumer<BapiRow> write;
        final String message;

        Refusal(String field, Consumer<BapiRow> write, String message) {
            this.field = field;
            this.write = write;
            this.message = message;
        }
    }

    @Test
    void aValueThatDoesNotFitIsRefusedAndTheFieldKeepsItsBytes() throws Exception {
        List<Refusal> refusals = List.of(
                new Refusal("TEXT", r -> r.setString("TEXT", "Grüße, Grüße"),
                        "field TEXT holds 12 bytes; \"Grüße, Grüße\" needs 16"),
                new Refusal("DIGITS", r -> r.setString("DIGITS", "12a"),
                        "field DIGITS is NUM and takes the digits 0 to 9 only, not \"12a\""),
                new Refusal("DIGITS", r -> r.setLong("DIGITS", 1234567), "field DIGITS holds 6 digits; 1234567 has 7"),
                new Refusal("DIGITS", r -> r.setLong("DIGITS", -1),
                        "field DIGITS is NUM and takes the digits 0 to 9 only, not \"-1\""),
                new Refusal("DAY", r -> r.setString("DAY", "2024-02-29"),
                        "field DAY is DATE; \"2024-02-29\" is not a value of it"),
                new Refusal("DAY", r -> r.setString("DAY", "20230229"),
                        "field DAY is DATE; \"20230229\" is not a value of it"),
                new Refusal("CLOCK", r -> r.setString("CLOCK", "246000"),
                        "field CLOCK is TIME; \"246000\" is not a value of it"),
                new Refusal("AMOUNT", r -> r.setBigDecimal("AMOUNT", new BigDecimal("1.234")),
                        "field AMOUNT has 2 decimals; 1.234 would have to be rounded"),
                new Refusal("AMOUNT", r -> r.setBigDecimal("AMOUNT", new BigDecimal("12345678")),
                        "field AMOUNT holds 9 digits with 2 decimals; 12345678 does not fit"),
                new Refusal("AMOUNT", r -> r.setString("AMOUNT", "1,5"),
                        "field AMOUNT is BCD; \"1,5\" is not a value of it"),
                new Refusal("INT4", r -> r.setLong("INT4", 1L << 31),
                        "field INT4 is INT and takes -2147483648 to 2147483647, not 2147483648"),
                new Refusal("INT4", r -> r.setString("INT4", "1.5"),
                        "field INT4 is INT and takes whole numbers, not 1.5"),
                new Refusal("INT4", r -> r.setDouble("INT4", 1.0), "field INT4 is INT and cannot be set from a double"),
                new Refusal("RAW", r -> r.setBytes("RAW", new byte[5]), "field RAW holds 4 bytes; the value has 5"),
                new Refusal("TEXT", r -> r.getDate("TEXT"), "field TEXT is CHAR and cannot be read as a date"));
        try (BapiConnection c = open(TestSandbox.Kind.NON_UNICODE);
                BapiFunction f = c.function("Z_VX_ALL_TYPES")) {
            f.execute();
            BapiRow row = f.table("ROWS").row(0);
            for (Refusal r : refusals) {
                byte[] before = row.getBytes(r.field);
                IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> r.write.accept(row),
                        r.message);
                assertEquals(r.message, e.getMessage());
                assertArrayEquals(before, row.getBytes(r.field), r.message);
            }
        }
    }

    @Test
    void bytesThatAreNoValueOfTheirTypeThrowAndTextBytesAreNeverLost() throws Exception {
        try (BapiConnection c = open(TestSandbox.Kind.NON_UNICODE);
                BapiFunction f = c.function("Z_VX_ALL_TYPES")) {
            BapiTable rows = f.table("ROWS");
            BapiRow row = rows.appendRow();
            int amount = rows.field("AMOUNT").offset();
            row.buffer().put(amount + 4, (byte) 0xAC);
            BapiDataException packed = assertThrows(BapiDataException.class, () -> row.getBigDecimal("AMOUNT"));
            assertEquals("field AMOUNT holds a packed number with the digit nibble A at 8", packed.getMessage());
            row.buffer().put(rows.field("DAY").offset() + 4, (byte) '1').put(rows.field("DAY").offset() + 5, (byte) '3');
            BapiDataException day = assertThrows(BapiDataException.class, () -> row.getDate("DAY"));
            assertEquals("field DAY holds \"00001300\", not a date", day.getMessage());
            row.buffer().put(rows.field("DIGITS").offset(), (byte) 'x');
            assertThrows(BapiDataException.class, () -> row.getLong("DIGITS"));

            // Text bytes: standard UTF-8, the JVM's modified form, and bytes that are neither.
            Object[][] texts = {
                {new byte[] {(byte) 0xF0, (byte) 0x9F, (byte) 0x98, (byte) 0x80}, "\uD83D\uDE00"},
                {new byte[] {'a', (byte) 0xC0, (byte) 0x80, 'b'}, "a\u0000b"},
                {new byte[] {(byte) 0xED, (byte) 0xA0, (byte) 0xBD, (byte) 0xED, (byte) 0xB8, (byte) 0x80}, "\uD83D\uDE00"},
                {new byte[] {'G', 'r', (byte) 0xFC, (byte) 0xDF, 'e'}, "Grüße"},
                {new byte[] {'a', ' ', 0, 'b'}, "a "},
            };
            BapiField text = rows.field("TEXT");
            for (Object[] t : texts) {
                row.setString(text, "");
                row.buffer().put(text.offset(), (byte[]) t[0]);
                assertEquals(t[1], row.getString(text));
            }
            row.setString(text, "x\uD83D\uDE00");
            assertArrayEquals(new byte[] {'x', (byte) 0xF0, (byte) 0x9F, (byte) 0x98, (byte) 0x80, ' '},
                    java.util.Arrays.copyOf(row.getBytes(text), 6), "written as standard UTF-8");
            assertTrue(row.getString(text).equals("x\uD83D\uDE00"));
        }
    }
}
