package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.lang.ref.Reference;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;

/**
 * One function module of a {@link BapiConnection}: scalar imports set from text, the call, scalar
 * exports read as text, and its structures and tables.
 *
 * <p>The function is closed exactly once; closing it again does nothing, and every other use after
 * {@link #close()} throws {@link IllegalStateException}. Its {@link BapiStructure}s and
 * {@link BapiTable}s hold references of their own and stay readable after it is closed; each is
 * handed out once per name and closed on its own.
 *
 * <p>{@link #cancel()} may be called from any thread while another thread is in {@link #execute()}.
 * Any other use while a call runs throws {@link IllegalStateException}; {@link #close()} from another
 * thread cancels the running call and waits for it to end. A cancelled function stays cancelled: each
 * later call throws {@link JBapiCancelException} at once.
 */
public final class BapiFunction implements AutoCloseable {
    private final BapiConnection connection;
    private final String name;
    private final NativeHandle handle; // guarded by this
    private boolean executing; // guarded by this
    private final Map<String, BapiStructure> imports = new HashMap<>(); // guarded by this
    private final Map<String, BapiStructure> exports = new HashMap<>(); // guarded by this
    private final Map<String, BapiTable> tables = new HashMap<>(); // guarded by this

    BapiFunction(BapiConnection connection, String name, long handle) {
        this.connection = connection;
        this.name = name;
        this.handle = new NativeHandle(this, "function " + name, handle, JBapiFunction::releaseFunction);
    }

    /** The function module's name. */
    public String name() {
        return name;
    }

    public BapiConnection connection() {
        return connection;
    }

    /** Sets a scalar import parameter from its text, converted into the parameter's type. */
    public synchronized void setImport(String parameter, String value) throws JBapiException {
        Objects.requireNonNull(parameter, "parameter");
        Objects.requireNonNull(value, "value");
        try {
            JBapiFunction.setImportParameter(usable(), parameter, value);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The text of a scalar export parameter. */
    public synchronized String getExport(String parameter) throws JBapiException {
        Objects.requireNonNull(parameter, "parameter");
        try {
            String value = JBapiFunction.getExportParameterValue(usable(), parameter);
            if (value == null) {
                throw new IllegalArgumentException(name + " has no scalar export parameter " + parameter);
            }
            return value;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The import structure of the name, the same object on every request until it is closed. */
    public synchronized BapiStructure importStructure(String parameter) throws JBapiException {
        return structure(imports, "import", parameter);
    }

    /** The export structure of the name, the same object on every request until it is closed. */
    public synchronized BapiStructure exportStructure(String parameter) throws JBapiException {
        return structure(exports, "export", parameter);
    }

    /** The table parameter of the name, the same object on every request until it is closed. */
    public synchronized BapiTable table(String parameter) throws JBapiException {
        Objects.requireNonNull(parameter, "parameter");
        BapiTable t = tables.get(parameter);
        if (t == null || t.isClosed()) {
            try {
                t = new BapiTable(parameter, name, JBapiFunction.getTableParameter(usable(), parameter));
            } finally {
                Reference.reachabilityFence(this);
            }
            tables.put(parameter, t);
        }
        return t;
    }

    /** Runs the function module on the system. */
    public void execute() throws JBapiException {
        run(false);
    }

    /**
     * Runs the function module, then checks its export structure {@code RETURN}: a message type other
     * than empty, "S" and "W" throws a {@link JBapiSAPException} with the code 101, the message number
     * as its key and the message text.
     *
     * @throws JBapiException when the function has no export structure {@code RETURN}
     */
    public void executeAndCheckReturn() throws JBapiException {
        run(true);
    }

    /**
     * Asks the running call, and every later call, to stop; callable from any thread. The running
     * call ends with a {@link JBapiCancelException}.
     *
     * @return {@code false} when the function is closed already, so that nothing could be cancelled
     */
    public synchronized boolean cancel() {
        if (!handle.isOpen()) {
            return false;
        }
        JBapiFunction.cancelSoft(handle.get());
        Reference.reachabilityFence(this);
        return true;
    }

    /** Whether a call of this function is running on some thread. */
    public synchronized boolean isExecuting() {
        return executing;
    }

    public synchronized boolean isClosed() {
        return !handle.isOpen();
    }

    /**
     * Releases the function. A call running on another thread is cancelled first and awaited.
     * Closing a closed function does nothing.
     */
    @Override
    public void close() {
        synchronized (this) {
            if (!handle.isOpen()) {
                return;
            }
            if (executing) {
                JBapiFunction.cancelSoft(handle.get());
                boolean interrupted = false;
                while (executing) {
                    try {
                        wait();
                    } catch (InterruptedException e) {
                        // The call holds the function's memory: it must end before the release.
                        interrupted = true;
                    }
                }
                if (interrupted) {
                    Thread.currentThread().interrupt();
                }
                if (!handle.isOpen()) {
                    return;
                }
            }
            try {
                handle.release();
            } catch (JBapiException e) {
                throw new IllegalStateException("releasing function " + name + " failed", e);
            } finally {
                imports.clear();
                exports.clear();
                tables.clear();
            }
        }
        connection.forget(this);
    }

    private void run(boolean checkReturn) throws JBapiException {
        long h;
        List<FunctionPart> parts;
        synchronized (this) {
            h = usable();
            connection.checkOpen("function " + name);
            executing = true;
            parts = new ArrayList<>(tables.values());
            parts.addAll(imports.values());
            parts.addAll(exports.values());
        }
        try {
            for (FunctionPart p : parts) {
                p.callStarts();
            }
            JBapiFunction.execute(h, checkReturn);
        } finally {
            for (FunctionPart p : parts) {
                p.callEnded();
            }
            synchronized (this) {
                executing = false;
                notifyAll();
            }
            Reference.reachabilityFence(this);
        }
    }

    private BapiStructure structure(Map<String, BapiStructure> cache, String direction, String parameter)
            throws JBapiException {
        Objects.requireNonNull(parameter, "parameter");
        BapiStructure s = cache.get(parameter);
        if (s == null || s.isClosed()) {
            long h = usable();
            long sh = "import".equals(direction) ? JBapiFunction.getImportParameter(h, parameter)
                    : JBapiFunction.getExportParameter(h, parameter);
            Reference.reachabilityFence(this);
            if (sh == 0) {
                throw new IllegalArgumentException(name + " has no " + direction + " parameter " + parameter);
            }
            s = new BapiStructure(parameter, name, sh);
            cache.put(parameter, s);
        }
        return s;
    }

    /** The handle for a native call; the caller holds this function's lock. */
    private long usable() {
        long h = handle.get();
        if (executing) {
            throw new IllegalStateException("function " + name + " is running a call");
        }
        return h;
    }
}
