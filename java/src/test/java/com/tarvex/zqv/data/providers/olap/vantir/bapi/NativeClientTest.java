package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

/** The client natives: connections, the server's release, and creating functions. */
class NativeClientTest {

    @Test
    void everyNativeGivesItsNeutralResultForHandleZeroAndNullStrings() throws Exception {
        long connection = TestSandbox.get().connect();
        try {
            // Any pending Java exception would surface as a throw from the native itself.
            assertEquals(0, JBapiClient.nativeConnect(null));
            JBapiClient.disconnect(0);
            assertFalse(JBapiClient.checkHandle(0));
            assertEquals("", JBapiClient.getSAPVersionInfo(0));
            JBapiClient.trace(null);
            assertEquals(0, JBapiClient.createFunction(null, connection));

            JBapiFunction.cancelSoft(0);
            JBapiFunction.execute(0, true);
            JBapiFunction.setImportParameter(0, "REQUTEXT", "x");
            assertEquals(0, JBapiFunction.getImportParameter(0, "REQUTEXT"));
            assertEquals(0, JBapiFunction.getExportParameter(0, "ECHOTEXT"));
            assertNull(JBapiFunction.getExportParameterValue(0, "ECHOTEXT"));
            assertEquals(0, JBapiFunction.getTableParameter(0, "DATA"));
            JBapiFunction.releaseFunction(0);

            assertEquals(0, JBapiTable.getNumRows(0));
            assertEquals(0, JBapiTable.getRowLength(0));
            JBapiTable.clear(0);
            assertNull(JBapiTable.appendRow(0));
            assertNull(JBapiTable.getRow(0, 0));
            assertNull(JBapiTable.getFields(0));
            JBapiTable.releaseTable(0);

            assertNull(JBapiStructure.getString(0, "MESSAGE"));
            assertNull(JBapiStructure.getString(0, 0));
            JBapiStructure.setString(0, "MESSAGE", "x");
            JBapiStructure.releaseStructure(0);

            long function = JBapiClient.createFunction("STFC_CONNECTION", connection);
            try {
                JBapiFunction.setImportParameter(function, null, "x");
                JBapiFunction.setImportParameter(function, "REQUTEXT", null);
                assertEquals(0, JBapiFunction.getImportParameter(function, null));
                assertEquals(0, JBapiFunction.getExportParameter(function, null));
                assertNull(JBapiFunction.getExportParameterValue(function, null));
                assertEquals(0, JBapiFunction.getTableParameter(function, null));
            } finally {
                JBapiFunction.releaseFunction(function);
            }
        } finally {
            JBapiClient.disconnect(connection);
        }
    }

    @Test
    void connectionReportsTheReleasesAndCloses() throws Exception {
        long connection = TestSandbox.get().connect();
        assertNotEquals(0, connection);
        assertTrue(JBapiClient.checkHandle(connection));
        assertEquals("740:753", JBapiClient.getSAPVersionInfo(connection));
        JBapiClient.disconnect(connection);

        JBapiException version = assertThrows(JBapiException.class,
                () -> JBapiClient.getSAPVersionInfo(connection));
        assertEquals("Error Retrieving Version Information from SAP", version.getMessage());
        assertFalse(JBapiClient.checkHandle(connection));
    }

    @Test
    void refusedLogonCarriesTheRfcGroupKeyAndMessage() {
        TestSandbox sandbox = TestSandbox.get();
        JBapiSAPException refused = assertThrows(JBapiSAPException.class,
                () -> JBapiClient.nativeConnect(sandbox.connectString(TestSandbox.USER, "Wrong-Password")));
        assertEquals(3, refused.getCode());
        assertEquals("RFC_LOGON_FAILURE", refused.getKey());
        assertEquals("logon of user DEMO refused by 127.0.0.1:" + sandbox.port()
                + ": Name or password is incorrect (repeat logon)", refused.getMessage());
    }

    @Test
    void catalogueNamesAreBuiltWithoutThePartnerAndOtherNamesAreDiscovered() throws Exception {
        long connection = TestSandbox.get().connect();
        JBapiClient.disconnect(connection);
        // A closed connection: only names built from the compiled-in catalogue can succeed.
        long cubes = JBapiClient.createFunction("BAPI_MDPROVIDER_GET_CUBES", connection);
        try {
            assertNotEquals(0, cubes);
            assertNotEquals(0, JBapiFunction.getImportParameter(cubes, "CAT_NAM"));
        } finally {
            JBapiFunction.releaseFunction(cubes);
        }
        for (String byName : new String[] {"bapi_mdprovider_get_cubes", "RFC_READ_TABLE"}) {
            assertThrows(JBapiException.class, () -> JBapiClient.createFunction(byName, connection), byName);
        }

        long open = TestSandbox.get().connect();
        try {
            long readTable = JBapiClient.createFunction("RFC_READ_TABLE", open);
            assertNotEquals(0, readTable);
            JBapiFunction.releaseFunction(readTable);

            JBapiException unknown = assertThrows(JBapiException.class,
                    () -> JBapiClient.createFunction("Z_VX_NO_SUCH_MODULE", open));
            assertEquals("FU_NOT_FOUND: Function module Z_VX_NO_SUCH_MODULE not found", unknown.getMessage());
            assertFalse(unknown instanceof JBapiSAPException);

            // Cut at its NUL the name would be another module's.
            JBapiException nul = assertThrows(JBapiException.class,
                    () -> JBapiClient.createFunction("RFC_READ_TABLE\0X", open));
            assertEquals("SPECIFIED FUNCTION DOES NOT EXIST", nul.getMessage());
        } finally {
            JBapiClient.disconnect(open);
        }
    }
}
