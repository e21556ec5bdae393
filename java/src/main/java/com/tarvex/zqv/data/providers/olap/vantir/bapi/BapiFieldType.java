package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/** The ABAP types of the fields of a table row, by the type codes of {@link JBapiField#getType()}. */
public enum BapiFieldType {
    /** Characters, blank-padded. */
    CHAR(JBapiField.TYPE_CHAR),
    /** Date, eight digits YYYYMMDD. */
    DATE(JBapiField.TYPE_DATE),
    /** Packed decimal with an implied decimal point. */
    BCD(JBapiField.TYPE_BCD),
    /** Time, six digits HHMMSS. */
    TIME(JBapiField.TYPE_TIME),
    /** Raw bytes. */
    BYTE(JBapiField.TYPE_BYTE),
    /** An internal table; it holds no value of its own. */
    ITAB(JBapiField.TYPE_ITAB),
    /** Numeric text: digits, right-aligned with leading zeros. */
    NUM(JBapiField.TYPE_NUM),
    /** Eight-byte floating point in the machine's byte order. */
    FLOAT(JBapiField.TYPE_FLOAT),
    /** Four-byte signed integer in the machine's byte order. */
    INT(JBapiField.TYPE_INT),
    /** Two-byte signed integer in the machine's byte order. */
    INT2(JBapiField.TYPE_INT2),
    /** One-byte integer, read as the library reads it: signed. */
    INT1(JBapiField.TYPE_INT1),
    /** A type code that none of the others has; only its raw bytes can be read. */
    UNKNOWN(-1);

    private static final BapiFieldType[] BY_CODE = new BapiFieldType[11];

    static {
        for (BapiFieldType t : values()) {
            if (t.code >= 0) {
                BY_CODE[t.code] = t;
            }
        }
    }

    private final int code;

    BapiFieldType(int code) {
        this.code = code;
    }

    /** The type code, -1 for {@link #UNKNOWN}. */
    public int code() {
        return code;
    }

    /** The type of a code; {@link #UNKNOWN} for a code that no type has. */
    public static BapiFieldType of(int code) {
        return code >= 0 && code < BY_CODE.length ? BY_CODE[code] : UNKNOWN;
    }
}
