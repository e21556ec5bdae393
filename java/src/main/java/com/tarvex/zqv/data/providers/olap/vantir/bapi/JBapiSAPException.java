package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * A failure reported by the SAP system or the RFC runtime: a refused logon, a failed remote call, an
 * ABAP exception, or a BAPI return structure whose message type reports an error.
 *
 * <p>For RFC failures the code is the RFC error group and the key and message are the RFC error key
 * and message. For a BAPI return structure checked by {@code execute} the code is 101, the key is the
 * message number and the message is the message text. A library failure that did not come from the
 * RFC runtime has the code -1 and an empty key and message. {@link #getMessage()} is the message
 * alone; {@link #toString()} adds the code and the key.
 */
public class JBapiSAPException extends JBapiException {
    private static final long serialVersionUID = 1L;

    /** Code of a failure found in a checked BAPI return structure. */
    public static final int RETURN_ERROR = 101;

    private final int code;
    private final String key;

    public JBapiSAPException(int code, String key, String message) {
        super(message == null ? "" : message);
        this.code = code;
        this.key = key == null ? "" : key;
    }

    /** The RFC error group, or 101 for an error in the BAPI return structure, or -1. */
    public int getCode() {
        return code;
    }

    /** The RFC error key, or the message number of the BAPI return structure. */
    public String getKey() {
        return key;
    }

    @Override
    public String toString() {
        return getClass().getName() + ": [" + code + "] " + key + ": " + getMessage();
    }
}
