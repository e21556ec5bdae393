package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * A JVM started like the test run's: the same java, -Xcheck:jni, the test class path and the
 * environment of this one, running a main class in a folder of the test's. What it prints goes to
 * output.txt there; it must end within two minutes, with status 0 and no "WARNING".
 */
final class ChildJvm {
    private final ProcessBuilder builder;
    private final Path output;

    /** The library found through the property naming its file. */
    static String libraryByFile() {
        return "-Dvorlinkex.library.path=" + System.getProperty("vorlinkex.library.path");
    }

    /** The library found through java.library.path. */
    static String libraryByPath() {
        return "-Djava.library.path=" + Paths.get(System.getProperty("vorlinkex.library.path")).getParent();
    }

    /** loading is libraryByFile() or libraryByPath(). */
    ChildJvm(Path dir, String loading, Class<?> main, String... args) {
        List<String> command = new ArrayList<>(List.of(Paths.get(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xcheck:jni", loading, "-cp", System.getProperty("vorlinkex.test.classPath"), main.getName()));
        command.addAll(List.of(args));
        builder = new ProcessBuilder(command);
        builder.directory(dir.toFile());
        builder.redirectErrorStream(true);
        output = dir.resolve("output.txt");
        builder.redirectOutput(output.toFile());
    }

    Map<String, String> environment() {
        return builder.environment();
    }

    /** Runs the JVM to its end and returns what it printed; fails the test as the class comment says. */
    String run() throws IOException, InterruptedException {
        Process process = builder.start();
        assertTrue(process.waitFor(120, TimeUnit.SECONDS), "the child JVM did not end");
        String printed = Files.readString(output, StandardCharsets.UTF_8);
        assertEquals(0, process.exitValue(), printed);
        assertFalse(printed.contains("WARNING"), printed);
        return printed;
    }
}
