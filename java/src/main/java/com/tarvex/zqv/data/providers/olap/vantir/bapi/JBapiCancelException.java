package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * A call that was cancelled by {@code JBapiFunction.cancelSoft}: the running call, or any later call
 * of the same function object.
 */
public class JBapiCancelException extends JBapiException {
    private static final long serialVersionUID = 1L;

    public JBapiCancelException(String message) {
        super(message);
    }
}
