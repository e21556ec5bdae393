package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.lang.ref.Cleaner;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * One native handle, released exactly once: by its owner's {@code close}, or by the cleaner once the
 * owner can no longer be reached. The owner guards it with its own lock; the release action holds no
 * reference to the owner.
 */
final class NativeHandle {
    /** Releases a native handle; never called with 0 and never twice for one handle. */
    interface Release {
        void release(long handle) throws JBapiException;
    }

    private static final Cleaner CLEANER = Cleaner.create();

    private final String what;
    private long value;
    private final ReleaseOnce action;
    private final Cleaner.Cleanable cleanable;

    NativeHandle(Object owner, String what, long value, Release release) {
        if (value == 0) {
            throw new IllegalArgumentException("no native handle for " + what);
        }
        this.what = what;
        this.value = value;
        this.action = new ReleaseOnce(value, release);
        this.cleanable = CLEANER.register(owner, action);
    }

    /** The handle; refused once it was released. */
    long get() {
        if (value == 0) {
            throw new IllegalStateException(what + " is closed");
        }
        return value;
    }

    boolean isOpen() {
        return value != 0;
    }

    /**
     * Releases the handle; {@code false} when it was released already. A failure of the release is
     * reported; the handle counts as released all the same.
     */
    boolean release() throws JBapiException {
        if (value == 0) {
            return false;
        }
        value = 0;
        try {
            action.releaseNow();
        } finally {
            cleanable.clean();
        }
        return true;
    }

    String what() {
        return what;
    }

    private static final class ReleaseOnce implements Runnable {
        private final long handle;
        private final Release release;
        private final AtomicBoolean released = new AtomicBoolean();

        ReleaseOnce(long handle, Release release) {
            this.handle = handle;
            this.release = release;
        }

        void releaseNow() throws JBapiException {
            if (released.compareAndSet(false, true)) {
                release.release(handle);
            }
        }

        @Override
        public void run() {
            try {
                releaseNow();
            } catch (JBapiException e) {
                // Nobody is left to tell: the owner is gone.
            }
        }
    }
}
