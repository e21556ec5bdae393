package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The trace native. The library fixes its trace level once per process, so each case runs in a JVM of
 * its own, started like the test run's (-Xcheck:jni, the same environment).
 */
class NativeTraceTest {
    private static final String TEXT = "Grüße aus Java 😀";

    /** The child JVM's program: writes its argument to the trace. */
    public static final class Probe {
        public static void main(String[] args) {
            JBapiClient.trace(args[0]);
        }
    }

    /**
     * Runs the probe at the trace level; the library is found through java.library.path when
     * byLibraryPath, else through the property naming its file.
     */
    private static List<String> runProbe(Path dir, String level, boolean byLibraryPath)
            throws IOException, InterruptedException {
        ChildJvm jvm = new ChildJvm(dir, byLibraryPath ? ChildJvm.libraryByPath() : ChildJvm.libraryByFile(),
                Probe.class, TEXT);
        jvm.environment().put("BAPI_TRACE", level);
        jvm.environment().put("BAPI_TRACE_PATH", "java.trc@" + dir.resolve("trace"));
        jvm.run();
        Path trace = dir.resolve("trace").resolve("java.trc");
        return Files.exists(trace) ? Files.readAllLines(trace, StandardCharsets.UTF_8) : List.of();
    }

    @Test
    void textGoesToTheTraceAtLevelOne(@TempDir Path dir) throws Exception {
        List<String> lines = runProbe(dir, "1", true);
        int at = lines.indexOf(">>> Java Trace:");
        assertTrue(at >= 2, String.join("\n", lines));
        assertEquals("", lines.get(at - 1));
        assertEquals("", lines.get(at - 2));
        assertEquals("    " + TEXT, lines.get(at + 1));
    }

    @Test
    void traceOffWritesNothing(@TempDir Path dir) throws Exception {
        List<String> lines = runProbe(dir, "0", false);
        assertFalse(lines.contains(">>> Java Trace:"), String.join("\n", lines));
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(List.of("output.txt"), files.map(p -> p.getFileName().toString()).toList());
        }
    }
}
