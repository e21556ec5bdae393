// The Java half of bench_java: the same calls as the C++ half, through the Java API, against the
// sandbox whose port bench_java passes. bench_java alternates its own rounds with this program's, so
// that both halves see the same load: each line on standard input asks for one round, and each round
// answers with one line of figures in microseconds.
//
//   execute N   N executes of STFC_CONNECTION        -> "execute <per call>"
//   read        STFC_PERFORMANCE and every row read  -> "read <call and rows> <rows alone> <characters>"
//   raw         every row buffer through the natives -> "raw <all rows>"

import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiConnection;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiField;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiFunction;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiRow;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiTable;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.JBapiClient;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.JBapiException;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.JBapiFunction;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.JBapiTable;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;

public final class JavaBench {
    private JavaBench() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 3) {
            System.err.println("usage: JavaBench PORT PASSWORD_VARIABLE ROWS");
            System.exit(2);
        }
        String connect = "TYPE=3 GWHOST=127.0.0.1 GWSERV=" + Integer.parseInt(args[0])
                + " CLIENT=001 USER=DEMO PASSWD=\"" + System.getenv(args[1]).replace("\"", "\"\"") + "\" LANG=EN";
        int rows = Integer.parseInt(args[2]);
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        try (BapiConnection c = BapiConnection.open(connect);
                BapiFunction ping = c.function("STFC_CONNECTION");
                BapiFunction perf = c.function("STFC_PERFORMANCE")) {
            ping.setImport("REQUTEXT", "ping");
            perf.setImport("LGET1000", Integer.toString(rows));
            BapiTable table = perf.table("ETAB1000");
            BapiField number = table.field("ROWNO");
            BapiField text = table.field("TEXT");
            for (String line; (line = in.readLine()) != null && !line.equals("quit");) {
                String[] words = line.split(" ");
                if (words[0].equals("execute")) {
                    int calls = Integer.parseInt(words[1]);
                    long start = System.nanoTime();
                    for (int i = 0; i < calls; i++) {
                        ping.execute();
                    }
                    answer("execute " + (System.nanoTime() - start) / 1000.0 / calls);
                } else if (words[0].equals("read")) {
                    long start = System.nanoTime();
                    perf.execute();
                    long received = System.nanoTime();
                    if (table.rowCount() != rows) {
                        throw new IllegalStateException("ETAB1000 holds " + table.rowCount() + " rows");
                    }
                    long characters = 0;
                    for (int i = 0; i < rows; i++) {
                        BapiRow row = table.row(i);
                        characters += row.getString(number).length() + row.getString(text).length();
                    }
                    long end = System.nanoTime();
                    answer("read " + (end - start) / 1000.0 + " " + (end - received) / 1000.0 + " " + characters);
                } else if (words[0].equals("raw")) {
                    answer("raw " + rawRows(connect, rows));
                } else {
                    throw new IllegalArgumentException("unknown request \"" + line + "\"");
                }
            }
        }
    }

    private static void answer(String line) {
        System.out.println(line);
        System.out.flush();
    }

    /** The row buffers alone, through the raw natives: one native call per row. */
    private static double rawRows(String connect, int rows) throws JBapiException {
        long connection = JBapiClient.nativeConnect(connect);
        long function = JBapiClient.createFunction("STFC_PERFORMANCE", connection);
        long table = 0;
        try {
            JBapiFunction.setImportParameter(function, "LGET1000", Integer.toString(rows));
            JBapiFunction.execute(function, false);
            table = JBapiFunction.getTableParameter(function, "ETAB1000");
            long best = Long.MAX_VALUE;
            long sink = 0;
            for (int r = 0; r < 5; r++) {
                long start = System.nanoTime();
                for (int i = 0; i < rows; i++) {
                    sink += JBapiTable.getRow(table, i).capacity();
                }
                best = Math.min(best, System.nanoTime() - start);
            }
            if (sink == 0) {
                throw new IllegalStateException("no rows");
            }
            return best / 1000.0;
        } finally {
            JBapiTable.releaseTable(table);
            JBapiFunction.releaseFunction(function);
            JBapiClient.disconnect(connection);
        }
    }
}
