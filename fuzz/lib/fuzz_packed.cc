// Packed decimal conversions: the first two bytes choose the field's length and decimals, the rest is
// a decimal text to pack and then a packed field to unpack. Neither direction may read or write
// outside the field, whatever the text or the nibbles hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <vorlinkex/cbapidata.h>
#include <wqf/WQFThrowable.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int nLength = data[0] % 80 + 1;  // also lengths beyond the 64-byte work buffer
    const int nDecimals = data[1] % 40;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<unsigned char> field(static_cast<size_t>(nLength));
    CBapiData value;
    value.SetAttributes(field.data(), BTYPE_BCD, nLength, nDecimals);
    try {
        value = text.c_str();
        const char* back = value;
        (void)std::strlen(back);
    } catch (const char*) {
        // "Data conversion failed!" and the like: refused input.
    } catch (const WQFThrowable&) {
        // A view the attributes left unset (too many decimals) asserts instead of reading.
    }

    // The same bytes read as a packed field of their own.
    std::vector<unsigned char> raw(data + 2, data + size);
    if (raw.empty())
        return 0;
    CBapiData packed;
    packed.SetAttributes(raw.data(), BTYPE_BCD, static_cast<int>(raw.size() > 80 ? 80 : raw.size()), nDecimals);
    try {
        const char* unpacked = packed;
        (void)std::strlen(unpacked);
    } catch (const char*) {
        // "Data conversion failed!" and the like: refused input.
    } catch (const WQFThrowable&) {
        // A view the attributes left unset (too many decimals) asserts instead of reading.
    }
    return 0;
}
