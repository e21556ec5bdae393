package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.WeakHashMap;

/**
 * A connection to an SAP system, and the factory of its functions.
 *
 * <pre>{@code
 * try (BapiConnection c = BapiConnection.open("GWHOST=127.0.0.1 GWSERV=3300 CLIENT=001 USER=DEMO PASSWD=..."));
 *      BapiFunction f = c.function("STFC_CONNECTION")) {
 *     f.setImport("REQUTEXT", "hello");
 *     f.execute();
 *     System.out.println(f.getExport("ECHOTEXT"));
 * }
 * }</pre>
 *
 * <p>The connection is closed exactly once; closing it again does nothing, and every other use after
 * {@link #close()} throws {@link IllegalStateException}. Closing it first closes the functions made
 * from it that are still open (a running call is cancelled and awaited); their tables and structures
 * stay readable. A connection that is never closed is closed when it can no longer be reached. All
 * methods may be called from any thread; one connection carries one call at a time.
 */
public final class BapiConnection implements AutoCloseable {
    private final NativeHandle handle; // guarded by this
    private final Set<BapiFunction> functions = Collections.newSetFromMap(new WeakHashMap<>()); // guarded by this
    private volatile boolean closed;

    private BapiConnection(long handle) {
        this.handle = new NativeHandle(this, "the connection", handle, JBapiClient::disconnect);
    }

    /**
     * Opens a connection from an RFC connect string: blank-separated {@code KEY=value} pairs such as
     * {@code ASHOST=host SYSNR=00 CLIENT=001 USER=name PASSWD=secret LANG=EN}; a value with blanks goes
     * in double quotes.
     *
     * @throws JBapiSAPException when the system or the RFC runtime refuses the connection or the
     *     logon, with the RFC error group, key and message
     * @throws JBapiException when the RFC runtime returned no connection
     */
    public static BapiConnection open(String connectString) throws JBapiException {
        Objects.requireNonNull(connectString, "connectString");
        long h = JBapiClient.nativeConnect(connectString);
        if (h == 0) {
            // The native answers 0 without an exception only for texts it cannot take from the JVM.
            throw new JBapiException("the connect string could not be passed to the library");
        }
        return new BapiConnection(h);
    }

    /** Writes a text to the library's trace, when the trace is on. */
    public static void trace(String text) {
        JBapiClient.trace(Objects.requireNonNull(text, "text"));
    }

    /**
     * Creates a function for a function module: from the library's compiled-in interface for the
     * names it knows (compared case-sensitively), otherwise by asking the system for the interface.
     *
     * @throws JBapiSAPException when the system does not know the function module
     */
    public synchronized BapiFunction function(String name) throws JBapiException {
        Objects.requireNonNull(name, "name");
        if (closed) {
            throw new IllegalStateException("the connection is closed");
        }
        long h = JBapiClient.createFunction(name, handle.get());
        if (h == 0) {
            throw new JBapiException("no function object for " + name);
        }
        BapiFunction f = new BapiFunction(this, name, h);
        functions.add(f);
        return f;
    }

    /** Whether the connection is open and the RFC runtime still holds it usable. */
    public synchronized boolean isAlive() throws JBapiException {
        return handle.isOpen() && JBapiClient.checkHandle(handle.get());
    }

    /** The system release and the kernel release, joined by a colon ("740:753"). */
    public synchronized String versionInfo() throws JBapiException {
        return JBapiClient.getSAPVersionInfo(handle.get());
    }

    public boolean isClosed() {
        return closed;
    }

    /**
     * Closes the functions still open, then the connection. Closing a closed connection does nothing.
     *
     * @throws JBapiException when the RFC runtime reports a failure closing the connection; the
     *     connection counts as closed all the same
     */
    @Override
    public void close() throws JBapiException {
        List<BapiFunction> open;
        synchronized (this) {
            if (closed) {
                return;
            }
            closed = true;
            open = new ArrayList<>(functions);
            functions.clear();
        }
        // Outside this lock: a function's execute checks the connection while holding its own.
        for (BapiFunction f : open) {
            f.close();
        }
        synchronized (this) {
            handle.release();
        }
    }

    /** Refuses a call on a closed connection. */
    void checkOpen(String user) {
        if (closed) {
            throw new IllegalStateException("the connection of " + user + " is closed");
        }
    }

    synchronized void forget(BapiFunction f) {
        functions.remove(f);
    }
}
