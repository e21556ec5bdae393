package com.tarvex.zqv.data.providers.olap.vantir.bapi;

/**
 * One field of the rows of a {@link BapiTable}: its name, its place in the row and its type. A field
 * belongs to the table that handed it out; rows of other tables refuse it.
 */
public final class BapiField {
    private final BapiTable table;
    private final int index;
    private final String name;
    private final int offset;
    private final int length;
    private final int decimals;
    private final BapiFieldType type;

    BapiField(BapiTable table, int index, JBapiField description, int rowLength) {
        if (description.getOffset() < 0 || description.getLength() < 0
                || description.getOffset() > rowLength - description.getLength()) {
            // The codecs rely on this: no field reaches outside its row.
            throw new IllegalStateException("field " + description.getName() + " of table " + table.name()
                    + " lies outside its row of " + rowLength + " bytes: " + description);
        }
        this.table = table;
        this.index = index;
        this.name = description.getName();
        this.offset = description.getOffset();
        this.length = description.getLength();
        this.decimals = description.getDecimals();
        this.type = BapiFieldType.of(description.getType());
    }

    /** The field name, upper case. */
    public String name() {
        return name;
    }

    /** The position of the field in the row, from 0. */
    public int index() {
        return index;
    }

    /** The byte offset of the field in the row. */
    public int offset() {
        return offset;
    }

    /** The length of the field in bytes. */
    public int length() {
        return length;
    }

    /** The number of decimals of a packed number. */
    public int decimals() {
        return decimals;
    }

    public BapiFieldType type() {
        return type;
    }

    BapiTable table() {
        return table;
    }

    @Override
    public String toString() {
        return name + " " + type + "(" + length + (type == BapiFieldType.BCD ? ", " + decimals : "") + ") at "
                + offset;
    }
}
