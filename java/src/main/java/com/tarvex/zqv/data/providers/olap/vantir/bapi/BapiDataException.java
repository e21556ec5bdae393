package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * The bytes of a field cannot be read as the value asked for: a packed number with a digit above 9,
 * a date or time that does not exist, numeric text with other characters, or a number beyond the
 * range of the Java type.
 */
public class BapiDataException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public BapiDataException(String message) {
        super(message);
    }
}
