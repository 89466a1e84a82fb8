// The history list's short form of long values, against a plain reading of the rule: the first
// and last 50 UTF-16 units cut at the whole value's character (grapheme) boundaries, and fewer
// whole characters where the width asks, over random values in the scripts the wrap tests use,
// emoji sequences, flags, characters outside the BMP and long runs of marks.

#include "mainwin/histcombo.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

class Dice
{
public:
    explicit Dice(quint64 seed) : m_state(seed) {}
    qsizetype below(qsizetype n)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return qsizetype((m_state >> 33) % quint64(n));
    }

private:
    quint64 m_state;
};

// Every character boundary of the whole value: where Qt's boundary finder puts one, but for a
// place that parts a surrogate pair, CR LF, the halves of a flag, a ZWJ from what follows it, or
// a character from a mark, joiner, emoji modifier or tag after it.
QList<qsizetype> Boundaries(const QString &value)
{
    const QList<uint> units = value.toUcs4();
    QList<qsizetype> kept;
    // Which code point starts at each UTF-16 place (-1 inside a pair).
    QList<qsizetype> codePointAt(value.size() + 1, -1);
    for (qsizetype i = 0, u = 0; u < units.size(); ++u) {
        codePointAt[i] = u;
        i += QChar::requiresSurrogates(units[u]) ? 2 : 1;
    }
    const auto joins = [&](uint c) {
        const auto cat = QChar::category(c);
        return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
               cat == QChar::Mark_Enclosing || c == 0x200C || c == 0x200D ||
               (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
    };
    const auto flag = [](uint c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, value);
    for (qsizetype b = 0; b >= 0; b = f.toNextBoundary()) {
        const qsizetype u = codePointAt.at(b);
        if (b > 0 && b < value.size()) {
            if (u < 0) // inside a pair
                continue;
            const uint before = units[u - 1], at = units[u];
            if (joins(at) || before == 0x200D || (before == '\r' && at == '\n') ||
                (flag(before) && flag(at)))
                continue;
        }
        kept.append(b);
    }
    return kept;
}

bool HasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// The UTF-16 units of text, for a message.
std::string Units(const QString &text)
{
    std::string out;
    for (const QChar c : text)
        out += QString::number(c.unicode(), 16).toStdString() + ' ';
    return out;
}

TEST(ShortFormTest, CutsOnlyBetweenWholeCharactersAsThePlainRuleDoes)
{
    const QStringList kinds[] = {
        // Arabic and Uyghur with lam-alef, tatweel, harakat and the joiners; N'Ko.
        {"ب", "س", "ل", "م", "ي", "ئ", "ې", "ا", "د", "و", "ۇ", "لا", "سلام", "ـ"},
        {"\u064b", "\u064e", "\u0650", "\u0651", "\u0652", "\u0670", "\u200d", "\u200c"},
        {"\u07ca", "\u07cb", "\u07d3", "\u07eb", "\u07ef", "\u07f2", "\u07f3"},
        // Latin with ligatures and combining marks among CJK, digits and signs.
        {"fi", "ffl", "Th", "AV", "中", "国", "工", "商", "，", "。", "Ａ", "１", "（"},
        {"\u0301", "\u0308", "\u0323", "\u200b", "\u200d", "\u00ad"},
        {"0", "7", ".", " ", "-", "/", "&", "6222", "收款", "单位"},
        // Outside the BMP, emoji sequences, flags, Devanagari, Hangul jamo, Thai, line ends.
        {"𠮷", "𩸽", "😀", "👍🏽", "👨\u200d👩\u200d👧", "🏳\ufe0f\u200d🌈", "\u200d"},
        {"🇨", "🇳", "🇺", "🇸", "🇨🇳", "🇺🇸"},
        {"क्षि", "न्", "दी", "\u094d", "ᄀ", "ᅡ", "ᆨ", "한", "กำ", "\u0e33", "\r", "\n"},
    };
    const QFont fonts[] = {QFont(QStringLiteral("Noto Sans CJK SC"), 10),
                           QFont(QStringLiteral("DejaVu Sans"), 9)};
    Dice dice(20261213);
    int cases = 0, elided = 0;
    for (int i = 0; i < 3000; ++i) {
        // Mostly just over the short form's length; now and then long, or with a run of one kind
        // (flags, marks) far longer than a cut looks back.
        QString value;
        const qsizetype length = dice.below(8) ? 60 + dice.below(200) : 100 + dice.below(5000);
        while (value.size() < length) {
            const QStringList &kind = kinds[dice.below(qsizetype(std::size(kinds)))];
            const qsizetype run = dice.below(10) ? 1 + dice.below(3) : 20 + dice.below(120);
            const QString piece = kind.at(dice.below(kind.size()));
            for (qsizetype r = 0; r < run; ++r)
                value += dice.below(4) ? piece : kind.at(dice.below(kind.size()));
        }
        const QList<qsizetype> at = Boundaries(value);
        const qsizetype head = *std::prev(std::upper_bound(at.begin(), at.end(), 50));
        const qsizetype tail = *std::lower_bound(at.begin(), at.end(), value.size() - 50);
        const QString whole = value.size() <= 100 ? value
                                                  : value.left(head) + QChar(0x2026) + value.mid(tail);
        const QFontMetrics fm(fonts[i % 2]);
        ASSERT_EQ(Units(mainwin::ShortForm(value, fm, 1 << 30)), Units(whole)) << Units(value);

        const int width = int(dice.below(700));
        const QString shortForm = mainwin::ShortForm(value, fm, width);
        ++cases;
        if (value.size() <= 100) {
            EXPECT_EQ(shortForm, value);
            continue;
        }
        EXPECT_FALSE(HasLoneSurrogate(shortForm)) << Units(shortForm) << " of " << Units(value);
        const qsizetype dots = shortForm.indexOf(QChar(0x2026));
        ASSERT_GE(dots, 0);
        const qsizetype a = dots;
        const qsizetype b = value.size() - (shortForm.size() - dots - 1);
        EXPECT_TRUE(value.startsWith(shortForm.left(a)));
        EXPECT_TRUE(value.endsWith(shortForm.mid(dots + 1)));
        // Both cuts at boundaries of the whole value, within the start and end the rule gives.
        EXPECT_TRUE(at.contains(a) && a <= head) << a << ' ' << value.toStdString();
        EXPECT_TRUE(at.contains(b) && b >= tail) << b << ' ' << value.toStdString();
        elided += a < head || b > tail;
        // It fits the width, or holds nothing but "…".
        if (a > 0 || b < value.size())
            EXPECT_LE(fm.horizontalAdvance(shortForm), width) << shortForm.toStdString();
    }
    EXPECT_EQ(cases, 3000);
    EXPECT_GT(elided, 500);
}

} // namespace
