// A Java program from connection to result: logs on, calls STFC_CONNECTION, reads the orders of
// ZVX_ORDERS through RFC_READ_TABLE and prints them with the typed row accessors.
//
// The password never comes from the command line, where other users see it in the process list:
// it is read from VXDEMO_PASSWORD or from a file.

import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiConnection;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiField;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiFunction;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiRow;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiTable;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.JBapiException;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.JBapiSAPException;
import java.io.IOException;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDate;
import java.time.LocalTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.List;

public final class VxJavaDemo {
    private static final String USAGE = String.join("\n",
            "Usage: java VxJavaDemo [options]",
            "",
            "Logs on to a system, calls STFC_CONNECTION and prints the orders of ZVX_ORDERS, read",
            "through RFC_READ_TABLE, with their amounts, dates and times as Java values.",
            "",
            "  --host HOST           application server host (default 127.0.0.1)",
            "  --sysnr NN            system number; the server listens on 3300 + NN (default 00)",
            "  --port PORT           connect to this port instead of 3300 + NN",
            "  --client NNN          client (default 001)",
            "  --user NAME           user (default DEMO)",
            "  --lang XX             logon language (default EN)",
            "  --password-file FILE  read the password from the first line of FILE",
            "  --help                show this text",
            "",
            "The password is taken from --password-file or, without it, from the environment variable",
            "VXDEMO_PASSWORD; it is never accepted on the command line. The native library is found",
            "on java.library.path, or named by the system property vorlinkex.library.path.",
            "",
            "Exit status: 0 when every step succeeded, 1 when a step failed, 2 for a bad argument.",
            "");

    private static final DateTimeFormatter HHMMSS = DateTimeFormatter.ofPattern("HH:mm:ss");

    private String host = "127.0.0.1";
    private String sysnr = "00";
    private String port;
    private String client = "001";
    private String user = "DEMO";
    private String lang = "EN";
    private Path passwordFile;

    public static void main(String[] args) {
        VxJavaDemo demo = new VxJavaDemo();
        try {
            if (!demo.parse(args)) {
                System.out.print(USAGE);
                return;
            }
        } catch (IllegalArgumentException e) {
            System.err.println("VxJavaDemo: " + e.getMessage() + " (see --help)");
            System.exit(2);
        }
        try {
            demo.run(demo.password());
        } catch (JBapiSAPException e) {
            System.err.println("VxJavaDemo: the system refused: [" + e.getCode() + "] " + e.getKey() + ": "
                    + e.getMessage());
            System.exit(1);
        } catch (JBapiException | IOException | RuntimeException e) {
            System.err.println("VxJavaDemo: " + e);
            System.exit(1);
        }
    }

    private boolean parse(String[] args) {
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("--help") || a.equals("-h")) {
                return false;
            }
            if (i + 1 >= args.length) {
                throw new IllegalArgumentException("unknown argument or missing value: \"" + a + "\"");
            }
            String v = args[++i];
            switch (a) {
                case "--host": host = v; break;
                case "--sysnr": sysnr = requireDigits(a, v, 2); break;
                case "--port": port = requireDigits(a, v, 5); break;
                case "--client": client = requireDigits(a, v, 3); break;
                case "--user": user = v; break;
                case "--lang": lang = v; break;
                case "--password-file": passwordFile = Path.of(v); break;
                default: throw new IllegalArgumentException("unknown option \"" + a + "\"");
            }
        }
        return true;
    }

    private static String requireDigits(String option, String value, int max) {
        if (value.isEmpty() || value.length() > max || !value.chars().allMatch(Character::isDigit)) {
            throw new IllegalArgumentException(option + " takes up to " + max + " digits, not \"" + value + "\"");
        }
        return value;
    }

    private String password() throws IOException {
        if (passwordFile != null) {
            List<String> lines = Files.readAllLines(passwordFile, StandardCharsets.UTF_8);
            if (lines.isEmpty()) {
                throw new IOException("the password file " + passwordFile + " is empty");
            }
            return lines.get(0);
        }
        String p = System.getenv("VXDEMO_PASSWORD");
        if (p == null) {
            throw new IOException("no password: set VXDEMO_PASSWORD or give --password-file");
        }
        return p;
    }

    /** A value in double quotes, a quote inside doubled, so that no value can add a key. */
    private static String quoted(String value) {
        return "\"" + value.replace("\"", "\"\"") + "\"";
    }

    private void run(String password) throws JBapiException {
        String server = port != null ? "GWHOST=" + quoted(host) + " GWSERV=" + port
                : "ASHOST=" + quoted(host) + " SYSNR=" + sysnr;
        String connect = "TYPE=3 " + server + " CLIENT=" + client + " USER=" + quoted(user) + " PASSWD="
                + quoted(password) + " LANG=" + quoted(lang);
        try (BapiConnection connection = BapiConnection.open(connect)) {
            System.out.println("connected as " + user + " to release " + connection.versionInfo());

            try (BapiFunction ping = connection.function("STFC_CONNECTION")) {
                ping.setImport("REQUTEXT", "Hello from Java");
                ping.execute();
                System.out.println("STFC_CONNECTION echoes \"" + ping.getExport("ECHOTEXT") + "\"");
                System.out.println("  " + ping.getExport("RESPTEXT"));
            }

            try (BapiFunction read = connection.function("RFC_READ_TABLE")) {
                read.setImport("QUERY_TABLE", "ZVX_ORDERS");
                read.execute();
                printOrders(read.table("FIELDS"), read.table("DATA"));
            }
        }
    }

    /** One column of the row texts: where it lies and its ABAP type. */
    private static final class Column {
        final String name;
        final int offset;
        final int length;
        final char type;

        Column(BapiRow field) {
            name = field.getString("FIELDNAME");
            offset = field.getInt("OFFSET");
            length = field.getInt("LENGTH");
            type = field.getString("TYPE").isEmpty() ? 'C' : field.getString("TYPE").charAt(0);
        }

        /** The column's value as a Java value of its type. */
        Object value(String text) {
            String t = text.substring(Math.min(offset, text.length()), Math.min(offset + length, text.length())).trim();
            switch (type) {
                case 'P': return t.isEmpty() ? BigDecimal.ZERO : new BigDecimal(t);
                case 'I': return t.isEmpty() ? 0 : Integer.parseInt(t);
                case 'N': return t.isEmpty() ? 0L : Long.parseLong(t);
                case 'D': return t.isEmpty() || t.equals("00000000") ? null
                        : LocalDate.parse(t, DateTimeFormatter.BASIC_ISO_DATE);
                case 'T': return t.isEmpty() ? null : LocalTime.parse(t, DateTimeFormatter.ofPattern("HHmmss"));
                default: return t;
            }
        }
    }

    private static void printOrders(BapiTable fields, BapiTable data) throws JBapiException {
        List<Column> columns = new ArrayList<>();
        for (int i = 0; i < fields.rowCount(); i++) {
            columns.add(new Column(fields.row(i)));
        }
        BapiField wa = data.field("WA");
        System.out.println("ZVX_ORDERS through RFC_READ_TABLE: " + data.rowCount() + " orders");
        for (int i = 0; i < data.rowCount(); i++) {
            String text = data.row(i).getString(wa);
            StringBuilder line = new StringBuilder("  ");
            for (Column c : columns) {
                Object v = c.value(text);
                line.append(c.name).append('=').append(v instanceof LocalTime ? HHMMSS.format((LocalTime) v) : v)
                        .append(' ');
            }
            System.out.println(line.toString().stripTrailing());
        }
    }
}
