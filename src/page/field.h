#pragma once
// The fields on the page. Each field is a small model object (its kind, its index k*1000+n, the
// grid row it is bound to, its geometry in whole twips of the page, its font, colour and
// alignment) that owns the widget showing it. The twips are the truth: widgets get whole pixels
// from them and are never read back, so a field does not drift when it is moved and saved.
// Lines have no widget; the page paints them.

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "values/fieldkind.h"

#include <functional>

class QComboBox;
class QFocusEvent;
class QMenu;
class QPainter;

namespace page {

using values::FieldKind;
using values::kKindCount;
// Room in the index scheme for each kind: indexes k*1000+1 .. k*1000+999.
inline constexpr int kMaxFieldsPerKind = 999;

// The design defaults of the templates every field is made from.
inline constexpr const char16_t *kFieldToolTip = u"点击右键可设置、添加、复制或删除输入框。";
inline constexpr const char16_t *kTemplateCaption = u"标签";
inline constexpr const char16_t *kTemplateFont = u"宋体";
inline constexpr double kTemplateFontSize = 9;
inline constexpr int kCheckBoxWidth = 255;  // twips; check boxes keep the template's size
inline constexpr int kCheckBoxHeight = 255;
// The selection grey of a selected line.
inline constexpr quint32 kSelectionGrey = 0xD0D0D0;

struct FieldFont
{
    QString name = QString::fromUtf16(kTemplateFont);
    double size = kTemplateFontSize; // points as shown on the page (zoom applied)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethru = false;

    QFont toQFont() const;
    bool operator==(const FieldFont &) const = default;
};

class PageField;

// Where the widget of a field hands on what the user does to it (the registry of its page),
// before the widget itself acts on it: true when the event was taken and the widget must leave
// it.
class FieldEventSink
{
public:
    virtual bool FieldEvent(PageField &field, QEvent *event) = 0;

protected:
    ~FieldEventSink() = default;
};

// The prompt label LL of a field of kind 0-2: as large as the ink of its text, placed beside its
// field. Its text is the template's font scaled by the label's scale, drawn as a picture of the
// text at the template's size: its box is the template's box times the scale, whatever sizes the
// font offers at that scale, so that it keeps its place between the fields it was laid out among.
class CaptionLabel : public QLabel
{
    Q_OBJECT
public:
    CaptionLabel(int tpp, QWidget *parent);
    // Sets the caption and measures it (twips).
    void SetCaption(const QString &text);
    QString Caption() const { return text(); }
    // The size against the template's (1 = the template's 9 points); the label is measured
    // again at it. A scale that is no positive number counts as 1.
    double Scale() const { return m_scale; }
    void SetScale(double scale);
    // The label's size at a scale, twips.
    QSize SizeAt(double scale) const;
    // The pixels a box at left, top of that size (twips) covers on the page: both edges rounded,
    // so that labels and fields whose twips touch do not overlap in pixels.
    QRect PixelsOf(int left, int top, const QSize &size) const;
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void Move(int left, int top);

protected:
    // A press on a caption starts nothing on the page.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void measure();
    void apply();
    int m_tpp;
    double m_scale = 1;
    // The ink of the text at the template's size, pixels from the start of its baseline.
    QRectF m_design;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
};

class PageField
{
public:
    virtual ~PageField();
    PageField(const PageField &) = delete;
    PageField &operator=(const PageField &) = delete;

    virtual FieldKind Kind() const = 0;
    int Index() const { return m_index; }
    // The field's row in the field grid (the control's tag).
    int Row() const { return m_row; }
    void SetRow(int row) { m_row = row; }

    // Geometry in twips of the page: left, top, width, height (a line: see LineField).
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetGeometryTw(int left, int top, int width, int height);

    const FieldFont &Font() const { return m_font; }
    void SetFont(const FieldFont &font);
    // Font and colour at once.
    void SetLook(const FieldFont &font, quint32 color);
    // Text colour (a line: its colour), 0x00BBGGRR.
    quint32 ForeColor() const { return m_foreColor; }
    void SetForeColor(quint32 color);
    // 0 left, 1 right, 2 centre.
    int Alignment() const { return m_alignment; }
    virtual bool SetAlignment(int alignment);

    // The selection and the look it gives: a grey text box, a flat check box, a bordered
    // picture or label, a grey line.
    bool Selected() const { return m_selected; }
    void SetSelected(bool on);
    // The designer's pointer code (0 default, 2 cross, 5 move, 8 size).
    int PointerMode() const { return m_pointerMode; }
    void SetPointerMode(int mode) { m_pointerMode = mode; }

    // The widget showing the field (none for a line) and its prompt label (kinds 0-2).
    QWidget *Widget() const { return m_widget; }
    CaptionLabel *Caption() const { return m_caption; }
    void SetVisible(bool on);

    int Tpp() const { return m_tpp; }
    int ToPx(int twips) const;

    // The sink the field's widget hands its key, mouse, focus and input-method events to.
    void SetEventSink(FieldEventSink *sink) { m_sink = sink; }
    // Called by the field's widget for each event it gets; true when the sink took it.
    bool HandOn(QEvent *event);

protected:
    PageField(int index, int tpp);
    void AttachWidget(QWidget *widget, bool withCaption);
    virtual void ApplyGeometry();
    virtual void ApplyLook();
    virtual void ApplySelection() {}

    int m_index;
    int m_tpp;
    int m_row = 0;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    FieldFont m_font;
    quint32 m_foreColor = 0;
    int m_alignment = 0;
    bool m_selected = false;
    int m_pointerMode = 0;
    QPointer<QWidget> m_widget;
    QPointer<CaptionLabel> m_caption;
    FieldEventSink *m_sink = nullptr;
};

// The box of a value of any length, typed, pasted or set. A line edit lays out its whole text at
// every change and paint, a few megabytes for seconds: a value longer than kShownWhole characters
// is kept beside the box, which shows only its start until it is edited. The first key,
// input-method text, drop or middle click that reaches the box then puts the whole value into
// it, so that an edit always edits the whole value.
//
// The line edit is the box's own: code reaches the value only through the few edits below, each
// of which keeps the whole value, never through the line edit's text, which may be only the
// start. Positions are characters of the whole value. A value set by code shows from its first
// character, but for the one the box the clerk is in already holds; the clerk's own edits leave
// the caret where they put it. The box lives as long as its widget.
class ValueLineEdit : public QObject
{
    Q_OBJECT
public:
    static constexpr int kShownWhole = 4096;

    // A box on parent.
    explicit ValueLineEdit(QWidget *parent);
    // The edit box of an editable combo box.
    explicit ValueLineEdit(QComboBox *combo);
    ~ValueLineEdit() override;

    // The box as a widget: its place, look and focus, and where the user's events go.
    QWidget *widget() const;
    // The box whose widget this is, or none.
    static ValueLineEdit *OfWidget(const QObject *widget);

    // The whole value (not only what the box shows).
    QString Value() const;
    // Puts the whole value in and shows it from its first character, caret and selection gone
    // (as a field the clerk leaves shows it); the box the clerk is in keeps its caret when the
    // value is the one it holds.
    void SetValue(const QString &value);
    // Whether the box shows only the start of its value.
    bool ShowsStart() const { return m_startOnly; }

    // The caret and the selection, in the whole value.
    int CursorPosition() const;
    // The other end of the selection (the caret without one).
    int AnchorPosition() const;
    bool HasSelectedText() const;
    // Where the selection starts (-1 without one) and what it holds, of the whole value.
    int SelectionStart() const;
    QString SelectedText() const;
    // Selects length characters from start (a negative length selects backwards, the caret at
    // the start of the selection); length 0 puts the caret at start. Both ends are kept inside
    // the value.
    void SetSelection(int start, int length);
    // Puts text in place of the selection, or at the caret without one; the caret follows it.
    void Insert(const QString &text);

    bool HasFrame() const;
    void SetFrame(bool on);
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment alignment);

protected:
    // Each event the box's widget gets, before the widget acts on it: true when it was taken
    // and the widget must leave it.
    virtual bool BoxEvent(QEvent *) { return false; }
    // The box's widget lost the focus (after the line edit handled it).
    virtual void BoxFocusOut(QFocusEvent *) {}

private:
    class Edit;

    void init();
    // The line edit's own context menu with each of its edits going through the whole value:
    // the start a box shows is never what an edit keeps.
    void throughWholeValue(QMenu *menu);
    // The box was left for good: it shows its value from the first character again.
    void left();
    // Keeps value whole aside and shows its start (a value longer than a box shows).
    void showStartOf(const QString &value);
    // Caret and view at the first character.
    void fromStart();
    // Before the line edit acts on an event: an edit of a box that shows the start of its value
    // puts the whole value in first.
    void beforeEvent(QEvent *event);
    // Puts the whole value into a box that shows its start. The caret and the selection stay
    // where they were; one at the end of the start stands at the end of the value after it.
    void showWhole();
    void setShown(const QString &text);
    // A position of the whole value as the box holds it, or -1 when the box shows only the start
    // and the position lies beyond it.
    int toShown(int pos) const;
    int toValue(int shownPos) const;
    int anchor() const;

    Edit *m_edit;
    QString m_whole; // the value while the box shows its start
    bool m_startOnly = false;
    bool m_setting = false;
    // The focus went to a menu, a pop-up or another window and comes back here.
    bool m_awayForAMoment = false;
};

// The editor of a text field (TT).
class TextBox : public ValueLineEdit
{
    Q_OBJECT
public:
    TextBox(PageField *field, QWidget *parent);
    PageField *Field() const { return m_field; }
    // The text box whose widget this is, or none.
    static TextBox *OfWidget(const QObject *widget);

signals:
    // The user left the field (not a window switch or a pop-up).
    void lostFocus();

protected:
    bool BoxEvent(QEvent *event) override;
    void BoxFocusOut(QFocusEvent *event) override;

private:
    PageField *m_field;
};

class TextField : public PageField
{
public:
    TextField(int index, int tpp, QWidget *page);
    FieldKind Kind() const override { return FieldKind::Text; }
    TextBox *Box() const;
    // The whole text as it stands, of any length; line breaks are CR LF.
    QString Text() const;
    void SetText(const QString &text);
    // 0 none, 1 a single line.
    int BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int style);

protected:
    void ApplyLook() override;
    void ApplySelection() override;

private:
    TextBox *m_box;
    int m_borderStyle = 1;
};

class CheckField : public PageField
{
public:
    CheckField(int index, int tpp, QWidget *page);
    FieldKind Kind() const override { return FieldKind::Check; }
    QCheckBox *Box() const;
    // 0 unchecked, 1 checked, 2 greyed.
    int Value() const;
    void SetValue(int value);
    // A check box has its box on the left (0) or the right (1).
    bool SetAlignment(int alignment) override;

protected:
    void ApplyLook() override;
    void ApplySelection() override;
};

// The widget of a picture or barcode field: its picture stretched over it.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    PictureBox(PageField *field, QWidget *parent);
    PageField *Field() const { return m_field; }
    const QImage &Picture() const;
    void SetPicture(const QImage &picture);
    // The picture is drawn (for the box's size then) only once it is shown or asked for: a box
    // that is not being redrawn, as during a batch print, does not draw every value it holds.
    void SetPictureLater(std::function<QImage(const QSize &size)> draw);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PageField *m_field;
    mutable QImage m_picture;
    mutable std::function<QImage(const QSize &)> m_draw;
};

class PictureField : public PageField
{
public:
    PictureField(int index, int tpp, QWidget *page);
    FieldKind Kind() const override { return FieldKind::Picture; }
    PictureBox *Box() const;
    // A picture file path when it holds ".", otherwise the text of a barcode.
    QString LinkItem() const { return m_linkItem; }
    void SetLinkItem(const QString &item) { m_linkItem = item; }
    bool SetAlignment(int) override { return false; }

protected:
    void ApplySelection() override;

private:
    QString m_linkItem;
};

class LineField : public PageField
{
public:
    LineField(int index, int tpp, QWidget *page);
    FieldKind Kind() const override { return FieldKind::Line; }
    // End points in twips of the page.
    int X1() const { return m_x1; }
    int Y1() const { return m_y1; }
    int X2() const { return m_x2; }
    int Y2() const { return m_y2; }
    void SetPoints(int x1, int y1, int x2, int y2);
    void SetX1(int v) { SetPoints(v, m_y1, m_x2, m_y2); }
    void SetY1(int v) { SetPoints(m_x1, v, m_x2, m_y2); }
    void SetX2(int v) { SetPoints(m_x1, m_y1, v, m_y2); }
    void SetY2(int v) { SetPoints(m_x1, m_y1, m_x2, v); }
    // Width in pixels as shown; 1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot.
    double BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(double w);
    int BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int style);
    // The colour the line is drawn in (the selection grey while selected).
    quint32 BorderColor() const { return m_foreColor; }
    void SetBorderColor(quint32 color);
    bool SetAlignment(int) override { return false; }

    void Paint(QPainter &p) const;

protected:
    void ApplySelection() override { Changed(); }

private:
    void Changed();
    QPointer<QWidget> m_page;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    double m_borderWidth = 1;
    int m_borderStyle = 1;
};

class LabelField : public PageField
{
public:
    LabelField(int index, int tpp, QWidget *page);
    FieldKind Kind() const override { return FieldKind::Label; }
    QLabel *Box() const;
    QString CaptionText() const;
    void SetCaptionText(const QString &text);

protected:
    void ApplyLook() override;
    void ApplySelection() override;
};

// The field kind of a control; no control gives 0 (test for null first where it matters).
int GetCtlClas(const PageField *ctl);

} // namespace page
