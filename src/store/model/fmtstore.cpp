/*
 * Keeps print formats in the Fmt table and moves them between the table, the field grid and the
 * AppContext. Each format has one parameter record, marked by its label, holding the page size,
 * the mirrored margins, the screen width in Color and the switches and options in Mem; it also has
 * one field record per grid row. One state record with an empty Fmt holds the last format's name
 * and three options. Loading fills the context first and then the grid, since the zoom that
 * LoadFmtPara sets scales the font sizes that LoadFmtToGrid shows. SaveGridToFmt works in one
 * transaction: it deletes unnamed records, writes each row and its renumbered links, then writes
 * the parameter record, and it puts the grid rows back if any step fails.
 */
#include "store/model/fmtstore.h"

#include "store/db/db.h"
#include "store/model/fieldrow.h"
#include "store/model/gridbind.h"
#include "store/db/progress.h"
#include "store/db/reporter.h"
#include "store/core/vb.h"

#include <QHash>
#include <QSet>

#include <array>
#include <cmath>

namespace store {

namespace {

QString Marker()
{
    // The label that sets a format's parameter record apart from its field records; the field
    // queries leave it out.
    return QString::fromUtf8(kFmtParaMarker);
}

QString Resolve(const AppContext &ctx, const QString &name)
{
    // An empty name stands for the open format of the context.
    return name.isEmpty() ? ctx.FormatName() : name;
}

// A text read as a whole number the way the database would accept it, or nothing.
std::optional<qint64> CellInteger(const QString &text)
{
    const auto l = NumberCell(text).Long();
    if (!l)
        return std::nullopt;
    return qint64(*l);
}

// Columns and values of one field record, built from a grid row.
struct RecordValues
{
    // Column names and their values are kept at the same index, in the order add was called.
    QStringList names;
    SqlArgs values;
    void add(const char *name, const QVariant &v)
    {
        names << QString::fromLatin1(name);
        // An empty cell is an empty text, never NULL.
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            values << QVariant(QStringLiteral(""));
        else
            values << v;
    }
    // A cell that is no number is left out: the stored value (or the default) stays.
    void addNumber(const char *name, const NumberCell &cell)
    {
        if (const auto &v = cell.Number())
            add(name, *v);
    }
    void addInteger(const char *name, const NumberCell &cell)
    {
        // The same rule for whole-number columns: a cell whose Long() gives nothing is left out.
        if (const auto v = cell.Long())
            add(name, qint64(*v));
    }
};

void AddLinkValues(RecordValues &rec, const FieldRow &f)
{
    // RCtl1 is stored as a whole number; the other three keep fractions, since a sum link may
    // carry ".1" (see TranslateLink).
    rec.addNumber("RCtl", f.rctl);
    rec.addNumber("SumID", f.sumId);
    rec.addNumber("SumID1", f.sumId1);
    rec.addInteger("RCtl1", f.rctl1);
}

// The link cells of a row.
std::array<NumberCell *, 4> LinksOf(FieldRow &f)
{
    // Pointers into f, so a caller can rewrite the links in place; they are valid only while f
    // lives.
    return {&f.rctl, &f.rctl1, &f.sumId, &f.sumId1};
}

bool SameLinks(const FieldRow &a, const FieldRow &b)
{
    return a.rctl == b.rctl && a.rctl1 == b.rctl1 && a.sumId == b.sumId && a.sumId1 == b.sumId1;
}

bool WriteRecord(const RecordValues &rec, std::optional<qint64> id)
{
    // With an ID this updates only the named columns, and the ID is bound last: names {RCtl,SumID}
    // give "UPDATE Fmt SET RCtl=?,SumID=? WHERE ID=?". With no names there is nothing to update,
    // which counts as success. Without an ID a new record is inserted, and unnamed columns take
    // the table's defaults.
    if (id) {
        if (rec.names.isEmpty())
            return true;
        QStringList sets;
        for (const QString &n : rec.names)
            sets << n + QStringLiteral("=?");
        SqlArgs args = rec.values;
        args << *id;
        return Db::Main().ExecSQL(
            QStringLiteral("UPDATE Fmt SET %1 WHERE ID=?").arg(sets.join(u',')), args);
    }
    QStringList marks;
    for (qsizetype i = 0; i < rec.names.size(); ++i)
        marks << QStringLiteral("?");
    return Db::Main().ExecSQL(QStringLiteral("INSERT INTO Fmt(%1) VALUES(%2)")
                                  .arg(rec.names.join(u','), marks.join(u',')),
                              rec.values);
}

QString SwitchText(bool on)
{
    // LoadFmtPara reads these back without regard to case.
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

const QStringList &FmtFieldNames()
{
    // One entry per grid column, matched by position with FmtFieldCaptions (23 each); the second
    // entry is an empty name.
    static const QStringList names = {
        QStringLiteral("ID"),          QString(),
        QStringLiteral("LBL"),         QStringLiteral("Dir"),
        QStringLiteral("X"),           QStringLiteral("Y"),
        QStringLiteral("W"),           QStringLiteral("H"),
        QStringLiteral("S"),           QStringLiteral("L"),
        QStringLiteral("Color"),       QStringLiteral("fName"),
        QStringLiteral("fSize"),       QStringLiteral("fBold"),
        QStringLiteral("fItalic"),     QStringLiteral("fUnderline"),
        QStringLiteral("fStrikethru"), QStringLiteral("Clas"),
        QStringLiteral("Cash"),        QStringLiteral("RCtl"),
        QStringLiteral("SumID"),       QStringLiteral("SumID1"),
        QStringLiteral("RCtl1"),
    };
    return names;
}

const QStringList &FmtFieldCaptions()
{
    static const QStringList captions = {
        QStringLiteral("ID"),
        QStringLiteral("序号"),
        QStringLiteral("标签内容"),
        QStringLiteral("标签位置"),
        QStringLiteral("横向位置(毫米)"),
        QStringLiteral("纵向位置(毫米)"),
        QStringLiteral("宽度(毫米)"),
        QStringLiteral("高度(毫米)"),
        QStringLiteral("字间距(毫米)"),
        QStringLiteral("行距(毫米)"),
        QStringLiteral("字体颜色"),
        QStringLiteral("字体"),
        QStringLiteral("字号"),
        QStringLiteral("黑体"),
        QStringLiteral("斜体"),
        QStringLiteral("下划线"),
        QStringLiteral("删除线"),
        QStringLiteral("类别"),
        QStringLiteral("数据类别"),
        QStringLiteral("关联项"),
        QStringLiteral("累加框"),
        QStringLiteral("累加框1"),
        QStringLiteral("相关项1"),
    };
    return captions;
}

// The inverse of DirCodeToText: any other text, the empty one included, gives 0. Codes outside
// 0..3 turn into empty text there.
int DirTextToCode(const QString &text)
{
    if (text == u"上方")
        return 0;
    if (text == u"左边")
        return 1;
    if (text == u"右边")
        return 2;
    if (text == u"下方")
        return 3;
    return 0;
}

QString DirCodeToText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("上方");
    case 1:
        return QStringLiteral("左边");
    case 2:
        return QStringLiteral("右边");
    case 3:
        return QStringLiteral("下方");
    default:
        return QString();
    }
}

double CalibToMargin(double value, int mode)
{
    Q_UNUSED(mode);
    // The stored value and the shown margin mirror each other around 10 (3 gives 7, and 7 gives
    // 3), so applying this twice returns the input; mode has no effect.
    return 10.0 - value;
}

bool LoadFmtPara(AppContext &ctx, const QString &name)
{
    // Reset first, so that a format with no parameter record (the false return) is shown unscaled.
    ctx.SetFmtZoom(1.0);
    const QString fmt = Resolve(ctx, name);
    Recordset rs;
    if (!Db::Main().OpenRs(rs,
                           QStringLiteral("SELECT X, Y, W, H, Color, Mem FROM Fmt WHERE Fmt=? "
                                          "AND LBL=? ORDER BY ID LIMIT 1"),
                           {fmt, Marker()}) ||
        rs.RecordCount() < 1)
        return false;
    rs.MoveFirst();

    auto numberOf = [&](const char *field) -> std::optional<double> {
        const QVariant v = rs.Field(QString::fromLatin1(field));
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (v.isNull() || !ok)
            return std::nullopt;
        return d;
    };
    const auto w = numberOf("W");
    const auto h = numberOf("H");
    // A NULL or non-numeric W or H keeps the size the context already shows; margins follow the
    // same rule.
    ctx.SetPageSize(w ? CStr(*w) : ctx.Wid(), h ? CStr(*h) : ctx.Hie());
    const auto x = numberOf("X");
    const auto y = numberOf("Y");
    ctx.SetMargins(x ? CStr(CalibToMargin(*x, 1)) : ctx.MarginX(),
                   y ? CStr(CalibToMargin(*y, 1)) : ctx.MarginY());

    // Fonts were sized on the screen the format was last saved on (its width in Color).
    const double sw = ctx.ScreenWidthTwips();
    // Color holds the screen width that SaveFmtPara recorded; 0 means none was recorded, and the
    // layout screen width is used in its place. With a frame margin M, a format saved at 20000
    // twips and opened at 30000 gets zoom (30000−M)/(20000−M).
    const double color = numberOf("Color").value_or(0);
    double zoom = 1.0;
    const double margin = kScreenFrameMarginTwips;
    if (color == 0) {
        // The sw > margin guards keep the ratio away from a zero or negative numerator or
        // denominator.
        if (sw != kLayoutScreenTwips && sw > margin)
            zoom = (sw - margin) / (kLayoutScreenTwips - margin);
    } else if (color != sw && color > margin && sw > margin) {
        zoom = (sw - margin) / (color - margin);
    }
    ctx.SetFmtZoom(zoom);

    const QString mem = rs.Text(QStringLiteral("Mem"));
    const QStringList items = mem.split(u'|');
    // Mem reads "switch|switch|o0|o1|o2|o3|o4|switch|", as SaveFmtPara writes it. With fewer than
    // 8 items the switches and options stay as they are, and the load still succeeds.
    if (mem.isEmpty() || items.size() < 8)
        return true;
    auto checked = [&](int i) { return items[i].toLower() == u"true"; };
    ctx.SetSwitches(checked(0), checked(1), checked(7));
    for (int i = 0; i < 5; ++i) {
        const auto v = CellInteger(items[i + 2]);
        // Values outside 0..2, or cells that are not numbers, leave that option unchanged.
        if (v && *v >= 0 && *v <= 2)
            ctx.SetO2(i, int(*v));
    }
    return true;
}

bool SaveFmtPara(AppContext &ctx, const QString &w, const QString &h, double x, double y,
                 const QString &name)
{
    const QString fmt = Resolve(ctx, name);
    QStringList mem;
    // The order here must match the indexes that LoadFmtPara reads: 0, 1, then 2..6 for the
    // options, then 7.
    mem << SwitchText(ctx.SetPaper()) << SwitchText(ctx.DiTuPrint());
    for (int i = 0; i < 5; ++i)
        mem << QString::number(ctx.O2(i));
    mem << SwitchText(ctx.PrintRulers());

    RecordValues rec;
    rec.add("Fmt", fmt);
    rec.add("LBL", Marker());
    rec.addNumber("W", NumberCell(w));
    rec.addNumber("H", NumberCell(h));
    rec.add("X", x);
    rec.add("Y", y);
    // The current screen width is saved, so the next load scales fonts relative to this screen.
    rec.add("Color", ctx.ScreenWidthTwips());
    rec.add("Mem", mem.join(u'|') + u'|');

    Recordset rs;
    // An existing parameter record (the lowest ID if there are several) is updated; otherwise a
    // new one is inserted.
    if (!Db::Main().OpenRs(
            rs, QStringLiteral("SELECT ID FROM Fmt WHERE Fmt=? AND LBL=? ORDER BY ID LIMIT 1"),
            {fmt, Marker()}))
        return false;
    std::optional<qint64> existing;
    if (rs.RecordCount() > 0)
        existing = rs.Value(0, 0).toLongLong();
    return WriteRecord(rec, existing);
}

bool SaveFmtMargins(AppContext &ctx, const QString &name)
{
    const QString fmt = Resolve(ctx, name);
    if (fmt.isEmpty())
        return false;
    const double x = CalibToMargin(Val(ctx.MarginX()), 0);
    const double y = CalibToMargin(Val(ctx.MarginY()), 0);
    // Only the parameter record is changed; if the format has none, no record is written.
    const bool ok = Db::Main().ExecSQL(
        QStringLiteral("UPDATE Fmt SET X=?, Y=? WHERE Fmt=? AND LBL=?"), {x, y, fmt, Marker()});
    if (!ok)
        ReportMessage(QStringLiteral("无法保存格式“%1”的页边距！").arg(fmt), MsgKind::Error);
    return ok;
}

QString LoadFmtState(AppContext &ctx)
{
    // The state record is the one whose Fmt is empty. Its LBL names a format and its fName holds
    // O2(0..2) joined by kStateSeparator, and only values in 0..2 are taken.
    Recordset rs;
    if (!Db::Main().OpenRs(
            rs, QStringLiteral("SELECT LBL, fName FROM Fmt WHERE Fmt='' ORDER BY ID LIMIT 1")) ||
        rs.RecordCount() < 1)
        return QString();
    rs.MoveFirst();
    const QString options = rs.Text(QStringLiteral("fName"));
    if (!options.isEmpty()) {
        const QStringList items = options.split(QString::fromUtf16(kStateSeparator));
        for (int i = 0; i < 3 && i < items.size(); ++i) {
            const auto v = CellInteger(items[i]);
            if (v && *v >= 0 && *v <= 2)
                ctx.SetO2(i, int(*v));
        }
    }
    return rs.Text(QStringLiteral("LBL"));
}

bool SaveFmtState(AppContext &ctx, const QString &name)
{
    const QString sep = QString::fromUtf16(kStateSeparator);
    const QString options = QString::number(ctx.O2(0)) + sep + QString::number(ctx.O2(1)) + sep +
                            QString::number(ctx.O2(2));
    // Every record with an empty Fmt is updated; with none, nothing is stored.
    return Db::Main().ExecSQL(QStringLiteral("UPDATE Fmt SET LBL=?, fName=? WHERE Fmt=''"),
                              {Resolve(ctx, name), options});
}

bool LoadFmtToGrid(AppContext &ctx, FlexGridModel &grid, const QString &name)
{
    const QString fmt = Resolve(ctx, name);
    // The caller's redraw setting is kept and restored at the end.
    const bool redraw = grid.Redraw();
    grid.SetRedraw(false);
    InitGridCols(grid, FmtFieldNames(), FmtFieldCaptions());
    grid.SetTag(QStringLiteral("Fmt"));
    grid.SetSortable(false);
    grid.SetDoubleDecimals(3);
    bool ok = true;
    // The empty name belongs to the state row, never to a format.
    if (!fmt.isEmpty()) {
        // All of the format's records except the parameter record, in Clas then ID order. The test
        // on NULL is needed because "LBL<>?" is not true for a NULL label.
        ok = LoadTableToGrid(grid, QStringLiteral("Fmt=? AND (LBL IS NULL OR LBL<>?)"),
                             {fmt, Marker()}, QStringLiteral("Clas,ID"));
    }
    const double zoom = ctx.FmtZoom();
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r) {
        // The side is stored as its code and shown as its word.
        grid.SetTextMatrix(r, ColDir, DirCodeToText(int(Val(grid.TextMatrix(r, ColDir)))));
        // Font sizes are scaled by the loaded zoom and rounded to two decimals (10.5 at 1.1 gives
        // 11.55), and a later save stores the scaled size.
        if (zoom != 1.0) {
            FieldRow f = ReadFieldRow(grid, r);
            if (const auto &size = f.fontSize.Number()) {
                f.fontSize.Set(std::nearbyint(*size * zoom * 100.0) / 100.0);
                WriteFieldRow(grid, r, f);
            }
        }
    }
    grid.SetColWidth(ColID, 900);
    grid.SetRedraw(redraw);
    return ok;
}

QString TranslateLink(const QString &cell, qint64 oldId, qint64 newId, bool sumColumn)
{
    // Returns the cell unchanged for a non-positive or equal old ID, or for a non-number.
    // Otherwise, with oldId 12 and newId 40: "12" becomes "40" and "-12" becomes "-40"; in a sum
    // column "12.1" becomes "40.1"; "12.5" stays as it is.
    if (oldId <= 0 || oldId == newId)
        return cell;
    const auto v = StrictNumber(cell);
    if (!v)
        return cell;
    const double a = std::fabs(*v);
    const double whole = std::floor(a);
    const bool negative = *v < 0;
    if (a == double(oldId))
        return CStr(negative ? -double(newId) : double(newId));
    if (sumColumn && whole == double(oldId) && std::fabs(a - whole - 0.1) < 1e-9) {
        const double t = double(newId) + 0.1;
        return CStr(negative ? -t : t);
    }
    return cell;
}

std::optional<qint64> SaveRowToDB(FlexGridModel &grid, int row, const QString &fmtName,
                                  std::optional<qint64> existingId,
                                  const std::optional<QString> &mem)
{
    // Rows outside the data rows write nothing and give nullopt.
    if (row < grid.FixedRows() || row >= grid.Rows())
        return std::nullopt;
    const FieldRow f = ReadFieldRow(grid, row);

    RecordValues rec;
    rec.add("Fmt", fmtName);
    rec.add("LBL", f.lbl);
    rec.addInteger("Clas", f.clas);
    rec.add("Dir", f.dir);
    rec.addNumber("X", f.x);
    rec.addNumber("Y", f.y);
    rec.addNumber("W", f.w);
    rec.addNumber("H", f.h);
    rec.addNumber("S", f.s);
    rec.addNumber("L", f.l);
    rec.add("Color", qint64(f.color));
    rec.add("fName", f.fontName);
    rec.addNumber("fSize", f.fontSize);
    rec.add("fBold", f.bold);
    rec.add("fItalic", f.italic);
    rec.add("fUnderline", f.underline);
    rec.add("fStrikethru", f.strikethru);
    rec.addNumber("Cash", f.cash);
    AddLinkValues(rec, f);
    // Without a Mem value the stored Mem stays on update and takes the default on insert.
    if (mem)
        rec.add("Mem", *mem);

    if (!WriteRecord(rec, existingId))
        return std::nullopt;
    // The record's ID: the one given for an update, else the one the insert produced.
    const qint64 newId = existingId ? *existingId : Db::Main().LastInsertId();
    const auto oldId = f.id.Long();
    // When the record's ID differs from the row's ID cell (a new row, or a second row naming the
    // same ID), every row's links to the old ID move to the new one; this row is included.
    if (oldId && *oldId != newId) {
        for (int r = grid.FixedRows(); r < grid.Rows(); ++r) {
            FieldRow other = ReadFieldRow(grid, r);
            bool changed = false;
            for (NumberCell *link : LinksOf(other)) {
                const bool sum = link == &other.sumId || link == &other.sumId1;
                const QString t = TranslateLink(link->Text(), *oldId, newId, sum);
                if (t != link->Text()) {
                    link->SetText(t);
                    changed = true;
                }
            }
            if (changed)
                WriteFieldRow(grid, r, other);
        }
    }
    // Read again, because the loop above may have rewritten this row's own links.
    FieldRow saved = ReadFieldRow(grid, row);
    saved.id.Set(double(newId));
    WriteFieldRow(grid, row, saved);
    return newId;
}

bool SaveGridToFmt(AppContext &ctx, FlexGridModel &grid, const QString &name)
{
    const QString fmt = Resolve(ctx, name);
    if (fmt.isEmpty()) {
        ReportMessage(QStringLiteral("格式名称为空，不能保存格式！"), MsgKind::Warning);
        return false;
    }
    const int first = grid.FixedRows();
    const int rows = grid.Rows();

    // What a failed save must put back into the grid: the rows as they were (the save changes
    // only the IDs and the links).
    std::vector<FieldRow> before;
    before.reserve(size_t(std::max(0, rows - first)));
    for (int r = first; r < rows; ++r)
        before.push_back(ReadFieldRow(grid, r));

    // Progress has one step for the delete pass and one for each row.
    CurrentProgress().Start(QStringLiteral("正在保存格式……"), rows + 1);
    bool ok = false;
    {
        Transaction tx;
        ok = tx.Ok();
        Recordset rs;
        QSet<qint64> existing;
        if (ok) {
            // These IDs include the parameter record, which no row names. It is therefore deleted
            // here and written again by SaveFmtPara.
            ok = Db::Main().OpenRs(rs, QStringLiteral("SELECT ID FROM Fmt WHERE Fmt=? ORDER BY ID"),
                                   {fmt});
            for (const QVariantList &rec : rs.Rows())
                existing.insert(rec.value(0).toLongLong());
        }
        // Delete pass: records of the format that no row names, the old whole-format row too.
        if (ok) {
            QSet<qint64> named;
            for (const FieldRow &f : before)
                if (const auto id = f.id.Long())
                    named.insert(*id);
            for (qint64 id : std::as_const(existing)) {
                if (named.contains(id))
                    continue;
                // Any failed delete ends the save, and the transaction is rolled back below.
                if (!Db::Main().ExecSQL(QStringLiteral("DELETE FROM Fmt WHERE ID=?"), {id})) {
                    ok = false;
                    break;
                }
            }
            CurrentProgress().Step(1, StepShows::CountAndTimes);
        }
        // Write pass, row by row; a second row naming the same ID gets a record of its own.
        std::vector<FieldRow> written(before.size());
        std::vector<qint64> ids(written.size(), 0);
        QSet<qint64> used;
        PageFields *fields = ctx.Fields();
        // A row updates its record only if the ID exists in the table and no earlier row has used
        // it. Two rows showing 7 therefore update 7 and insert a new record, say 25, and links
        // naming 7 then point to 25.
        for (int r = first; ok && r < rows; ++r) {
            std::optional<qint64> target;
            const auto id = ReadFieldRow(grid, r).id.Long();
            if (id && existing.contains(*id) && !used.contains(*id))
                target = *id;
            // Without a field registry no Mem is passed, and stored fixed texts stay untouched.
            const std::optional<QString> mem =
                fields ? fields->FixedTextOfRow(r) : std::optional<QString>();
            const auto newId = SaveRowToDB(grid, r, fmt, target, mem);
            if (!newId) {
                ok = false;
                break;
            }
            used.insert(*newId);
            // Both vectors are indexed by row − first, the same as before.
            ids[size_t(r - first)] = *newId;
            written[size_t(r - first)] = ReadFieldRow(grid, r);
            CurrentProgress().Step(1, StepShows::CountAndTimes);
        }
        // Rows written before a later row took its new ID carry the old ID in their links.
        for (int r = first; ok && r < rows; ++r) {
            // A later row's new ID can rewrite the links of rows already written, so only the link
            // columns of rows that changed since their write are updated.
            const FieldRow now = ReadFieldRow(grid, r);
            if (SameLinks(now, written[size_t(r - first)]))
                continue;
            RecordValues rec;
            AddLinkValues(rec, now);
            ok = WriteRecord(rec, ids[size_t(r - first)]);
        }
        if (ok) {
            // The margins are mirrored back to stored values, as CalibToMargin does.
            ok = SaveFmtPara(ctx, ctx.Wid(), ctx.Hie(), 10.0 - Val(ctx.MarginX()),
                             10.0 - Val(ctx.MarginY()), fmt);
        }
        // A commit that fails is handled like any other failure.
        if (ok)
            ok = tx.Commit();
        else
            tx.Rollback();
    }
    CurrentProgress().End();

    if (!ok) {
        // The database is unchanged after a rollback, so the grid gets back its IDs and links as
        // they were.
        for (int r = first; r < rows && r - first < int(before.size()); ++r)
            WriteFieldRow(grid, r, before[size_t(r - first)]);
        ReportMessage(QStringLiteral("保存格式“%1”失败，数据库中的格式未作改动！").arg(fmt),
                      MsgKind::Error);
        return false;
    }
    SetGridForeColor(grid, 0);
    return true;
}

} // namespace store
