package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * Natives of a structure parameter, field by field as text. A handle comes from
 * {@link JBapiFunction#getImportParameter} or {@link JBapiFunction#getExportParameter} and must be
 * released exactly once with {@link #releaseStructure(long)}.
 */
public final class JBapiStructure {
    static {
        NativeLibrary.load();
    }

    private JBapiStructure() {
    }

    /** The text of the field with the name. */
    public static native String getString(long structure, String field) throws JBapiException;

    /** The text of the field at the index, from 0. */
    public static native String getString(long structure, int index) throws JBapiException;

    /** Sets the field with the name from a text. */
    public static native void setString(long structure, String field, String value)
            throws JBapiException;

    /** Releases the structure handle; 0 does nothing. */
    public static native void releaseStructure(long structure);
}
