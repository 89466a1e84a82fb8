#include "store/db/textfile.h"

#include "store/db/filewriter.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <vector>

namespace store {

QByteArray ToGbk(const QString &text)
{
    QStringEncoder enc("GB18030");
    if (!enc.isValid())
        return text.toLocal8Bit();
    return enc.encode(text);
}

namespace {

// The bytes as GB18030 reads code page 936: Windows writes the euro sign as the single byte 0x80,
// which GB18030 has as A2 E3. Only a 0x80 where a character begins is one; after a lead byte it
// is the second byte of a character.
QByteArray Cp936AsGb18030(const QByteArray &bytes)
{
    if (!bytes.contains('\x80'))
        return bytes;
    // Where characters begin, from the start: a lead byte takes the byte after it when that
    // can end a character, and three more for a four-byte character (lead, digit, lead, digit).
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto lead = [](unsigned char x) { return x >= 0x81 && x <= 0xFE; };
    const auto digit = [](unsigned char x) { return x >= 0x30 && x <= 0x39; };
    std::vector<qsizetype> euros;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
        } else if (c == 0x80) {
            euros.push_back(i++);
        } else if (lead(c) && i + 3 < n && digit(b[i + 1]) && lead(b[i + 2]) && digit(b[i + 3])) {
            i += 4;
        } else if (lead(c) && i + 1 < n && b[i + 1] >= 0x40 && b[i + 1] != 0x7F &&
                   b[i + 1] != 0xFF) {
            i += 2;
        } else {
            ++i;
        }
    }
    if (euros.empty())
        return bytes;
    QByteArray out;
    out.reserve(n + qsizetype(euros.size()));
    qsizetype from = 0;
    for (const qsizetype e : euros) {
        out.append(bytes.constData() + from, e - from).append("\xA2\xE3", 2);
        from = e + 1;
    }
    return out.append(bytes.constData() + from, n - from);
}

} // namespace

QString FromGbk(const QByteArray &bytes)
{
    QStringDecoder dec("GB18030");
    if (!dec.isValid())
        return QString::fromLocal8Bit(bytes);
    return dec.decode(Cp936AsGb18030(bytes));
}

int WriteTextFile(const QString &text, const QString &path)
{
    FileWriter f(path);
    if (!f.Open())
        return -3;
    if (!f.Write(ToGbk(text)))
        return -6;
    if (!f.Commit())
        return -7;
    return 1;
}

namespace {

// The characters of GB2312, the 7,445 that Chinese text is almost always made of: the rest of
// GBK is rare characters, and it is what the bytes of other text turn into when read as GBK.
class Gb2312
{
public:
    Gb2312() : m_in(0x10000, false)
    {
        // Every code of its area at once; each gives one character (a private-use one where
        // GB2312 has none).
        QByteArray codes;
        for (int lead = 0xA1; lead <= 0xF7; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail)
                codes.append(char(lead)).append(char(trail));
        for (const QChar c : FromGbk(codes))
            if (!(c.unicode() >= 0xE000 && c.unicode() < 0xF900) && !c.isSurrogate())
                m_in[c.unicode()] = true;
    }
    bool Holds(char32_t c) const { return c < 0x10000 && m_in[c]; }

private:
    std::vector<bool> m_in;
};

bool InGb2312(char32_t c)
{
    static const Gb2312 set;
    return set.Holds(c);
}

// Chinese text as it is written: every character beyond ASCII one of GB2312's, and Chinese
// characters among them.
bool IsOrdinaryChinese(const QList<uint> &cs)
{
    bool han = false;
    for (const char32_t c : cs) {
        if (c < 0x80)
            continue;
        if (!InGb2312(c))
            return false;
        han = han || QChar::script(c) == QChar::Script_Han;
    }
    return han;
}

bool IsWordChar(char32_t c)
{
    return QChar::isLetter(c) || QChar::isMark(c);
}

// A word (letters and the marks on them) as words are written: in one case, or a capital and
// then small letters. A word of ASCII letters alone reads the same either way and is not judged,
// however it is written ("GmbH", "McKinsey", "iPhone", "PayeeName").
bool IsOrdinaryWord(const QList<uint> &cs, qsizetype from, qsizetype to)
{
    if (std::all_of(cs.begin() + from, cs.begin() + to, [](char32_t c) { return c < 0x80; }))
        return true;
    int upper = 0, lower = 0;
    bool upperFirst = false;
    for (qsizetype i = from; i < to; ++i) {
        const char32_t c = cs[i];
        if (QChar::script(c) == QChar::Script_Common)
            continue; // a sign of letters ("µ")
        if (QChar::isLower(c)) {
            ++lower;
        } else if (QChar::isUpper(c) || QChar::isTitleCase(c)) {
            if (lower > 0)
                return false; // a capital after small letters
            upperFirst = upperFirst || upper == 0;
            ++upper;
        }
    }
    return lower == 0 || upper == 0 || (upper == 1 && upperFirst);
}

// Of the letters and marks that two bytes of UTF-8 make (U+0080 to U+07FF), where GBK's bytes
// fall, those of today's alphabets: Latin with the accented letters of Europe's languages,
// Vietnamese and Romanian, the accents as marks; Greek; Cyrillic with the letters of Ukrainian,
// Kazakh, Tatar and Uzbek; Armenian; Hebrew with its points; Arabic with the letters of Persian,
// Urdu and Uyghur. The rest (phonetic letters, Coptic, old Cyrillic, cantillation, Syriac, Thaana,
// NKo...) is what a Chinese name's bytes turn into: 谢颖 reads "лӱ", 莫然 "ĪȻ".
struct CodeRange
{
    char32_t from, to;
};
constexpr CodeRange kLivingLetters[] = {
    {0x00AA, 0x017F}, {0x01A0, 0x01A1}, {0x01AF, 0x01B0}, {0x0218, 0x021B}, {0x0300, 0x0328},
    {0x0386, 0x03CE}, {0x0400, 0x045F}, {0x0490, 0x0493}, {0x0496, 0x0497}, {0x049A, 0x049B},
    {0x04A2, 0x04A3}, {0x04AE, 0x04B3}, {0x04BA, 0x04BB}, {0x04D8, 0x04D9}, {0x04E8, 0x04E9},
    {0x0531, 0x0556}, {0x0561, 0x0587}, {0x05B0, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C7, 0x05C7}, {0x05D0, 0x05EA}, {0x0621, 0x0652}, {0x0679, 0x0679}, {0x067E, 0x067E},
    {0x0686, 0x0686}, {0x0688, 0x0688}, {0x0691, 0x0691}, {0x0698, 0x0698}, {0x06A9, 0x06A9},
    {0x06AD, 0x06AD}, {0x06AF, 0x06AF}, {0x06BA, 0x06BA}, {0x06BE, 0x06BE}, {0x06C1, 0x06C1},
    {0x06C6, 0x06C8}, {0x06CB, 0x06CC}, {0x06D0, 0x06D0}, {0x06D2, 0x06D2}, {0x06D5, 0x06D5},
};

bool IsLivingLetter(char32_t c)
{
    if (c < 0x80 || c >= 0x800)
        return true;
    for (const CodeRange &r : kLivingLetters)
        if (c >= r.from && c <= r.to)
            return true;
    return false;
}

// Text as people write it in one script, whatever the script: its letters and marks beyond ASCII
// all of one script and of today's alphabets (signs, digits and punctuation belong to none, nor
// do the marks any script takes), marks and modifier letters only on a letter, each word in one
// case or capitalised, nothing that cannot be shown (controls, unassigned or private-use code
// points).
bool IsOrdinaryText(const QList<uint> &cs)
{
    std::optional<QChar::Script> script;
    qsizetype wordStart = 0;
    for (qsizetype i = 0; i <= cs.size(); ++i) {
        const char32_t c = i < cs.size() ? cs[i] : U' ';
        if (!IsWordChar(c)) {
            if (wordStart < i && !IsOrdinaryWord(cs, wordStart, i))
                return false;
            wordStart = i + 1;
        }
        if (c < 0x80)
            continue;
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_NotAssigned:
        case QChar::Other_PrivateUse:
        case QChar::Other_Surrogate:
            return false;
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Letter_Modifier:
            if (i == wordStart)
                return false; // on no letter
            break;
        default:
            break;
        }
        if (IsWordChar(c) && !IsLivingLetter(c))
            return false;
        const QChar::Script s = QChar::script(c);
        if (!IsWordChar(c) || s == QChar::Script_Common || s == QChar::Script_Inherited)
            continue;
        if (script && *script != s)
            return false;
        script = s;
    }
    return true;
}

// Chinese as it is written: a character of GB2312 (the rare characters that a run of GBK bytes
// may make as UTF-8, "馥东" as U+25DAB, are none).
bool HoldsChinese(const QList<uint> &cs)
{
    return std::any_of(cs.begin(), cs.end(), [](char32_t c) {
        return QChar::script(c) == QChar::Script_Han && InGb2312(c);
    });
}

bool IsAsciiLetterOrDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// Whether the characters beyond ASCII stand as foreign text is written, and not as the bytes of
// Chinese characters do: some of them inside or beside an ASCII word ("°C", "«urgent»", "©Acme",
// "μm"), or a word of four letters or more ("Сабина"; a Chinese name is at most three
// characters, so three letters at most).
bool StandsAsWritten(const QList<uint> &cs)
{
    for (qsizetype i = 0; i < cs.size();) {
        if (cs[i] < 0x80) {
            ++i;
            continue;
        }
        qsizetype end = i;
        int letters = 0;
        int longest = 0;
        for (; end < cs.size() && cs[end] >= 0x80; ++end) {
            if (QChar::isLetter(cs[end]))
                longest = std::max(longest, ++letters);
            else if (!QChar::isMark(cs[end]))
                letters = 0;
        }
        if ((i > 0 && IsAsciiLetterOrDigit(cs[i - 1])) ||
            (end < cs.size() && IsAsciiLetterOrDigit(cs[end])) || longest >= 4)
            return true;
        i = end;
    }
    return false;
}

} // namespace

QString DecodeText(const QByteArray &bytes)
{
    // A byte-order mark decides.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*bom);
        return dec.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    if (utf8.hasError())
        return FromGbk(bytes);
    // Valid UTF-8 whose GBK reading is ordinary Chinese is GBK, unless its UTF-8 reading is
    // ordinary text of one script that shows itself written so: with Chinese in it, signs or
    // letters inside or beside ASCII words ("°C", "μm"), or a word of four letters or more. Short
    // GBK text is very often UTF-8 by chance, its characters read as signs and letters standing
    // apart: 陆路 as "½·", 谢谢 as "лл", a lone 陆 as "½" (so a lone character is taken as GBK).
    const QList<uint> cs = asUtf8.toUcs4();
    if (IsOrdinaryText(cs) && (HoldsChinese(cs) || StandsAsWritten(cs)))
        return asUtf8;
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    if (!gbk.isValid())
        return asUtf8;
    const QString asGbk = gbk.decode(Cp936AsGb18030(bytes));
    if (gbk.hasError() || !IsOrdinaryChinese(asGbk.toUcs4()))
        return asUtf8;
    return asGbk;
}

bool ReadTextFile(const QString &path, QString *text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    *text = DecodeText(bytes);
    return true;
}

} // namespace store
