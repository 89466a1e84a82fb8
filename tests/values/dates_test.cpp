/*
 * Checks the date helpers of the values library and the VB-style date functions in store against
 * one fixed day, so every default taken from today is reproducible. Most tests are tables of input
 * and expected output, and each failure prints the input that caused it. The rows show the
 * fallbacks: unreadable or out-of-range parts take today's year, month or day, and malformed text
 * gives an empty result. The last random test compares CDate with its own restatement of the
 * year-last rule over many generated texts.
 */
#include "values/dates.h"

#include "store/core/vb.h"

#include "print.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <random>

using namespace values;

namespace {

// Passed as today to every function that needs a fallback; rows such as month 13 giving 08 depend
// on it, so changing it changes many expected values.
const QDate kToday(2014, 8, 28);

// Turns the tables' null-terminated u"" literals into QString.
QString q(const char16_t *s)
{
    return QString::fromUtf16(s);
}

} // namespace

// Out-of-range or unreadable parts fall back to kToday: month 13 and abc give 08, day 32 and empty
// give 28, and year 6000 gives 2014. Year 14 is read as 2014, capital digits read back as numbers,
// and months and days are padded to two digits.
TEST(GetDatePart, Table)
{
    struct Row
    {
        const char16_t *in;
        int part;
        const char16_t *out;
    };
    const Row rows[] = {
        {u"2014", Year, u"2014"},  {u"贰零壹肆", Year, u"2014"}, {u"14", Year, u"2014"},
        {u"6000", Year, u"2014"},  {u"1999", Year, u"1999"},     {u" 2015 ", Year, u"2015"},
        {u"3", Month, u"03"},      {u"零叁", Month, u"03"},      {u"13", Month, u"08"},
        {u"壹拾贰", Month, u"12"}, {u"32", Day, u"28"},          {u"5", Day, u"05"},
        {u"", Day, u"28"},         {u"abc", Month, u"08"},       {u"2014-08-28", Year, u"2014"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(GetDatePart(q(r.in), r.part, kToday), q(r.out)) << q(r.in).toStdString();
}

// Year 2014 becomes capital digits while 1999 is kept. The tens 10, 20 and 30 and single digits
// gain a leading 零, but 11, 12, 25, 28 and 31 do not. Month 13 and an already capital value come
// back unchanged.
TEST(DatePartToCapital, Table)
{
    struct Row
    {
        const char16_t *in;
        int part;
        const char16_t *out;
    };
    const Row rows[] = {
        {u"2014", Year, u"贰零壹肆"},
        {u"1999", Year, u"1999"},
        {u"3", Month, u"零叁"},
        {u"10", Month, u"零壹拾"},
        {u"11", Month, u"壹拾壹"},
        {u"12", Month, u"壹拾贰"},
        {u"20", Day, u"零贰拾"},
        {u"25", Day, u"贰拾伍"},
        {u"28", Day, u"贰拾捌"},
        {u"30", Day, u"零叁拾"},
        {u"31", Day, u"叁拾壹"},
        {u"05", Day, u"零伍"},
        {u"叁", Month, u"叁"},
        {u"13", Month, u"13"},
        {u"", Month, u""},
        // built from the number, not the text
        {u"010", Month, u"零壹拾"},
        {u"10日", Day, u"零壹拾"},
        {u"3.0", Month, u"零叁"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(DatePartToCapital(q(r.in), r.part), q(r.out)) << q(r.in).toStdString();
}

// Missing years come from kToday, so 08月28日 becomes 2014-08-28, and an impossible day such as
// 2014-2-30 gives empty. An 18-character identity number carries over like DateSerial: 1990, month
// 13, day 32 gives 1991-02-01. A 15-digit one reads 900307 with 19 prefixed, giving 1990-03-07.
TEST(FormatDateStr, PatternsAndReading)
{
    struct Row
    {
        const char16_t *in;
        const char16_t *pattern;
        const char16_t *out;
    };
    const Row rows[] = {
        {u"2014-8-28", u"YYYY年MM月DD日", u"2014年08月28日"},
        {u"2014-8-28", u"YYYY-MM-DD", u"2014-08-28"},
        {u"2014-8-28", u"MM月DD日", u"08月28日"},
        {u"2014-8-28", u"MM-DD", u"08-28"},
        {u"abc", u"YYYY-MM-DD", u""},
        // the outputs read back as dates
        {u"2014年08月28日", u"YYYY-MM-DD", u"2014-08-28"},
        {u"08月28日", u"YYYY-MM-DD", u"2014-08-28"},
        {u"08-28", u"YYYY年MM月DD日", u"2014年08月28日"},
        {u"3/5", u"YYYY-MM-DD", u"2014-03-05"},
        {u"2013/12/1 10:30", u"YYYY-MM-DD", u"2013-12-01"},
        {u"2013.12.1", u"YYYY-MM-DD", u"2013-12-01"},
        {u"20140828", u"YYYY-MM-DD", u"2014-08-28"},
        {u"2014-2-30", u"YYYY-MM-DD", u""},
        // identity numbers: 18 digits with carry-over, 15 digits in the 1900s
        {u"110105199003071234", u"YYYY-MM-DD", u"1990-03-07"},
        {u"11010519900307123X", u"YYYY-MM-DD", u"1990-03-07"},
        {u"110105199013321234", u"YYYY-MM-DD", u"1991-02-01"},
        {u"110105900307123", u"YYYY-MM-DD", u"1990-03-07"},
        // a long note is no identity number
        {u"a long note here..", u"YYYY-MM-DD", u""},
        {u"1101051990030 71234", u"YYYY-MM-DD", u""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(FormatDateStr(q(r.in), q(r.pattern), kToday), q(r.out)) << q(r.in).toStdString();
}

// For 18 characters the 17th decides, odd giving 男 and even giving 女. For 15 digits the last
// decides: 3 gives 男 and 4 gives 女. Text of other lengths or with letters comes back as given.
TEST(IDCardToSex, Table)
{
    EXPECT_EQ(IDCardToSex(u"110105199003071234"_qs), u"男"_qs); // 17th character is 3
    EXPECT_EQ(IDCardToSex(u"110105199003071248"_qs), u"女"_qs);
    EXPECT_EQ(IDCardToSex(u"11010519900307123X"_qs), u"男"_qs); // 17th character is 3
    EXPECT_EQ(IDCardToSex(u"110105199003071240"_qs), u"女"_qs);
    EXPECT_EQ(IDCardToSex(u"110105900307123"_qs), u"男"_qs);
    EXPECT_EQ(IDCardToSex(u"110105900307124"_qs), u"女"_qs);
    EXPECT_EQ(IDCardToSex(u"11010590030712"_qs), u"11010590030712"_qs);
    EXPECT_EQ(IDCardToSex(u"abcdefghijklmnopqr"_qs), u"abcdefghijklmnopqr"_qs);
}

// Only digits are kept. 100 01 leaves five digits, padded on the left to 010001. Eight digits are
// cut to the first six, and no digits gives a null string.
TEST(ToPostcode, Table)
{
    EXPECT_EQ(ToPostcode(u"100 01"_qs), u"010001"_qs);
    EXPECT_EQ(ToPostcode(u"12345678"_qs), u"123456"_qs);
    EXPECT_EQ(ToPostcode(u"abc"_qs), QString());
    EXPECT_EQ(ToPostcode(u"100080"_qs), u"100080"_qs);
    EXPECT_EQ(StripChars(u"a1b2"_qs, u"0123456789"), u"12"_qs);
}

// The lookup returns a pattern only for the key of kind 119, so the result follows that user
// pattern: m and d unpadded, and mm after hh read as minutes, giving 09:05.
TEST(FormatDateByKind, UserPatternOrSystemForm)
{
    const QDateTime now(kToday, QTime(9, 5, 7));
    ValueEnv env{now, [](const QString &key) {
                     return key == u"自定义类型119" ? u"yyyy年m月d日 hh:mm"_qs : QString();
                 }};
    EXPECT_EQ(FormatDateByKind(now, 119, env), u"2014年8月28日 09:05"_qs);
}

// Months and days out of range carry over. For (0, 0, 0), year 0 is read as 2000, month 0 as
// December 1999 and day 0 as the day before its first, giving 1999-11-30. Year 10000 and a day too
// large for the count give no value.
TEST(VbDates, DateSerialCarriesOver)
{
    EXPECT_EQ(store::DateSerial(1990, 13, 32), QDate(1991, 2, 1));
    EXPECT_EQ(store::DateSerial(0, 0, 0), QDate(1999, 11, 30));
    EXPECT_EQ(store::DateSerial(2014, 2, 29), QDate(2014, 3, 1));
    EXPECT_EQ(store::DateSerial(2014, -1, 1), QDate(2013, 11, 1));
    EXPECT_EQ(store::DateSerial(99, 12, 31), QDate(1999, 12, 31));
    EXPECT_FALSE(store::DateSerial(10000, 1, 1).has_value());
    EXPECT_FALSE(store::DateSerial(2014, 1, 99999999999LL).has_value());
}

// A missing year is today's, but 02-29 expects 2012 because 2014 has no such day. Rejected texts
// include a two-digit year, a missing day, mixed separators, month 13, hour 25, trailing text and
// full-width digits.
TEST(VbDates, CDateAcceptsTheProgramsForms)
{
    const auto d = [](const char16_t *s) { return store::CDate(QString::fromUtf16(s), kToday); };
    EXPECT_EQ(d(u"2014-8-28")->date(), QDate(2014, 8, 28));
    EXPECT_EQ(d(u"2014/08/28")->date(), QDate(2014, 8, 28));
    EXPECT_EQ(d(u"2014.8.28")->date(), QDate(2014, 8, 28));
    EXPECT_EQ(d(u"2014年8月28日")->date(), QDate(2014, 8, 28));
    EXPECT_EQ(d(u"2014年8月28")->date(), QDate(2014, 8, 28));
    EXPECT_EQ(d(u"8月28日")->date(), QDate(2014, 8, 28));
    EXPECT_EQ(d(u"12-31")->date(), QDate(2014, 12, 31));
    EXPECT_EQ(d(u"02-29")->date(), QDate(2012, 2, 29));
    EXPECT_EQ(d(u" 2014-8-28 13:45:10 ")->time(), QTime(13, 45, 10));
    EXPECT_EQ(d(u"2014-08-28T07:00")->time(), QTime(7, 0));
    for (const char16_t *bad :
         {u"", u"14-8-28", u"2014-8", u"2014-8/28", u"2014-13-1", u"2014-8-28 25:00", u"2014-8-28x",
          u"3.5", u"201408281", u"2-30", u"abc", u"２０１４-8-28"})
        EXPECT_FALSE(d(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

// Dates with the year last, as a sheet of the number format m/d/yyyy saves them: month first,
// day first where the first number can be no month; a two-digit year is not guessed.
TEST(VbDates, CDateReadsTheYearLast)
{
    const auto d = [](const char16_t *s) { return store::CDate(QString::fromUtf16(s), kToday); };
    EXPECT_EQ(d(u"11/19/2025")->date(), QDate(2025, 11, 19));
    EXPECT_EQ(d(u"6/13/2025")->date(), QDate(2025, 6, 13));
    // The first number, 19, can be no month, so it is read as the day.
    EXPECT_EQ(d(u"19/11/2025")->date(), QDate(2025, 11, 19));
    EXPECT_EQ(d(u"3/5/2025")->date(), QDate(2025, 3, 5));
    EXPECT_EQ(d(u"12-31-2024")->date(), QDate(2024, 12, 31));
    EXPECT_EQ(d(u"2/29/2024")->date(), QDate(2024, 2, 29));
    EXPECT_EQ(d(u" 11/19/2025 13:45:10 ")->time(), QTime(13, 45, 10));
    // Rejected: a two-digit year, 13 as month when day-first, 29 February of a non-leap year,
    // mixed separators, a five-digit year, dots and month 0.
    for (const char16_t *bad : {u"11/19/25", u"19/13/2025", u"2/29/2025", u"11/19-2025",
                                u"11/19/20251", u"11/19/", u"11.19.2025", u"0/1/2025"})
        EXPECT_FALSE(d(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    EXPECT_EQ(FormatDateStr(q(u"11/19/2025"), q(u"YYYY年MM月DD日"), kToday), q(u"2025年11月19日"));
}

// Random texts of two numbers and a year with "/" or "-" over the whole range the forms allow
// (one or two digits, one to five for the year, a time or not): read as a plain copy of the
// rule has it.
TEST(VbDates, CDateYearLastAsTheRuleOverRandomTexts)
{
    // A fixed seed makes a failing text repeat on every run.
    std::mt19937 rng(20251119);
    const auto digits = [&](int value, int width) {
        return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
    };
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    int read = 0;
    for (int i = 0; i < 200000; ++i) {
        const int a = pick(0, 99), b = pick(0, 99), y = pick(0, 99999);
        const int yWidth = pick(1, 5);
        // The year is cut to its width and zero-padded, so width 4 and 12345 give 2345, while
        // width 1 to 3 must be rejected.
        const QString ys = digits(y % int(std::pow(10, yWidth)), yWidth);
        const QString s1 = pick(0, 1) ? u"/"_qs : u"-"_qs;
        // About one text in ten gets two different separators.
        const QString s2 = pick(0, 9) ? s1 : (s1 == u"/" ? u"-"_qs : u"/"_qs);
        const bool withTime = pick(0, 3) == 0;
        // Numbers below ten appear with one or two digits, so both 5 and 05 are tested.
        const QString text = digits(a, pick(a < 10 ? 1 : 2, 2)) + s1 +
                             digits(b, pick(b < 10 ? 1 : 2, 2)) + s2 + ys +
                             (withTime ? u" 08:30"_qs : QString());
        // The rule: same separator twice, a four-digit year; month first unless the first
        // number is above 12.
        std::optional<QDate> want;
        if (s1 == s2 && ys.size() == 4) {
            // A first number of 0, or a day too large for the month, makes an invalid QDate, so
            // want stays empty and CDate must reject the text.
            const QDate date = a <= 12 ? QDate(ys.toInt(), a, b) : QDate(ys.toInt(), b, a);
            if (date.isValid())
                want = date;
        }
        const auto got = store::CDate(text, kToday);
        ASSERT_EQ(got.has_value(), want.has_value()) << text.toStdString();
        if (want) {
            ++read;
            ASSERT_EQ(got->date(), *want) << text.toStdString();
            ASSERT_EQ(got->time(), withTime ? QTime(8, 30) : QTime(0, 0)) << text.toStdString();
        }
    }
    // Guards against a run that only tests rejections.
    EXPECT_GT(read, 1000);
}

// Both mm patterns expect minutes next to h and ss: 9:05 and 05:07. dddd and mmmm give Chinese
// names, quoted text and backslash-escaped characters are copied, and X passes through.
TEST(VbDates, FormatTokens)
{
    const QDateTime v(QDate(2014, 8, 28), QTime(9, 5, 7));
    struct Row
    {
        const char16_t *pattern;
        const char16_t *out;
    };
    const Row rows[] = {
        {u"YYYY年MM月DD日", u"2014年08月28日"},
        {u"yyyy-mm-dd", u"2014-08-28"},
        {u"yy/m/d", u"14/8/28"},
        {u"hh:mm:ss", u"09:05:07"},
        {u"h:nn", u"9:05"},
        {u"mm:ss", u"05:07"},
        {u"dddd", u"星期四"},
        {u"mmmm", u"八月"},
        {u"\"Date\" d\\d", u"Date 28d"},
        {u"第X期", u"第X期"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(store::FormatDate(v, r.pattern), q(r.out)) << q(r.pattern).toStdString();
}
