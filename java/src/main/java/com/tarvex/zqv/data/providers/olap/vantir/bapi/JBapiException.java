package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * A failure inside the native library: a refused argument, a missing parameter, table or field, a
 * conversion that did not fit, or a check of the BAPI return structure that found none.
 */
public class JBapiException extends Exception {
    private static final long serialVersionUID = 1L;

    public JBapiException(String message) {
        super(message);
    }
}
