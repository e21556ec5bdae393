// The Java half of bench_java: the same calls as the C++ half, through the Java API, against the
// sandbox whose port bench_java passes. Prints one "name value" line per figure, in microseconds.

import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiConnection;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiField;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiFunction;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiRow;
import com.tarvex.zqv.data.providers.olap.vantir.bapi.BapiTable;
import java.util.Arrays;

public final class JavaBench {
    private JavaBench() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 5) {
            System.err.println("usage: JavaBench PORT PASSWORD_ENV CALLS ROWS ROUNDS");
            System.exit(2);
        }
        String connect = "TYPE=3 GWHOST=127.0.0.1 GWSERV=" + Integer.parseInt(args[0]) + " CLIENT=001 USER=DEMO PASSWD=\""
                + System.getenv(args[1]).replace("\"", "\"\"") + "\" LANG=EN";
        int calls = Integer.parseInt(args[2]);
        int rows = Integer.parseInt(args[3]);
        int rounds = Integer.parseInt(args[4]);
        try (BapiConnection c = BapiConnection.open(connect)) {
            try (BapiFunction f = c.function("STFC_CONNECTION")) {
                f.setImport("REQUTEXT", "ping");
                double[] perCall = new double[rounds];
                for (int warm = 0; warm < calls; warm++) {
                    f.execute();
                }
                for (int r = 0; r < rounds; r++) {
                    long start = System.nanoTime();
                    for (int i = 0; i < calls; i++) {
                        f.execute();
                    }
                    perCall[r] = (System.nanoTime() - start) / 1000.0 / calls;
                }
                System.out.println("execute " + median(perCall));
            }
            try (BapiFunction f = c.function("STFC_PERFORMANCE")) {
                f.setImport("LGET1000", Integer.toString(rows));
                f.execute();
                BapiTable table = f.table("ETAB1000");
                if (table.rowCount() != rows || table.rowLength() != 1000) {
                    throw new IllegalStateException("ETAB1000 holds " + table.rowCount() + " rows of "
                            + table.rowLength() + " bytes");
                }
                BapiField number = table.field("ROWNO");
                BapiField text = table.field("TEXT");
                double[] perRead = new double[rounds];
                long sink = 0;
                // The first rounds let the JIT compile the accessors.
                for (int r = -rounds; r < rounds; r++) {
                    long start = System.nanoTime();
                    for (int i = 0; i < rows; i++) {
                        BapiRow row = table.row(i);
                        sink += row.getString(number).length() + row.getString(text).length();
                    }
                    if (r >= 0) {
                        perRead[r] = (System.nanoTime() - start) / 1000.0;
                    }
                }
                System.out.println("read " + median(perRead));
                System.out.println("characters " + sink / (2L * rounds));
            }
        }
    }

    private static double median(double[] values) {
        double[] v = values.clone();
        Arrays.sort(v);
        return v[v.length / 2];
    }
}
