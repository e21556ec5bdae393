package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.lang.ref.Reference;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;

/**
 * A table parameter of a {@link BapiFunction}: rows of fixed length, read and written through
 * {@link BapiRow} views with typed accessors.
 *
 * <pre>{@code
 * BapiTable data = f.table("ETAB1000");
 * BapiField text = data.field("TEXT");
 * for (int i = 0; i < data.rowCount(); i++) {
 *     System.out.println(data.row(i).getString(text));
 * }
 * }</pre>
 *
 * <p>A row view reads the row's memory in place. It checks on every access that its row still
 * exists: after {@link #clear()}, after the function's next call (which refills the table) and after
 * {@link #close()} an old view throws {@link IllegalStateException} instead of reading freed memory.
 * Appending rows keeps the views of earlier rows valid.
 *
 * <p>A table holds its own reference and stays readable after its function is closed. Close it when
 * done; closing it twice does nothing. One table is used by one thread at a time; its methods are
 * synchronized so that a mistake cannot touch freed memory.
 */
public final class BapiTable extends FunctionPart {
    private List<BapiField> fields; // guarded by this; fixed once read
    private Map<String, BapiField> fieldsByName; // guarded by this
    private int rowLength = -1; // guarded by this
    private int generation; // guarded by this; counts the times the rows were freed
    private int knownRows = -1; // guarded by this; -1 until asked of the library

    BapiTable(String name, String function, long handle) {
        super("table", name, function, handle, JBapiTable::releaseTable);
    }

    /** The fields of a row, in their order. */
    public synchronized List<BapiField> fields() throws JBapiException {
        if (fields == null) {
            long h = usable();
            JBapiField[] descriptions = JBapiTable.getFields(h);
            Reference.reachabilityFence(this);
            if (descriptions == null) {
                throw new IllegalStateException("the field descriptions of " + handle.what() + " are missing");
            }
            int length = rowLength();
            List<BapiField> list = new ArrayList<>(descriptions.length);
            Map<String, BapiField> byName = new HashMap<>();
            for (JBapiField d : descriptions) {
                BapiField f = new BapiField(this, list.size(), d, length);
                list.add(f);
                byName.putIfAbsent(f.name(), f);
            }
            fields = Collections.unmodifiableList(list);
            fieldsByName = byName;
        }
        return fields;
    }

    /** The field with the name; field names are upper case. */
    public synchronized BapiField field(String name) throws JBapiException {
        Objects.requireNonNull(name, "name");
        fields();
        BapiField f = fieldsByName.get(name);
        if (f == null) {
            throw new IllegalArgumentException(handle.what() + " has no field " + name);
        }
        return f;
    }

    /** The length of a row in bytes. */
    public synchronized int rowLength() throws JBapiException {
        if (rowLength < 0) {
            rowLength = JBapiTable.getRowLength(usable());
            Reference.reachabilityFence(this);
        }
        return rowLength;
    }

    public synchronized int rowCount() throws JBapiException {
        long h = usable();
        if (knownRows < 0) {
            knownRows = JBapiTable.getNumRows(h);
            Reference.reachabilityFence(this);
        }
        return knownRows;
    }

    /** A view of the row at the index, from 0. */
    public synchronized BapiRow row(int index) throws JBapiException {
        Objects.checkIndex(index, rowCount());
        try {
            return view(index, JBapiTable.getRow(usable(), index));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Appends a row that holds the initial value of each field (blanks, zero digits, zero bytes). */
    public synchronized BapiRow appendRow() throws JBapiException {
        int index = rowCount();
        try {
            BapiRow row = view(index, JBapiTable.appendRow(usable()));
            knownRows = index + 1;
            for (BapiField f : fields()) {
                FieldCodec.initialise(row.buffer(), f);
            }
            return row;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Removes every row; views of them become invalid. */
    public synchronized void clear() throws JBapiException {
        long h = usable();
        invalidate();
        try {
            JBapiTable.clear(h);
            knownRows = 0;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    @Override
    void invalidate() {
        generation++;
        knownRows = -1;
    }

    private BapiRow view(int index, ByteBuffer buffer) throws JBapiException {
        fields();
        if (buffer == null || buffer.capacity() != rowLength()) {
            throw new IllegalStateException("row " + index + " of " + handle.what() + " came without its "
                    + rowLength() + " bytes");
        }
        return new BapiRow(this, index, generation, buffer.order(ByteOrder.nativeOrder()));
    }

    /** Refuses a view whose row was freed; the caller holds this table's lock. */
    void checkRow(int rowGeneration, int index) {
        usable();
        if (rowGeneration != generation) {
            throw new IllegalStateException("row " + index + " of " + handle.what()
                    + " no longer exists: the table was cleared or refilled since the row was read");
        }
    }

    /** The field for a row of this table; the caller holds this table's lock. */
    BapiField fieldOfRow(String name) {
        BapiField f = fieldsByName == null ? null : fieldsByName.get(Objects.requireNonNull(name, "field"));
        if (f == null) {
            throw new IllegalArgumentException(handle.what() + " has no field " + name);
        }
        return f;
    }

    void requireOwnField(BapiField f) {
        if (Objects.requireNonNull(f, "field").table() != this) {
            throw new IllegalArgumentException("field " + f.name() + " belongs to another table than "
                    + handle.what());
        }
    }
}
