package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertNotEquals;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;

/** A connection to the non-Unicode sandbox per test and at most one function, both released after it. */
abstract class SandboxCallFixture {
    protected long connection;
    protected long function;

    @BeforeEach
    void connect() throws Exception {
        connection = TestSandbox.get().connect();
    }

    @AfterEach
    void release() throws Exception {
        JBapiFunction.releaseFunction(function);
        JBapiClient.disconnect(connection);
    }

    /** Creates the test's function on its connection. */
    protected long create(String name) throws JBapiException {
        function = JBapiClient.createFunction(name, connection);
        assertNotEquals(0, function, name);
        return function;
    }
}
