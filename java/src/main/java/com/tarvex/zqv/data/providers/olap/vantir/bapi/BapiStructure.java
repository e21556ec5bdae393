package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import java.lang.ref.Reference;
import java.util.Objects;

/**
 * An import or export structure of a {@link BapiFunction}, read and written field by field as text,
 * in the library's text forms (a packed number "-12.50", a date "20240105", a character field without
 * its trailing blanks).
 *
 * <p>A structure holds its own reference and stays readable after its function is closed. Close it
 * when done; closing it twice does nothing, and any other use after {@link #close()} throws
 * {@link IllegalStateException}. One structure is used by one thread at a time; its methods are
 * synchronized so that a mistake cannot touch freed memory.
 */
public final class BapiStructure extends FunctionPart {
    BapiStructure(String name, String function, long handle) {
        super("structure", name, function, handle, JBapiStructure::releaseStructure);
    }

    /** The text of the field with the name. */
    public synchronized String getString(String field) throws JBapiException {
        try {
            return JBapiStructure.getString(usable(), Objects.requireNonNull(field, "field"));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The text of the field at the position, from 0. */
    public synchronized String getString(int index) throws JBapiException {
        try {
            return JBapiStructure.getString(usable(), index);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Sets the field with the name from a text, converted into the field's type by the library. */
    public synchronized void setString(String field, String value) throws JBapiException {
        try {
            JBapiStructure.setString(usable(), Objects.requireNonNull(field, "field"),
                    Objects.requireNonNull(value, "value"));
        } finally {
            Reference.reachabilityFence(this);
        }
    }
}
