/*
 * FieldRegistry owns each page field in m_fields, one list per kind, and gives the n-th field of
 * kind k the index k*1000+n. It answers look-ups between indexes, widgets, grid rows and IDs by
 * reading the context's field grid. AddCtl creates fields on the page widget and wires their
 * widget signals, and FieldEvent turns the widgets' events into signals that carry a taken flag.
 * The edit methods keep a field and its grid row in step by calling RowToCtl or CtlToRow after
 * each change. FitCaptions places the prompt labels and shrinks them clear of other boxes, while
 * Record and PutRecord move values between kinds 0..2 and a FieldRecord of the cached layout.
 */
#include "page/registry.h"

#include "page/fieldrow.h"
#include "page/fieldvalue.h"
#include "page/rowsync.h"
#include "store/model/fmtstore.h"
#include "store/model/gridmodel.h"
#include "store/core/helpers.h"
#include "store/core/vb.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <iterator>

namespace page {

FieldRegistry::FieldRegistry(store::AppContext &ctx, QWidget *page, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_page(page)
{
    // Twips per pixel is 1440 over the logical dpi, rounded and at least 1: 96 dpi gives 15, 120
    // dpi gives 12; without a page or a dpi the default 15 stays.
    if (page && page->logicalDpiX() > 0)
        m_tpp = std::max(1, qRound(1440.0 / page->logicalDpiX()));
}

FieldRegistry::~FieldRegistry()
{
    // Going through UnloadAllCtl clears focus under a ReloadGuard before the widgets are
    // destroyed.
    UnloadAllCtl();
}

store::FlexGridModel *FieldRegistry::Grid() const
{
    return m_ctx.FieldGrid();
}

double FieldRegistry::Scale() const
{
    return store::PageScale(m_ctx.PageWidth(), m_ctx.Wid());
}

double FieldRegistry::Zoom() const
{
    // Without a frame or page width there is no ratio yet, so the zoom is 1 rather than a division
    // by zero.
    if (m_ctx.FrameWidth() <= 0 || m_ctx.PageWidth() <= 0)
        return 1.0;
    return m_ctx.PageWidth() / m_ctx.FrameWidth();
}

double FieldRegistry::CaptionScale() const
{
    // The prompt labels were placed among the fields at the template's size on the page of the
    // screen the format was saved on (the fonts' screen factor tells its frame's width), and on
    // no larger page than that of the screen formats are made for. On a smaller page (a small
    // window, a zoom out, a scaled screen) they shrink with it as the fields' fonts do, so that
    // they keep their places between the fields; on a larger one they keep the template's size.
    double s = Zoom() * m_ctx.FmtZoom();
    // The scale is also capped by the page width over the width of the layout screen's frame.
    if (m_ctx.PageWidth() > 0)
        s = std::min(s, m_ctx.PageWidth() /
                            (store::kLayoutScreenTwips - store::kScreenFrameMarginTwips));
    // A result of 1 or more, or of 0 or less, gives 1, so labels never grow past the template
    // size.
    return s > 0 && s < 1 ? s : 1.0;
}

void FieldRegistry::ResetCtlCount()
{
    UnloadAllCtl();
}

void FieldRegistry::UnloadAllCtl()
{
    // While the guard lives Reloading() is true, so the lostFocus handler connected in AddCtl
    // emits no textLostFocus for fields being removed.
    ReloadGuard guard(*this);
    // A focused field that goes away must not run its leave-the-field handling.
    if (QWidget *focus = QApplication::focusWidget()) {
        for (const auto &kind : m_fields)
            for (const auto &f : kind)
                if (f->Widget() == focus)
                    focus->clearFocus();
    }
    // Clearing each list destroys its fields; every count becomes 0, so the next AddCtl of a kind
    // starts again at n = 1.
    for (auto &kind : m_fields)
        kind.clear();
}

PageField *FieldRegistry::AddCtl(int kind, int row)
{
    // m_page is a QPointer, so a destroyed page also refuses new fields.
    if (kind < 0 || kind >= kKindCount || !m_page)
        return nullptr;
    auto &list = m_fields[size_t(kind)];
    if (int(list.size()) >= kMaxFieldsPerKind)
        return nullptr;
    // n is the count plus one, which keeps indexes without gaps: a second check field (kind 1)
    // gets 1002.
    const int index = kind * 1000 + int(list.size()) + 1;
    std::unique_ptr<PageField> field;
    switch (FieldKind(kind)) {
    case FieldKind::Text: {
        auto text = std::make_unique<TextField>(index, m_tpp, m_page);
        // The index, not the field pointer, is captured; the signal is dropped while the page is
        // rebuilt.
        connect(text->Box(), &TextBox::lostFocus, this, [this, index] {
            if (!Reloading())
                emit textLostFocus(index);
        });
        field = std::move(text);
        break;
    }
    case FieldKind::Check: {
        auto check = std::make_unique<CheckField>(index, m_tpp, m_page);
        // toggled fires for programmatic changes too, so checkToggled does as well.
        connect(check->Box(), &QCheckBox::toggled, this,
                [this, index](bool ticked) { emit checkToggled(index, ticked); });
        field = std::move(check);
        break;
    }
    case FieldKind::Picture:
        field = std::make_unique<PictureField>(index, m_tpp, m_page);
        break;
    case FieldKind::Line: {
        auto line = std::make_unique<LineField>(index, m_tpp, m_page);
        // A new line starts with a black border colour.
        line->SetBorderColor(0);
        field = std::move(line);
        break;
    }
    case FieldKind::Label:
        field = std::make_unique<LabelField>(index, m_tpp, m_page);
        break;
    }
    field->SetRow(row);
    // With the registry as event sink, the widget hands its events to FieldEvent before acting on
    // them.
    field->SetEventSink(this);
    field->SetVisible(true);
    // Labels and prompt labels lie under the typed fields.
    if (field->Kind() == FieldKind::Label && field->Widget())
        field->Widget()->lower();
    if (field->Caption())
        field->Caption()->lower();
    // The field is heap-owned by its unique_ptr, so the returned pointer outlives later
    // reallocations of the list and stays valid until the field is removed.
    list.push_back(std::move(field));
    return list.back().get();
}

bool FieldRegistry::FieldEvent(PageField &field, QEvent *event)
{
    // Nothing after an emit touches the field: a handler may have rebuilt the page.
    bool taken = false;
    // Key and input-method signals exist only for text fields; for other kinds text stays null and
    // those events pass untouched.
    auto *text = field.Kind() == FieldKind::Text ? static_cast<TextField *>(&field) : nullptr;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (text)
            emit textKeyPressed(text, static_cast<QKeyEvent *>(event), taken);
        break;
    case QEvent::InputMethod:
        if (text)
            emit textInputMethod(text, static_cast<QInputMethodEvent *>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        using MouseSignal = void (FieldRegistry::*)(PageField *, QMouseEvent *, bool &);
        // The member-signal pointer is chosen by event type; a release is the remaining case.
        const MouseSignal signal = event->type() == QEvent::MouseButtonPress
                                       ? &FieldRegistry::fieldMousePressed
                                   : event->type() == QEvent::MouseButtonDblClick
                                       ? &FieldRegistry::fieldDoubleClicked
                                   : event->type() == QEvent::MouseMove
                                       ? &FieldRegistry::fieldMouseMoved
                                       : &FieldRegistry::fieldMouseReleased;
        // taken goes to the handlers by reference; whatever a handler leaves in it is returned,
        // and true makes the widget skip its own handling.
        emit(this->*signal)(&field, static_cast<QMouseEvent *>(event), taken);
        break;
    }
    case QEvent::FocusIn:
        // Focus is only reported; taken stays false so the widget handles focus normally.
        emit fieldFocused(&field, static_cast<QFocusEvent *>(event)->reason());
        break;
    default:
        break;
    }
    return taken;
}

int FieldRegistry::CtlCount(int kind) const
{
    if (kind < 0 || kind >= kKindCount)
        return 0;
    return int(m_fields[size_t(kind)].size());
}

PageField *FieldRegistry::GetCtlByIdx(int index) const
{
    // 2005 splits into kind 2 and n 5 and reads list[4]; n 0 (a template) or past the count gives
    // nullptr.
    if (index < 0 || index >= kKindCount * 1000)
        return nullptr;
    const int kind = index / 1000;
    const int n = index % 1000;
    const auto &list = m_fields[size_t(kind)];
    if (n < 1 || n > int(list.size()))
        return nullptr;
    return list[size_t(n - 1)].get();
}

int FieldRegistry::LastCtlIdx(int kind) const
{
    // An unknown kind gives FirstCtlIdx - 1, so a loop from FirstCtlIdx to LastCtlIdx runs zero
    // times.
    if (kind < 0 || kind >= kKindCount)
        return FirstCtlIdx(kind) - 1;
    return kind * 1000 + CtlCount(kind);
}

std::vector<PageField *> FieldRegistry::AllFields() const
{
    std::vector<PageField *> all;
    for (const auto &kind : m_fields)
        for (const auto &f : kind)
            all.push_back(f.get());
    return all;
}

PageField *FieldRegistry::FieldOfWidget(const QObject *widget) const
{
    PageField *f = nullptr;
    // Text and picture boxes know their field directly; any other widget is matched by a walk over
    // every field.
    if (const TextBox *t = TextBox::OfWidget(widget))
        f = t->Field();
    else if (const auto *p = qobject_cast<const PictureBox *>(widget))
        f = p->Field();
    else
        for (PageField *c : AllFields())
            if (c->Widget() == widget) {
                f = c;
                break;
            }
    // The field must still be the one listed under its index here, otherwise the answer is
    // nullptr.
    return f && GetCtlByIdx(f->Index()) == f ? f : nullptr;
}

store::FieldRow FieldRegistry::RowOf(const PageField *ctl) const
{
    const store::FlexGridModel *grid = Grid();
    if (!ctl || !grid)
        return store::FieldRow();
    return store::ReadFieldRow(*grid, ctl->Row());
}

std::optional<qint32> FieldRegistry::GetCtlID(const PageField *ctl) const
{
    // Asked for every field of every record of a batch: only the ID's cell is read.
    const store::FlexGridModel *grid = Grid();
    if (!ctl || !grid)
        return std::nullopt;
    // Only the ID cell is read, not the whole row.
    return store::ReadFieldRowId(*grid, ctl->Row()).Long();
}

int FieldRegistry::GetCtlDir(const PageField *ctl) const
{
    return RowOf(ctl).dir;
}

double FieldRegistry::GetCtlCash(const PageField *ctl) const
{
    const store::FlexGridModel *grid = Grid();
    if (!ctl || !grid)
        return 0.0;
    // A cash cell that is no number counts as 0.
    return store::ReadFieldRowCash(*grid, ctl->Row()).Number().value_or(0.0);
}

qint32 FieldRegistry::GetRCtl(const PageField *ctl) const
{
    const store::FieldRow f = RowOf(ctl);
    // rctl 4 gives 4; rctl 0 with rctl1 -3 gives -3.
    const qint32 r = f.rctl.Long().value_or(0);
    if (r >= 1)
        return r;
    return f.rctl1.Long().value_or(0);
}

qint32 FieldRegistry::GetRCtl1(const PageField *ctl) const
{
    const store::FieldRow f = RowOf(ctl);
    // rctl1 -3 gives -3; rctl1 5 with rctl 7 gives 7.
    const qint32 related = f.rctl1.Long().value_or(0);
    if (related < 0)
        return related;
    return f.rctl.Long().value_or(0);
}

qint32 FieldRegistry::GetSumID(const PageField *ctl) const
{
    return RowOf(ctl).sumId.Long().value_or(0);
}

qint32 FieldRegistry::GetSumID1(const PageField *ctl) const
{
    return RowOf(ctl).sumId1.Long().value_or(0);
}

PageField *FieldRegistry::GetCtlByRow(int row, bool *error) const
{
    if (error)
        *error = false;
    const store::FlexGridModel *grid = Grid();
    const auto kind = grid ? store::ReadFieldRowKind(*grid, row) : std::nullopt;
    // An unreadable or out-of-range kind sets error; a valid kind whose list has no field on that
    // row returns nullptr without error.
    if (!kind || *kind < 0 || *kind >= kKindCount) {
        if (error)
            *error = true;
        return nullptr;
    }
    for (const auto &f : m_fields[size_t(*kind)])
        if (f->Row() == row)
            return f.get();
    return nullptr;
}

PageField *FieldRegistry::GetCtlByID(qint32 id, bool *error) const
{
    if (error)
        *error = false;
    const store::FlexGridModel *grid = Grid();
    if (!grid)
        return nullptr;
    // Data rows are scanned from the first non-fixed row, and the first row holding the ID wins. A
    // non-numeric ID cell before any match ends the search with error, even if a later row would
    // match.
    for (int r = grid->FixedRows(); r < grid->Rows(); ++r) {
        const auto cell = store::ReadFieldRowId(*grid, r).Long();
        if (!cell) {
            if (error)
                *error = true;
            return nullptr;
        }
        if (*cell == id)
            return GetCtlByRow(r, error);
    }
    return nullptr;
}

std::optional<int> FieldRegistry::GetCtlIndexByRow(int row) const
{
    const PageField *f = GetCtlByRow(row);
    if (!f)
        return std::nullopt;
    return f->Index();
}

int FieldRegistry::GetCtlIndexByID(qint32 id) const
{
    // IDs of 0 or below are never looked up.
    if (id <= 0)
        return 0;
    const PageField *f = GetCtlByID(id);
    return f ? f->Index() : 0;
}

std::optional<QPoint> CaptionPos(int dir, const QRect &field, const QSize &label, int offset)
{
    switch (dir) {
    case 0:
        // Above: the label's bottom meets the field's top. Left: its right edge meets the field's
        // left, dropped by offset. With field x 100, y 200, a 300 x 50 label and offset 40, dir 1
        // gives (-200, 240).
        return QPoint(field.x(), field.y() - label.height());
    case 1:
        return QPoint(field.x() - label.width(), field.y() + offset);
    case 2:
        return QPoint(field.x() + field.width(), field.y() + offset);
    case 3:
        return QPoint(field.x(), field.y() + field.height());
    default:
        return std::nullopt;
    }
}

CaptionLabel *FieldRegistry::SetCtlLBLPos(PageField *ctl, CaptionLabel *label, int &dir)
{
    // Kinds after Picture (lines, labels) have no prompt label and get the label back unchanged.
    if (!ctl || int(ctl->Kind()) > int(FieldKind::Picture))
        return label;
    if (!label) {
        // Without a label given, the one placed is the caption of the field registered for ctl's
        // row; none gives nullptr.
        const auto index = GetCtlIndexByRow(ctl->Row());
        if (!index)
            return nullptr;
        const PageField *owner = GetCtlByIdx(*index);
        label = owner ? owner->Caption() : nullptr;
        if (!label)
            return nullptr;
    }
    // -1 reads the side from the row and hands it back to the caller through dir.
    if (dir == -1)
        dir = GetCtlDir(ctl);
    // An unknown side leaves the label where it is.
    if (const auto at = CaptionPos(dir, QRect(ctl->Left(), ctl->Top(), ctl->Width(), ctl->Height()),
                                   QSize(label->Width(), label->Height()), 40))
        label->Move(at->x(), at->y());
    return label;
}

void FieldRegistry::FitCaptions()
{
    // The page's caption scale is the most any label gets.
    const double full = CaptionScale();
    // What the labels must leave free, in pixels of the page: every field but the lines (which
    // cross the page at will), then each label once it is placed.
    std::vector<QRect> taken;
    for (const PageField *f : AllFields())
        if (f->Kind() != FieldKind::Line && f->Widget())
            taken.push_back(f->Widget()->geometry());
    // What a label's box at a scale meets; a smaller box lies within a larger one, so only what
    // the full box meets is looked at for the smaller ones.
    std::vector<QRect> near;
    const auto clear = [&](const QRect &r) {
        return std::none_of(near.begin(), near.end(),
                            [&](const QRect &t) { return r.intersects(t); });
    };
    // Only kinds up to Picture carry prompt labels.
    for (int kind = 0; kind <= int(FieldKind::Picture); ++kind) {
        for (const auto &f : m_fields[size_t(kind)]) {
            CaptionLabel *label = f->Caption();
            if (!label)
                continue;
            int dir = GetCtlDir(f.get());
            const QRect field(f->Left(), f->Top(), f->Width(), f->Height());
            const auto pixelsAt = [&](double scale) -> std::optional<QRect> {
                const QSize size = label->SizeAt(scale);
                const auto at = CaptionPos(dir, field, size, 40);
                if (!at)
                    return std::nullopt;
                return label->PixelsOf(at->x(), at->y(), size);
            };
            double scale = full;
            const auto atFull = pixelsAt(full);
            near.clear();
            // A label with no text meets nothing: it keeps the full scale and is not added to
            // taken.
            if (atFull && !label->Caption().isEmpty())
                std::copy_if(taken.begin(), taken.end(), std::back_inserter(near),
                             [&](const QRect &t) { return atFull->intersects(t); });
            // near is non-empty only when atFull exists, so the side is valid and pixelsAt has a
            // value. A label that still overlaps at the smallest allowed size keeps the full
            // scale.
            if (!near.empty() && clear(*pixelsAt(full * kCaptionShrink))) {
                // The largest box that clears them, found by halving.
                double lo = full * kCaptionShrink;
                double hi = full;
                // lo always clears and hi need not. From full 1, the first mid 0.7 becomes lo if
                // it clears, else hi; 16 halvings leave a gap of 0.6/65536.
                for (int i = 0; i < 16; ++i) {
                    const double mid = (lo + hi) / 2;
                    (clear(*pixelsAt(mid)) ? lo : hi) = mid;
                }
                scale = lo;
            }
            label->SetScale(scale);
            // dir is already read, so the row is not read again when the label is placed.
            SetCtlLBLPos(f.get(), label, dir);
            if (!label->Caption().isEmpty())
                taken.push_back(label->geometry());
        }
    }
}

void FieldRegistry::EditRow(PageField &field, const std::function<void(store::FieldRow &)> &change)
{
    store::FlexGridModel *grid = Grid();
    if (!grid)
        return;
    const int row = field.Row();
    // The row is read whole, changed, written back, and only then applied to the field; without a
    // grid even the field stays as it is.
    store::FieldRow r = store::ReadFieldRow(*grid, row);
    change(r);
    store::WriteFieldRow(*grid, row, r);
    RowToCtl(*this, *grid, row, &field);
}

void FieldRegistry::PlaceField(PageField &field, int left, int top, int width, int height)
{
    field.SetGeometryTw(left, top, width, height);
    int dir = -1;
    SetCtlLBLPos(&field, nullptr, dir);
    // All labels are fitted again, since the moved box may now meet other labels.
    FitCaptions();
    // The row is written from the field last, once the field has its new geometry.
    CtlToRow(*this, &field);
}

void FieldRegistry::PlaceLine(LineField &line, int x1, int y1, int x2, int y2)
{
    line.SetPoints(x1, y1, x2, y2);
    CtlToRow(*this, &line);
}

void FieldRegistry::SetLabelText(LabelField &label, const QString &text)
{
    label.SetCaptionText(text);
    CtlToRow(*this, &label);
}

bool FieldRegistry::ReloadFields(bool showProgress)
{
    store::FlexGridModel *grid = Grid();
    // Without a grid nothing is rebuilt and the result is false.
    return grid && ReloadAllCtl(*this, *grid, showProgress);
}

void FieldRegistry::PaintLines(QPainter &p) const
{
    // Every entry of the Line list is a LineField, so the cast holds.
    for (const auto &f : m_fields[size_t(FieldKind::Line)])
        static_cast<const LineField *>(f.get())->Paint(p);
}

const FieldLayout &FieldRegistry::Layout() const
{
    // Without a grid the layout is built from an empty static grid.
    static const store::FlexGridModel empty;
    const store::FlexGridModel &grid = Grid() ? *Grid() : empty;
    // The layout is rebuilt only when it no longer fits the grid; m_layout is mutable for this
    // const method.
    if (!m_layout.Fits(grid))
        m_layout = FieldLayout(grid);
    return m_layout;
}

FieldRecord FieldRegistry::Record() const
{
    FieldRecord record(Layout());
    // Only kinds 0..2 (text, check, picture) carry values.
    for (int kind = 0; kind <= 2; ++kind)
        for (int i = FirstCtlIdx(kind); i <= LastCtlIdx(kind); ++i)
            record.SetValue(i, GetCtlValue(GetCtlByIdx(i)));
    // Marks set by the SetValue calls are dropped, so a later PutRecord without all writes only
    // what changed since.
    record.TakeTouched();
    return record;
}

void FieldRegistry::PutRecord(FieldRecord &record, bool all)
{
    // The touched marks are taken, and so cleared, even when all replaces the list.
    std::vector<int> indexes = record.TakeTouched();
    if (all) {
        indexes.clear();
        for (int kind = 0; kind <= 2; ++kind)
            for (int i = FirstCtlIdx(kind); i <= LastCtlIdx(kind); ++i)
                indexes.push_back(i);
    }
    for (int index : indexes) {
        PageField *f = GetCtlByIdx(index);
        if (!f)
            continue;
        const QString value = record.Value(index);
        switch (f->Kind()) {
        case FieldKind::Text: {
            auto *t = static_cast<TextField *>(f);
            // When putting touched values the text is always set; when putting all, only a
            // differing text is.
            if (!all || t->Text() != value)
                t->SetText(value);
            if (const std::optional<int> border = record.Border(index))
                t->SetBorderStyle(*border);
            break;
        }
        case FieldKind::Check:
            // The value is converted by Val and truncated to int.
            static_cast<CheckField *>(f)->SetValue(int(store::Val(value)));
            break;
        case FieldKind::Picture:
            // A picture is reloaded only when its value differs from what it holds.
            if (GetCtlValue(f) != value)
                SetPicCtlContent(*static_cast<PictureField *>(f), value);
            break;
        default:
            break;
        }
    }
}

QString FieldRegistry::CtlValue(int index) const
{
    return GetCtlValue(GetCtlByIdx(index));
}

std::optional<qint32> FieldRegistry::CtlID(int index) const
{
    const PageField *f = GetCtlByIdx(index);
    return f ? GetCtlID(f) : std::nullopt;
}

bool FieldRegistry::SetValueByID(qint32 id, const QString &text, bool substituteCrlf)
{
    bool error = false;
    PageField *f = GetCtlByID(id, &error);
    // A missing field or an unusable cell on the way refuses the value.
    if (!f || error)
        return false;
    // Lines and labels hold no values.
    if (int(f->Kind()) > int(FieldKind::Picture))
        return false;
    SetCtlValue(f, text, m_ctx.CrlfChr(), substituteCrlf);
    return true;
}

std::optional<QString> FieldRegistry::FixedTextOfRow(int row) const
{
    const PageField *f = GetCtlByRow(row);
    // Only a text field with an index within the text count is asked.
    if (!f || f->Kind() != FieldKind::Text || f->Index() > CtlCount(0))
        return std::nullopt;
    // A text field with a prompt caption is not fixed text.
    if (f->Caption() && !f->Caption()->Caption().isEmpty())
        return std::nullopt;
    return static_cast<const TextField *>(f)->Text();
}

} // namespace page
