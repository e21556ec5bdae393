// The typed values on their own: what parses, what is refused, and the text forms.
#include <clocale>

#include <gtest/gtest.h>

#include <vorlinkex/client.h>

namespace {

using namespace vorlinkex;

TEST(DecimalTest, KeepsScaleDropsLeadingZerosAndRefusesAnythingElse)
{
    // Input first, expected text second. The number of decimals survives, so "-0.00" loses its
    // sign but stays "0.00", and ".5" gains a leading zero.
    const std::pair<const char*, const char*> good[] = {
        {"12.30", "12.30"}, {"-007.5", "-7.5"}, {"+3", "3"}, {"-0.00", "0.00"}, {"0", "0"}, {".5", "0.5"},
    };
    for (const auto& [in, out] : good)
        EXPECT_EQ(out, Decimal(in).str()) << in;
    EXPECT_EQ(2, Decimal("12.30").scale());
    // Neither the sign nor the decimals count: "-12.30" has the two integer digits 1 and 2.
    EXPECT_EQ(2, Decimal("-12.30").integerDigits());
    for (const char* bad : {"", "-", "1.", "1,5", "1e3", "12a", " 1", "1.2.3"})
        EXPECT_THROW(Decimal{bad}, ConversionError) << bad;
}

TEST(DateTimeTest, ParseBothFormsAndRefuseImpossibleValues)
{
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Date{2024, 2, 29}), Date::Parse("2024-02-29"));
    EXPECT_EQ((Date{2024, 2, 29}), Date::Parse("20240229"));
    EXPECT_TRUE(Date::Parse("").initial());
    EXPECT_TRUE(Date::Parse("00000000").initial());
    EXPECT_EQ("2024-02-29", (Date{2024, 2, 29}).iso());
    EXPECT_EQ("", Date().iso());
    // 2023 is not a leap year, month 13 and month 0 do not exist, and the shortened forms are
    // refused rather than completed.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-1", "24-01-01", "abcdefgh"})
        EXPECT_THROW(Date::Parse(bad), ConversionError) << bad;

    EXPECT_EQ((Time{23, 59, 58}), Time::Parse("23:59:58"));
    EXPECT_EQ((Time{7, 5, 0}), Time::Parse("070500"));
    EXPECT_EQ("07:05:00", (Time{7, 5, 0}).iso());
    for (const char* bad : {"24:00:00", "12:60:00", "1200", "12-00-00"})
        EXPECT_THROW(Time::Parse(bad), ConversionError) << bad;
}

TEST(HexTest, RoundTripsAndRefusesOddOrForeignDigits)
{
    EXPECT_EQ("00ff7f", ToHex(Bytes{0x00, 0xFF, 0x7F}));
    // Reading takes digits of either case, while writing gives lower case.
    EXPECT_EQ((Bytes{0xDE, 0xAD}), FromHex("DeaD"));
    EXPECT_THROW(FromHex("abc"), ConversionError);
    EXPECT_THROW(FromHex("zz"), ConversionError);
}

// A process locale with a decimal comma must not change a number's text.
TEST(ValueTest, NumbersReadTheSameWhateverTheLocale)
{
    // With a null name setlocale only reports the current locale. Its result may be overwritten by
    // the next call, hence the copy in saved.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // The second locale is tried only if the first is not installed.
    const bool comma =
        std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
    EXPECT_EQ("0.25", Value(0.25).str());
    EXPECT_EQ("-1234567", Value(-1234567).str());
    EXPECT_EQ("1e+300", Value(1e300).str());
    // size() gives an unsigned type other than int, which must format as plainly as the literals
    // above.
    EXPECT_EQ("3", Value(std::string("abc").size()).str());
    // The locale belongs to the whole process, so later tests would inherit the one set here.
    std::setlocale(LC_ALL, saved.c_str());
    if (!comma)
        GTEST_LOG_(INFO) << "no locale with a decimal comma is installed; checked in the C locale only";
}

}  // namespace
