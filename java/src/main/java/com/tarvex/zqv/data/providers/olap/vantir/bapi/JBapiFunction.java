package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * Natives of one function object: import values, the call, export values and parameter handles.
 *
 * <p>Parameter handles (from {@link #getImportParameter} and {@link #getExportParameter}) are used and
 * released through {@link JBapiStructure}, table handles through {@link JBapiTable}. Each handle holds
 * its own reference, so it stays valid after {@link #releaseFunction(long)}; each must be released
 * exactly once.
 */
public final class JBapiFunction {
    static {
        NativeLibrary.load();
    }

    private JBapiFunction() {
    }

    /**
     * Asks the running call, and every later call, of the function object to stop. Callable from
     * any thread while another thread is in {@link #execute}.
     */
    public static native void cancelSoft(long function);

    /**
     * Runs the function module on the SAP system.
     *
     * @param checkReturn whether to check the export structure {@code RETURN}: a message type other
     *     than empty, "S" and "W" throws a {@link JBapiSAPException} with the code 101
     * @throws JBapiCancelException when the call was cancelled
     * @throws JBapiSAPException when the call failed on the SAP system or in the RFC runtime
     */
    public static native void execute(long function, boolean checkReturn) throws JBapiException;

    /** Sets a scalar import parameter from its text. */
    public static native void setImportParameter(long function, String name, String value)
            throws JBapiException;

    /** A handle to an import parameter, 0 when there is none of that name. */
    public static native long getImportParameter(long function, String name) throws JBapiException;

    /** A handle to an export parameter, 0 when there is none of that name. */
    public static native long getExportParameter(long function, String name) throws JBapiException;

    /** The text of a scalar export parameter, {@code null} when there is none of that name. */
    public static native String getExportParameterValue(long function, String name)
            throws JBapiException;

    /** A handle to a table parameter. */
    public static native long getTableParameter(long function, String name) throws JBapiException;

    /** Releases the function handle; 0 does nothing. */
    public static native void releaseFunction(long function);
}
