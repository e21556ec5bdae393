package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * Loads the native library that implements the natives of this package, once per class loader.
 *
 * <p>When the system property {@value #PATH_PROPERTY} is set, it names the library file and is
 * loaded with {@link System#load(String)}; otherwise {@code System.loadLibrary("vorlinkex")} finds
 * {@code libvorlinkex.so} on {@code java.library.path}.
 */
final class NativeLibrary {
    /** System property naming the native library file (an absolute path). */
    static final String PATH_PROPERTY = "vorlinkex.library.path";

    /** Name of the native library for {@link System#loadLibrary(String)}. */
    static final String LIBRARY_NAME = "vorlinkex";

    private static boolean loaded;

    private NativeLibrary() {
    }

    static synchronized void load() {
        if (loaded) {
            return;
        }
        String path = System.getProperty(PATH_PROPERTY);
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            System.loadLibrary(LIBRARY_NAME);
        }
        loaded = true;
    }
}
