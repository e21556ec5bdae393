// An OLAP client's first steps: browses the catalogs, cubes and dimensions of a system through the
// multidimensional provider modules, runs an MDX statement as a dataset and prints its two axes as
// a grid, row members down the left and column members across the top.
//
// The password never comes from the command line: it is read from VXDEMO_PASSWORD or from a file.

import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiConnection;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiFunction;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiRow;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiTable;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.JBapiException;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.JBapiSAPException;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

public final class VxOlapBrowser {
    private static final String USAGE = String.join("\n",
            "Usage: java VxOlapBrowser [options]",
            "",
            "Lists the catalogs and cubes of a system and the dimensions of one cube, then runs an MDX",
            "statement of two axes and prints its cells as a grid.",
            "",
            "  --host HOST           application server host (default 127.0.0.1)",
            "  --port PORT           gateway port of the system (default 3300)",
            "  --client NNN          client (default 001)",
            "  --user NAME           user (default DEMO)",
            "  --lang XX             logon language (default EN)",
            "  --password-file FILE  read the password from the first line of FILE",
            "  --cube NAME           the cube whose dimensions are listed (default " + Defaults.CUBE + ")",
            "  --mdx STATEMENT       the statement to run (default: revenue and quantity by country in 2024)",
            "  --help                show this text",
            "",
            "Without --password-file the password is taken from the environment variable VXDEMO_PASSWORD.",
            "Exit status: 0 when every step succeeded, 1 when a step failed, 2 for a bad argument.",
            "");

    private static final class Defaults {
        static final String CUBE = "ZVX_SALES/ZVX_Q_REVENUE";
        static final String MDX = "SELECT {[Measures].[REVENUE], [Measures].[QUANTITY]} ON COLUMNS, "
                + "[0COUNTRY].[COUNTRY].MEMBERS ON ROWS FROM [ZVX_SALES/ZVX_Q_REVENUE] WHERE [0CALMONTH].[2024]";
    }

    private final Map<String, String> options = new HashMap<>(Map.of("--host", "127.0.0.1", "--port", "3300",
            "--client", "001", "--user", "DEMO", "--lang", "EN", "--cube", Defaults.CUBE, "--mdx", Defaults.MDX));

    public static void main(String[] args) {
        VxOlapBrowser browser = new VxOlapBrowser();
        try {
            if (!browser.parse(args)) {
                System.out.print(USAGE);
                return;
            }
            browser.run(browser.password());
        } catch (IllegalArgumentException e) {
            System.err.println("VxOlapBrowser: " + e.getMessage() + " (see --help)");
            System.exit(2);
        } catch (JBapiSAPException e) {
            System.err.println("VxOlapBrowser: the system refused: [" + e.getCode() + "] " + e.getKey() + ": "
                    + e.getMessage());
            System.exit(1);
        } catch (JBapiException | IOException | RuntimeException e) {
            System.err.println("VxOlapBrowser: " + e);
            System.exit(1);
        }
    }

    private boolean parse(String[] args) {
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--help") || args[i].equals("-h")) {
                return false;
            }
            boolean known = options.containsKey(args[i]) || args[i].equals("--password-file");
            if (!known || i + 1 >= args.length) {
                throw new IllegalArgumentException("unknown argument or missing value: \"" + args[i] + "\"");
            }
            options.put(args[i], args[++i]);
        }
        for (String number : new String[] {"--port", "--client"}) {
            String v = options.get(number);
            if (v.isEmpty() || v.length() > 5 || !v.chars().allMatch(Character::isDigit)) {
                throw new IllegalArgumentException(number + " takes up to 5 digits, not \"" + v + "\"");
            }
        }
        return true;
    }

    private String password() throws IOException {
        String file = options.get("--password-file");
        if (file != null) {
            List<String> lines = Files.readAllLines(Path.of(file), StandardCharsets.UTF_8);
            if (lines.isEmpty()) {
                throw new IOException("the password file " + file + " is empty");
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
        String connect = "TYPE=3 GWHOST=" + quoted(options.get("--host")) + " GWSERV=" + options.get("--port")
                + " CLIENT=" + options.get("--client") + " USER=" + quoted(options.get("--user")) + " PASSWD="
                + quoted(password) + " LANG=" + quoted(options.get("--lang"));
        try (BapiConnection connection = BapiConnection.open(connect)) {
            browse(connection);
            query(connection, options.get("--mdx"));
        }
    }

    private void browse(BapiConnection connection) throws JBapiException {
        List<String> catalogs = new ArrayList<>();
        try (BapiFunction f = connection.function("BAPI_MDPROVIDER_GET_CATALOGS")) {
            f.executeAndCheckReturn();
            BapiTable rows = f.table("CATALOGS");
            for (int i = 0; i < rows.rowCount(); i++) {
                catalogs.add(rows.row(i).getString("CAT_NAM"));
            }
        }
        for (String catalog : catalogs) {
            System.out.println("catalog " + catalog);
            try (BapiFunction f = connection.function("BAPI_MDPROVIDER_GET_CUBES")) {
                f.setImport("CAT_NAM", catalog);
                f.executeAndCheckReturn();
                BapiTable rows = f.table("CUBES");
                for (int i = 0; i < rows.rowCount(); i++) {
                    BapiRow r = rows.row(i);
                    System.out.println("  cube " + r.getString("CUBE_NAM") + ": " + r.getString("DSCRPTN"));
                }
            }
        }
        System.out.println("dimensions of " + options.get("--cube"));
        try (BapiFunction f = connection.function("BAPI_MDPROVIDER_GET_DIMENSIONS")) {
            f.setImport("CUBE_NAM", options.get("--cube"));
            f.executeAndCheckReturn();
            BapiTable rows = f.table("DIMENSIONS");
            for (int i = 0; i < rows.rowCount(); i++) {
                BapiRow r = rows.row(i);
                System.out.println("  " + r.getString("DIM_UNAM") + " " + r.getString("DIM_CAP") + " ("
                        + number(r, "DIM_CARDINALITY") + " members)");
            }
        }
    }

    /** The captions of each tuple of an axis, its members joined by " / ". */
    private static List<String> axis(BapiConnection connection, String id, int axis, int count) throws JBapiException {
        List<String> captions = new ArrayList<>();
        if (count == 0) {
            return captions;
        }
        try (BapiFunction f = connection.function("BAPI_MDDATASET_GET_AXIS_DATA")) {
            f.setImport("DATASETID", id);
            f.setImport("AXIS", Integer.toString(axis));
            f.setImport("START_TUPLE", "0");
            f.setImport("END_TUPLE", Integer.toString(count - 1));
            f.executeAndCheckReturn();
            BapiTable rows = f.table("MNDTRY_PRPTYS");
            for (int i = 0; i < count; i++) {
                captions.add("");
            }
            for (int i = 0; i < rows.rowCount(); i++) {
                BapiRow r = rows.row(i);
                int t = number(r, "TUPLE_ORDINAL");
                captions.set(t, captions.get(t).isEmpty() ? r.getString("MEM_CAP")
                        : captions.get(t) + " / " + r.getString("MEM_CAP"));
            }
        }
        return captions;
    }

    private static void query(BapiConnection connection, String mdx) throws JBapiException {
        System.out.println("MDX: " + mdx);
        String id;
        try (BapiFunction create = connection.function("BAPI_MDDATASET_CREATE_OBJECT")) {
            BapiTable text = create.table("COMMAND_TEXT");
            // The statement in lines of 75 characters; a word may run on into the next line.
            for (int i = 0; i < mdx.length(); i += 75) {
                text.appendRow().setString("LINE", mdx.substring(i, Math.min(mdx.length(), i + 75)));
            }
            create.executeAndCheckReturn();
            id = create.getExport("DATASETID");
        }
        try {
            int[] counts = new int[2];
            try (BapiFunction info = connection.function("BAPI_MDDATASET_GET_AXIS_INFO")) {
                info.setImport("DATASETID", id);
                info.executeAndCheckReturn();
                BapiTable rows = info.table("AXIS_INFO");
                for (int i = 0; i < rows.rowCount(); i++) {
                    int axis = number(rows.row(i), "AXIS");
                    if (axis == 999) {
                        continue;  // the slicer
                    }
                    if (axis > 1) {
                        throw new IllegalArgumentException("the grid shows two axes; the statement has more");
                    }
                    counts[axis] = number(rows.row(i), "COORDINATES");
                }
            }
            List<String> columns = axis(connection, id, 0, counts[0]);
            List<String> rows = axis(connection, id, 1, counts[1]);
            int rowCount = rows.isEmpty() ? 1 : rows.size();
            String[] cells = new String[columns.size() * rowCount];
            if (cells.length > 0) {
                try (BapiFunction data = connection.function("BAPI_MDDATASET_GET_CELL_DATA")) {
                    data.setImport("DATASETID", id);
                    data.setImport("START_CELL", "0");
                    data.setImport("END_CELL", Integer.toString(cells.length - 1));
                    data.executeAndCheckReturn();
                    BapiTable table = data.table("CELL_DATA");
                    for (int i = 0; i < table.rowCount(); i++) {
                        BapiRow r = table.row(i);
                        cells[number(r, "CELL_ORDINAL")] = r.getString("FORMATTED_VALUE");
                    }
                }
            }
            printGrid(rows, columns, cells);
        } finally {
            try (BapiFunction delete = connection.function("BAPI_MDDATASET_DELETE_OBJECT")) {
                delete.setImport("DATASETID", id);
                delete.executeAndCheckReturn();
            }
        }
    }

    private static void printGrid(List<String> rows, List<String> columns, String[] cells) {
        int head = 0;
        for (String r : rows) {
            head = Math.max(head, r.length());
        }
        int[] widths = new int[columns.size()];
        for (int c = 0; c < columns.size(); c++) {
            widths[c] = columns.get(c).length();
            for (int r = 0; r * columns.size() + c < cells.length; r++) {
                String v = cells[r * columns.size() + c];
                widths[c] = Math.max(widths[c], v == null ? 0 : v.length());
            }
        }
        StringBuilder line = new StringBuilder(" ".repeat(head));
        for (int c = 0; c < columns.size(); c++) {
            line.append(" | ").append(pad(columns.get(c), widths[c]));
        }
        System.out.println(line.toString().stripTrailing());
        int rowCount = rows.isEmpty() ? 1 : rows.size();
        for (int r = 0; r < rowCount; r++) {
            String member = rows.isEmpty() ? "" : rows.get(r);
            line = new StringBuilder(member + " ".repeat(head - member.length()));
            for (int c = 0; c < columns.size(); c++) {
                String v = cells[r * columns.size() + c];
                line.append(" | ").append(pad(v == null ? "" : v, widths[c]));
            }
            System.out.println(line.toString().stripTrailing());
        }
    }

    /** A number the modules write as digits into a character or numeric field. */
    private static int number(BapiRow row, String field) {
        return Integer.parseInt(row.getString(field).trim());
    }

    /** Right-aligned, as numbers are read. */
    private static String pad(String text, int width) {
        return " ".repeat(Math.max(0, width - text.length())) + text;
    }
}
