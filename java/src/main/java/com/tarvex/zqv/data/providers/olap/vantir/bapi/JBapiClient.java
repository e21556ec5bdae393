package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * Natives for connections and function objects.
 *
 * <p>Handles are plain {@code long} values: a connection handle is the RFC handle (0 for none), a
 * function handle the address of a native reference to the function object. Every function handle
 * must be released exactly once with {@link JBapiFunction#releaseFunction(long)} and never used
 * afterwards. A null string or a handle of 0 gives a neutral result (0, {@code null}, {@code false}
 * or nothing) without an exception.
 */
public final class JBapiClient {
    static {
        NativeLibrary.load();
    }

    private JBapiClient() {
    }

    /**
     * Opens a connection from an RFC connect string ({@code ASHOST=... SYSNR=... CLIENT=... USER=...
     * PASSWD=...}).
     *
     * @return the connection handle, 0 for a null string
     * @throws JBapiSAPException when the RFC runtime refuses the connection or the logon
     */
    public static native long nativeConnect(String connectString) throws JBapiException;

    /** Closes a connection; 0 does nothing. */
    public static native void disconnect(long connection) throws JBapiException;

    /** Whether the connection is open and usable; {@code false} for 0. */
    public static native boolean checkHandle(long connection) throws JBapiException;

    /** The system release and the kernel release joined by a colon; "" for 0. */
    public static native String getSAPVersionInfo(long connection) throws JBapiException;

    /** Writes a text to the library's trace, when the trace is on. */
    public static native void trace(String text);

    /**
     * Creates a function object for a function module: from the compiled-in interface for the
     * catalogue's names (compared case-sensitively), otherwise by asking the SAP system for the
     * interface.
     *
     * @return the function handle, 0 for a null name
     */
    public static native long createFunction(String name, long connection) throws JBapiException;
}
