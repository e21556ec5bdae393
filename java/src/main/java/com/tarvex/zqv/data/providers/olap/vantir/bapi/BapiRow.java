package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.math.BigDecimal;
import java.nio.ByteBuffer;
import java.time.LocalDate;
import java.time.LocalTime;
import java.util.Objects;

/**
 * A view of one row of a {@link BapiTable}, with typed accessors that decode and encode each field
 * from its description. Fields are named by their upper-case names or by the {@link BapiField}s of
 * the row's table (faster in loops).
 *
 * <p>Every access checks that the row still exists; a view of a row that was freed (the table was
 * cleared, refilled by a call, or closed) throws {@link IllegalStateException}. A value that does not
 * fit its field, or a field of a type the accessor does not handle, throws
 * {@link IllegalArgumentException} and leaves the field as it was; bytes that do not form a value of
 * the asked type throw {@link BapiDataException}.
 */
public final class BapiRow {
    private final BapiTable table;
    private final int index;
    private final int generation;
    private final ByteBuffer buffer;

    BapiRow(BapiTable table, int index, int generation, ByteBuffer buffer) {
        this.table = table;
        this.index = index;
        this.generation = generation;
        this.buffer = buffer;
    }

    /** The row's position in its table, from 0. */
    public int index() {
        return index;
    }

    public BapiTable table() {
        return table;
    }

    /** The field as text: a character field without its trailing blanks, numeric text with its leading zeros, a packed number with all its decimals, an integer in decimal, a float as {@link Double#toString(double)}, raw bytes in upper-case hexadecimal; a date or time of blanks gives "". */
    public String getString(String field) {
        synchronized (table) {
            return FieldCodec.getString(buffer, fieldNamed(field));
        }
    }

    /** The field as text: a character field without its trailing blanks, numeric text with its leading zeros, a packed number with all its decimals, an integer in decimal, a float as {@link Double#toString(double)}, raw bytes in upper-case hexadecimal; a date or time of blanks gives "". */
    public String getString(BapiField field) {
        synchronized (table) {
            return FieldCodec.getString(buffer, own(field));
        }
    }

    /** An INT, INT2, INT1 or NUM field as an int. */
    public int getInt(String field) {
        synchronized (table) {
            return FieldCodec.getInt(buffer, fieldNamed(field));
        }
    }

    /** An INT, INT2, INT1 or NUM field as an int. */
    public int getInt(BapiField field) {
        synchronized (table) {
            return FieldCodec.getInt(buffer, own(field));
        }
    }

    /** An INT, INT2, INT1 or NUM field as a long. */
    public long getLong(String field) {
        synchronized (table) {
            return FieldCodec.getLong(buffer, fieldNamed(field));
        }
    }

    /** An INT, INT2, INT1 or NUM field as a long. */
    public long getLong(BapiField field) {
        synchronized (table) {
            return FieldCodec.getLong(buffer, own(field));
        }
    }

    /** A FLOAT, INT, INT2 or INT1 field as a double. */
    public double getDouble(String field) {
        synchronized (table) {
            return FieldCodec.getDouble(buffer, fieldNamed(field));
        }
    }

    /** A FLOAT, INT, INT2 or INT1 field as a double. */
    public double getDouble(BapiField field) {
        synchronized (table) {
            return FieldCodec.getDouble(buffer, own(field));
        }
    }

    /** A packed number with its decimals as the scale, or a NUM, INT, INT2, INT1 or FLOAT field. */
    public BigDecimal getBigDecimal(String field) {
        synchronized (table) {
            return FieldCodec.getBigDecimal(buffer, fieldNamed(field));
        }
    }

    /** A packed number with its decimals as the scale, or a NUM, INT, INT2, INT1 or FLOAT field. */
    public BigDecimal getBigDecimal(BapiField field) {
        synchronized (table) {
            return FieldCodec.getBigDecimal(buffer, own(field));
        }
    }

    /** A DATE field; {@code null} for the initial date (zeros or blanks). */
    public LocalDate getDate(String field) {
        synchronized (table) {
            return FieldCodec.getDate(buffer, fieldNamed(field));
        }
    }

    /** A DATE field; {@code null} for the initial date (zeros or blanks). */
    public LocalDate getDate(BapiField field) {
        synchronized (table) {
            return FieldCodec.getDate(buffer, own(field));
        }
    }

    /** A TIME field; {@code null} for a field of blanks. */
    public LocalTime getTime(String field) {
        synchronized (table) {
            return FieldCodec.getTime(buffer, fieldNamed(field));
        }
    }

    /** A TIME field; {@code null} for a field of blanks. */
    public LocalTime getTime(BapiField field) {
        synchronized (table) {
            return FieldCodec.getTime(buffer, own(field));
        }
    }

    /** The raw bytes of a field of any type. */
    public byte[] getBytes(String field) {
        synchronized (table) {
            return FieldCodec.getBytes(buffer, fieldNamed(field));
        }
    }

    /** The raw bytes of a field of any type. */
    public byte[] getBytes(BapiField field) {
        synchronized (table) {
            return FieldCodec.getBytes(buffer, own(field));
        }
    }

    /** Sets a field from its text: characters as UTF-8, blank-padded; digits into NUM; YYYYMMDD and HHMMSS (or "" for the initial value) into DATE and TIME; a decimal number into a packed or integer field; a float; hexadecimal into raw bytes. */
    public void setString(String field, String value) {
        synchronized (table) {
            FieldCodec.setString(buffer, fieldNamed(field), Objects.requireNonNull(value, "value"));
        }
    }

    /** Sets a field from its text: characters as UTF-8, blank-padded; digits into NUM; YYYYMMDD and HHMMSS (or "" for the initial value) into DATE and TIME; a decimal number into a packed or integer field; a float; hexadecimal into raw bytes. */
    public void setString(BapiField field, String value) {
        synchronized (table) {
            FieldCodec.setString(buffer, own(field), Objects.requireNonNull(value, "value"));
        }
    }

    /** Sets an INT, INT2, INT1, NUM or packed field. */
    public void setLong(String field, long value) {
        synchronized (table) {
            FieldCodec.setLong(buffer, fieldNamed(field), value);
        }
    }

    /** Sets an INT, INT2, INT1, NUM or packed field. */
    public void setLong(BapiField field, long value) {
        synchronized (table) {
            FieldCodec.setLong(buffer, own(field), value);
        }
    }

    /** Sets a FLOAT field. */
    public void setDouble(String field, double value) {
        synchronized (table) {
            FieldCodec.setDouble(buffer, fieldNamed(field), value);
        }
    }

    /** Sets a FLOAT field. */
    public void setDouble(BapiField field, double value) {
        synchronized (table) {
            FieldCodec.setDouble(buffer, own(field), value);
        }
    }

    /** Sets a packed field (decimals beyond its own are refused, never rounded away), or a NUM, integer or FLOAT field. */
    public void setBigDecimal(String field, BigDecimal value) {
        synchronized (table) {
            FieldCodec.setBigDecimal(buffer, fieldNamed(field), Objects.requireNonNull(value, "value"));
        }
    }

    /** Sets a packed field (decimals beyond its own are refused, never rounded away), or a NUM, integer or FLOAT field. */
    public void setBigDecimal(BapiField field, BigDecimal value) {
        synchronized (table) {
            FieldCodec.setBigDecimal(buffer, own(field), Objects.requireNonNull(value, "value"));
        }
    }

    /** Sets a DATE field; {@code null} writes the initial date. */
    public void setDate(String field, LocalDate value) {
        synchronized (table) {
            FieldCodec.setDate(buffer, fieldNamed(field), value);
        }
    }

    /** Sets a DATE field; {@code null} writes the initial date. */
    public void setDate(BapiField field, LocalDate value) {
        synchronized (table) {
            FieldCodec.setDate(buffer, own(field), value);
        }
    }

    /** Sets a TIME field; {@code null} writes blanks (six zeros are midnight). */
    public void setTime(String field, LocalTime value) {
        synchronized (table) {
            FieldCodec.setTime(buffer, fieldNamed(field), value);
        }
    }

    /** Sets a TIME field; {@code null} writes blanks (six zeros are midnight). */
    public void setTime(BapiField field, LocalTime value) {
        synchronized (table) {
            FieldCodec.setTime(buffer, own(field), value);
        }
    }

    /** Sets a raw field; a shorter value is padded with zero bytes. */
    public void setBytes(String field, byte[] value) {
        synchronized (table) {
            FieldCodec.setBytes(buffer, fieldNamed(field), Objects.requireNonNull(value, "value"));
        }
    }

    /** Sets a raw field; a shorter value is padded with zero bytes. */
    public void setBytes(BapiField field, byte[] value) {
        synchronized (table) {
            FieldCodec.setBytes(buffer, own(field), Objects.requireNonNull(value, "value"));
        }
    }

    ByteBuffer buffer() {
        return buffer;
    }

    private BapiField fieldNamed(String name) {
        table.checkRow(generation, index);
        return table.fieldOfRow(name);
    }

    private BapiField own(BapiField field) {
        table.checkRow(generation, index);
        table.requireOwnField(field);
        return field;
    }
}
