#include "print/textlayout.h"

#include "store/core/vb.h"
#include "values/amounts.h"
#include "values/contentkind.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace print {

int GetSpaceMode(double packed)
{
    return int(std::floor(std::fabs(packed) / 1000.0));
}

double GetSpaceVal(double packed)
{
    double a = std::fabs(packed);
    for (int i = 0; i < 20 && a >= 1000; ++i)
        a -= 1000;
    if (a == 0)
        return 0; // never -0, which would show as "-0"
    return packed > 0 ? a : -a;
}

namespace {

// Offset of the character after the one at i (a surrogate pair is one character).
qsizetype NextChar(const QString &text, qsizetype i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
               ? i + 2
               : i + 1;
}

// How far beyond the paper a character may still leave ink: a line's height on each side.
double InkMargin(TextSurface &s)
{
    return s.TextHeight(QStringLiteral("钟"));
}

// The code point at offset i (a surrogate pair read whole).
char32_t CodeAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

// Offset of the character before the one at i, not before lowest.
qsizetype PrevChar(const QString &text, qsizetype i, qsizetype lowest)
{
    --i;
    if (i > lowest && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
        --i;
    return i;
}

// A mark or format character that shaping passes over when it joins the characters around it.
bool Transparent(char32_t c)
{
    return QChar::joiningType(c) == QChar::Joining_Transparent;
}

// Whether characters added after c can change c's own glyph into a narrower one: a letter that
// joins the one after it (Arabic, N'Ko, tatweel, the joiner) takes another form or a ligature
// with it, and the scripts that reorder, stack or conjoin are taken to do so too. Ideographs,
// kana, Latin, Greek, Cyrillic and signs keep their glyph and are only kerned.
bool OpensToNext(char32_t c)
{
    switch (QChar::joiningType(c)) {
    case QChar::Joining_Dual:
    case QChar::Joining_Causing:
    case QChar::Joining_Left:
        return true;
    default:
        break;
    }
    switch (QChar::script(c)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Hebrew:
        return false;
    default:
        return true;
    }
}

// Characters that neither join, combine nor form ligatures: what one adds to a run depends on the
// character before it alone (kerning), so it is known from that pair once measured.
bool Plain(char32_t c)
{
    if (c >= 0x4e00 && c <= 0x9fff)
        return true;
    return (c >= 0x20 && c <= 0x40) || (c >= 0x5b && c <= 0x60) || (c >= 0x7b && c <= 0x7e) ||
           (c >= 0x3000 && c <= 0x3029) || (c >= 0x3030 && c <= 0x303f) ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x30a0 && c <= 0x30ff) ||
           (c >= 0x3400 && c <= 0x4dbf) || (c >= 0xf900 && c <= 0xfaff) ||
           (c >= 0xff01 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6) ||
           (c >= 0x20000 && c <= 0x3ffff);
}

// Cuts a source line into printed lines: the longest run of characters from the start of the
// rest whose width plus the spacing of its gaps fits the width, at least one character.
//
// Where runs only grow as characters are added (a spacing of zero or more, and no character at
// the end of the run that the next one can narrow), the longest run that fits is found by a
// search: from the length of the line before, up or down in doubling steps until the test
// changes, then by halving between the two. Lines of the same kind of text take two
// measurements; any line takes a number that grows with the logarithm of its length, of runs no
// longer than twice the line.
//
// Otherwise a longer run may fit again further on: a negative spacing pulls every character back
// over the one before, so narrow or zero-width characters make the run narrower, and a letter
// that joins the next one (Arabic, N'Ko) takes a narrower form or ligature when it follows (lam
// and alef make lam-alef, narrower than the lam alone). The search still gives a run that fits
// followed by one that does not, both measured; what lies beyond is then ruled out by a lower
// bound of the width, or measured. The bound rests on one property of shaping: characters added
// to a run change the glyphs of its last few characters only, so they widen it by what they add
// after those characters alone (kerning, ligatures, joining forms and marks reach no further than
// three letters and the marks between them). So a run is at least as wide as a shorter one less
// the width of that one's last letters, and that only where the last of them can be narrowed.
// The source line is measured once in pieces of a few dozen characters, each after the letters
// before it; the bound of a run then is its measured start plus what the pieces add, and a tree
// of minima over the pieces finds the last piece where the run might still fit. Only there are
// runs bounded closer, by what the piece's first characters add, and those the bound leaves open
// are measured, so the lines are the rule's. Characters beyond the measured pieces are bounded
// by what each adds at least: ideographs, kana, digits and signs what they were measured to add
// after the character before them, any other character nothing; the pieces are measured only as
// far as the rest of the line could still pull a run back under the width by those bounds, so a
// text costs about one pass over its characters and a few measurements of each line.
class LineCutter
{
public:
    LineCutter(TextSurface &s, double w, double charSpacing)
        : m_s(s), m_w(w), m_spacing(charSpacing)
    {
    }

    // The characters of source from `from` up to `end` that make the next printed line: its end
    // offset, and its number of characters in count.
    qsizetype Cut(const QString &source, qsizetype from, qsizetype end, qsizetype &count)
    {
        m_source = &source;
        m_from = from;
        m_end = end;
        m_ends.clear();
        if (!m_widths.isEmpty())
            m_widths.clear();
        count = Longest();
        m_last = count;
        const qsizetype beyond = EndOf(count + 1);
        if (beyond >= 0 && (m_spacing < 0 || Narrows(beyond, m_from)))
            count = LastBeyond(count);
        return EndOf(count);
    }

private:
    // The end offset of the first n characters of the rest, or -1 when it holds fewer.
    qsizetype EndOf(qsizetype n)
    {
        while (m_ends.size() < n) {
            const qsizetype at = m_ends.isEmpty() ? m_from : m_ends.constLast();
            if (at >= m_end)
                return -1;
            m_ends.append(NextChar(*m_source, at));
        }
        return m_ends.at(n - 1);
    }
    // The width of the run of the rest's first n characters, which ends at the offset `to`
    // (kept where it may be measured again).
    double RunWidth(qsizetype n, qsizetype to)
    {
        auto it = m_widths.constFind(n);
        if (it == m_widths.constEnd())
            it = m_widths.insert(n, m_s.TextWidth(m_source->mid(m_from, to - m_from)));
        return *it;
    }
    bool FitsRun(qsizetype n, qsizetype to)
    {
        return RunWidth(n, to) + m_spacing * double(n - 1) <= m_w;
    }
    bool Fits(qsizetype n) { return FitsRun(n, EndOf(n)); }
    // The rest's length when it has fewer than n characters, else n.
    qsizetype Clamp(qsizetype n) { return EndOf(n) < 0 ? m_ends.size() : n; }
    qsizetype Longest()
    {
        qsizetype guess = Clamp(std::max<qsizetype>(m_last, 2));
        if (guess < 2)
            return 1;
        qsizetype fits = 1;  // the longest run known to fit (1 always goes)
        qsizetype fails = 0; // the shortest run known not to, 0 while none is
        if (Fits(guess)) {
            fits = guess;
            for (qsizetype step = 1; !fails; step *= 2) {
                const qsizetype n = Clamp(fits + step);
                if (n == fits)
                    return fits; // the whole rest fits
                if (Fits(n))
                    fits = n;
                else
                    fails = n;
            }
        } else {
            fails = guess;
            for (qsizetype step = 1; fits == 1; step *= 2) {
                const qsizetype n = fails - step;
                if (n < 2)
                    break;
                if (Fits(n))
                    fits = n;
                else
                    fails = n;
            }
        }
        while (fails - fits > 1) {
            const qsizetype mid = fits + (fails - fits) / 2;
            if (Fits(mid))
                fits = mid;
            else
                fails = mid;
        }
        return fits;
    }

    // How far back the characters added at an offset can change the glyphs: three letters and
    // the marks between them, within a few dozen UTF-16 units.
    static constexpr int kContextLetters = 3;
    static constexpr qsizetype kContextUnits = 24;
    // The offset from which a run that ends at `at` is measured to learn what characters added
    // after `at` add (not before `lowest`).
    qsizetype Context(qsizetype at, qsizetype lowest) const
    {
        const qsizetype limit = std::max(lowest, at - kContextUnits);
        for (int letters = 0; letters < kContextLetters && at > limit;) {
            at = PrevChar(*m_source, at, lowest);
            if (!Transparent(CodeAt(*m_source, at)))
                ++letters;
        }
        return at;
    }
    // Whether characters added to a run that ends at `at` (and starts at `lowest` or later) can
    // make its last letter narrower: it joins what follows, or none is found where Context looks.
    bool Narrows(qsizetype at, qsizetype lowest) const
    {
        const qsizetype limit = std::max(lowest, at - kContextUnits);
        while (at > limit) {
            at = PrevChar(*m_source, at, lowest);
            const char32_t c = CodeAt(*m_source, at);
            if (!Transparent(c))
                return OpensToNext(c);
        }
        return true;
    }
    // How much narrower than a run that ends at `at` a longer one can be: nothing, or where its
    // last letter can be narrowed, the width of its last letters, which are all that change.
    double Shrink(qsizetype at, qsizetype lowest)
    {
        if (!Narrows(at, lowest))
            return 0;
        const qsizetype ctx = Context(at, lowest);
        return ctx < at ? std::max(0.0, m_s.TextWidth(m_source->mid(ctx, at - ctx))) : 0.0;
    }

    static constexpr int kPairBits = 12;
    struct PairSlot
    {
        quint64 key = ~quint64(0);
        double floor = 0;
    };
    // What the plain character c at `at` adds to a run at least after the plain character prev
    // at prevAt, beside the spacing (see LineCutter): measured once for each pair.
    double PairFloor(qsizetype prevAt, char32_t prev, qsizetype at, char32_t c)
    {
        const quint64 key = (quint64(prev) << 32) | c;
        PairSlot &slot = m_pairs[(key * 0x9e3779b97f4a7c15ULL) >> (64 - kPairBits)];
        return slot.key == key ? slot.floor : MeasurePair(slot, key, prevAt, at);
    }
    Q_NEVER_INLINE double MeasurePair(PairSlot &slot, quint64 key, qsizetype prevAt, qsizetype at)
    {
        auto known = m_pairFloors.constFind(key);
        if (known == m_pairFloors.constEnd()) {
            if (m_pairBudget <= 0)
                return 0; // a text of too many different pairs: nothing known
            --m_pairBudget;
            const qsizetype to = NextChar(*m_source, at);
            known = m_pairFloors.insert(
                key, std::max(0.0, m_s.TextWidth(m_source->mid(prevAt, to - prevAt)) -
                                       m_s.TextWidth(m_source->mid(prevAt, at - prevAt))));
        }
        slot.key = key;
        slot.floor = *known;
        return slot.floor;
    }
    // Characters taken in order, for what each adds at least.
    struct StepWalk
    {
        qsizetype prevAt = -1;
        char32_t prev = 0;
        bool prevPlain = false;
    };
    // What the character c at `at` adds to a run at least, with its spacing: with a negative
    // spacing a plain character after another adds what that pair was measured to add, any
    // other character nothing (see LineCutter); with none, what it adds is not needed.
    double Step(StepWalk &walk, qsizetype at, char32_t c)
    {
        if (m_spacing >= 0)
            return m_spacing;
        const bool plain = Plain(c);
        const double floor =
            plain && walk.prevPlain ? PairFloor(walk.prevAt, walk.prev, at, c) : 0.0;
        walk = {at, c, plain};
        return m_spacing + floor;
    }

    // The source line in pieces, measured as far as a line needs them, once for all its lines.
    static constexpr qsizetype kPiece = 64; // UTF-16 units a piece, one more to keep a pair whole
    struct Pieces
    {
        const QChar *text = nullptr;
        qsizetype start = -1, end = -1;
        QList<qsizetype> at;     // piece k: the offsets at(k) up to at(k + 1)
        QList<qsizetype> before; // characters of the source line before piece k
        QList<double> low;       // the least that the first characters of piece k add with
                                 // their spacing, over any number of them from one
        QList<double> beyond;    // the same over the characters from piece k to the line's end
        QList<double> sum;       // what the pieces before k add
        QList<double> shrink;    // how much a run that goes beyond the start of k can lose there
        QList<double> tree;      // minima of Bound over the pieces, leaves from `leaves` on
        qsizetype leaves = 0;
        QHash<qsizetype, QList<double>> partial; // see Added, by piece
        double scale = 0; // the size of the figures added up, for their rounding
    };
    // How much wider a run that ends at `at` gets by the characters from `at` to `to`: what they
    // add after the run's last letters (from ctx) alone, since shaping changes no more of the
    // run than those. A tab moves on to a stop counted from the start of the run, so where one
    // is near only a bound is known: the run loses no more than its last letters.
    double Added(qsizetype ctx, qsizetype at, qsizetype to)
    {
        for (qsizetype i = ctx; i < to; ++i) {
            if (m_source->at(i).unicode() < 0x20)
                return -Shrink(at, ctx);
        }
        return m_s.TextWidth(m_source->mid(ctx, to - ctx)) -
               (ctx < at ? m_s.TextWidth(m_source->mid(ctx, at - ctx)) : 0.0);
    }
    // The part of the bound of a run that ends in piece k which does not depend on where the run
    // starts: see LastBeyond.
    double Bound(qsizetype k) const
    {
        return m_p.sum.at(k) - m_p.shrink.at(k) + double(m_p.before.at(k)) * m_spacing +
               m_p.low.at(k);
    }
    // Cuts the source line from lineStart into pieces; none is measured yet. With a negative
    // spacing what each character adds at least is taken as well.
    void SplitPieces(qsizetype lineStart)
    {
        Pieces &p = m_p;
        p = Pieces();
        p.text = m_source->constData();
        p.start = lineStart;
        p.end = m_end;
        if (m_spacing < 0 && m_pairs.empty())
            m_pairs.resize(std::size_t(1) << kPairBits);
        m_pairBudget = 4096 + (m_end - lineStart) / 16;
        qsizetype chars = 0;
        double scale = 0;
        StepWalk walk; // the source line's first character has none before it
        for (qsizetype at = lineStart; at < m_end;) {
            qsizetype to = std::min(at + kPiece, m_end);
            if (to < m_end && m_source->at(to).isLowSurrogate() &&
                m_source->at(to - 1).isHighSurrogate())
                ++to;
            p.at.append(at);
            p.before.append(chars);
            double added = 0, low = std::numeric_limits<double>::infinity();
            const qsizetype first = chars;
            for (qsizetype i = at; i < to; ++i) {
                char32_t c = p.text[i].unicode();
                if (QChar::isSurrogate(c)) {
                    if (i > at && QChar::isLowSurrogate(c) && p.text[i - 1].isHighSurrogate())
                        continue; // the second half of a pair, taken with the first
                    c = CodeAt(*m_source, i);
                }
                ++chars;
                added += Step(walk, i, c);
                low = std::min(low, added);
            }
            // The steps' sizes: the spacing's and what the characters add at least beside it.
            const double spacings = m_spacing * double(chars - first);
            scale += added - spacings + std::fabs(spacings);
            p.low.append(low);
            p.beyond.append(added); // what the whole piece adds, until the pass below
            at = to;
        }
        p.scale = scale;
        const qsizetype n = p.at.size();
        p.at.append(m_end);
        p.before.append(chars);
        double after = std::numeric_limits<double>::infinity();
        for (qsizetype k = n - 1; k >= 0; --k) {
            after = std::min(p.low.at(k), p.beyond.at(k) + after);
            p.beyond[k] = after;
        }
        p.beyond.append(std::numeric_limits<double>::infinity());
        p.sum.reserve(n + 1);
        p.sum.append(0);
        p.shrink.reserve(n + 1);
        p.shrink.append(0);
        p.leaves = 1;
        while (p.leaves < n)
            p.leaves *= 2;
        p.tree.fill(std::numeric_limits<double>::infinity(), 2 * p.leaves);
    }
    // Measures the pieces before `upTo`, as far as not yet done: what they add, and the Bound of
    // the pieces whose runs that gives.
    void MeasurePieces(qsizetype upTo)
    {
        Pieces &p = m_p;
        while (p.sum.size() <= upTo) {
            const qsizetype k = p.sum.size() - 1;
            const double added =
                k == 0 ? 0.0 : Added(Context(p.at.at(k), p.start), p.at.at(k), p.at.at(k + 1));
            p.sum.append(p.sum.constLast() + added);
            p.scale += std::fabs(added);
            p.shrink.append(k + 1 < p.at.size() - 1 ? Shrink(p.at.at(k + 1), p.start) : 0.0);
            // Piece k + 1 now has its Bound.
            if (k + 1 < p.at.size() - 1) {
                qsizetype i = p.leaves + k + 1;
                p.tree[i] = Bound(k + 1);
                for (i /= 2; i >= 1; i /= 2)
                    p.tree[i] = std::min(p.tree.at(2 * i), p.tree.at(2 * i + 1));
            }
        }
    }
    // The last piece from lo up to hi whose Bound is at most limit, or -1.
    qsizetype LastBelow(qsizetype lo, qsizetype hi, double limit) const
    {
        return LastBelow(1, 0, m_p.leaves - 1, lo, hi, limit);
    }
    qsizetype LastBelow(qsizetype node, qsizetype nodeLo, qsizetype nodeHi, qsizetype lo,
                        qsizetype hi, double limit) const
    {
        if (hi < nodeLo || nodeHi < lo || hi < lo || m_p.tree.at(node) > limit)
            return -1;
        if (nodeLo == nodeHi)
            return nodeLo;
        const qsizetype mid = nodeLo + (nodeHi - nodeLo) / 2;
        const qsizetype right = LastBelow(2 * node + 1, mid + 1, nodeHi, lo, hi, limit);
        return right >= 0 ? right : LastBelow(2 * node, nodeLo, mid, lo, hi, limit);
    }
    // The piece that holds the offset at.
    qsizetype PieceOf(qsizetype at) const
    {
        return qsizetype(std::upper_bound(m_p.at.cbegin(), m_p.at.cend() - 1, at) -
                         m_p.at.cbegin()) -
               1;
    }

    // The rest's first `fits` characters fit and its first fits + 1 do not (both measured), and
    // a longer run may be narrower: the longest run that fits, measuring only where the bound
    // cannot rule a run out.
    qsizetype LastBeyond(qsizetype fits)
    {
        const qsizetype n0 = fits + 1;
        const qsizetype e0 = EndOf(n0);
        if (e0 >= m_end)
            return fits; // nothing beyond the run that does not fit
        if (m_p.text != m_source->constData() || m_p.end != m_end || m_p.start > m_from ||
            m_p.start < 0)
            SplitPieces(m_from);
        const double s = m_spacing;
        const double w0 = RunWidth(n0, e0);
        const qsizetype pieces = m_p.at.size() - 1;
        // The measured run ends at e0; the tail after it runs to the first piece whose measure
        // looks back no further than the rest's start, and the pieces from there on are bounded.
        qsizetype q = PieceOf(e0) + 1;
        while (q < pieces && Context(m_p.at.at(q), m_p.start) < m_from)
            ++q;
        const qsizetype tailEnd = m_p.at.at(q);
        // Characters of the source line before the rest.
        qsizetype fromChars = m_p.before.at(PieceOf(m_from));
        for (qsizetype i = m_p.at.at(PieceOf(m_from)); i < m_from; i = NextChar(*m_source, i))
            ++fromChars;
        // A run ending in piece k >= q is at least as wide as the measured run, plus what the
        // tail and the pieces from q to k - 1 add, less what it can lose at the start of k;
        // Bound(k) holds the part of the bound that does not depend on where the rest starts.
        MeasurePieces(q);
        const double atTailEnd = w0 + Added(Context(e0, m_from), e0, tailEnd);
        const double base = atTailEnd - m_p.sum.at(q) - double(fromChars + 1) * s;
        auto setTol = [&] {
            m_tol = 1e-9 * (m_p.scale + std::fabs(w0) + std::fabs(m_w) + std::fabs(base)) + 1e-6;
        };
        setTol();
        // The pieces are measured only as far as a run may still fit: one that ends beyond them
        // is at least as wide as the run to their end, less what it can lose there, plus what
        // the characters beyond add at least.
        for (qsizetype k = m_p.sum.size() - 1; k < pieces; k = m_p.sum.size() - 1) {
            if (base + m_p.sum.at(k) - m_p.shrink.at(k) + double(m_p.before.at(k)) * s +
                    m_p.beyond.at(k) >
                m_w + m_tol)
                break;
            MeasurePieces(std::min(pieces, k + 1 + ((k - q) >> 3)));
            setTol();
        }
        const double limit = m_w + m_tol;
        for (qsizetype hi = std::min(pieces - 1, m_p.sum.size() - 1); hi >= q;) {
            const qsizetype k = LastBelow(q, hi, limit - base);
            if (k < 0)
                break;
            const double atStart = base + m_p.sum.at(k) + double(fromChars + 1) * s;
            QList<double> &partial = m_p.partial[k];
            const qsizetype found = LastInRange(m_p.at.at(k), m_p.at.at(k + 1), m_from,
                                                m_p.before.at(k) - fromChars, atStart, partial);
            if (found > 0)
                return found;
            hi = k - 1;
        }
        // Runs that end in the tail, from the measured one on.
        QList<double> partial;
        const qsizetype found = LastInRange(e0, tailEnd, m_from, n0, w0, partial);
        return found > 0 ? found : fits;
    }
    // What each character from `at` to `to` adds to a run at least, with its spacing (the run
    // holds the characters from `lowest` on).
    QList<double> Steps(qsizetype at, qsizetype to, qsizetype lowest)
    {
        StepWalk walk;
        if (at > lowest) {
            const qsizetype prev = PrevChar(*m_source, at, lowest);
            Step(walk, prev, CodeAt(*m_source, prev));
        }
        QList<double> steps;
        for (qsizetype i = at; i < to; i = NextChar(*m_source, i))
            steps.append(Step(walk, i, CodeAt(*m_source, i)));
        return steps;
    }
    // The longest run of the rest that fits among those whose last character lies from the
    // offset `at` to `to` (the rest holds `before` characters before `at`, the run up to `at` is
    // atLeast wide, and its characters from `lowest` on may be taken as its end), or 0.
    // partial keeps what the characters from `at` add, by their number, as far as measured.
    // The bounds go from the shortest run on: one too wide by some amount rules out the longer
    // ones that what their added characters add at least, with their spacing, and what the run
    // can lose at its end, cannot bring back under the width. The runs they leave open are
    // measured from the longest down, and the first that fits is the one.
    qsizetype LastInRange(qsizetype at, qsizetype to, qsizetype lowest, qsizetype before,
                          double atLeast, QList<double> &partial)
    {
        QList<qsizetype> ends;
        for (qsizetype i = at; i < to; i = NextChar(*m_source, i))
            ends.append(NextChar(*m_source, i));
        const qsizetype m = ends.size();
        if (partial.size() != m)
            partial.fill(std::numeric_limits<double>::quiet_NaN(), m);
        const QList<double> steps = Steps(at, to, lowest);
        const qsizetype ctx = Context(at, lowest);
        const double limit = m_w + m_tol;
        // After the run of the range's first q characters, whose bound is `over` above the
        // limit: the next run whose bound is not (m + 1 when none is).
        auto next = [&](qsizetype q, double over) {
            do {
                if (q >= m)
                    return m + 1;
                over += steps.at(q++);
            } while (over > 0);
            return q;
        };
        QList<qsizetype> open;
        // The run up to `at` bounds all that follow.
        qsizetype q =
            next(0, atLeast - Shrink(at, lowest) + m_spacing * double(before - 1) - limit);
        while (q <= m) {
            if (std::isnan(partial.at(q - 1)))
                partial[q - 1] = Added(ctx, at, ends.at(q - 1));
            const double f = atLeast + partial.at(q - 1) + m_spacing * double(before + q - 1);
            if (f <= limit)
                open.append(q++);
            else
                q = next(q, f - Shrink(ends.at(q - 1), lowest) - limit);
        }
        for (qsizetype i = open.size() - 1; i >= 0; --i) {
            const qsizetype n = before + open.at(i);
            if (FitsRun(n, ends.at(open.at(i) - 1)))
                return n;
        }
        return 0;
    }

    TextSurface &m_s;
    const double m_w, m_spacing;
    const QString *m_source = nullptr;
    qsizetype m_from = 0, m_end = 0;
    QList<qsizetype> m_ends; // end offsets of the rest's first characters, as far as looked at
    QHash<qsizetype, double> m_widths; // widths of the rest's runs measured, by length
    qsizetype m_last = 0;              // the length of the line before
    Pieces m_p;
    QHash<quint64, double> m_pairFloors; // what a plain character adds after another, by pair
    std::vector<PairSlot> m_pairs;       // the pairs last looked up, by a hash of the pair
    qsizetype m_pairBudget = 0;          // pairs still to be measured for this source line
    double m_tol = 0;                    // what the rounding of the bound's sums may be off by
};

} // namespace

QStringList SplitChars(const QString &text)
{
    QStringList out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = NextChar(text, i);
        out << text.mid(i, next - i);
        i = next;
    }
    return out;
}

void TextSurface::PrintChars(const QStringList &chars, const QList<double> &xs, double y)
{
    for (qsizetype i = 0; i < chars.size(); ++i)
        PrintAt(xs.at(i), y, chars.at(i));
}

void PrintSpacedStr(TextSurface &s, const QString &text, double x, double y, double spacing)
{
    if (text.isEmpty())
        return;
    // Every character moves the next one on, but only those that can reach the paper are drawn.
    const double margin = InkMargin(s);
    const double right = s.PaperWidth() + margin;
    QStringList chars;
    QList<double> xs;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = NextChar(text, i);
        const QString c = text.mid(i, next - i);
        const double width = s.TextWidth(c);
        if (x < right && x + width > -margin) {
            chars.append(c);
            xs.append(x);
        } else if (x >= right && spacing >= 0) {
            break; // the rest only moves further right
        }
        x += width + spacing;
        i = next;
    }
    s.PrintChars(chars, xs, y);
}

void PrintMultiLineStr(TextSurface &s, const QString &text, double x, double y, double w,
                       double charSpacing, double lineSpacing, int align)
{
    if (text.isEmpty())
        return;
    const double lineHeight = s.TextHeight(QStringLiteral("钟"));
    const double margin = InkMargin(s); // the same line height
    const double bottom = s.PaperHeight() + margin;
    // Each line moves the next one by the same amount, so once a line lies beyond the paper in
    // the direction the lines go, so do all after it.
    const bool down = lineHeight + lineSpacing + 1 >= 0;
    LineCutter cutter(s, w, charSpacing);
    double curY = store::RoundEven(y);
    // The page's text fields hold their breaks as CR LF, Qt's editors as LF alone.
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = from;
        while (end < text.size() && text.at(end) != QLatin1Char('\r') &&
               text.at(end) != QLatin1Char('\n'))
            ++end;
        qsizetype next = end + 1;
        if (end + 1 < text.size() && text.at(end) == QLatin1Char('\r') &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++next;
        qsizetype at = from;
        do {
            const bool below = curY >= bottom;
            const bool above = curY + lineHeight + margin <= 0;
            if ((below && down) || (above && !down))
                return;
            qsizetype count = 0;
            const qsizetype cut = at < end ? cutter.Cut(text, at, end, count) : end;
            if (!below && !above) {
                const QString t = text.mid(at, cut - at);
                double curX = x;
                if (align == 1 || align == 2) {
                    const double room = w - s.TextWidth(t) - charSpacing * double(count) - 1;
                    curX = x + (align == 1 ? room : room / 2);
                }
                PrintSpacedStr(s, t, store::RoundEven(curX), curY, charSpacing);
            }
            curY = store::RoundEven(lineHeight + curY + lineSpacing + 1);
            at = cut;
        } while (at < end);
        from = next;
    }
}

void PrintStrInBoxes(TextSurface &s, const QString &text, double x, double y, double w, int n,
                     int align)
{
    if (n < 1)
        return;
    const double boxW = w / n;
    qsizetype len = 0;
    for (qsizetype i = 0; i < text.size(); i = NextChar(text, i))
        ++len;
    qsizetype pad = 0;
    if (align >= 1) {
        if (len < n)
            pad = align == 1 ? n - len : qsizetype(store::Int((n - len) / 2.0));
        else if (len > n)
            x -= boxW * (align == 1 ? double(len - n) : store::Int((len - n) / 2.0));
    }
    // Only the boxes that can reach the paper are drawn, however long the text is.
    const double margin = InkMargin(s);
    const double right = s.PaperWidth() + margin;
    QStringList chars;
    QList<double> xs;
    auto place = [&](qsizetype box, const QString &c) {
        const double width = s.TextWidth(c);
        const double at = x + boxW * double(box) + (boxW - width) / 2;
        if (at < right && at + width > -margin) {
            chars.append(c);
            xs.append(at);
        }
    };
    for (qsizetype i = 0; i < pad; ++i)
        place(i, QStringLiteral(" "));
    qsizetype box = pad;
    for (qsizetype i = 0; i < text.size(); ++box) {
        const qsizetype next = NextChar(text, i);
        place(box, text.mid(i, next - i));
        i = next;
    }
    s.PrintChars(chars, xs, y);
}

std::optional<QString> CashBoxText(const QString &text, int n)
{
    if (text.isEmpty())
        return QString();
    const values::KindInfo kind = values::DecodeKind(n);
    const int boxes = kind.boxes;
    QString s = values::FormatCash(text, 2, true, true);
    s.remove(QLatin1Char('.'));
    s.remove(QLatin1Char(','));
    if (s.size() > boxes) {
        // Only the currency sign may fall off; a lost digit or sign would print a wrong amount.
        const QString lost = s.left(s.size() - boxes);
        if (lost != QStringLiteral("￥"))
            return std::nullopt;
        s = s.right(boxes);
    }
    while (s.size() < boxes)
        s.prepend(QLatin1Char(' '));
    if (!kind.yuanSign)
        s.replace(QStringLiteral("￥"), QStringLiteral(" "));
    return s;
}

void PrintCashInBoxes(TextSurface &s, const QString &text, double x, double y, double w, int n,
                      int align)
{
    Q_UNUSED(align);
    if (text.isEmpty())
        return;
    const std::optional<QString> boxed = CashBoxText(text, n);
    if (!boxed)
        return;
    PrintStrInBoxes(s, *boxed, x, y, w, values::DecodeKind(n).boxes, 0);
}

} // namespace print
