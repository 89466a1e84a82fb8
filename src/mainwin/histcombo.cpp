#include "mainwin/histcombo.h"

#include "mainwin/mainwindow.h"
#include "mainwin/typing.h"
#include "page/field.h"
#include "page/registry.h"
#include "store/model/history.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace mainwin {

namespace {

page::TextField *TextAt(Typing &t, int index)
{
    page::FieldRegistry *reg = t.window().fields();
    return reg ? dynamic_cast<page::TextField *>(reg->GetCtlByIdx(index)) : nullptr;
}

// An entry keeps the whole value it stands for here; its text is the value's short form.
constexpr int kWholeValue = Qt::UserRole;
// Values longer than this are listed by their start and end around "…", fitted to the list's
// width: the list never lays out or measures a long value whole.
constexpr qsizetype kShortForm = 100;
// How far back from the end's cut a character is looked for after which the end's character
// boundaries are those of the whole value; a value without one there is read whole.
constexpr qsizetype kLookBack = 64;

QTextBoundaryFinder Graphemes(QStringView text)
{
    return QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
}

char32_t CodePointAt(QStringView value, qsizetype i)
{
    if (value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(value.at(i), value.at(i + 1));
    return value.at(i).unicode();
}

char32_t CodePointBefore(QStringView value, qsizetype i)
{
    if (value.at(i - 1).isLowSurrogate() && i >= 2 && value.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(value.at(i - 2), value.at(i - 1));
    return value.at(i - 1).unicode();
}

bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Whether a cut at i would split what shows as one character. The boundary finder of Qt splits
// such characters after Thai or Devanagari text, at every UTF-16 unit of the signs, emoji and
// marks that follow it: a surrogate pair, a mark or joiner from what it joins, the halves of a
// flag, CR LF.
bool SplitsCharacter(QStringView value, qsizetype i)
{
    if (i <= 0 || i >= value.size())
        return false;
    const QChar before = value.at(i - 1);
    const QChar at = value.at(i);
    if ((before.isHighSurrogate() && at.isLowSurrogate()) || (before == u'\r' && at == u'\n') ||
        before.unicode() == 0x200D)
        return true;
    const char32_t c = CodePointAt(value, i);
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return c == 0x200C || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F) ||
           (IsRegionalIndicator(c) && IsRegionalIndicator(CodePointBefore(value, i)));
}

// Whether the boundaries after the character at s of value are the same read from s on as read
// from the value's start: a character that joins nothing before it (no mark, joiner, flag half
// or emoji of a sequence), tried between letters of its own.
bool StartsAfresh(QStringView value, qsizetype s)
{
    if (value.at(s).isLowSurrogate() && s > 0 && value.at(s - 1).isHighSurrogate())
        return false;
    const qsizetype n =
        value.at(s).isHighSurrogate() && s + 1 < value.size() && value.at(s + 1).isLowSurrogate()
            ? 2
            : 1;
    const QStringView c = value.mid(s, n);
    // "a" c c ZWJ c: a boundary before each c.
    const QString probe = u'a' + c.toString() + c.toString() + QChar(0x200D) + c.toString();
    QTextBoundaryFinder f = Graphemes(probe);
    for (const qsizetype at : {qsizetype(1), 1 + n, 2 + 2 * n}) {
        f.setPosition(at);
        if (!f.isAtBoundary())
            return false;
    }
    return true;
}

// The character boundaries of value from its last boundary at or before head, and from its first
// at or after value.size() - tail on: those of the start and those of the end. Each is read from
// a short stretch of the value: a boundary depends on what comes before it, not after.
QList<qsizetype> StartBoundaries(QStringView value, qsizetype head)
{
    // The character at head whole, two units when it lies outside the BMP.
    const QStringView start = value.left(head + 2);
    QTextBoundaryFinder f = Graphemes(start);
    QList<qsizetype> at;
    for (qsizetype b = 0; b >= 0 && b <= head; b = f.toNextBoundary()) {
        if (!SplitsCharacter(value, b))
            at.append(b);
    }
    return at;
}

QList<qsizetype> EndBoundaries(QStringView value, qsizetype tail)
{
    const qsizetype cut = value.size() - tail;
    qsizetype s = cut - 1;
    while (s > 0 && !StartsAfresh(value, s))
        s = cut - s > kLookBack ? 0 : s - 1;
    const QStringView end = value.mid(s);
    QTextBoundaryFinder f = Graphemes(end);
    f.setPosition(cut - s);
    QList<qsizetype> at;
    for (qsizetype b = f.isAtBoundary() ? cut - s : f.toNextBoundary(); b >= 0;
         b = f.toNextBoundary()) {
        if (!SplitsCharacter(value, s + b))
            at.append(s + b);
    }
    return at;
}

} // namespace

QString ShortForm(const QString &value, const QFontMetrics &fm, int width)
{
    if (value.size() <= kShortForm)
        return value;
    const QList<qsizetype> heads = StartBoundaries(value, kShortForm / 2);
    const QList<qsizetype> tails = EndBoundaries(value, kShortForm / 2);
    // q whole characters, as many of the start's as of the end's where both have them.
    const qsizetype k = heads.size() - 1;
    const qsizetype m = tails.size() - 1;
    const auto form = [&](qsizetype q) {
        qsizetype i = std::min(k, (q + 1) / 2);
        const qsizetype j = std::min(m, q - i);
        i = q - j;
        return value.left(heads.at(i)) + QChar(0x2026) + value.mid(tails.at(m - j));
    };
    // The most characters that fit the width.
    qsizetype lo = 0;
    qsizetype hi = k + m;
    if (fm.horizontalAdvance(form(hi)) <= width)
        return form(hi);
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        (fm.horizontalAdvance(form(mid)) <= width ? lo : hi) = mid;
    }
    return form(lo);
}

HistoryDropDown::HistoryDropDown(Typing &typing, QComboBox *comb)
    : QObject(&typing), m_typing(typing), m_comb(comb)
{
    m_comb->setEditable(true);
    // A field's value and a history value of any length go through its edit box whole, a long
    // one shown by its start as in the field.
    m_edit = new page::ValueLineEdit(m_comb);
    m_comb->setInsertPolicy(QComboBox::NoInsert);
    m_comb->setCompleter(nullptr);
    m_comb->setMaxVisibleItems(20);
    // The short forms are fitted to the list; nothing else cuts them.
    m_comb->view()->setTextElideMode(Qt::ElideNone);
    // Qt's combo box takes an entry equal to its text as chosen when its edit box loses the focus,
    // as it does to the list opening: here only a choice in the list, or Enter on a value equal
    // to an entry, chooses.
    disconnect(m_comb->lineEdit(), &QLineEdit::editingFinished, m_comb, nullptr);
    connect(m_comb->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const int equal = m_comb->findData(m_edit->Value(), kWholeValue, Qt::MatchExactly);
        if (equal >= 0) {
            m_comb->setCurrentIndex(equal);
            COMB_Click();
        }
    });
    // Qt's own combo box tells the reason it lost the focus only in its focus-out event.
    m_comb->installEventFilter(this);
    // The list's opening and closing, to give the edit box back its caret and selection.
    QWidget *listWindow = m_comb->view()->window();
    m_listWindow = listWindow;
    listWindow->installEventFilter(this);
    m_listView = m_comb->view();
    m_comb->view()->installEventFilter(this);
    connect(m_comb, &QComboBox::editTextChanged, this, [this] { COMB_Change(); });
    connect(m_comb, &QComboBox::activated, this, [this] { COMB_Click(); });
}

void HistoryDropDown::Show(int index)
{
    page::TextField *f = TextAt(m_typing, index);
    if (!f || !f->Widget())
        return;
    {
        // Clearing and filling must not reach the field the drop-down served before.
        const QSignalBlocker blocker(m_comb);
        m_comb->clear();
        const QWidget *w = f->Widget();
        m_comb->setGeometry(w->x(), w->y(), w->width() + f->ToPx(300), m_comb->sizeHint().height());
        m_comb->show();
        m_comb->raise();
        m_index = index;
        if (const auto id = m_typing.window().fields()->GetCtlID(f)) {
            const QFontMetrics fm(m_comb->view()->font());
            const int bar = m_comb->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            // Never so narrow that a short form is empty.
            const int width = std::max(m_comb->width() - 2 * m_comb->view()->frameWidth() - bar -
                                           fm.averageCharWidth(),
                                       12 * fm.averageCharWidth());
            for (const QString &value : store::HistoryComboValues(*id))
                m_comb->addItem(ShortForm(value, fm, width), value);
        }
        // The list stands on the entry equal to the field's value, or on none: Enter in the opened
        // list, or the arrow keys, start from the value the field holds, not from the first entry.
        m_comb->setCurrentIndex(m_comb->findData(f->Text(), kWholeValue, Qt::MatchExactly));
        m_edit->SetValue(f->Text());
        // The caret and selection of the field, for the keys that follow.
        const page::ValueLineEdit *box = f->Box();
        m_edit->SetSelection(box->AnchorPosition(), box->CursorPosition() - box->AnchorPosition());
    }
    // The one change setting the text makes: the field's text goes through its leaving step.
    COMB_Change();
}

void HistoryDropDown::Hide()
{
    // A drop-down that has the keys hands them back to the field it served: hidden, it would pass
    // them on to the next field with all its text selected, for the next key to replace.
    // (The window's own focus: the window may not be active yet again as a list closes.)
    const QWidget *focus = m_comb->window()->focusWidget();
    // They go on where the drop-down's caret and selection stand.
    if (m_comb->isVisible() && focus && (focus == m_comb || m_comb->isAncestorOf(focus))) {
        if (page::TextField *f = TextAt(m_typing, m_index)) {
            // Read before the box, left, shows its start again.
            const int anchor = m_edit->AnchorPosition();
            const int cursor = m_edit->CursorPosition();
            f->Box()->widget()->setFocus(Qt::OtherFocusReason);
            f->Box()->SetSelection(anchor, cursor - anchor);
        }
    }
    m_comb->hide();
}

void HistoryDropDown::COMB_Change()
{
    page::TextField *f = TextAt(m_typing, m_index);
    if (!f)
        return;
    // Choosing an entry puts its text into the edit box: the whole value it stands for goes in in
    // place of a short form.
    const int chosen = m_comb->currentIndex();
    if (chosen >= 0 && m_edit->Value() == m_comb->itemText(chosen)) {
        const QString whole = m_comb->itemData(chosen, kWholeValue).toString();
        if (whole != m_edit->Value()) {
            const QSignalBlocker blocker(m_comb);
            m_edit->SetValue(whole);
        }
    }
    f->SetText(m_edit->Value());
    m_typing.TT_LostFocus(m_index);
}

void HistoryDropDown::COMB_Click()
{
    COMB_Change();
    // The keys go on after the chosen value, as after typing it: in the field, whether they come
    // back from the drop-down or never left the field.
    const int end = int(m_edit->Value().size());
    m_edit->SetSelection(end, 0);
    Hide();
    if (page::TextField *f = TextAt(m_typing, m_index)) {
        if (f->Box()->widget() == m_comb->window()->focusWidget())
            f->Box()->SetSelection(int(f->Text().size()), 0);
    }
}

bool HistoryDropDown::eventFilter(QObject *watched, QEvent *event)
{
    // The list takes the keys while it is open and the edit box loses its selection; closed, the
    // box has its caret and selection back (a choice then puts the caret after the value).
    if (watched == m_listWindow) {
        if (!m_edit) {
            m_listAnchor = m_listCursor = -1;
        } else if (event->type() == QEvent::Show) {
            m_listAnchor = m_edit->AnchorPosition();
            m_listCursor = m_edit->CursorPosition();
        } else if (event->type() == QEvent::Hide && m_listAnchor >= 0) {
            m_edit->SetSelection(m_listAnchor, m_listCursor - m_listAnchor);
            m_listAnchor = m_listCursor = -1;
        }
        return false;
    }
    // Qt's list, opened on a value that is none of its entries, stands on its first entry without
    // choosing it; Enter there would put that entry in place of the value. Enter chooses only an
    // entry the clerk moved to (or the value's own); else it closes the list.
    // (Qt's list takes Enter as a shortcut first.)
    if (watched == m_listView &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QAbstractItemView *view = m_comb->view();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            !view->selectionModel()->isSelected(view->currentIndex())) {
            if (event->type() == QEvent::KeyPress)
                m_comb->hidePopup();
            return true;
        }
        return false;
    }
    if (watched == m_comb && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Opening its list hands the focus to the list before the list counts as a pop-up.
        const QWidget *to = QApplication::focusWidget();
        const bool toOwnList = to && to->window() == m_listWindow;
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !toOwnList)
            Hide();
    }
    return false;
}

} // namespace mainwin
