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
#include <QSignalBlocker>
#include <QStyle>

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

QString ShortForm(const QString &value, const QFontMetrics &fm, int width)
{
    if (value.size() <= kShortForm)
        return value;
    qsizetype head = kShortForm / 2;
    qsizetype tail = kShortForm / 2;
    if (value.at(head - 1).isHighSurrogate())
        --head;
    if (value.at(value.size() - tail).isLowSurrogate())
        --tail;
    return fm.elidedText(value.left(head) + QChar(0x2026) + value.right(tail), Qt::ElideMiddle,
                         width);
}

} // namespace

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
    // Qt's own combo box tells the reason it lost the focus only in its focus-out event.
    m_comb->installEventFilter(this);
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
        m_edit->SetValue(f->Text());
    }
    // The one change setting the text makes: the field's text goes through its leaving step.
    COMB_Change();
}

void HistoryDropDown::Hide()
{
    // A drop-down that has the keys hands them back to the field it served: hidden, it would pass
    // them on to the next field with all its text selected, for the next key to replace.
    const QWidget *focus = QApplication::focusWidget();
    if (m_comb->isVisible() && focus && (focus == m_comb || m_comb->isAncestorOf(focus))) {
        if (page::TextField *f = TextAt(m_typing, m_index))
            f->Box()->widget()->setFocus(Qt::OtherFocusReason);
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
    Hide();
}

bool HistoryDropDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_comb && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Opening its list hands the focus to the list before the list counts as a pop-up.
        const QWidget *to = QApplication::focusWidget();
        const bool toOwnList = to && to->window() == m_comb->view()->window();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !toOwnList)
            Hide();
    }
    return false;
}

} // namespace mainwin
