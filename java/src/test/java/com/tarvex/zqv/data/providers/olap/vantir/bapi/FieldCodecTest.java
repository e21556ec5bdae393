package com.tarvex.zqv.data.providers.olap.vantir.bapi;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.HexFormat;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Field bytes made by hand, for the types that no sandbox interface can describe (interface discovery
 * reports no one- or two-byte integers) and for the packed layouts of the library's own examples.
 */
class FieldCodecTest {
    private static BapiField field(BapiFieldType type, int length, int decimals) {
        return new BapiField(null, 0, new JBapiField("F", 0, length, decimals, type.code()), length);
    }

    private static ByteBuffer bytes(String hex) {
        return ByteBuffer.wrap(HexFormat.of().parseHex(hex)).order(ByteOrder.LITTLE_ENDIAN);
    }

    @ParameterizedTest(name = "{0}({1},{2}) {3} reads {4}")
    @CsvSource({
        // type, length, decimals, bytes (little-endian machine order), text as the library gives it
        "INT1, 1, 0, C8, -56",
        "INT1, 1, 0, 7F, 127",
        "INT2, 2, 0, FEFF, -2",
        "INT2, 2, 0, 0080, -32768",
        "INT, 4, 0, 00010000, 256",
        "BCD, 3, 2, 00123C, 1.23",
        "BCD, 3, 2, 00005D, -0.05",
        "BCD, 3, 0, 00000C, 0",
        "BCD, 2, 0, 123C, 123",
        "BCD, 2, 3, 123C, 0.123",
        "BCD, 3, 2, 01234C, 12.34",
        "NUM, 6, 0, 303030303432, 000042",
    })
    void readsTheLibrarysTextAndWritesItBackToTheSameBytes(BapiFieldType type, int length, int decimals,
            String hex, String text) {
        BapiField f = field(type, length, decimals);
        ByteBuffer row = bytes(hex);
        assertEquals(text, FieldCodec.getString(row, f));
        ByteBuffer written = bytes("00".repeat(length));
        FieldCodec.setString(written, f, text);
        assertArrayEquals(row.array(), written.array());
    }

    @ParameterizedTest(name = "{0} {1}")
    @CsvSource({
        "INT1, 256, 'field F is INT1 and takes -128 to 255, not 256'",
        "INT1, -129, 'field F is INT1 and takes -128 to 255, not -129'",
        "INT2, 32768, 'field F is INT2 and takes -32768 to 32767, not 32768'",
    })
    void integersOutOfTheirRangeAreRefused(BapiFieldType type, long value, String message) {
        BapiField f = field(type, type == BapiFieldType.INT1 ? 1 : 2, 0);
        ByteBuffer row = bytes("0000".substring(0, 2 * f.length()));
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> FieldCodec.setLong(row, f, value));
        assertEquals(message, e.getMessage());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"200, C8, -56", "255, FF, -1", "-1, FF, -1"})
    void aOneByteIntegerTakesItsLowEightBitsAndReadsBackSigned(long value, String hex, long read) {
        BapiField f = field(BapiFieldType.INT1, 1, 0);
        ByteBuffer row = bytes("00");
        FieldCodec.setLong(row, f, value);
        assertArrayEquals(bytes(hex).array(), row.array());
        assertEquals(read, FieldCodec.getLong(row, f));
    }
}
