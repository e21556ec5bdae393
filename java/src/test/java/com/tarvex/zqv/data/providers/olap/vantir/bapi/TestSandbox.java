package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Comparator;
import java.util.EnumMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.stream.Stream;

/**
 * A sandbox partner system for the tests: the vxsandbox program on a free loopback port, with the
 * shipped repository and the tests' own modules, one per kind (Unicode or not) for the whole test run,
 * stopped and removed when the JVM ends.
 *
 * <p>The runner names what it needs in system properties: {@code vorlinkex.test.sandbox} (the
 * program), {@code vorlinkex.test.sandboxConfig} (the shipped configuration), {@code
 * vorlinkex.test.repository} (the shipped repository), {@code vorlinkex.test.extraRepository} (the
 * tests' modules) and {@code vorlinkex.test.work} (a scratch folder).
 */
public final class TestSandbox {
    /** The shipped sample user and its password (see docs/sandbox.md). */
    public static final String USER = "DEMO";
    public static final String PASSWORD = "Welcome1";

    public enum Kind {
        /** Code page 1100 (ISO-8859-1), one byte per character. */
        NON_UNICODE,
        /** Code page 4103 (UTF-16LE), character lengths in the two-byte form. */
        UNICODE
    }

    private static final Map<Kind, TestSandbox> RUNNING = new EnumMap<>(Kind.class);

    private final Kind kind;
    private final Process process;
    private final Path folder;
    private final int port;

    private TestSandbox(Kind kind, Process process, Path folder, int port) {
        this.kind = kind;
        this.process = process;
        this.folder = folder;
        this.port = port;
    }

    /** The sandbox of this kind, started on first use. */
    public static synchronized TestSandbox get(Kind kind) {
        return RUNNING.computeIfAbsent(kind, k -> {
            try {
                return start(k);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        });
    }

    /** The non-Unicode sandbox. */
    public static TestSandbox get() {
        return get(Kind.NON_UNICODE);
    }

    public int port() {
        return port;
    }

    /**
     * A connect string for the sample user; the library's texts are UTF-8 (CODEPAGE=4110), which the
     * runtime converts into either sandbox's code page.
     */
    public String connectString() {
        return connectString(USER, PASSWORD) + " CODEPAGE=4110";
    }

    /** A connect string for user and password, with the partner's own code page; the logon is checked at once. */
    public String connectString(String user, String password) {
        return "TYPE=3 GWHOST=127.0.0.1 GWSERV=" + port + " CLIENT=001 USER=" + user + " PASSWD=\""
                + password.replace("\"", "\"\"") + "\" LANG=EN LCHECK=1";
    }

    /** Opens a connection for the sample user. */
    public long connect() throws JBapiException {
        return JBapiClient.nativeConnect(connectString());
    }

    private static String property(String name) {
        String value = System.getProperty(name);
        if (value == null || value.isEmpty()) {
            throw new IllegalStateException("the test runner sets the system property " + name);
        }
        return value;
    }

    private static TestSandbox start(Kind kind) throws IOException {
        Path work = Paths.get(property("vorlinkex.test.work"));
        Files.createDirectories(work);
        Path folder = Files.createTempDirectory(work, "sandbox-" + kind.name().toLowerCase() + "-");
        Path repository = folder.resolve("repository");
        copyTree(Paths.get(property("vorlinkex.test.repository")), repository);
        copyTree(Paths.get(property("vorlinkex.test.extraRepository")), repository);

        Path shipped = Paths.get(property("vorlinkex.test.sandboxConfig"));
        String config = Files.readString(shipped, StandardCharsets.UTF_8);
        config = replaceMember(config, "users_file", "\"" + shipped.resolveSibling("users.json").toAbsolutePath() + "\"");
        config = replaceMember(config, "repository", "\"" + repository.toAbsolutePath() + "\"");
        if (kind == Kind.UNICODE) {
            config = replaceMember(config, "unicode", "true");
            config = replaceMember(config, "code_page", "\"4103\"");
        }
        Path configFile = folder.resolve("sandbox.json");
        Files.writeString(configFile, config, StandardCharsets.UTF_8);

        ProcessBuilder builder = new ProcessBuilder(property("vorlinkex.test.sandbox"), "--config",
                configFile.toString(), "--port", "0");
        builder.redirectError(folder.resolve("sandbox.log").toFile());
        Process process = builder.start();
        BufferedReader out = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        // The program prints its port alone on the first line once it listens.
        CompletableFuture<String> firstLine = CompletableFuture.supplyAsync(() -> {
            try {
                return out.readLine();
            } catch (IOException e) {
                return null;
            }
        });
        String line;
        try {
            line = firstLine.get(30, TimeUnit.SECONDS);
        } catch (Exception e) {
            line = null;
        }
        if (line == null || !line.matches("[0-9]+")) {
            process.destroyForcibly();
            throw new IOException("the sandbox did not listen within 30 seconds; its messages are in "
                    + folder.resolve("sandbox.log") + ": " + Files.readString(folder.resolve("sandbox.log")));
        }
        // Should this JVM die before its shutdown hooks run, the runner stops what the file names.
        Files.writeString(folder.resolve("sandbox.pid"), Long.toString(process.pid()));
        TestSandbox sandbox = new TestSandbox(kind, process, folder, Integer.parseInt(line));
        Runtime.getRuntime().addShutdownHook(new Thread(sandbox::stop));
        return sandbox;
    }

    private void stop() {
        process.destroy();
        try {
            if (!process.waitFor(10, TimeUnit.SECONDS)) {
                process.destroyForcibly();
            }
        } catch (InterruptedException e) {
            process.destroyForcibly();
        }
        try (Stream<Path> paths = Files.walk(folder)) {
            List<Path> all = paths.sorted(Comparator.reverseOrder()).toList();
            for (Path p : all) {
                Files.deleteIfExists(p);
            }
        } catch (IOException e) {
            // A scratch folder left behind is not a test failure.
        }
    }

    private static String replaceMember(String json, String member, String value) {
        String replaced = json.replaceFirst("\"" + member + "\"\\s*:\\s*(\"[^\"]*\"|true|false)",
                Matcher.quoteReplacement("\"" + member + "\": " + value));
        if (replaced.equals(json) && !json.contains("\"" + member + "\": " + value)) {
            throw new IllegalStateException("the sandbox configuration has no member " + member);
        }
        return replaced;
    }

    private static void copyTree(Path from, Path to) throws IOException {
        try (Stream<Path> paths = Files.walk(from)) {
            for (Path source : paths.toList()) {
                Path target = to.resolve(from.relativize(source).toString());
                if (Files.isDirectory(source)) {
                    Files.createDirectories(target);
                } else {
                    Files.copy(source, target, StandardCopyOption.REPLACE_EXISTING);
                }
            }
        }
    }
}
