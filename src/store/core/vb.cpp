/*
 * Implements the program's number, text and date conversions. A shared scanner splits a text's
 * leading number into sign, digit string, point position and exponent. Val turns that split into a
 * double, with a quick path for plain decimals, and ValText turns it into exact decimal text. CStr
 * goes the other way: it rounds a double to 15 significant digits in scientific form and writes
 * the result out without an exponent. DateSerial builds dates with month and day carries, CDate
 * reads a fixed set of written forms through a small cursor, and FormatDate splits a pattern into
 * tokens before rendering each date part.
 */
#include "store/core/vb.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace store {

namespace {

// Only space, tab, LF and CR count as blanks here; any other whitespace, a non-breaking space for
// one, ends the number.
bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Both views are read as UTF-16 units, so one template body serves QString and byte texts alike.
char16_t unitAt(QStringView t, std::size_t i)
{
    return t[qsizetype(i)].unicode();
}
char16_t unitAt(std::string_view t, std::size_t i)
{
    // The byte goes through unsigned char, so bytes above 127 become units 128 to 255 rather than
    // negative values; they then fail isDigit and end the number.
    return char16_t(static_cast<unsigned char>(t[i]));
}

// Skips leading blanks, takes one sign, then collects digits (blanks among them skipped) and at
// most one point, then an optional exponent. Example: " -1 2.50e-3x" gives negative, digits
// "1250", pointPos 2, exponent -3, any true.
template <typename View> NumberScan scanImpl(const View &t)
{
    NumberScan n;
    std::size_t i = 0;
    const std::size_t len = std::size_t(t.size());
    while (i < len && isBlank(unitAt(t, i)))
        ++i;
    if (i < len && (unitAt(t, i) == u'-' || unitAt(t, i) == u'+')) {
        n.negative = unitAt(t, i) == u'-';
        ++i;
    }
    // -1 means no point seen yet; a second "." falls into the else branch and ends the mantissa.
    int pointPos = -1;
    for (; i < len; ++i) {
        const char16_t c = unitAt(t, i);
        if (isBlank(c))
            continue;
        if (isDigit(c)) {
            n.digits.push_back(char(c));
            n.any = true;
        } else if (c == u'.' && pointPos < 0) {
            // Records how many digits came before the point: "12.5" gives 2.
            pointPos = int(n.digits.size());
        } else {
            break;
        }
    }
    // Without a point, every digit stands before it.
    n.pointPos = pointPos < 0 ? int(n.digits.size()) : pointPos;
    // An exponent is read only after at least one mantissa digit; "e5" on its own has any false
    // and reads as no number.
    if (n.any && i < len && (unitAt(t, i) == u'e' || unitAt(t, i) == u'E')) {
        std::size_t j = i + 1;
        while (j < len && isBlank(unitAt(t, j)))
            ++j;
        bool expNeg = false;
        if (j < len && (unitAt(t, j) == u'-' || unitAt(t, j) == u'+')) {
            expNeg = unitAt(t, j) == u'-';
            ++j;
        }
        long long e = 0;
        bool expDigits = false;
        for (; j < len; ++j) {
            const char16_t c = unitAt(t, j);
            if (isBlank(c))
                continue;
            if (!isDigit(c))
                break;
            expDigits = true;
            // Digits past 100000 stop adding to e, so a long exponent string cannot overflow the
            // accumulator; the result is then clamped to 400 either way.
            if (e < 100000)
                e = e * 10 + (c - u'0');
        }
        // "1e" or "1e-" has no exponent digits, leaves the exponent at 0 and reads as 1.
        if (expDigits)
            n.exponent = int(std::min<long long>(e, 400)) * (expNeg ? -1 : 1);
    }
    return n;
}

} // namespace

NumberScan ScanNumber(QStringView text)
{
    return scanImpl(text);
}

NumberScan ScanNumber(std::string_view text)
{
    return scanImpl(text);
}

namespace {

// A plain decimal ("-1234.50"), as nearly every number cell of a format holds: read at once,
// to the same correctly rounded value as the whole scan gives. False for anything else.
bool PlainDecimal(QStringView text, double *value)
{
    // Texts longer than this buffer take the full scan instead.
    char plain[32];
    const qsizetype n = text.size();
    if (n == 0 || n > qsizetype(sizeof plain))
        return false;
    int before = 0, after = 0;
    bool point = false;
    for (qsizetype i = 0; i < n; ++i) {
        // Accepts digits, one point and a minus only at index 0; a plus, blanks, an exponent or
        // any other character sends the text to the full scan. Only ASCII reaches the copy below,
        // so the char cast loses nothing.
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            ++(point ? after : before);
        else if (c == u'.' && !point)
            point = true;
        else if (!(c == u'-' && i == 0))
            return false;
        plain[i] = char(c);
    }
    // "-", ".5" and "5." are rejected here and read by the full scan instead.
    if (before == 0 || (point && after == 0))
        return false;
    // from_chars must consume every character; an out-of-range value sets ec and also falls back
    // to the full scan.
    const auto read = std::from_chars(plain, plain + n, *value);
    return read.ec == std::errc() && read.ptr == plain + n;
}

} // namespace

double Val(QStringView text)
{
    double plain = 0;
    if (PlainDecimal(text, &plain))
        return plain == 0.0 ? 0.0 : plain; // no negative zero
    const NumberScan n = ScanNumber(text);
    if (!n.any)
        return 0.0;
    // Rebuilds the scan as strtod text. For digits "1250", pointPos 2, exponent -3, negative, this
    // gives "-12.500e-3".
    std::string s;
    s.reserve(n.digits.size() + 16);
    if (n.negative)
        s.push_back('-');
    s.append(n.digits, 0, std::size_t(n.pointPos));
    // With no digit before the point, a "0" is added, so ".5" becomes "0.50e0".
    if (n.pointPos == 0)
        s.push_back('0');
    s.push_back('.');
    s.append(n.digits, std::size_t(n.pointPos));
    // The extra "0" keeps a digit after the point even when every digit stands before it: "12"
    // becomes "12.0e0".
    s.push_back('0');
    s.push_back('e');
    s.append(std::to_string(n.exponent));
    // strtod gives an infinity for a text such as "1e400" and zero for one too small to hold.
    const double v = std::strtod(s.c_str(), nullptr);
    return v == 0.0 ? 0.0 : v; // no negative zero
}

QString ValText(QStringView text)
{
    const NumberScan n = ScanNumber(text);
    if (!n.any)
        return QStringLiteral("0");
    // The point moves by the exponent; missing places are zeros.
    const int point = n.pointPos + n.exponent;
    const int len = int(n.digits.size());
    std::string intPart;
    std::string frac;
    if (point <= 0) {
        frac.assign(std::size_t(-point), '0');
        frac += n.digits;
    } else if (point >= len) {
        intPart = n.digits;
        intPart.append(std::size_t(point - len), '0');
    } else {
        intPart = n.digits.substr(0, std::size_t(point));
        frac = n.digits.substr(std::size_t(point));
    }
    const std::size_t nz = intPart.find_first_not_of('0');
    // Leading zeros go; an all-zero integer part is erased entirely and becomes "0" below.
    intPart.erase(0, nz == std::string::npos ? intPart.size() : nz);
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    std::string out = intPart.empty() ? std::string("0") : intPart;
    if (!frac.empty())
        out += '.' + frac;
    // A minus is added only to a nonzero result, so "-0.00" reads "0".
    if (n.negative && out != "0")
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

double Fix(double x)
{
    return std::trunc(x);
}

double Int(double x)
{
    return std::floor(x);
}

double RoundEven(double x)
{
    return std::nearbyint(x);
}

std::optional<qint32> CLngChecked(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    const double r = std::nearbyint(x);
    if (r < double(std::numeric_limits<qint32>::min()) ||
        r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(r);
}

qint32 CLng(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::nearbyint(x);
    if (r <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (r >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(r);
}

QString CStr(double x)
{
    // NaN reads as "0", and the two infinities become fifteen nines with their sign.
    if (std::isnan(x))
        return QStringLiteral("0");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("999999999999999") : QStringLiteral("-999999999999999");
    if (x == 0.0)
        return QStringLiteral("0");
    // 15 significant digits in scientific form, then written out plainly.
    char buf[64];
    // Precision 14 in scientific form gives one digit before the point and 14 after, 15
    // significant digits rounded by to_chars. For 0.1+0.2 this is "3.00000000000000e-01".
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    const std::string_view sci(buf, std::size_t(res.ptr - buf));
    const std::size_t ePos = sci.find('e');
    int exp = 0;
    // The "+" of a positive exponent is skipped because from_chars does not take a leading plus.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exp);
    const bool neg = sci.front() == '-';
    std::string mant;
    for (char c : sci.substr(neg ? 1 : 0, ePos - (neg ? 1 : 0))) {
        if (c != '.')
            mant.push_back(c);
    }
    // mant holds 15 digits d0 d1 ... with the value d0.d1d2... x 10^exp
    std::string out;
    if (neg)
        out.push_back('-');
    const int len = int(mant.size());
    std::string frac;
    // Example: 1234.5 gives exponent 3, so "1234" goes to out and "50000000000" to frac, trimmed
    // to "5". 1e20 gives exponent 20, so all 15 digits are followed by 6 zeros.
    if (exp >= 0) {
        if (exp + 1 >= len) {
            out += mant;
            out.append(std::size_t(exp + 1 - len), '0');
        } else {
            out.append(mant, 0, std::size_t(exp + 1));
            frac = mant.substr(std::size_t(exp + 1));
        }
    } else {
        // Example: exponent -1 gives out "0" and frac equal to the 15 digits; trimming
        // "300000000000000" leaves "0.3".
        out.push_back('0');
        frac.assign(std::size_t(-exp - 1), '0');
        frac += mant;
    }
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (!frac.empty()) {
        out.push_back('.');
        out += frac;
    }
    if (out == "-0")
        return QStringLiteral("0");
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool IsNumeric(QStringView text)
{
    // trimmed() removes any Unicode whitespace around the text; unlike Val, blanks inside the
    // number make it fail.
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= u'0' && t[i] <= u'9')
            digits = true;
        else if (t[i] == u'.' && !point)
            point = true;
        else
            break;
    }
    // "." alone and a bare sign have no digits; "1." and ".5" pass.
    if (!digits)
        return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
            ++i;
        bool expDigits = false;
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
            expDigits = true;
        // An "e" without exponent digits ("1e", "1e+") fails the whole text.
        if (!expDigits)
            return false;
    }
    // Any character left after the number makes the text non-numeric.
    return i == t.size();
}

std::optional<QDate> DateSerial(qint64 year, qint64 month, qint64 day)
{
    constexpr qint64 kLimit = 100000000; // far beyond any date; keeps the sums below in range
    if (std::abs(year) > kLimit || std::abs(month) > kLimit || std::abs(day) > kLimit)
        return std::nullopt;
    // The two-digit mapping applies before the carry: (99, 13, 1) becomes 1999 and then January
    // 2000.
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    // Month carry: months are counted from 0 for the division.
    qint64 m0 = month - 1;
    // Floor division for negative months. Month 0 gives m0 -1, carry -1 and m0 11, which is
    // December of the year before.
    qint64 carry = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    year += carry;
    m0 -= carry * 12;
    // The year range is checked before a QDate is built from it.
    if (year < 100 || year > 9999)
        return std::nullopt;
    // The day is an offset from the 1st, so day 0 is the last day of the month before and day 32
    // runs into the next month.
    const QDate date = QDate(int(year), int(m0 + 1), 1).addDays(day - 1);
    // The day carry can cross a year boundary, so the range is checked again on the result.
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return std::nullopt;
    return date;
}

namespace {

// A small cursor over a date text for CDate.
struct DateCursor
{
    QStringView t;
    qsizetype i = 0;

    bool atEnd() const { return i >= t.size(); }
    // At the end peek gives 0, which matches no digit or separator, so callers need no separate
    // end check.
    char16_t peek() const { return atEnd() ? u'\0' : t[i].unicode(); }
    bool eat(char16_t c)
    {
        if (peek() != c)
            return false;
        ++i;
        return true;
    }
    // Reads between minDigits and maxDigits ASCII digits; -1 when fewer are there.
    int number(int minDigits, int maxDigits)
    {
        int v = 0;
        int n = 0;
        // Reading stops at maxDigits, so "20250101" can be taken as 4, 2 and 2 digits. On -1 the
        // cursor stays past the digits it read; callers then give up.
        while (n < maxDigits && isDigit(peek())) {
            v = v * 10 + (peek() - u'0');
            ++i;
            ++n;
        }
        return n >= minDigits ? v : -1;
    }
};

bool isDateSep(char16_t c)
{
    return c == u'-' || c == u'/' || c == u'.';
}

// An optional time after the date: blanks or "T", then H:mm or H:mm:ss, then the end.
std::optional<QTime> readTimeTail(DateCursor &c)
{
    // A date with nothing after it is read as midnight.
    if (c.atEnd())
        return QTime(0, 0);
    bool gap = false;
    while (c.peek() == u' ' || c.peek() == u'\t') {
        ++c.i;
        gap = true;
    }
    // The time must follow blanks or a "T"; any other character right after the date makes the
    // text invalid.
    if (!gap && !c.eat(u'T'))
        return std::nullopt;
    // Trailing blanks or a lone "T" also give midnight.
    if (c.atEnd())
        return QTime(0, 0);
    // The hour takes one or two digits; minutes and seconds take exactly two.
    const int h = c.number(1, 2);
    if (h < 0 || !c.eat(u':'))
        return std::nullopt;
    const int mi = c.number(2, 2);
    if (mi < 0)
        return std::nullopt;
    int s = 0;
    if (c.eat(u':')) {
        s = c.number(2, 2);
        if (s < 0)
            return std::nullopt;
    }
    if (!c.atEnd())
        return std::nullopt;
    const QTime time(h, mi, s);
    // QTime rejects values such as hour 24 or minute 60.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// A month and day without a year: today's year; 29 February in a year without it falls in the
// leap year before, so that a date written without its year always reads back.
std::optional<QDateTime> makeYearlessDateTime(const QDate &today, int m, int d, DateCursor &c);

std::optional<QDateTime> makeDateTime(int y, int m, int d, DateCursor &c)
{
    // An impossible day such as 30 February fails here, before the time is read.
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    const auto time = readTimeTail(c);
    if (!time)
        return std::nullopt;
    return QDateTime(date, *time, Qt::UTC);
}

std::optional<QDateTime> makeYearlessDateTime(const QDate &today, int m, int d, DateCursor &c)
{
    int y = today.year();
    // With today in 2025, 29 February goes back to 2024.
    if (m == 2 && d == 29) {
        while (!QDate::isLeapYear(y))
            --y;
    }
    return makeDateTime(y, m, d, c);
}

} // namespace

std::optional<QDateTime> CDate(QStringView text, const QDate &today)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Forms with a four-digit year.
    {
        // Four leading digits commit the text to a year-first form. If none matches, the result is
        // nullopt, and the month-first reading below is not tried.
        DateCursor c{t};
        const int y = c.number(4, 4);
        if (y >= 0) {
            // After 年, a month with 月 and a day are required; "2025年1月" fails.
            if (c.eat(u'年')) {
                const int m = c.number(1, 2);
                if (m >= 0 && c.eat(u'月')) {
                    const int d = c.number(1, 2);
                    if (d >= 0) {
                        c.eat(u'日');
                        return makeDateTime(y, m, d, c);
                    }
                }
                return std::nullopt;
            }
            // The same separator must appear both times, so "2025-1/2" fails.
            const char16_t sep = c.peek();
            if (isDateSep(sep)) {
                ++c.i;
                const int m = c.number(1, 2);
                if (m >= 0 && c.eat(sep)) {
                    const int d = c.number(1, 2);
                    if (d >= 0)
                        return makeDateTime(y, m, d, c);
                }
                return std::nullopt;
            }
            // yyyyMMdd
            const int m = c.number(2, 2);
            const int d = m >= 0 ? c.number(2, 2) : -1;
            // Exactly two digits each for month and day, and a following digit rejects the text:
            // "202501011" fails, while "20250101 10:00" reads a time.
            if (d >= 0 && !isDigit(c.peek()))
                return makeDateTime(y, m, d, c);
            return std::nullopt;
        }
    }
    // Month and day of today's year.
    DateCursor c{t};
    const int m = c.number(1, 2);
    if (m < 0)
        return std::nullopt;
    if (c.eat(u'月')) {
        const int d = c.number(1, 2);
        if (d < 0)
            return std::nullopt;
        c.eat(u'日');
        return makeYearlessDateTime(today, m, d, c);
    }
    // The separator is kept so that the year must follow the same one; dots are not taken in this
    // form.
    const char16_t sep = c.peek();
    if (c.eat(u'-') || c.eat(u'/')) {
        const int d = c.number(1, 2);
        if (d < 0)
            return std::nullopt;
        // With no second separator, the text is month and day only, and any time tail is read
        // after it: "11/19 8:30".
        if (!c.eat(sep))
            return makeYearlessDateTime(today, m, d, c);
        // The year last: month first, as the system's reading takes it (11/19/2025), and day
        // first where the first number can be no month (19/11/2025).
        const int y = c.number(4, 4);
        if (y < 0 || isDigit(c.peek()))
            return std::nullopt;
        // "19/11/2025" has first number 19, so the two are swapped to 19 November. "13/13/2025"
        // swaps to month 13 and fails as an invalid date.
        return m <= 12 ? makeDateTime(y, m, d, c) : makeDateTime(y, d, m, c);
    }
    return std::nullopt;
}

QString FormatDate(const QDateTime &value, QStringView pattern)
{
    struct Token
    {
        char16_t kind; // y m d h n s, or 0 for literal text
        int count;
        QString text;
    };
    QList<Token> tokens;
    auto lower = [](char16_t c) -> char16_t {
        return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const char16_t c = pattern[i].unicode();
        const char16_t lc = lower(c);
        if (c == u'"') {
            // An unterminated quote copies the rest of the pattern as literal text.
            const qsizetype end = pattern.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            tokens.append({0, 0, pattern.mid(i + 1, stop - i - 1).toString()});
            i = end < 0 ? pattern.size() : end + 1;
        } else if (c == u'\\') {
            if (i + 1 < pattern.size())
                tokens.append({0, 0, pattern.mid(i + 1, 1).toString()});
            // A backslash at the very end is dropped.
            i += 2;
        } else if (lc == u'y' || lc == u'm' || lc == u'd' || lc == u'h' || lc == u'n' ||
                   lc == u's') {
            qsizetype j = i;
            // A run of one letter in either case forms one token: "YYYY" gives kind y, count 4.
            while (j < pattern.size() && lower(pattern[j].unicode()) == lc)
                ++j;
            tokens.append({lc, int(j - i), {}});
            i = j;
        } else {
            tokens.append({0, 0, QString(QChar(c))});
            ++i;
        }
    }
    // "m" right after an hour or right before seconds means minutes.
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        // Only m and mm can mean minutes; mmm and longer stay month names.
        if (tokens[k].kind != u'm' || tokens[k].count > 2)
            continue;
        char16_t before = 0;
        char16_t after = 0;
        // Looks for the nearest non-literal token on each side. In "hh:mm" the ":" is skipped and
        // before is h; in "mm:ss" after is s, while "yyyy-mm-dd" keeps months.
        for (qsizetype b = k - 1; b >= 0 && !before; --b)
            before = tokens[b].kind;
        for (qsizetype a = k + 1; a < tokens.size() && !after; ++a)
            after = tokens[a].kind;
        if (before == u'h' || after == u's')
            tokens[k].kind = u'n';
    }
    // The locale is built once, on first call.
    static const QLocale zh(QLocale::Chinese, QLocale::China);
    const QDate d = value.date();
    const QTime t = value.time();
    // Pads with leading zeros up to width and never cuts digits.
    auto num = [](int v, int width) { return QString::number(v).rightJustified(width, u'0'); };
    QString out;
    for (const Token &tk : tokens) {
        switch (tk.kind) {
        case 0:
            out += tk.text;
            break;
        case u'y':
            // Three or more y give the four-digit year, so "yyy" reads like "yyyy".
            if (tk.count >= 3)
                out += num(d.year(), 4);
            else
                out += num(d.year() % 100, 2);
            break;
        case u'm':
            if (tk.count >= 4)
                out += zh.monthName(d.month(), QLocale::LongFormat);
            else if (tk.count == 3)
                out += zh.monthName(d.month(), QLocale::ShortFormat);
            else
                out += num(d.month(), tk.count);
            break;
        case u'd':
            if (tk.count >= 4)
                out += zh.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (tk.count == 3)
                out += zh.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += num(d.day(), tk.count);
            break;
        case u'h':
            // Widths above 2 are capped, so "hhh" still gives two digits.
            out += num(t.hour(), std::min(tk.count, 2));
            break;
        case u'n':
            out += num(t.minute(), std::min(tk.count, 2));
            break;
        case u's':
            out += num(t.second(), std::min(tk.count, 2));
            break;
        }
    }
    return out;
}

} // namespace store
