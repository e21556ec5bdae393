package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.nio.ByteBuffer;

/**
 * Natives of a table parameter. Rows are exchanged as raw bytes: a row buffer is a direct buffer
 * over the native memory of one row, laid out as {@link #getFields(long)} describes. A row buffer is
 * valid only while its row exists: {@link #clear(long)}, or releasing the table's last reference,
 * frees the memory behind it.
 */
public final class JBapiTable {
    static {
        NativeLibrary.load();
    }

    private JBapiTable() {
    }

    /** Number of rows; 0 for handle 0. */
    public static native int getNumRows(long table) throws JBapiException;

    /** Length of a row in bytes; 0 for handle 0. */
    public static native int getRowLength(long table) throws JBapiException;

    /** Removes every row. Row buffers obtained earlier become invalid. */
    public static native void clear(long table) throws JBapiException;

    /** Appends an empty row and returns the buffer over it. */
    public static native ByteBuffer appendRow(long table) throws JBapiException;

    /** The buffer over the row with the index, from 0. */
    public static native ByteBuffer getRow(long table, int index) throws JBapiException;

    /** The descriptions of the row's fields, in field order. */
    public static native JBapiField[] getFields(long table) throws JBapiException;

    /** Releases the table handle; 0 does nothing. */
    public static native void releaseTable(long table);
}
