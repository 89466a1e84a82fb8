/*
 * Keeps page fields and the rows of a field grid in step, both ways. RowToCtl lays a field out
 * from its row: millimetre cells become page twips at the registry's scale, and font sizes and
 * line thickness are multiplied by its zoom. CtlToRow writes a field's geometry, look and kind
 * back, dividing by the zoom and leaving alone any cell whose stored value still gives what the
 * field shows. RowFontToCtl and CtlFontToRow carry only font and colour between a row and a sample
 * widget. ReloadAllCtl rebuilds every field from the grid inside a ReloadGuard.
 */
#include "page/rowsync.h"

#include "page/fieldrow.h"
#include "store/db/db.h"
#include "store/model/gridbind.h"
#include "store/view/gridcolor.h"
#include "store/core/helpers.h"
#include "store/ui/indicator.h"
#include "store/db/reporter.h"
#include "store/core/vb.h"
#include "values/contentkind.h"

#include <QPalette>
#include <QWidget>

#include <array>
#include <cmath>

namespace page {

using namespace store;

namespace {

// The row's field kind, or empty when the row makes no field; such rows are skipped by
// ReloadAllCtl, and by RowToCtl when no field is given.
std::optional<int> KindOf(const FieldRow &f)
{
    return f.Kind();
}

// The saved text of a prompt-less text box, read once when the field is made.
void LoadFixedText(const FieldRow &f, TextField &field)
{
    const auto &id = f.id.Number();
    // Only a whole number of 1 or more is looked up: an ID of 0, 2.5 or none loads nothing.
    if (!id || *id < 1 || *id != std::floor(*id))
        return;
    const QVariant mem = GetFieldByID(QStringLiteral("Fmt"), qint64(*id), QStringLiteral("Mem"));
    // An invalid, null or empty value leaves the field's text as it is.
    if (!mem.isValid() || mem.isNull() || mem.toString().isEmpty())
        return;
    field.SetText(mem.toString());
}

} // namespace

PageField *RowToCtl(FieldRegistry &reg, FlexGridModel &grid, int row, PageField *ctl)
{
    // Only data rows qualify, from FixedRows() up to but not including Rows(); others give
    // nullptr.
    if (row >= grid.Rows() || row < grid.FixedRows())
        return nullptr;
    const double z = reg.Zoom();
    const double s = reg.Scale();
    const FieldRow f = ReadFieldRow(grid, row);
    // With no field given, the field is found by its row, and a row with no kind or no field gives
    // nullptr.
    if (!ctl) {
        if (!KindOf(f))
            return nullptr;
        ctl = reg.GetCtlByRow(row);
        if (!ctl)
            return nullptr;
    }
    const FieldKind kind = ctl->Kind();
    // A cell with no number, or a scale of 0 or less, keeps the field's current coordinate, so a
    // blank cell leaves that edge where it is.
    auto twips = [&](const store::NumberCell &c, int current) {
        const auto &mm = c.Number();
        return (mm && s > 0) ? MMToPage(*mm, s) : current;
    };
    const quint32 color = f.color;

    // A line reads x, y, w, h as its two end points rather than as a box, takes its style from the
    // cash cell and its thickness from the font size times the zoom, e.g. 2 at zoom 1.5 gives 3.
    if (kind == FieldKind::Line) {
        auto *line = static_cast<LineField *>(ctl);
        line->SetPoints(twips(f.x, line->X1()), twips(f.y, line->Y1()), twips(f.w, line->X2()),
                        twips(f.h, line->Y2()));
        if (const auto &w = f.fontSize.Number())
            line->SetBorderWidth(*w * z);
        line->SetBorderStyle(CLng(f.cash.Val()));
        line->SetBorderColor(color);
        line->SetSelected(false);
        return ctl;
    }

    // A check box is only moved: it keeps its own width, height and font size.
    const bool check = kind == FieldKind::Check;
    ctl->SetGeometryTw(twips(f.x, ctl->Left()), twips(f.y, ctl->Top()),
                       check ? ctl->Width() : twips(f.w, ctl->Width()),
                       check ? ctl->Height() : twips(f.h, ctl->Height()));
    // Starts from the field's current font, so a blank font name keeps its family.
    FieldFont font = ctl->Font();
    if (!f.fontName.isEmpty())
        font.name = f.fontName;
    if (!check) {
        const auto &size = f.fontSize.Number();
        // A size that is 0 or less after zooming keeps the current size; 10 at zoom 1.5 gives 15.
        if (size && *size * z > 0)
            font.size = *size * z;
    }
    font.bold = f.bold;
    font.italic = f.italic;
    font.underline = f.underline;
    font.strikethru = f.strikethru;
    ctl->SetLook(font, color);

    std::optional<int> alignment;
    if (kind == FieldKind::Text || kind == FieldKind::Check || kind == FieldKind::Label) {
        if (const auto &l = f.l.Number())
            alignment = AlignmentOfPacked(*l);
    }
    if (kind == FieldKind::Label)
        static_cast<LabelField *>(ctl)->SetCaptionText(f.lbl);
    if (ctl->Caption()) {
        ctl->Caption()->SetScale(reg.CaptionScale());
        ctl->Caption()->SetCaption(f.lbl);
    }
    // For a text field, the decoded cash cell sets the border, and right alignment overrides
    // whatever alignment the l cell gave.
    if (kind == FieldKind::Text) {
        auto *tf = static_cast<TextField *>(ctl);
        const values::KindInfo info = values::DecodeKind(f.cash.Val());
        tf->SetBorderStyle(info.border);
        if (info.rightAligned)
            alignment = 1;
    }
    // With no alignment found, the field keeps its own.
    if (alignment)
        ctl->SetAlignment(*alignment);
    if (ctl->Caption()) {
        int dir = -1;
        reg.SetCtlLBLPos(ctl, ctl->Caption(), dir);
    }
    // A rebuild of the page fits the labels once, at its end.
    if (!reg.Reloading())
        reg.FitCaptions();
    return ctl;
}

// Returns the field's row after writing it back, or -1 with no field or grid. The row is read
// first, so cells this does not set keep their values.
int CtlToRow(FieldRegistry &reg, PageField *ctl)
{
    FlexGridModel *grid = reg.Grid();
    if (!ctl || !grid)
        return -1;
    const double z = reg.Zoom();
    // Sizes shown at zoom z are stored at zoom 1: 15 shown at zoom 1.5 is stored as 10.
    const double f = 1.0 / z;
    const double s = reg.Scale();
    const int row = ctl->Row();
    const FieldKind kind = ctl->Kind();
    FieldRow r = ReadFieldRow(*grid, row);

    // A length that still lays out to the field's twips keeps its text.
    auto writeMm = [&](store::NumberCell &cell, int tw) {
        if (s <= 0)
            return;
        const auto &mm = cell.Number();
        // Keeps e.g. a typed 12.3 mm when it still lays out to the same twips, instead of
        // replacing it with the rounded value PageToMM gives back.
        if (mm && MMToPage(*mm, s) == tw)
            return;
        cell.Set(PageToMM(tw, s));
    };
    // A stored size whose zoomed value matches what is shown within 1e-9 is kept, so repeated
    // saves do not drift it through division.
    auto writeScaled = [&](store::NumberCell &cell, double shown) {
        const auto &v = cell.Number();
        if (v && std::fabs(*v * z - shown) < 1e-9)
            return;
        cell.Set(shown * f);
    };

    if (kind == FieldKind::Line) {
        auto *line = static_cast<LineField *>(ctl);
        r.lbl = QStringLiteral("线条");
        writeMm(r.x, line->X1());
        writeMm(r.y, line->Y1());
        writeMm(r.w, line->X2());
        writeMm(r.h, line->Y2());
        r.fontName = QString::fromUtf16(kTemplateFont);
        // Only the row sets a line's thickness, at the zoom of that moment: the cell is written
        // back only when it holds no number yet, so a later zoom never rewrites it.
        if (!r.fontSize.Number())
            writeScaled(r.fontSize, line->BorderWidth());
        // A selected line's colour is not stored; the row keeps the colour it had.
        if (!line->Selected())
            r.color = line->BorderColor();
        // The style goes into the cash cell, where RowToCtl reads it from.
        r.cash.Set(line->BorderStyle());
    } else {
        // A label's row takes its own caption text, other fields their caption's text; a field
        // with neither keeps the row's label.
        if (kind == FieldKind::Label)
            r.lbl = static_cast<LabelField *>(ctl)->CaptionText();
        else if (ctl->Caption())
            r.lbl = ctl->Caption()->Caption();
        writeMm(r.x, ctl->Left());
        writeMm(r.y, ctl->Top());
        writeMm(r.w, ctl->Width());
        writeMm(r.h, ctl->Height());
        const FieldFont &font = ctl->Font();
        r.fontName = font.name;
        writeScaled(r.fontSize, font.size);
        r.color = ctl->ForeColor();
        r.bold = font.bold;
        r.italic = font.italic;
        r.underline = font.underline;
        r.strikethru = font.strikethru;
    }
    // The field's kind number is stored in clas before the whole row is written back in one call.
    r.clas.Set(int(kind));
    WriteFieldRow(*grid, row, r);
    return row;
}

// No zoom is applied here: the stored font size is used as it stands, and a row without one keeps
// the widget's point size.
void RowFontToCtl(const FlexGridModel &grid, int row, QWidget *sample)
{
    if (!sample)
        return;
    const FieldRow f = ReadFieldRow(grid, row);
    FieldFont font;
    font.name = f.fontName;
    font.size = f.fontSize.Number().value_or(sample->font().pointSizeF());
    font.bold = f.bold;
    font.italic = f.italic;
    font.strikethru = f.strikethru;
    font.underline = f.underline;
    sample->setFont(font.toQFont());
    QPalette pal = sample->palette();
    const QColor c = VbToQColor(f.color);
    // The colour is set for both Text and WindowText, so it shows whichever of the two roles the
    // widget draws its text with.
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::WindowText, c);
    sample->setPalette(pal);
}

// The reverse of RowFontToCtl: the colour is read from the Text role only, and the point size is
// stored as the widget has it.
void CtlFontToRow(FieldRow &f, const QWidget *sample)
{
    if (!sample)
        return;
    const QFont font = sample->font();
    f.fontName = font.family();
    f.fontSize.Set(font.pointSizeF());
    f.color = QColorToVb(sample->palette().color(QPalette::Text));
    f.bold = font.bold();
    f.italic = font.italic();
    f.strikethru = font.strikeOut();
    f.underline = font.underline();
}

// Every row is read and the kinds are counted before anything is unloaded; if any kind has more
// than kMaxFieldsPerKind rows, all fields are unloaded, a warning is shown and false is returned,
// leaving the page empty.
bool ReloadAllCtl(FieldRegistry &reg, FlexGridModel &grid, bool showProgress)
{
    FieldRegistry::ReloadGuard guard(reg);
    std::vector<FieldRow> rows;
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r)
        rows.push_back(ReadFieldRow(grid, r));
    std::array<int, kKindCount> counts{};
    for (const FieldRow &f : rows)
        if (const auto k = KindOf(f))
            ++counts[size_t(*k)];
    for (int n : counts) {
        if (n > kMaxFieldsPerKind) {
            reg.UnloadAllCtl();
            ReportMessage(QStringLiteral("该格式中同一类的输入框超过999个，无法显示在页面上！"),
                          MsgKind::Warning);
            return false;
        }
    }
    // The progress range is grid.Rows(): one step for unloading, then one for each data row.
    if (showProgress)
        StartProgress(QStringLiteral("重新加载格式……"), grid.Rows());
    reg.UnloadAllCtl();
    if (showProgress)
        StepProgress(1, StepShows::CountAndTimes);
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r) {
        // rows holds the data rows from index 0, so row r is at r - FixedRows().
        const FieldRow &f = rows[size_t(r - grid.FixedRows())];
        if (const auto k = KindOf(f)) {
            if (PageField *ctl = reg.AddCtl(*k, r)) {
                RowToCtl(reg, grid, r, ctl);
                // Only a text field whose row has no label gets the saved text.
                if (ctl->Kind() == FieldKind::Text && f.lbl.isEmpty())
                    LoadFixedText(f, *static_cast<TextField *>(ctl));
            }
        }
        if (showProgress)
            StepProgress(1, StepShows::CountAndTimes);
    }
    reg.FitCaptions();
    if (showProgress)
        EndProgress();
    return true;
}

} // namespace page
