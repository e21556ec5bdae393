package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * A table or structure parameter of a function, behind its own native handle. It holds its own
 * reference, so it stays usable after its function is closed. While the function's call runs, the
 * part refuses every use: the call reads and rewrites its memory.
 */
abstract class FunctionPart implements AutoCloseable {
    private final String name;
    final NativeHandle handle; // guarded by this
    private boolean inCall; // guarded by this

    FunctionPart(String kind, String name, String function, long handle, NativeHandle.Release release) {
        this.name = name;
        this.handle = new NativeHandle(this, kind + " " + name + " of " + function, handle, release);
    }

    /** The parameter name. */
    public final String name() {
        return name;
    }

    public final synchronized boolean isClosed() {
        return !handle.isOpen();
    }

    /** Releases the part's handle; closing a closed part does nothing. */
    @Override
    public final synchronized void close() {
        try {
            handle.release();
        } catch (JBapiException e) {
            throw new IllegalStateException("releasing " + handle.what() + " failed", e);
        } finally {
            closed();
        }
    }

    /** The handle for a native call; the caller holds this part's lock. */
    final long usable() {
        if (inCall) {
            throw new IllegalStateException(handle.what() + " is in use by the running call");
        }
        return handle.get();
    }

    /** The function's call starts: what was read from the part's memory before is stale. */
    synchronized void callStarts() {
        inCall = true;
        invalidate();
    }

    synchronized void callEnded() {
        inCall = false;
    }

    /** Views into the part's memory are no longer valid. */
    void invalidate() {
    }

    /** The handle was released. */
    void closed() {
        invalidate();
    }
}
