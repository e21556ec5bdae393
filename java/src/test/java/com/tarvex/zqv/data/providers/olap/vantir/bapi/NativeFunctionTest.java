package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The function natives: import values, the call and its RETURN check, exports, cancellation. */
class NativeFunctionTest extends SandboxCallFixture {
    @Test
    void importsTravelAndExportsComeBack() throws Exception {
        long f = create("STFC_CONNECTION");
        JBapiFunction.setImportParameter(f, "REQUTEXT", "Hello from Java");
        JBapiFunction.execute(f, false);
        assertEquals("Hello from Java", JBapiFunction.getExportParameterValue(f, "ECHOTEXT"));
        assertEquals("Sandbox SBX, client 001, user DEMO, host sbxhost, release 740, kernel 753",
                JBapiFunction.getExportParameterValue(f, "RESPTEXT"));
    }

    @Test
    void unknownAndWrongParametersAreReportedAsTheirNativesPromise() throws Exception {
        long f = create("RSNDI_SHIE_STRUCTURE_GET3");
        JBapiException unknown = assertThrows(JBapiException.class,
                () -> JBapiFunction.setImportParameter(f, "NO_SUCH_IMPORT", "x"));
        assertEquals("SPECIFIED IMPORT PARAMETER IS NOT PRESENT", unknown.getMessage());
        JBapiException structure = assertThrows(JBapiException.class,
                () -> JBapiFunction.setImportParameter(f, "I_S_HIEKEY", "x"));
        assertEquals("SPECIFIED Parameter IS NOT A SIMPLE PARAMETER", structure.getMessage());
        // An export is no import, whatever its name.
        assertThrows(JBapiException.class, () -> JBapiFunction.setImportParameter(f, "E_SUBRC", "1"));

        assertEquals(0, JBapiFunction.getImportParameter(f, "NO_SUCH_IMPORT"));
        assertEquals(0, JBapiFunction.getExportParameter(f, "NO_SUCH_EXPORT"));
        assertEquals(0, JBapiFunction.getExportParameter(f, "I_S_HIEKEY"));
        assertNull(JBapiFunction.getExportParameterValue(f, "NO_SUCH_EXPORT"));
        assertNull(JBapiFunction.getExportParameterValue(f, "E_S_HIEDIR"), "a structure has no scalar value");
        assertNull(JBapiFunction.getExportParameterValue(f, "I_NO_NODENM_TABLE"), "an import is no export");
        JBapiException table = assertThrows(JBapiException.class,
                () -> JBapiFunction.getTableParameter(f, "NO_SUCH_TABLE"));
        assertEquals("SPECIFIED Table DOES NOT EXIST", table.getMessage());
        // A NUL would cut the name to one that exists.
        assertEquals(0, JBapiFunction.getImportParameter(f, "I_S_HIEKEY\0X"));

        long subrc = JBapiFunction.getExportParameter(f, "E_SUBRC");
        assertNotEquals(0, subrc);
        JBapiStructure.releaseStructure(subrc);
    }

    @ParameterizedTest
    @ValueSource(strings = {"S", "W"})
    void checkedCallAcceptsSuccessAndWarning(String type) throws Exception {
        long f = returnMessage(type);
        JBapiFunction.execute(f, true);
        long ret = JBapiFunction.getExportParameter(f, "RETURN");
        try {
            assertEquals(type, JBapiStructure.getString(ret, "TYPE"));
        } finally {
            JBapiStructure.releaseStructure(ret);
        }
    }

    @Test
    void checkedCallAcceptsAnEmptyMessageType() throws Exception {
        // The catalogue's BAPI returns an initial RETURN from the sandbox's declared answer.
        long f = create("BAPI_MDPROVIDER_GET_CATALOGS");
        JBapiFunction.execute(f, true);
        long ret = JBapiFunction.getExportParameter(f, "RETURN");
        try {
            assertEquals("", JBapiStructure.getString(ret, "TYPE"));
        } finally {
            JBapiStructure.releaseStructure(ret);
        }
    }

    @Test
    void checkedCallReadsNumberAndMessageOnlyForAFailure() throws Exception {
        // A successful type ends the check: a RETURN without NUMBER and MESSAGE is never asked for them.
        long f = create("Z_VX_JNI_TYPE_ONLY_RETURN");
        JBapiFunction.execute(f, true);
    }

    @ParameterizedTest
    @ValueSource(strings = {"I", "E", "A"})
    void checkedCallThrowsTheReturnedMessage(String type) throws Exception {
        long f = returnMessage(type);
        JBapiSAPException e = assertThrows(JBapiSAPException.class, () -> JBapiFunction.execute(f, true));
        assertEquals(101, e.getCode());
        assertEquals("042", e.getKey());
        assertEquals("Größe " + type + " reported", e.getMessage());

        // Unchecked, the same call returns normally.
        JBapiFunction.execute(f, false);
    }

    private long returnMessage(String type) throws JBapiException {
        long f = create("Z_VX_RETURN_MESSAGE");
        JBapiFunction.setImportParameter(f, "MSGTY", type);
        JBapiFunction.setImportParameter(f, "MSGID", "ZVX");
        JBapiFunction.setImportParameter(f, "MSGNO", "042");
        JBapiFunction.setImportParameter(f, "MESSAGE", "Größe " + type + " reported");
        return f;
    }

    @ParameterizedTest
    @ValueSource(strings = {"STFC_CONNECTION", "Z_VX_JNI_SCALAR_RETURN"})
    void checkedCallWithoutReturnStructureFailsAfterTheCall(String name) throws Exception {
        long f = create(name);
        JBapiException e = assertThrows(JBapiException.class, () -> JBapiFunction.execute(f, true));
        assertEquals("Failed to retrieve SAP BW Return Structure from SAP.", e.getMessage());
        // The call itself completed: its exports are filled.
        String export = name.equals("STFC_CONNECTION") ? "RESPTEXT" : "RETURN";
        assertNotEquals("", JBapiFunction.getExportParameterValue(f, export));
    }

    @Test
    void abapExceptionIsAnSapException() throws Exception {
        long f = create("Z_VX_RAISE_EXCEPTION");
        JBapiFunction.setImportParameter(f, "EXCEPTION", "NOT_FOUND");
        JBapiFunction.setImportParameter(f, "MESSAGE", "Nothing here");
        JBapiSAPException e = assertThrows(JBapiSAPException.class, () -> JBapiFunction.execute(f, false));
        assertEquals(7, e.getCode());
        assertEquals("RFC_ABAP_EXCEPTION", e.getKey());
        assertEquals("NOT_FOUND: Nothing here", e.getMessage());
    }

    @Test
    void cancelFromAnotherThreadEndsTheCallAndEveryLaterOne() throws Exception {
        long f = create("RFC_PING_AND_WAIT");
        JBapiFunction.setImportParameter(f, "SECONDS", "600");
        CountDownLatch calling = new CountDownLatch(1);
        long started = System.nanoTime();
        CompletableFuture<Void> call = CompletableFuture.runAsync(() -> {
            calling.countDown();
            try {
                JBapiFunction.execute(f, false);
            } catch (JBapiException e) {
                throw new RuntimeException(e);
            }
        });
        assertTrue(calling.await(30, TimeUnit.SECONDS));
        JBapiFunction.cancelSoft(f);
        ExecutionException ended = assertThrows(ExecutionException.class, () -> call.get(60, TimeUnit.SECONDS));
        Throwable cause = ended.getCause().getCause();
        assertTrue(cause instanceof JBapiCancelException, String.valueOf(cause));
        assertEquals("Cancel", cause.getMessage());
        assertTrue(System.nanoTime() - started < TimeUnit.SECONDS.toNanos(300), "the wait was not cut short");

        // The request stays: the next call is refused before it reaches the partner, which is gone.
        JBapiClient.disconnect(connection);
        connection = 0;
        JBapiCancelException again = assertThrows(JBapiCancelException.class, () -> JBapiFunction.execute(f, false));
        assertEquals("Cancel", again.getMessage());
    }

    @Test
    void tableHandleOutlivesItsFunction() throws Exception {
        long f = create("RFC_READ_TABLE");
        JBapiFunction.setImportParameter(f, "QUERY_TABLE", "ZVX_ORDERS");
        JBapiFunction.execute(f, false);
        long data = JBapiFunction.getTableParameter(f, "DATA");
        JBapiFunction.releaseFunction(f);
        function = 0;
        try {
            assertEquals(10, JBapiTable.getNumRows(data));
            byte[] row = new byte[JBapiTable.getRowLength(data)];
            JBapiTable.getRow(data, 0).get(row);
            assertTrue(new String(row, java.nio.charset.StandardCharsets.UTF_8).startsWith("0000000001Alpine Outfitters"));
        } finally {
            JBapiTable.releaseTable(data);
        }
    }
}
