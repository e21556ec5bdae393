package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.math.BigDecimal;
import java.math.BigInteger;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.time.DateTimeException;
import java.time.LocalDate;
import java.time.LocalTime;
import java.util.Arrays;

/**
 * Reads and writes one field of a row buffer in its ABAP representation. The buffer is in the
 * machine's byte order; every field lies inside it (checked when the field was described).
 *
 * <p>Texts are read as the natives read them: a character field without its trailing blanks, up to
 * its first zero byte, its bytes taken as UTF-8 when they are valid UTF-8 (or the JVM's modified
 * form) and as ISO-8859-1 otherwise. Texts are written as UTF-8.
 */
final class FieldCodec {
    private static final byte BLANK = ' ';
    private static final char[] HEX = "0123456789ABCDEF".toCharArray();
    private static final ThreadLocal<byte[]> SCRATCH = ThreadLocal.withInitial(() -> new byte[256]);

    private FieldCodec() {
    }

    // ---- reading

    static String getString(ByteBuffer row, BapiField f) {
        switch (f.type()) {
            case CHAR:
            case NUM:
                return text(row, f);
            case DATE:
            case TIME:
                return allBlank(row, f) ? "" : text(row, f);
            case BCD:
                return packedText(row, f);
            case INT:
            case INT2:
            case INT1:
                return Integer.toString((int) integer(row, f));
            case FLOAT:
                return Double.toString(row.getDouble(f.offset()));
            case BYTE:
                return hex(getBytes(row, f));
            default:
                throw unreadable(f, "a text");
        }
    }

    static byte[] getBytes(ByteBuffer row, BapiField f) {
        byte[] bytes = new byte[f.length()];
        row.get(f.offset(), bytes);
        return bytes;
    }

    static long getLong(ByteBuffer row, BapiField f) {
        switch (f.type()) {
            case INT:
            case INT2:
            case INT1:
                return integer(row, f);
            case NUM: {
                BigInteger digits = numDigits(row, f);
                if (digits.bitLength() > 63) {
                    throw new BapiDataException("field " + f.name() + " holds " + digits + ", beyond a long");
                }
                return digits.longValue();
            }
            default:
                throw unreadable(f, "an integer");
        }
    }

    static int getInt(ByteBuffer row, BapiField f) {
        long v = getLong(row, f);
        if ((int) v != v) {
            throw new BapiDataException("field " + f.name() + " holds " + v + ", beyond an int");
        }
        return (int) v;
    }

    static double getDouble(ByteBuffer row, BapiField f) {
        switch (f.type()) {
            case FLOAT:
                return row.getDouble(f.offset());
            case INT:
            case INT2:
            case INT1:
                return integer(row, f);
            default:
                throw unreadable(f, "a double");
        }
    }

    static BigDecimal getBigDecimal(ByteBuffer row, BapiField f) {
        switch (f.type()) {
            case BCD:
                return packed(row, f).value;
            case NUM:
                return new BigDecimal(numDigits(row, f));
            case INT:
            case INT2:
            case INT1:
                return BigDecimal.valueOf(integer(row, f));
            case FLOAT: {
                double d = row.getDouble(f.offset());
                if (Double.isNaN(d) || Double.isInfinite(d)) {
                    throw new BapiDataException("field " + f.name() + " holds " + d + ", not a decimal number");
                }
                return BigDecimal.valueOf(d);
            }
            default:
                throw unreadable(f, "a decimal number");
        }
    }

    /** The date, or {@code null} for the initial date (zeros or blanks). */
    static LocalDate getDate(ByteBuffer row, BapiField f) {
        requireType(f, BapiFieldType.DATE, "a date");
        if (allBlank(row, f) || allZeroDigits(row, f)) {
            return null;
        }
        try {
            return LocalDate.of(digits(row, f, 0, 4), digits(row, f, 4, 2), digits(row, f, 6, 2));
        } catch (DateTimeException | NumberFormatException e) {
            throw new BapiDataException("field " + f.name() + " holds \"" + text(row, f) + "\", not a date");
        }
    }

    /** The time, or {@code null} for a field of blanks. */
    static LocalTime getTime(ByteBuffer row, BapiField f) {
        requireType(f, BapiFieldType.TIME, "a time");
        if (allBlank(row, f)) {
            return null;
        }
        try {
            return LocalTime.of(digits(row, f, 0, 2), digits(row, f, 2, 2), digits(row, f, 4, 2));
        } catch (DateTimeException | NumberFormatException e) {
            throw new BapiDataException("field " + f.name() + " holds \"" + text(row, f) + "\", not a time");
        }
    }

    // ---- writing

    static void setString(ByteBuffer row, BapiField f, String value) {
        switch (f.type()) {
            case CHAR:
                putText(row, f, value.getBytes(StandardCharsets.UTF_8), value);
                return;
            case NUM:
                putNum(row, f, value);
                return;
            case DATE:
                setDate(row, f, value.isEmpty() ? null : parse(f, value, () -> LocalDate.of(
                        Integer.parseInt(exactDigits(f, value, 8).substring(0, 4)),
                        Integer.parseInt(value.substring(4, 6)), Integer.parseInt(value.substring(6, 8)))));
                return;
            case TIME:
                setTime(row, f, value.isEmpty() ? null : parse(f, value, () -> LocalTime.of(
                        Integer.parseInt(exactDigits(f, value, 6).substring(0, 2)),
                        Integer.parseInt(value.substring(2, 4)), Integer.parseInt(value.substring(4, 6)))));
                return;
            case BCD:
            case INT:
            case INT2:
            case INT1:
                setBigDecimal(row, f, parse(f, value, () -> new BigDecimal(value.trim())));
                return;
            case FLOAT:
                row.putDouble(f.offset(), parse(f, value, () -> Double.parseDouble(value)));
                return;
            case BYTE:
                setBytes(row, f, parse(f, value, () -> unhex(value)));
                return;
            default:
                throw unwritable(f, "a text");
        }
    }

    static void setLong(ByteBuffer row, BapiField f, long value) {
        switch (f.type()) {
            case INT:
            case INT2:
            case INT1:
                putInteger(row, f, value);
                return;
            case NUM:
                putNum(row, f, Long.toString(value));
                return;
            case BCD:
                putPacked(row, f, BigDecimal.valueOf(value));
                return;
            default:
                throw unwritable(f, "an integer");
        }
    }

    static void setDouble(ByteBuffer row, BapiField f, double value) {
        requireWritable(f, BapiFieldType.FLOAT, "a double");
        row.putDouble(f.offset(), value);
    }

    static void setBigDecimal(ByteBuffer row, BapiField f, BigDecimal value) {
        switch (f.type()) {
            case BCD:
                putPacked(row, f, value);
                return;
            case NUM:
            case INT:
            case INT2:
            case INT1: {
                long v;
                try {
                    v = value.longValueExact();
                } catch (ArithmeticException e) {
                    throw new IllegalArgumentException(
                            "field " + f.name() + " is " + f.type() + " and takes whole numbers, not " + value);
                }
                setLong(row, f, v);
                return;
            }
            case FLOAT:
                row.putDouble(f.offset(), value.doubleValue());
                return;
            default:
                throw unwritable(f, "a decimal number");
        }
    }

    /** A {@code null} date writes the initial date, eight zeros. */
    static void setDate(ByteBuffer row, BapiField f, LocalDate value) {
        requireWritable(f, BapiFieldType.DATE, "a date");
        if (value != null && (value.getYear() < 1 || value.getYear() > 9999)) {
            throw new IllegalArgumentException("field " + f.name() + " takes the years 1 to 9999, not " + value);
        }
        putAscii(row, f, value == null ? "00000000"
                : digits(value.getYear(), 4) + digits(value.getMonthValue(), 2) + digits(value.getDayOfMonth(), 2));
    }

    /** A {@code null} time writes blanks: six zeros are midnight. */
    static void setTime(ByteBuffer row, BapiField f, LocalTime value) {
        requireWritable(f, BapiFieldType.TIME, "a time");
        putAscii(row, f, value == null ? "      "
                : digits(value.getHour(), 2) + digits(value.getMinute(), 2) + digits(value.getSecond(), 2));
    }

    /** A number of 0 or more as ASCII digits, zero-padded to the width, whatever the default locale. */
    private static String digits(int value, int width) {
        String d = Integer.toString(value);
        return "0".repeat(Math.max(0, width - d.length())) + d;
    }

    /** Writes raw bytes into a BYTE field; a shorter value is padded with zero bytes. */
    static void setBytes(ByteBuffer row, BapiField f, byte[] value) {
        requireWritable(f, BapiFieldType.BYTE, "raw bytes");
        if (value.length > f.length()) {
            throw tooLong(f, value.length);
        }
        row.put(f.offset(), value);
        for (int i = value.length; i < f.length(); i++) {
            row.put(f.offset() + i, (byte) 0);
        }
    }

    /** Writes the field's initial value: blanks, zero digits, or zero bytes. */
    static void initialise(ByteBuffer row, BapiField f) {
        byte fill;
        switch (f.type()) {
            case CHAR:
                fill = BLANK;
                break;
            case NUM:
            case DATE:
            case TIME:
                fill = '0';
                break;
            default:
                fill = 0;
        }
        for (int i = 0; i < f.length(); i++) {
            row.put(f.offset() + i, fill);
        }
        if (f.type() == BapiFieldType.BCD && f.length() > 0) {
            row.put(f.offset() + f.length() - 1, (byte) 0x0C);
        }
    }

    // ---- texts

    /** The field without its trailing blanks, up to its first zero byte. */
    private static String text(ByteBuffer row, BapiField f) {
        byte[] bytes = scratch(f.length());
        row.get(f.offset(), bytes, 0, f.length());
        int end = f.length();
        while (end > 0 && bytes[end - 1] == BLANK) {
            end--;
        }
        // The common case costs one decoding: valid UTF-8 without a zero byte. Anything else (a zero
        // byte, the JVM's own forms, bytes that are no UTF-8) takes the careful way.
        String s = new String(bytes, 0, end, StandardCharsets.UTF_8);
        if (s.indexOf('\uFFFD') < 0 && s.indexOf(0) < 0) {
            return s;
        }
        int n = 0;
        while (n < end && bytes[n] != 0) {
            n++;
        }
        return decode(Arrays.copyOf(bytes, n), n);
    }

    /** This thread's work buffer for a field's bytes, grown to the longest field read so far. */
    private static byte[] scratch(int length) {
        byte[] b = SCRATCH.get();
        if (b.length < length) {
            b = new byte[Math.max(length, 2 * b.length)];
            SCRATCH.set(b);
        }
        return b;
    }

    /**
     * The JVM's modified UTF-8 (a two-byte zero, surrogates as three bytes each) as it is, else
     * standard UTF-8, else ISO-8859-1: so that no byte is lost and no text ends early.
     */
    static String decode(byte[] b, int n) {
        String modified = decodeModified(b, n);
        if (modified != null) {
            return modified;
        }
        try {
            return StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT).decode(ByteBuffer.wrap(b, 0, n)).toString();
        } catch (CharacterCodingException e) {
            return new String(b, 0, n, StandardCharsets.ISO_8859_1);
        }
    }

    /** One to three bytes per UTF-16 unit, shortest forms only, NUL as C0 80; {@code null} otherwise. */
    private static String decodeModified(byte[] b, int n) {
        char[] out = new char[n];
        int units = 0;
        int i = 0;
        while (i < n) {
            int c = b[i] & 0xFF;
            if (c < 0x80) {
                out[units++] = (char) c;
                i++;
                continue;
            }
            int need;
            int unit;
            if (c >= 0xC0 && c <= 0xDF) {
                need = 1;
                unit = c & 0x1F;
            } else if (c >= 0xE0 && c <= 0xEF) {
                need = 2;
                unit = c & 0x0F;
            } else {
                return null;
            }
            if (i + need >= n) {
                return null;
            }
            for (int k = 1; k <= need; k++) {
                int cc = b[i + k] & 0xFF;
                if ((cc & 0xC0) != 0x80) {
                    return null;
                }
                unit = (unit << 6) | (cc & 0x3F);
            }
            boolean shortest = need == 1 ? unit >= 0x80 || (unit == 0 && c == 0xC0) : unit >= 0x800;
            if (!shortest) {
                return null;
            }
            out[units++] = (char) unit;
            i += need + 1;
        }
        return new String(out, 0, units);
    }

    private static void putText(ByteBuffer row, BapiField f, byte[] bytes, String value) {
        if (bytes.length > f.length()) {
            throw new IllegalArgumentException("field " + f.name() + " holds " + f.length() + " bytes; \""
                    + value + "\" needs " + bytes.length);
        }
        row.put(f.offset(), bytes);
        for (int i = bytes.length; i < f.length(); i++) {
            row.put(f.offset() + i, BLANK);
        }
    }

    private static void putAscii(ByteBuffer row, BapiField f, String ascii) {
        if (ascii.length() != f.length()) {
            throw new IllegalArgumentException("field " + f.name() + " holds " + f.length() + " characters; \""
                    + ascii + "\" has " + ascii.length());
        }
        for (int i = 0; i < ascii.length(); i++) {
            row.put(f.offset() + i, (byte) ascii.charAt(i));
        }
    }

    private static boolean allBlank(ByteBuffer row, BapiField f) {
        for (int i = 0; i < f.length(); i++) {
            if (row.get(f.offset() + i) != BLANK) {
                return false;
            }
        }
        return true;
    }

    private static boolean allZeroDigits(ByteBuffer row, BapiField f) {
        for (int i = 0; i < f.length(); i++) {
            if (row.get(f.offset() + i) != '0') {
                return false;
            }
        }
        return true;
    }

    private static int digits(ByteBuffer row, BapiField f, int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; i++) {
            int d = row.get(f.offset() + i) - '0';
            if (d < 0 || d > 9) {
                throw new NumberFormatException();
            }
            v = v * 10 + d;
        }
        return v;
    }

    private static String exactDigits(BapiField f, String value, int count) {
        if (value.length() != count || !value.chars().allMatch(c -> c >= '0' && c <= '9')) {
            throw new IllegalArgumentException();
        }
        return value;
    }

    private static String hex(byte[] bytes) {
        char[] out = new char[bytes.length * 2];
        for (int i = 0; i < bytes.length; i++) {
            out[2 * i] = HEX[(bytes[i] >> 4) & 0xF];
            out[2 * i + 1] = HEX[bytes[i] & 0xF];
        }
        return new String(out);
    }

    private static byte[] unhex(String text) {
        if (text.length() % 2 != 0) {
            throw new IllegalArgumentException();
        }
        byte[] out = new byte[text.length() / 2];
        for (int i = 0; i < out.length; i++) {
            int hi = Character.digit(text.charAt(2 * i), 16);
            int lo = Character.digit(text.charAt(2 * i + 1), 16);
            if (hi < 0 || lo < 0) {
                throw new IllegalArgumentException();
            }
            out[i] = (byte) (hi << 4 | lo);
        }
        return out;
    }

    // ---- numbers

    private static long integer(ByteBuffer row, BapiField f) {
        switch (f.type()) {
            case INT:
                return row.getInt(f.offset());
            case INT2:
                return row.getShort(f.offset());
            default:
                return row.get(f.offset());
        }
    }

    private static void putInteger(ByteBuffer row, BapiField f, long v) {
        switch (f.type()) {
            case INT:
                requireRange(f, v, Integer.MIN_VALUE, Integer.MAX_VALUE);
                row.putInt(f.offset(), (int) v);
                return;
            case INT2:
                requireRange(f, v, Short.MIN_VALUE, Short.MAX_VALUE);
                row.putShort(f.offset(), (short) v);
                return;
            default:
                // Written as its low eight bits, like the library's own assignment; read back signed.
                requireRange(f, v, Byte.MIN_VALUE, 255);
                row.put(f.offset(), (byte) v);
        }
    }

    private static void requireRange(BapiField f, long v, long min, long max) {
        if (v < min || v > max) {
            throw new IllegalArgumentException(
                    "field " + f.name() + " is " + f.type() + " and takes " + min + " to " + max + ", not " + v);
        }
    }

    /** The digits of a NUM field; trailing and leading blanks are ignored, an empty field is 0. */
    private static BigInteger numDigits(ByteBuffer row, BapiField f) {
        String t = text(row, f).trim();
        if (t.isEmpty()) {
            return BigInteger.ZERO;
        }
        for (int i = 0; i < t.length(); i++) {
            if (t.charAt(i) < '0' || t.charAt(i) > '9') {
                throw new BapiDataException("field " + f.name() + " holds \"" + t + "\", not numeric text");
            }
        }
        return new BigInteger(t);
    }

    private static void putNum(ByteBuffer row, BapiField f, String digits) {
        if (digits.isEmpty() || !digits.chars().allMatch(c -> c >= '0' && c <= '9')) {
            throw new IllegalArgumentException(
                    "field " + f.name() + " is NUM and takes the digits 0 to 9 only, not \"" + digits + "\"");
        }
        if (digits.length() > f.length()) {
            throw new IllegalArgumentException("field " + f.name() + " holds " + f.length() + " digits; " + digits
                    + " has " + digits.length());
        }
        int pad = f.length() - digits.length();
        for (int i = 0; i < pad; i++) {
            row.put(f.offset() + i, (byte) '0');
        }
        for (int i = 0; i < digits.length(); i++) {
            row.put(f.offset() + pad + i, (byte) digits.charAt(i));
        }
    }

    private static final class Packed {
        final boolean negative;
        final BigDecimal value;

        Packed(boolean negative, BigDecimal value) {
            this.negative = negative;
            this.value = value;
        }
    }

    /** Digit i of 2L-1 is in byte i/2, high nibble first; the low nibble of the last byte is the sign. */
    private static Packed packed(ByteBuffer row, BapiField f) {
        int n = 2 * f.length() - 1;
        if (n < 1) {
            throw new BapiDataException("field " + f.name() + " is a packed number of " + f.length() + " bytes");
        }
        long small = 0;
        StringBuilder big = n > 18 ? new StringBuilder(n) : null;
        for (int i = 0; i < n; i++) {
            int b = row.get(f.offset() + i / 2);
            int d = (i % 2 == 0 ? b >> 4 : b) & 0xF;
            if (d > 9) {
                throw new BapiDataException("field " + f.name() + " holds a packed number with the digit nibble "
                        + Integer.toHexString(d).toUpperCase() + " at " + i);
            }
            if (big != null) {
                big.append((char) ('0' + d));
            } else {
                small = small * 10 + d;
            }
        }
        boolean negative = (row.get(f.offset() + f.length() - 1) & 0xF) == 0xD;
        BigInteger unscaled = big != null ? new BigInteger(big.toString()) : BigInteger.valueOf(small);
        BigDecimal v = new BigDecimal(negative ? unscaled.negate() : unscaled, Math.max(f.decimals(), 0));
        return new Packed(negative, v);
    }

    /** The library's text of a packed number: all its decimals, a leading "0" before the point. */
    private static String packedText(ByteBuffer row, BapiField f) {
        Packed p = packed(row, f);
        return (p.negative ? "-" : "") + p.value.abs().toPlainString();
    }

    private static void putPacked(ByteBuffer row, BapiField f, BigDecimal value) {
        int n = 2 * f.length() - 1;
        BigInteger unscaled;
        try {
            unscaled = value.setScale(Math.max(f.decimals(), 0)).unscaledValue();
        } catch (ArithmeticException e) {
            throw new IllegalArgumentException("field " + f.name() + " has " + f.decimals() + " decimals; "
                    + value.toPlainString() + " would have to be rounded");
        }
        String digits = unscaled.abs().toString();
        if (n < 1 || digits.length() > n) {
            throw new IllegalArgumentException("field " + f.name() + " holds " + Math.max(n, 0) + " digits with "
                    + f.decimals() + " decimals; " + value.toPlainString() + " does not fit");
        }
        byte[] out = new byte[f.length()];
        int pad = n - digits.length();
        for (int i = 0; i < n; i++) {
            int d = i < pad ? 0 : digits.charAt(i - pad) - '0';
            out[i / 2] |= (byte) (i % 2 == 0 ? d << 4 : d);
        }
        out[f.length() - 1] |= (byte) (unscaled.signum() < 0 ? 0x0D : 0x0C);
        row.put(f.offset(), out);
    }

    // ---- checks

    private interface Parser<T> {
        T parse();
    }

    private static <T> T parse(BapiField f, String value, Parser<T> parser) {
        try {
            return parser.parse();
        } catch (IllegalArgumentException | DateTimeException | IndexOutOfBoundsException e) {
            throw new IllegalArgumentException(
                    "field " + f.name() + " is " + f.type() + "; \"" + value + "\" is not a value of it");
        }
    }

    private static void requireType(BapiField f, BapiFieldType type, String what) {
        if (f.type() != type) {
            throw unreadable(f, what);
        }
    }

    private static void requireWritable(BapiField f, BapiFieldType type, String what) {
        if (f.type() != type) {
            throw unwritable(f, what);
        }
    }

    private static IllegalArgumentException unreadable(BapiField f, String what) {
        return new IllegalArgumentException("field " + f.name() + " is " + f.type() + " and cannot be read as "
                + what);
    }

    private static IllegalArgumentException unwritable(BapiField f, String what) {
        return new IllegalArgumentException("field " + f.name() + " is " + f.type() + " and cannot be set from "
                + what);
    }

    private static IllegalArgumentException tooLong(BapiField f, int length) {
        return new IllegalArgumentException("field " + f.name() + " holds " + f.length() + " bytes; the value has "
                + length);
    }
}
