package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * Description of one field of a table row: its name, where it lies in the row, and its ABAP type.
 * The natives build one per field; rows are exchanged as raw bytes laid out as these describe.
 */
public final class JBapiField {
    /** Character field, blank-padded, in the connection's code page. */
    public static final int TYPE_CHAR = 0;
    /** Date, eight digits YYYYMMDD. */
    public static final int TYPE_DATE = 1;
    /** Packed decimal. */
    public static final int TYPE_BCD = 2;
    /** Time, six digits HHMMSS. */
    public static final int TYPE_TIME = 3;
    /** Raw bytes. */
    public static final int TYPE_BYTE = 4;
    /** Internal table. */
    public static final int TYPE_ITAB = 5;
    /** Numeric text, zero-padded digits. */
    public static final int TYPE_NUM = 6;
    /** Eight-byte floating point in the machine's byte order. */
    public static final int TYPE_FLOAT = 7;
    /** Four-byte integer in the machine's byte order. */
    public static final int TYPE_INT = 8;
    /** Two-byte integer in the machine's byte order. */
    public static final int TYPE_INT2 = 9;
    /** One-byte unsigned integer. */
    public static final int TYPE_INT1 = 10;

    private final String name;
    private final int offset;
    private final int length;
    private final int decimals;
    private final int type;

    public JBapiField(String name, int offset, int length, int decimals, int type) {
        this.name = name;
        this.offset = offset;
        this.length = length;
        this.decimals = decimals;
        this.type = type;
    }

    /** The field name, upper case. */
    public String getName() {
        return name;
    }

    /** Byte offset of the field within the row. */
    public int getOffset() {
        return offset;
    }

    /** Length of the field in bytes. */
    public int getLength() {
        return length;
    }

    /** Number of decimals (packed decimals). */
    public int getDecimals() {
        return decimals;
    }

    /** The ABAP type code, one of the {@code TYPE_} constants. */
    public int getType() {
        return type;
    }

    @Override
    public String toString() {
        return name + "(offset " + offset + ", length " + length + ", decimals " + decimals + ", type "
                + type + ")";
    }
}
