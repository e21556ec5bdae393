package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.time.LocalDate;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Packed and float fields read and written in a JVM started with LANG=de_DE.UTF-8, whose process
 * locale then writes a decimal comma: every value must come out as in the C locale.
 */
class GermanLocaleTest {
    private static final String LOCALE = "de_DE.UTF-8";

    /** The child JVM's program: one "name=value" line per value read or written. */
    public static final class Probe {
        public static void main(String[] args) throws Exception {
            Map<String, String> seen = new LinkedHashMap<>();
            seen.put("java", Locale.getDefault() + " " + String.format("%.2f", 1.5));
            try (BapiConnection c = BapiConnection.open(System.getenv("VXTEST_CONNECT"));
                    BapiFunction f = c.function("Z_VX_ALL_TYPES")) {
                f.execute();
                BapiTable rows = f.table("ROWS");
                BapiRow read = rows.row(0);
                seen.put("amount", read.getBigDecimal("AMOUNT").toPlainString());
                seen.put("amountText", read.getString("AMOUNT"));
                seen.put("amountNative", f.exportStructure("FIRST").getString("AMOUNT"));
                seen.put("ratio", Double.toString(read.getDouble("RATIO")));
                seen.put("ratioText", read.getString("RATIO"));
                BapiRow written = rows.appendRow();
                written.setString("AMOUNT", "-1.5");
                seen.put("amountFromText", written.getString("AMOUNT"));
                written.setBigDecimal("AMOUNT", new BigDecimal("9876543.21"));
                seen.put("amountFromDecimal", written.getBigDecimal("AMOUNT").toPlainString());
                written.setString("RATIO", "0.25");
                seen.put("ratioFromText", Double.toString(written.getDouble("RATIO")));
                written.setDouble("RATIO", 1e-3);
                seen.put("ratioFromDouble", written.getString("RATIO"));
                written.setDate("DAY", LocalDate.of(2024, 2, 29));
                seen.put("day", written.getString("DAY"));
            }
            // Over the wire: a structure filled through the natives and a row through the accessors,
            // as the sandbox reads them and as they come back.
            try (BapiConnection c = BapiConnection.open(System.getenv("VXTEST_CONNECT"));
                    BapiFunction f = c.function("Z_VX_NUMBERS_ECHO")) {
                BapiStructure numbers = f.importStructure("NUMBERS");
                numbers.setString("PCK", "1234.56");
                numbers.setString("INT", "-7");
                numbers.setString("NUM", "42");
                numbers.setString("TXT", "x");
                BapiRow row = f.table("ROWS").appendRow();
                row.setDouble("FLT", 1.5);
                row.setBigDecimal("PCK", new BigDecimal("-0.75"));
                f.execute();
                seen.put("echoSeen", f.getExport("SEEN"));
                seen.put("echoBack", f.exportStructure("NUMBERS_BACK").getString("PCK"));
                BapiRow back = f.table("ROWS").row(0);
                seen.put("echoRow", back.getDouble("FLT") + " " + back.getBigDecimal("PCK").toPlainString());
            }
            seen.forEach((name, value) -> System.out.println(name + "=" + value));
        }
    }

    private static boolean localeInstalled() throws IOException, InterruptedException {
        Process p = new ProcessBuilder("locale", "-a").redirectErrorStream(true).start();
        String all = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(30, TimeUnit.SECONDS), "locale -a did not end");
        return all.lines().anyMatch(l -> l.equalsIgnoreCase("de_DE.utf8") || l.equalsIgnoreCase(LOCALE));
    }

    @Test
    void packedAndFloatFieldsReadAndWriteAsInTheCLocale(@TempDir Path dir) throws Exception {
        assertTrue(localeInstalled(), "the locale " + LOCALE + " is missing: scripts/bootstrap installs Debian's "
                + "locales package and generates it (or run: locale-gen " + LOCALE + ")");
        ChildJvm jvm = new ChildJvm(dir, ChildJvm.libraryByFile(), Probe.class);
        jvm.environment().remove("LC_ALL");
        jvm.environment().remove("LC_NUMERIC");
        jvm.environment().put("LANG", LOCALE);
        jvm.environment().put("VXTEST_CONNECT", TestSandbox.get().connectString(TestSandbox.USER, TestSandbox.PASSWORD));
        String printed = jvm.run();

        List<String> expected = List.of(
                "java=de_DE 1,50", // the locale is in force: Java itself writes a comma
                "amount=1234567.89",
                "amountText=1234567.89",
                "amountNative=1234567.89",
                "ratio=2.5",
                "ratioText=2.5",
                "amountFromText=-1.50",
                "amountFromDecimal=9876543.21",
                "ratioFromText=0.25",
                "ratioFromDouble=0.001",
                "day=20240229",
                "echoSeen=FLT=0;PCK=1234.56;INT=-7;NUM=0000000042;TXT=x",
                "echoBack=1234.56",
                "echoRow=1.5 -0.75");
        assertEquals(expected, printed.lines().toList(), printed);
    }
}
