/*
 * Implements the page's field objects and the widgets that show them. Each field keeps its
 * geometry in twips and pushes whole pixels to its widget through ApplyGeometry, and pushes its
 * font, colour and alignment through ApplyLook and its selection look through ApplySelection;
 * these are virtual, so each kind adds its own widget settings. Every field widget first passes
 * its input events through PageField::HandOn to the page's FieldEventSink and acts on them only
 * when the sink leaves them. ValueLineEdit wraps a QLineEdit that shows only the start of a long
 * value and keeps the whole string aside until an edit arrives. CaptionLabel measures its text's
 * ink in the template font and sizes itself from that box, its scale and twips per pixel.
 */
#include "page/field.h"

#include "store/view/gridcolor.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace page {

namespace {

// The same colour goes into the three text roles, so a line edit, a label and a check box each
// pick it up from whichever role it paints its text with.
void SetTextColor(QWidget *w, quint32 color)
{
    QPalette pal = w->palette();
    const QColor c = store::VbToQColor(color);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    w->setPalette(pal);
}

Qt::Alignment HorizontalAlignment(int alignment)
{
    // 1 is right and 2 is centre; 0 and any other value fall back to left.
    switch (alignment) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// A check box drawn flat while its field is selected: a plain white square with a thin frame
// in place of the raised indicator.
class FieldCheckBox : public QCheckBox
{
public:
    FieldCheckBox(PageField *field, QWidget *parent) : QCheckBox(parent), m_field(field) {}
    // Set by CheckField::ApplySelection from the field's selection and read only when painting.
    bool flat = false;

protected:
    // When the page's sink takes an event, QCheckBox never sees it, so a press the page takes does
    // not toggle the box.
    bool event(QEvent *e) override { return m_field->HandOn(e) || QCheckBox::event(e); }
    void paintEvent(QPaintEvent *e) override
    {
        // The style paints the whole box first and the flat indicator is then drawn over its
        // indicator rectangle, so the text keeps the style's look.
        QCheckBox::paintEvent(e);
        if (!flat)
            return;
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const QRect r = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
        QPainter p(this);
        p.fillRect(r, Qt::white);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (checkState() != Qt::Unchecked) {
            p.setRenderHint(QPainter::Antialiasing, true);
            // A partly checked box gets a grey tick. The pen grows with the indicator: a 13-pixel
            // square gives 13/7, about 1.86 pixels; squares below 10.5 pixels keep the 1.5
            // minimum.
            QPen tick(checkState() == Qt::Checked ? palette().color(QPalette::WindowText)
                                                  : QColor(0x80, 0x80, 0x80),
                      std::max(1.5, r.width() / 7.0));
            p.setPen(tick);
            const QRectF in = QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5);
            // The tick runs from the middle of the left edge down to 40% across the bottom, then
            // up to the top right corner of the square inset by 2.5 pixels.
            p.drawPolyline(QPolygonF({QPointF(in.left(), in.center().y()),
                                      QPointF(in.left() + in.width() * 0.4, in.bottom()),
                                      QPointF(in.right(), in.top())}));
        }
    }

private:
    PageField *m_field;
};

// The widget of a label field.
class FieldLabel : public QLabel
{
public:
    FieldLabel(PageField *field, QWidget *parent)
        : QLabel(QString::fromUtf16(kTemplateCaption), parent), m_field(field)
    {
    }

protected:
    // Routes events through the field's sink exactly as the check box does.
    bool event(QEvent *e) override { return m_field->HandOn(e) || QLabel::event(e); }

private:
    PageField *m_field;
};

// The room a line edit leaves before its text, pixels.
constexpr int kTextMargin = 2;

// How much of a long value a box shows: its start, a surrogate pair kept whole.
qsizetype ShownStart(const QString &value)
{
    // Precondition: the value is longer than kShownWhole, because both callers check this first.
    // If character 4095 is a high surrogate, only 4095 characters are shown, so the start never
    // ends halfway through a pair.
    qsizetype n = ValueLineEdit::kShownWhole;
    if (value.at(n - 1).isHighSurrogate())
        --n;
    return n;
}

} // namespace

QFont FieldFont::toQFont() const
{
    QFont f(name);
    // A size of zero or less keeps the point size the constructed font already has.
    if (size > 0)
        f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikethru);
    return f;
}

// ---------------------------------------------------------------------------------------------

CaptionLabel::CaptionLabel(int tpp, QWidget *parent) : QLabel(parent), m_tpp(std::max(1, tpp))
{
    // A default FieldFont is the template font, so every caption is measured in the template face
    // and size whatever font its field has; the scale alone stands for the size.
    FieldFont f;
    setFont(f.toQFont());
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    SetCaption(QString::fromUtf16(kTemplateCaption));
}

void CaptionLabel::SetCaption(const QString &text)
{
    setText(text);
    // Each new text is measured again, and the label's size and geometry follow from that.
    measure();
}

void CaptionLabel::SetScale(double scale)
{
    // NaN fails the first test and infinity fails the second, so both become 1. An unchanged scale
    // skips measuring.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    if (scale == m_scale)
        return;
    m_scale = scale;
    measure();
}

void CaptionLabel::measure()
{
    const QFontMetricsF fm(font());
    const QString t = text();
    // The rectangle is relative to the start of the baseline, so its top is negative. Empty or
    // blank text has no ink and gets a zero-width box one line high in its place.
    QRectF ink = fm.tightBoundingRect(t);
    if (ink.isEmpty())
        ink = QRectF(0, -fm.ascent(), 0, fm.ascent() + fm.descent());
    // From the pen's start (or the ink's, left of it) to the advance (or the ink's end).
    const double left = std::min(0.0, ink.left());
    // Example: ink from x = -1 to 30 with an advance of 28 gives left -1, right 30 and width 31.
    const double right = std::max(fm.horizontalAdvance(t), ink.right());
    // Empty text gives an empty design box and so a 0 by 0 label.
    m_design = t.isEmpty() ? QRectF() : QRectF(left, ink.top(), right - left, ink.height());
    const QSize size = SizeAt(m_scale);
    m_width = size.width();
    m_height = size.height();
    apply();
}

QSize CaptionLabel::SizeAt(double scale) const
{
    // Rounding up keeps the box from cutting ink. Example: 31 pixels at scale 1.5 and 15 twips per
    // pixel is 697.5, which becomes 698 twips.
    return QSize(int(std::ceil(m_design.width() * scale * m_tpp)),
                 int(std::ceil(m_design.height() * scale * m_tpp)));
}

QRect CaptionLabel::PixelsOf(int left, int top, const QSize &size) const
{
    // Example at 15 twips per pixel: left 100 and width 200 round to pixels 7 and 20, so 13 pixels
    // wide; a box starting at twip 300 starts at pixel 20, touching it without overlapping.
    const int l = qRound(double(left) / m_tpp);
    const int t = qRound(double(top) / m_tpp);
    return QRect(l, t, qRound(double(left + size.width()) / m_tpp) - l,
                 qRound(double(top + size.height()) / m_tpp) - t);
}

void CaptionLabel::Move(int left, int top)
{
    // Only the twips are kept; the pixels are worked out again from them in apply.
    m_left = left;
    m_top = top;
    apply();
}

// Accepting the press keeps it from reaching the page under the label.
void CaptionLabel::mousePressEvent(QMouseEvent *event) { event->accept(); }

void CaptionLabel::paintEvent(QPaintEvent *)
{
    // Nothing is painted for an empty caption or a widget with no area.
    if (text().isEmpty() || m_design.isEmpty() || width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    // The template's text shrunk into the box as a whole.
    if (m_scale < 1) {
        // The factor is also limited by the widget's real pixel size, so rounding in PixelsOf
        // never clips the ink. At a scale of 1 or more, the text is drawn at template size.
        const double s =
            std::min({m_scale, width() / m_design.width(), height() / m_design.height()});
        p.scale(s, s);
    }
    // Moving the ink's top-left corner to the origin brings ink above the baseline or left of the
    // pen into the widget.
    p.translate(-m_design.topLeft());
    p.drawText(QPointF(0, 0), text());
}

void CaptionLabel::apply()
{
    // The geometry is always derived from the twips held in the label, never read back from the
    // widget.
    setGeometry(PixelsOf(m_left, m_top, QSize(m_width, m_height)));
}

// ---------------------------------------------------------------------------------------------

PageField::PageField(int index, int tpp) : m_index(index), m_tpp(std::max(1, tpp)) {}

PageField::~PageField()
{
    // A widget going away hands nothing on any more.
    m_sink = nullptr;
    // The widgets are owned through QPointer: if a parent already deleted one, the pointer is null
    // and the delete does nothing. The caption goes first.
    delete m_caption.data();
    delete m_widget.data();
}

void PageField::AttachWidget(QWidget *widget, bool withCaption)
{
    // Callers attach their widget after a base constructor has run; the caption is created here
    // and not in the PageField constructor.
    m_widget = widget;
    widget->setMouseTracking(true);
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    // A press on a field belongs to the field only, never to the page under it.
    widget->setAttribute(Qt::WA_NoMousePropagation, true);
    if (withCaption) {
        widget->setToolTip(QString::fromUtf16(kFieldToolTip));
        // The caption is a sibling on the widget's parent (the page), not a child of the field
        // widget, so it is placed beside the field and not inside it.
        m_caption = new CaptionLabel(m_tpp, widget->parentWidget());
    }
}

// Every single-edge setter goes through SetGeometryTw, so clamping and the widget update happen in
// one place.
void PageField::SetLeft(int v) { SetGeometryTw(v, m_top, m_width, m_height); }
void PageField::SetTop(int v) { SetGeometryTw(m_left, v, m_width, m_height); }
void PageField::SetWidth(int v) { SetGeometryTw(m_left, m_top, v, m_height); }
void PageField::SetHeight(int v) { SetGeometryTw(m_left, m_top, m_width, v); }

void PageField::SetGeometryTw(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    // Negative sizes become 0; left and top may be negative.
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    ApplyGeometry();
}

void PageField::SetFont(const FieldFont &font)
{
    // An equal font skips ApplyLook.
    if (font == m_font)
        return;
    m_font = font;
    ApplyLook();
}

void PageField::SetLook(const FieldFont &font, quint32 color)
{
    // Only the low 24 bits count, so a colour with high bits set compares equal to the same colour
    // without them.
    color &= 0xFFFFFF;
    if (font == m_font && color == m_foreColor)
        return;
    m_font = font;
    m_foreColor = color;
    ApplyLook();
}

void PageField::SetForeColor(quint32 color)
{
    color &= 0xFFFFFF;
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    ApplyLook();
}

bool PageField::SetAlignment(int alignment)
{
    // The base accepts 0 to 2; out of range it changes nothing and returns false. Subclasses
    // narrow this range.
    if (alignment < 0 || alignment > 2)
        return false;
    m_alignment = alignment;
    ApplyLook();
    return true;
}

void PageField::SetSelected(bool on)
{
    if (on == m_selected)
        return;
    // ApplySelection runs only on an actual change.
    m_selected = on;
    ApplySelection();
}

void PageField::SetVisible(bool on)
{
    // A line field has neither widget nor caption, so this does nothing for it.
    if (m_widget)
        m_widget->setVisible(on);
    if (m_caption)
        m_caption->setVisible(on);
}

// Rounds to the nearest pixel: 1455 twips at 15 per pixel is 97 pixels, and 285 twips is 19.
int PageField::ToPx(int twips) const { return qRound(double(twips) / m_tpp); }

bool PageField::HandOn(QEvent *event)
{
    if (!m_sink)
        return false;
    // Only user input goes to the sink. Paint, resize, focus-out and every other type always reach
    // the widget.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
        return m_sink->FieldEvent(*this, event);
    default:
        return false;
    }
}

void PageField::ApplyGeometry()
{
    if (m_widget)
        m_widget->setGeometry(ToPx(m_left), ToPx(m_top), ToPx(m_width), ToPx(m_height));
}

void PageField::ApplyLook()
{
    // A line has no widget; its colour is used by Paint instead.
    if (!m_widget)
        return;
    m_widget->setFont(m_font.toQFont());
    SetTextColor(m_widget, m_foreColor);
}

// ---------------------------------------------------------------------------------------------

// The line edit of a value box: it hands each event to its box before it acts on it.
class ValueLineEdit::Edit : public QLineEdit
{
public:
    Edit(ValueLineEdit *box, QWidget *parent) : QLineEdit(parent), m_box(box) {}
    ValueLineEdit *box() const { return m_box; }

protected:
    bool event(QEvent *event) override
    {
        if (m_box) {
            // The order matters: the sink gets the event first, then beforeEvent puts the whole
            // value in when the event would edit, and only then does QLineEdit act on the event.
            if (m_box->BoxEvent(event))
                return true;
            m_box->beforeEvent(event);
        }
        return QLineEdit::event(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        // Coming back ends any moment away, so a later focus loss is judged afresh.
        if (m_box)
            m_box->m_awayForAMoment = false;
        QLineEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        if (m_box) {
            const Qt::FocusReason r = event->reason();
            // Focus going to a menu bar, a pop-up or another window counts as a moment away. Any
            // other reason is leaving for good, which shows the start again through left().
            m_box->m_awayForAMoment = r == Qt::MenuBarFocusReason || r == Qt::PopupFocusReason ||
                                      r == Qt::ActiveWindowFocusReason;
            if (!m_box->m_awayForAMoment)
                m_box->left();
            m_box->BoxFocusOut(event);
        }
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // While the box exists, the menu is built by throughWholeValue so each action works on the
        // whole value. Without the box, the line edit's standard menu is used.
        auto *menu = m_box ? new QMenu(this) : createStandardContextMenu();
        if (m_box)
            m_box->throughWholeValue(menu);
        // The menu deletes itself when closed; popup returns at once without waiting.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    // Gone first when the box is deleted before its widget.
    QPointer<ValueLineEdit> m_box;
};

// The line edit is created on parent. init then makes the box its child, so deleting the widget
// deletes the box.
ValueLineEdit::ValueLineEdit(QWidget *parent) : m_edit(new Edit(this, parent))
{
    init();
}

ValueLineEdit::ValueLineEdit(QComboBox *combo) : m_edit(new Edit(this, combo))
{
    init();
    // The combo box takes the line edit as its editor, with its length limit already raised by
    // init.
    combo->setLineEdit(m_edit);
}

ValueLineEdit::~ValueLineEdit() = default;

void ValueLineEdit::init()
{
    // The box goes with its widget.
    setParent(m_edit);
    // Qt's line edit keeps 32,767 characters unless told otherwise, and drops the rest unasked.
    m_edit->setMaxLength(std::numeric_limits<int>::max());
    // A change that does not come from here (the user's, a combo box's) makes what the box holds
    // the value.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        // m_setting is true only inside setShown, so only outside changes drop the kept value.
        // Example: a combo box picking an item replaces the text, and Value() then returns that
        // text and not the stale whole.
        if (!m_setting && m_startOnly) {
            m_startOnly = false;
            m_whole.clear();
        }
    });
}

QWidget *ValueLineEdit::widget() const { return m_edit; }

ValueLineEdit *ValueLineEdit::OfWidget(const QObject *widget)
{
    // Only this file's Edit passes the cast; any other object, or null, gives null.
    const auto *edit = dynamic_cast<const Edit *>(widget);
    return edit ? edit->box() : nullptr;
}

QString ValueLineEdit::Value() const { return m_startOnly ? m_whole : m_edit->text(); }

void ValueLineEdit::setShown(const QString &text)
{
    // The flag keeps the textChanged handler from treating this change as the user's.
    m_setting = true;
    m_edit->setText(text);
    m_setting = false;
}

void ValueLineEdit::SetValue(const QString &value)
{
    // Compared against the whole value, not against the shown start.
    const bool same = value == Value();
    // The box the clerk is in (its window's focus, also while a menu, a dialog or a message has
    // the keys) keeps its caret and selection when code sets the value it already holds: after a
    // print, a menu or a message the clerk's next key goes where the typing left off.
    if (same && (m_awayForAMoment || m_edit->window()->focusWidget() == m_edit))
        return;
    // Example: a 5,000-character value that differs from the current one is kept whole and shown
    // by its first 4,096 characters. Set again unchanged while the box already shows its start, it
    // only goes back to the first character.
    if (value.size() <= kShownWhole) {
        if (!same)
            setShown(value);
        m_startOnly = false;
        m_whole.clear();
    } else if (!same || !m_startOnly) {
        showStartOf(value);
    }
    // From its first character, whatever the box showed before.
    fromStart();
}

int ValueLineEdit::toShown(int pos) const
{
    // Positions inside the shown start stay the same. Example with 5,000 kept and 4,096 shown: 100
    // stays 100, 5,000 becomes 4,096, and 4,096 to 4,999 give -1.
    if (!m_startOnly)
        return pos;
    const int shown = int(m_edit->text().size());
    if (pos < shown)
        return pos;
    return pos == int(m_whole.size()) ? shown : -1;
}

int ValueLineEdit::toValue(int shownPos) const
{
    // The reverse mapping: any position at or past the shown end stands for the end of the value,
    // so 4,096 becomes 5,000.
    return m_startOnly && shownPos >= int(m_edit->text().size()) ? int(m_whole.size()) : shownPos;
}

int ValueLineEdit::anchor() const
{
    // QLineEdit offers no anchor getter; the anchor is whichever selection end the cursor is not
    // at.
    const int cursor = m_edit->cursorPosition();
    if (!m_edit->hasSelectedText())
        return cursor;
    return cursor == m_edit->selectionStart() ? m_edit->selectionEnd() : m_edit->selectionStart();
}

int ValueLineEdit::CursorPosition() const { return toValue(m_edit->cursorPosition()); }

int ValueLineEdit::AnchorPosition() const { return toValue(anchor()); }

bool ValueLineEdit::HasSelectedText() const { return m_edit->hasSelectedText(); }

int ValueLineEdit::SelectionStart() const
{
    return m_edit->hasSelectedText() ? toValue(m_edit->selectionStart()) : -1;
}

QString ValueLineEdit::SelectedText() const
{
    if (!m_edit->hasSelectedText())
        return QString();
    if (!m_startOnly)
        return m_edit->selectedText();
    const int from = toValue(m_edit->selectionStart());
    // A selection reaching the shown end runs to the value's end: 4,000 to 4,096 gives
    // m_whole.mid(4000, 1000), which is 1,000 characters.
    return m_whole.mid(from, toValue(m_edit->selectionEnd()) - from);
}

void ValueLineEdit::SetSelection(int start, int length)
{
    // Clamping in 64 bits keeps start plus length from overflowing int. Example: size 100, start
    // 90 and length 20 select 90 to 100; start 10 and length -5 gives setSelection(10, -5), which
    // selects backwards with the caret at 5.
    const qint64 size = Value().size();
    const int from = int(std::clamp<qint64>(start, 0, size));
    const int to = int(std::clamp<qint64>(qint64(from) + length, 0, size));
    int a = toShown(from);
    int c = toShown(to);
    // An end past the shown start cannot be selected there, so the whole value is put in and the
    // unmapped positions are used.
    if (a < 0 || c < 0) {
        showWhole();
        a = from;
        c = to;
    }
    if (a == c)
        m_edit->setCursorPosition(c);
    else
        m_edit->setSelection(a, c - a);
}

void ValueLineEdit::Insert(const QString &text)
{
    // Expanding first makes insert replace the selection within the whole value; showWhole carries
    // the selection over.
    showWhole();
    m_edit->insert(text);
}

bool ValueLineEdit::HasFrame() const { return m_edit->hasFrame(); }

void ValueLineEdit::SetFrame(bool on) { m_edit->setFrame(on); }

Qt::Alignment ValueLineEdit::Alignment() const { return m_edit->alignment(); }

void ValueLineEdit::SetAlignment(Qt::Alignment alignment) { m_edit->setAlignment(alignment); }

void ValueLineEdit::showWhole()
{
    if (!m_startOnly)
        return;
    const int shown = int(m_edit->text().size());
    // The caret and anchor are read before setShown, which replaces the text and with it the caret
    // and selection.
    const int cursor = m_edit->cursorPosition();
    const int from = anchor();
    // The kept value is emptied and m_startOnly cleared before setShown. From then on Value()
    // reads the line edit's text.
    const QString whole = std::exchange(m_whole, QString());
    m_startOnly = false;
    setShown(whole);
    // Example: 4,096 shown of 5,000: a caret at 4,096 moves to 5,000, and a caret at 10 stays at
    // 10.
    const auto at = [&](int p) { return p >= shown ? int(whole.size()) : p; };
    if (from == cursor)
        m_edit->setCursorPosition(at(cursor));
    else
        m_edit->setSelection(at(from), at(cursor) - at(from));
}

void ValueLineEdit::throughWholeValue(QMenu *menu)
{
    // The line edit's own texts, in the program's language.
    const auto add = [&](const char *text, QKeySequence::StandardKey key, bool enabled,
                         auto edit) {
        // Translating in the "QLineEdit" context picks up Qt's own translations of these labels
        // when they are installed. The shortcut follows the label after a tab.
        QString label = QCoreApplication::translate("QLineEdit", text);
        if (key != QKeySequence::UnknownKey)
            label += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(label);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, edit);
    };
    const bool writable = !m_edit->isReadOnly();
    const bool selection = m_edit->hasSelectedText();
    add("&Undo", QKeySequence::Undo, writable && m_edit->isUndoAvailable(), [this] {
        showWhole();
        m_edit->undo();
    });
    add("&Redo", QKeySequence::Redo, writable && m_edit->isRedoAvailable(), [this] {
        showWhole();
        m_edit->redo();
    });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, writable && selection, [this] {
        showWhole();
        m_edit->cut();
    });
    // Copy does not expand: SelectedText maps the selection through the whole value. Example:
    // Select All on a shown start, then Copy, puts all 5,000 characters on the clipboard.
    add("&Copy", QKeySequence::Copy, selection,
        [this] { QGuiApplication::clipboard()->setText(SelectedText()); });
    add("&Paste", QKeySequence::Paste,
        writable && !QGuiApplication::clipboard()->text().isEmpty(), [this] {
            showWhole();
            m_edit->paste();
        });
    add("Delete", QKeySequence::UnknownKey, writable && selection, [this] {
        showWhole();
        m_edit->del();
    });
    menu->addSeparator();
    // Enabled only when the text is not empty and not already fully selected.
    add("Select All", QKeySequence::SelectAll,
        !m_edit->text().isEmpty() && m_edit->selectedText().size() != m_edit->text().size(),
        [this] { m_edit->selectAll(); });
}

void ValueLineEdit::left()
{
    // A long value the clerk edited whole is shown by its start again, as one set by code.
    if (!m_startOnly && m_edit->text().size() > kShownWhole)
        showStartOf(m_edit->text());
    fromStart();
}

void ValueLineEdit::showStartOf(const QString &value)
{
    // The whole value and the flag are set before the start is shown, so Value() is right as soon
    // as the text changes.
    m_whole = value;
    m_startOnly = true;
    setShown(value.left(ShownStart(value)));
}

void ValueLineEdit::fromStart()
{
    // The caret of a box nobody types in is not seen; where it stands decides what the box shows.
    m_edit->setCursorPosition(0);
    // A line edit scrolls only as it paints, and from where it stood: scrolled along a longer
    // text, it would show the end of a shorter one, its first glyph cut. Painted once empty (on
    // the side, a box out of sight too), it stands at the start. Scrolled, the caret at the
    // first character stands left of where the text begins.
    const QRect caret = m_edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // When the caret's centre is at or right of where text begins, the view is not scrolled and
    // nothing more is needed.
    if (caret.center().x() >= m_edit->contentsRect().left() + kTextMargin)
        return;
    const QString shown = m_edit->text();
    // The blocker keeps the temporary empty text from reaching any textChanged listener, not only
    // this box's own handler.
    const QSignalBlocker blocker(m_edit);
    setShown(QString());
    QImage side(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Rendering a single pixel into a throwaway image makes the line edit lay out the empty text,
    // which resets its scroll to the start; then the text and caret are put back.
    m_edit->render(&side, QPoint(), QRegion(0, 0, 1, 1));
    setShown(shown);
    m_edit->setCursorPosition(0);
}

void ValueLineEdit::beforeEvent(QEvent *event)
{
    // A box that already holds its whole value needs no expansion.
    if (!m_startOnly)
        return;
    bool edits = false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Keys that only move the focus or hold a modifier change nothing.
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Every other key, arrows and shortcuts included, puts the whole value in before it acts.
        edits = key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Shift &&
                key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta &&
                key != Qt::Key_AltGr && key != Qt::Key_CapsLock && key != Qt::Key_NumLock;
        break;
    }
    case QEvent::InputMethod:
    case QEvent::Drop:
        edits = true;
        break;
    case QEvent::MouseButtonRelease:
        // The middle button pastes the selection of the window system.
        edits = static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton;
        break;
    default:
        break;
    }
    if (edits)
        showWhole();
}

TextBox::TextBox(PageField *field, QWidget *parent) : ValueLineEdit(parent), m_field(field) {}

TextBox *TextBox::OfWidget(const QObject *widget)
{
    return qobject_cast<TextBox *>(ValueLineEdit::OfWidget(widget));
}

// Every event goes to the field's HandOn, which forwards only the input types to the sink.
bool TextBox::BoxEvent(QEvent *event) { return m_field->HandOn(event); }

void TextBox::BoxFocusOut(QFocusEvent *event)
{
    // Unlike the moment-away test in focusOutEvent, focus going to the menu bar does emit
    // lostFocus.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit lostFocus();
}

TextField::TextField(int index, int tpp, QWidget *page) : PageField(index, tpp)
{
    // The box is created before AttachWidget, which takes its line edit as the field's widget and
    // adds a caption.
    m_box = new TextBox(this, page);
    AttachWidget(m_box->widget(), true);
    // The default size is 1455 by 285 twips, 97 by 19 pixels at 15 per pixel. ApplyLook is called
    // here so it reaches TextField's override, which a call made while PageField was being built
    // would not.
    m_width = 1455;
    m_height = 285;
    ApplyGeometry();
    ApplyLook();
}

// The box goes with its widget.
TextBox *TextField::Box() const { return m_widget ? m_box : nullptr; }

// A field whose widget is gone reads as empty text.
QString TextField::Text() const { return Box() ? Box()->Value() : QString(); }

void TextField::SetText(const QString &text)
{
    if (Box())
        Box()->SetValue(text);
}

void TextField::SetBorderStyle(int style)
{
    // Only 0 and 1 are accepted; other values change nothing.
    if (style != 0 && style != 1)
        return;
    m_borderStyle = style;
    if (Box())
        Box()->SetFrame(style == 1);
}

void TextField::ApplySelection()
{
    if (!m_widget)
        return;
    // Selected grey, normal white (which also takes away a relation colour).
    QPalette pal = m_widget->palette();
    // Base is the role the line edit fills its background with.
    pal.setColor(QPalette::Base, m_selected ? QColor(0xD0, 0xD0, 0xD0) : QColor(Qt::white));
    m_widget->setPalette(pal);
}

void TextField::ApplyLook()
{
    PageField::ApplyLook();
    if (Box()) {
        // The text is always centred vertically; the field's alignment sets only the horizontal
        // part.
        Box()->SetAlignment(HorizontalAlignment(m_alignment) | Qt::AlignVCenter);
        Box()->SetFrame(m_borderStyle == 1);
    }
}

// ---------------------------------------------------------------------------------------------

CheckField::CheckField(int index, int tpp, QWidget *page) : PageField(index, tpp)
{
    auto *box = new FieldCheckBox(this, page);
    // Tristate stays off until SetValue is given 2.
    box->setTristate(false);
    AttachWidget(box, true);
    m_width = kCheckBoxWidth;
    m_height = kCheckBoxHeight;
    ApplyGeometry();
    ApplyLook();
}

// m_widget holds the FieldCheckBox attached in the constructor, or null once it is deleted.
QCheckBox *CheckField::Box() const { return static_cast<QCheckBox *>(m_widget.data()); }

int CheckField::Value() const
{
    // A field without its widget reads as 0.
    if (!Box())
        return 0;
    switch (Box()->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CheckField::SetValue(int value)
{
    // Values outside 0 to 2 are ignored.
    if (!Box() || value < 0 || value > 2)
        return;
    // Once on, tristate stays on for later values of 0 or 1, so the user's clicks then also pass
    // through the partial state.
    if (value == 2)
        Box()->setTristate(true);
    Box()->setCheckState(value == 1 ? Qt::Checked
                                    : (value == 2 ? Qt::PartiallyChecked : Qt::Unchecked));
}

bool CheckField::SetAlignment(int alignment)
{
    // A check box accepts only 0 and 1; centre (2) is refused.
    if (alignment != 0 && alignment != 1)
        return false;
    m_alignment = alignment;
    ApplyLook();
    return true;
}

void CheckField::ApplySelection()
{
    if (auto *box = static_cast<FieldCheckBox *>(Box())) {
        // The flat look is drawn by FieldCheckBox::paintEvent, so a repaint is asked for.
        box->flat = m_selected;
        box->update();
    }
}

void CheckField::ApplyLook()
{
    PageField::ApplyLook();
    if (Box())
        Box()->setLayoutDirection(m_alignment == 1 ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---------------------------------------------------------------------------------------------

PictureBox::PictureBox(PageField *field, QWidget *parent) : QWidget(parent), m_field(field) {}

bool PictureBox::event(QEvent *event)
{
    // Every event goes through the field's sink first, as in the other field widgets.
    return m_field->HandOn(event) || QWidget::event(event);
}

const QImage &PictureBox::Picture() const
{
    if (m_draw) {
        // The drawer is moved out and cleared before the call, so each SetPictureLater draws at
        // most once, at the box's size when first asked; later resizes only stretch that image.
        const auto draw = std::move(m_draw);
        m_draw = nullptr;
        m_picture = draw(size());
    }
    return m_picture;
}

void PictureBox::SetPicture(const QImage &picture)
{
    // Dropping a pending drawer keeps an older, lazy picture from replacing this one.
    m_draw = nullptr;
    m_picture = picture;
    update();
}

void PictureBox::SetPictureLater(std::function<QImage(const QSize &size)> draw)
{
    // The old picture is cleared, so nothing stale shows before the new one is drawn.
    m_picture = QImage();
    m_draw = std::move(draw);
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (const QImage &picture = Picture(); !picture.isNull())
        p.drawImage(QRectF(rect()), picture);
    // The selection frame comes from the field's state, which is why PictureField::ApplySelection
    // only asks for a repaint.
    if (m_field && m_field->Selected()) {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

PictureField::PictureField(int index, int tpp, QWidget *page) : PageField(index, tpp)
{
    AttachWidget(new PictureBox(this, page), true);
    // The default size is 1455 by 855 twips.
    m_width = 1455;
    m_height = 855;
    ApplyGeometry();
    ApplyLook();
}

PictureBox *PictureField::Box() const { return static_cast<PictureBox *>(m_widget.data()); }

void PictureField::ApplySelection()
{
    if (Box())
        Box()->update();
}

// ---------------------------------------------------------------------------------------------

LineField::LineField(int index, int tpp, QWidget *page) : PageField(index, tpp), m_page(page)
{
    m_foreColor = 0;
}

void LineField::SetPoints(int x1, int y1, int x2, int y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    // The bounding box follows from the points: (100, 200) to (40, 50) gives left 40, top 50,
    // width 60 and height 150.
    m_left = std::min(x1, x2);
    m_top = std::min(y1, y2);
    m_width = std::abs(x2 - x1);
    m_height = std::abs(y2 - y1);
    Changed();
}

void LineField::SetBorderWidth(double w)
{
    // NaN and widths below 0.5 are refused.
    if (!(w >= 0.5))
        return;
    m_borderWidth = w;
    Changed();
}

void LineField::SetBorderStyle(int style)
{
    // 0 to 6 are accepted; Paint draws 1, 6 and any other unlisted value solid.
    if (style < 0 || style > 6)
        return;
    m_borderStyle = style;
    Changed();
}

void LineField::SetBorderColor(quint32 color)
{
    // Only the low 24 bits are kept, as for the other fields' colours.
    m_foreColor = color & 0xFFFFFF;
    Changed();
}

void LineField::Paint(QPainter &p) const
{
    Qt::PenStyle style = Qt::SolidLine;
    switch (m_borderStyle) {
    // Style 0 draws nothing at all.
    case 0: style = Qt::NoPen; break;
    case 2: style = Qt::DashLine; break;
    case 3: style = Qt::DotLine; break;
    case 4: style = Qt::DashDotLine; break;
    case 5: style = Qt::DashDotDotLine; break;
    default: break;
    }
    QPen pen(store::VbToQColor(m_selected ? kSelectionGrey : m_foreColor));
    // Widths below 1, such as 0.5, are drawn 1 pixel wide.
    pen.setWidthF(std::max(1.0, m_borderWidth));
    pen.setStyle(style);
    // Saving and restoring keeps the caller's pen for whatever the page paints next.
    p.save();
    p.setPen(pen);
    // The end points are divided by twips per pixel without rounding, unlike widget geometry.
    p.drawLine(QPointF(double(m_x1) / m_tpp, double(m_y1) / m_tpp),
               QPointF(double(m_x2) / m_tpp, double(m_y2) / m_tpp));
    p.restore();
}

void LineField::Changed()
{
    // The whole page repaints, since the line is part of the page's own painting.
    if (m_page)
        m_page->update();
}

// ---------------------------------------------------------------------------------------------

LabelField::LabelField(int index, int tpp, QWidget *page) : PageField(index, tpp)
{
    // A label has no caption of its own and wraps its plain text.
    auto *label = new FieldLabel(this, page);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AttachWidget(label, false);
    m_width = 1455;
    m_height = 285;
    ApplyGeometry();
    ApplyLook();
}

QLabel *LabelField::Box() const { return static_cast<QLabel *>(m_widget.data()); }

QString LabelField::CaptionText() const { return Box() ? Box()->text() : QString(); }

void LabelField::SetCaptionText(const QString &text)
{
    if (Box())
        Box()->setText(text);
}

void LabelField::ApplySelection()
{
    if (Box()) {
        // A selected label shows a plain 1-pixel box frame; otherwise it has no frame.
        Box()->setFrameStyle(m_selected ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
        Box()->setLineWidth(1);
    }
}

void LabelField::ApplyLook()
{
    PageField::ApplyLook();
    // Label text always starts at the top; the alignment sets only the horizontal part.
    if (Box())
        Box()->setAlignment(HorizontalAlignment(m_alignment) | Qt::AlignTop);
}

// Otherwise the integer value of the field's FieldKind.
int GetCtlClas(const PageField *ctl) { return ctl ? int(ctl->Kind()) : 0; }

} // namespace page
