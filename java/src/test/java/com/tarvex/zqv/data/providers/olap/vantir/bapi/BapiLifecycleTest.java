package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** Handles released exactly once, use after release refused, and row views that outlive their row. */
class BapiLifecycleTest {
    private static BapiConnection open() throws JBapiException {
        // The partner's own code page: the sandbox's answers hold their texts as UTF-8.
        return BapiConnection.open(TestSandbox.get().connectString(TestSandbox.USER, TestSandbox.PASSWORD));
    }

    private static void assertRefused(Map<String, Executable> uses, String message) {
        uses.forEach((what, use) -> {
            IllegalStateException e = assertThrows(IllegalStateException.class, use, what);
            assertEquals(message, e.getMessage(), what);
        });
    }

    @Test
    void closingTwiceReleasesOnceAndEveryLaterUseIsRefused() throws Exception {
        BapiConnection c = open();
        BapiFunction f = c.function("Z_VX_ALL_TYPES");
        BapiTable rows = f.table("ROWS");
        BapiStructure first = f.exportStructure("FIRST");
        f.close();
        f.close();
        rows.close();
        rows.close();
        first.close();
        first.close();
        assertFalse(f.cancel(), "nothing to cancel on a closed function");

        Map<String, Executable> functionUses = new LinkedHashMap<>();
        functionUses.put("execute", f::execute);
        functionUses.put("executeAndCheckReturn", f::executeAndCheckReturn);
        functionUses.put("setImport", () -> f.setImport("X", "1"));
        functionUses.put("getExport", () -> f.getExport("X"));
        functionUses.put("table", () -> f.table("ROWS"));
        functionUses.put("exportStructure", () -> f.exportStructure("FIRST"));
        assertRefused(functionUses, "function Z_VX_ALL_TYPES is closed");

        Map<String, Executable> tableUses = new LinkedHashMap<>();
        tableUses.put("rowCount", rows::rowCount);
        tableUses.put("row", () -> rows.row(0));
        tableUses.put("appendRow", rows::appendRow);
        tableUses.put("clear", rows::clear);
        tableUses.put("fields", rows::fields);
        assertRefused(tableUses, "table ROWS of Z_VX_ALL_TYPES is closed");
        assertRefused(Map.of("getString", () -> first.getString("TEXT"),
                        "setString", () -> first.setString("TEXT", "x")),
                "structure FIRST of Z_VX_ALL_TYPES is closed");

        c.close();
        c.close();
        assertTrue(c.isClosed());
        assertRefused(Map.of("function", () -> c.function("STFC_CONNECTION")), "the connection is closed");
        assertRefused(Map.of("versionInfo", c::versionInfo), "the connection is closed");
    }

    @Test
    void tablesAndStructuresStayReadableAfterTheirFunctionAndConnectionAreClosed() throws Exception {
        BapiTable rows;
        BapiStructure first;
        BapiRow row;
        BapiFunction f;
        try (BapiConnection c = open()) {
            f = c.function("Z_VX_ALL_TYPES");
            rows = f.table("ROWS");
            assertSame(rows, f.table("ROWS"), "one table object per name");
            first = f.exportStructure("FIRST");
            f.execute();
            row = rows.row(0);
        }
        assertTrue(f.isClosed(), "closing the connection closes its functions");
        assertEquals("Grüße", row.getString("TEXT"));
        assertEquals("Grüße", first.getString("TEXT"));
        assertEquals(2, rows.rowCount());
        rows.close();
        first.close();
        IllegalStateException e = assertThrows(IllegalStateException.class, () -> row.getString("TEXT"));
        assertEquals("table ROWS of Z_VX_ALL_TYPES is closed", e.getMessage());
    }

    @Test
    void aRowViewThrowsOnceItsRowWasFreedByClearOrByTheNextCall() throws Exception {
        try (BapiConnection c = open(); BapiFunction f = c.function("Z_VX_ALL_TYPES")) {
            BapiTable rows = f.table("ROWS");
            f.execute();
            BapiRow beforeClear = rows.row(1);
            rows.clear();
            assertEquals(0, rows.rowCount());
            IllegalStateException e = assertThrows(IllegalStateException.class, () -> beforeClear.getInt("INT4"));
            assertEquals("row 1 of table ROWS of Z_VX_ALL_TYPES no longer exists: the table was cleared or "
                    + "refilled since the row was read", e.getMessage());
            assertThrows(IllegalStateException.class, () -> beforeClear.setLong("INT4", 1));

            // Appending keeps earlier rows in place; the next call refills the table.
            BapiRow appended = rows.appendRow();
            appended.setString("TEXT", "kept");
            rows.appendRow().setString("TEXT", "second");
            assertEquals("kept", appended.getString("TEXT"));
            f.execute();
            assertThrows(IllegalStateException.class, () -> appended.getString("TEXT"));
            assertEquals("O'Neill", rows.row(1).getString("TEXT"));
            assertThrows(IndexOutOfBoundsException.class, () -> rows.row(2));
        }
    }

    @Test
    void cancelFromAnotherThreadEndsTheCallAndTheFunctionStaysCancelled() throws Exception {
        try (BapiConnection c = open(); BapiFunction f = c.function("RFC_PING_AND_WAIT")) {
            f.setImport("SECONDS", "60");
            CompletableFuture<Void> call = runInOtherThread(f);
            awaitRunning(f);
            IllegalStateException busy = assertThrows(IllegalStateException.class, () -> f.setImport("SECONDS", "1"));
            assertEquals("function RFC_PING_AND_WAIT is running a call", busy.getMessage());

            assertTrue(f.cancel());
            assertCancelled(call);
            JBapiCancelException again = assertThrows(JBapiCancelException.class, f::execute);
            assertEquals("Cancel", again.getMessage());
        }
    }

    @Test
    void closingARunningFunctionCancelsItsCallAndWaitsForIt() throws Exception {
        try (BapiConnection c = open()) {
            BapiFunction f = c.function("RFC_PING_AND_WAIT");
            f.setImport("SECONDS", "60");
            CompletableFuture<Void> call = runInOtherThread(f);
            awaitRunning(f);
            f.close();
            assertFalse(f.isExecuting(), "close returns once the call has ended");
            assertTrue(f.isClosed());
            assertCancelled(call);
            // The connection carries further calls.
            try (BapiFunction ping = c.function("RFC_PING")) {
                ping.execute();
            }
        }
    }

    @Test
    void aFieldOfAnotherTableIsRefused() throws Exception {
        try (BapiConnection c = open(); BapiFunction f = c.function("Z_VX_ALL_TYPES");
                BapiFunction g = c.function("Z_VX_ALL_TYPES")) {
            BapiRow row = f.table("ROWS").appendRow();
            BapiField foreign = g.table("ROWS").field("TEXT");
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> row.getString(foreign));
            assertEquals("field TEXT belongs to another table than table ROWS of Z_VX_ALL_TYPES", e.getMessage());
            IllegalArgumentException unknown = assertThrows(IllegalArgumentException.class,
                    () -> row.getString("NOPE"));
            assertEquals("table ROWS of Z_VX_ALL_TYPES has no field NOPE", unknown.getMessage());
        }
    }

    private static CompletableFuture<Void> runInOtherThread(BapiFunction f) {
        CompletableFuture<Void> call = new CompletableFuture<>();
        Thread t = new Thread(() -> {
            try {
                f.execute();
                call.complete(null);
            } catch (Throwable e) {
                call.completeExceptionally(e);
            }
        }, "execute " + f.name());
        t.start();
        return call;
    }

    private static void awaitRunning(BapiFunction f) {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (!f.isExecuting()) {
            assertTrue(System.nanoTime() < deadline, "the call did not start within 30 seconds");
            Thread.onSpinWait();
        }
    }

    private static void assertCancelled(CompletableFuture<Void> call) throws Exception {
        ExecutionException e = assertThrows(ExecutionException.class, () -> call.get(30, TimeUnit.SECONDS));
        assertTrue(e.getCause() instanceof JBapiCancelException, "cancelled: " + e.getCause());
        assertEquals("Cancel", e.getCause().getMessage());
    }
}
