/*
 * Builds a month-by-month statistic of slips of one format from the Fmt (field) and 历史 (history)
 * tables, together with helpers that list the field entries and values a user picks from. Analyse
 * checks the choice, then GetIDArrayByDate collects each job's ID and date inside the range.
 * CutIDArrayByCondi negates the IDs of jobs that fail the condition. Each kept job's amount texts
 * are summed in cents, written to the TEMP_Ana work table and grouped by calendar month into the
 * grid, whose tag then carries a chart title. The Fmt label rows decide which fields count as
 * dates, amounts and conditions, and group labels ending in "_XX" stand for several numbered
 * fields at once.
 */
#include "batch/statistics.h"

#include "store/core/helpers.h"
#include "store/core/vb.h"
#include "store/db/db.h"
#include "store/db/reporter.h"
#include "store/model/fieldrow.h"
#include "store/model/gridbind.h"
#include "store/model/gridmodel.h"
#include "values/amounts.h"
#include "values/decimal.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>

namespace batch {

namespace {

// Label of a Fmt row that CashNameEntries leaves out of its entry list.
const QString kFormatRow = QStringLiteral("【§单据整体格式参数§】");
// Date given to any text or set of date parts that does not make a date, so such a job is dropped
// unless the range reaches back to it.
const QString kDefaultDate = QStringLiteral("1900-01-01");

// Reads a query forward, row by row, without holding the result in memory. A query that cannot
// be run is reported as every failed query is.
bool ForEachRow(const QString &sql, const store::SqlArgs &args,
                const std::function<void(const store::RowReader &)> &row)
{
    // The callback always asks for the next row, so the walk never stops early and the result is
    // that of store::ForEachRow.
    return store::ForEachRow(sql, args, [&](const store::RowReader &r) {
        row(r);
        return true;
    });
}

// " IN (?, ?, ...)" for n values (at least one placeholder, so that no ID matches none).
QString InList(qsizetype n)
{
    QStringList marks;
    // n = 0 still gives one placeholder, which IdArgs binds to 0; n = 3 gives " IN (?, ?, ?)".
    for (qsizetype i = 0; i < std::max<qsizetype>(n, 1); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + u')';
}

store::SqlArgs IdArgs(const QList<qint32> &ids)
{
    store::SqlArgs out;
    for (qint32 id : ids)
        out << id;
    // Matches the single placeholder InList makes for an empty list.
    if (out.isEmpty())
        out << 0;
    return out;
}

// Whether a field with this Cash value belongs to list kind listKind. The value is made whole by
// store::Fix and looked up in a bar-delimited list, and kind 1 also admits the open ranges 200–300
// and 300–400. Kind 0 admits every field and unknown kinds admit none; for example, 250.5 passes
// kind 1 by its range alone.
bool KindAdmitted(int listKind, double cash)
{
    const qint64 k = qint64(store::Fix(cash));
    auto in = [k](const char *list) {
        // Bars on both sides keep 11 from matching inside 110, since "|11|" is what is searched.
        return QString::fromLatin1(list).contains(u'|' + QString::number(k) + u'|');
    };
    switch (listKind) {
    case 0:
        return true;
    case 1:
        return in("|103|120|104|105|117|118|11|311|211|114|121|116|0|") ||
               (cash > 200 && cash < 300) || (cash > 300 && cash < 400);
    case 2:
        return in("|110|111|");
    case 3:
        return in("|100|106|");
    case 4:
        return in("|101|107|");
    case 5:
        return in("|102|108|");
    default:
        return false;
    }
}

// What a text as SQLite holds it means, worked out once for each distinct text: the same dates,
// date parts and amounts come back again and again.
template <typename T, typename Work>
T OncePerText(QHash<QByteArray, T> &known, QByteArrayView text, Work work)
{
    // The lookup wraps the bytes without copying them; only a miss copies the text into a key and
    // runs work on it.
    auto it = known.constFind(QByteArray::fromRawData(text.data(), text.size()));
    if (it == known.constEnd())
        it = known.insert(text.toByteArray(), work(QString::fromUtf8(text)));
    return *it;
}

// The leading number of an amount text in cents, rounded to the cent (halves away from zero).
qint64 AmountInCents(const QString &text)
{
    // An amount of whole cents, as amounts are, is its double's hundredfold rounded; others are
    // read exactly.
    const double v = store::Val(text);
    // Example: 12.34 gives 1234.0000001, which is within 1e-4 of 1234 and is returned. 1.005 gives
    // about 100.49999, which is not that close, so it falls through to the exact reading: 1.01
    // after rounding, 101 cents.
    const double hundredfold = v * 100;
    const double whole = std::round(hundredfold);
    if (std::abs(v) < 1e12 && std::abs(hundredfold - whole) < 1e-4)
        return qint64(whole);
    const values::Decimal cents = values::Decimal::fromText(text).roundedToDecimals(2).shifted(2);
    // Beyond what 64 bits hold in cents (no amount is) the double's reading serves.
    if (cents.integerDigits() > 17)
        return qint64(std::clamp(std::round(store::Val(text) * 100), -9e18, 9e18));
    // An empty plain text reads as 0 cents.
    return cents.toPlainAscii().empty() ? 0 : std::stoll(cents.toPlainAscii());
}

QDate DateOfText(const QString &text)
{
    const auto d = store::CDate(text.trimmed(), QDate::currentDate());
    // A text that store::CDate cannot read gets kDefaultDate's date.
    return d ? d->date() : QDate::fromString(kDefaultDate, Qt::ISODate);
}

// Binds the date as every date is stored ("yyyy-MM-dd"), written out here for the usual years:
// a work table of a whole history binds one per row.
void BindDate(store::RowBinder &row, int col, const QDate &date)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Years outside 1000–9999 would not fit four digits, so they are bound as a QDate.
    if (y < 1000 || y > 9999) {
        row.Value(col, date);
        return;
    }
    char t[10];
    const auto put = [&](int at, int value, int digits) {
        // Digits are written right to left, so a short value is padded with leading zeros: month 3
        // becomes "03".
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            t[at + i] = char('0' + value % 10);
    };
    put(0, y, 4);
    t[4] = '-';
    put(5, m, 2);
    t[7] = '-';
    put(8, d, 2);
    // sizeof t is 10, exactly the "yyyy-MM-dd" text with no terminator.
    row.Utf8(col, QByteArrayView(t, sizeof t));
}

qint64 PartOfDate(const QString &con)
{
    // Halves round to even and the result is clamped to 16 bits, so "12.5" gives 12 and 99999
    // gives 32767.
    const double v = store::RoundEven(store::Val(values::ConvertDigits(con, -1)));
    return qint64(std::clamp(v, -32768.0, 32767.0));
}

} // namespace

// When the text after the first underscore reads as a positive number, the label becomes its text
// before the last underscore plus "_XX". So "Amount_2" becomes "Amount_XX", while "Amount_x" and
// labels without an underscore stay as they are.
QString StatEntryOf(const QString &label)
{
    const qsizetype first = label.indexOf(u'_');
    if (first < 0 || !(store::Val(QStringView(label).mid(first + 1)) > 0))
        return label;
    return label.left(label.lastIndexOf(u'_')) + QStringLiteral("_XX");
}

// Only a group entry (one with "_XX") is matched by head; "Amount_XX" equals "Amount_3" because
// both heads are "Amount". Any other label must be equal as a whole.
bool CompareLBL(const QString &a, const QString &b)
{
    if (!a.contains(QLatin1String("_XX")))
        return a == b;
    auto head = [](const QString &s) {
        const qsizetype last = s.lastIndexOf(u'_');
        return last < 0 ? s : s.left(last);
    };
    return head(a) == head(b);
}

// IDs of this format's fields, in ID order, whose label is the entry or, for a group entry, whose
// label collapses to it by StatEntryOf. An empty entry gives none.
QList<qint32> EntryFieldIDs(const QString &fmt, const QString &entry)
{
    QList<qint32> ids;
    if (entry.isEmpty())
        return ids;
    const bool group = entry.endsWith(QLatin1String("_XX"));
    ForEachRow(QStringLiteral("SELECT ID, LBL FROM Fmt WHERE Fmt=? ORDER BY ID"), {fmt},
               [&](const store::RowReader &q) {
                   const QString label = q.Text(1);
                   if (group ? StatEntryOf(label) == entry : label == entry)
                       ids << qint32(q.Int(0));
               });
    return ids;
}

// Distinct entries, in ID order, of fields whose cell kind is 0 or 1 and whose Cash passes
// KindAdmitted. preselect receives the first such entry whose Cash is positive, or stays empty.
QStringList CashNameEntries(const QString &fmt, int listKind, QString *preselect)
{
    QStringList entries;
    if (preselect)
        preselect->clear();
    ForEachRow(QStringLiteral("SELECT LBL, Cash, Clas FROM Fmt WHERE Fmt=? AND LBL<>? AND "
                              "LBL<>'' ORDER BY ID"),
               {fmt, kFormatRow}, [&](const store::RowReader &q) {
                   const std::optional<qint32> kind = store::FieldKindOfCell(q.Text(2));
                   if (!kind || *kind > 1)
                       return;
                   // With list kind 0 every cash reads as 0, so preselect is never set.
                   const double cash = listKind == 0 ? 0 : q.Double(1);
                   if (!KindAdmitted(listKind, cash))
                       return;
                   const QString entry = StatEntryOf(q.Text(0));
                   if (entries.contains(entry))
                       return;
                   entries << entry;
                   if (preselect && preselect->isEmpty() && cash > 0)
                       *preselect = entry;
               });
    return entries;
}

QStringList ValueEntries(const QString &fmt, const QString &entry)
{
    QStringList values;
    if (entry.isEmpty())
        return values;
    const QList<qint32> ids = EntryFieldIDs(fmt, entry);
    // The distinct contents of all the entry's fields, sorted by the ZH collation; an entry with
    // no fields binds 0 and matches only a field of ID 0.
    ForEachRow(QStringLiteral("SELECT Con FROM 历史 WHERE Fmt=? AND CID") + InList(ids.size()) +
                   QStringLiteral(" GROUP BY Con ORDER BY Con COLLATE ZH"),
               store::SqlArgs{fmt} + IdArgs(ids),
               [&](const store::RowReader &q) { values << q.Text(0); });
    return values;
}

// Fills ids with (job ID, date) for each history row dated inside the range, both ends included,
// in the order the query returns them.
void GetIDArrayByDate(const QString &fmt, QDate from, QDate to, const StatChoice &choice,
                      IDArray &ids)
{
    store::OrderPair(to, from);
    // The day after `to`, so the half-open test date < end still takes in `to` itself.
    const QDate end = to.addDays(1);
    // The date fields by their exact labels (a later row of the same label wins).
    qint32 dateId = 0, yearId = 0, monthId = 0, dayId = 0;
    ForEachRow(QStringLiteral("SELECT ID, LBL FROM Fmt WHERE Fmt=? ORDER BY ID"), {fmt},
               [&](const store::RowReader &q) {
                   const QString label = q.Text(1);
                   const qint32 id = qint32(q.Int(0));
                   if (label == choice.dateField)
                       dateId = id;
                   else if (label == choice.yearField)
                       yearId = id;
                   else if (label == choice.monthField)
                       monthId = id;
                   else if (label == choice.dayField)
                       dayId = id;
               });
    ids.clear();
    auto add = [&](qint32 id, const QDate &date) {
        if (date >= from && date < end)
            ids.push_back({id, date});
    };
    // One full-date field is read per job; otherwise the year, month and day fields are put
    // together.
    if (choice.fullDate) {
        // Many slips share a date: each text is read as a date once.
        QHash<QByteArray, QDate> dates;
        ForEachRow(QStringLiteral("SELECT ID, Con FROM 历史 WHERE CID=? AND Fmt=? ORDER BY ID"),
                   {dateId, fmt}, [&](const store::RowReader &q) {
                       add(qint32(q.Int(0)), OncePerText(dates, q.Utf8(1), DateOfText));
                   });
        return;
    }
    qint32 job = 0;
    bool have = false;
    qint64 y = 0, m = 0, d = 0;
    QHash<QByteArray, qint64> parts;
    // Adds the job gathered so far; it runs at each change of ID and once more after the last row.
    auto finish = [&] {
        if (!have)
            return;
        // A job lacking one of the three parts keeps 0 for it; if store::DateSerial gives no date,
        // the default date is used.
        const auto date = store::DateSerial(y, m, d);
        add(job, date ? *date : QDate::fromString(kDefaultDate, Qt::ISODate));
    };
    // Ordering by ID brings a job's parts together, which the change-of-ID test below needs.
    ForEachRow(QStringLiteral("SELECT ID, CID, Con FROM 历史 WHERE CID IN (?, ?, ?) AND Fmt=? "
                              "ORDER BY ID, CID"),
               {yearId, monthId, dayId, fmt}, [&](const store::RowReader &q) {
                   const qint32 id = qint32(q.Int(0));
                   if (!have || id != job) {
                       finish();
                       job = id;
                       have = true;
                       // Parts are reset so that a part missing from this job is not taken from
                       // the job before.
                       y = m = d = 0;
                   }
                   const qint32 cid = qint32(q.Int(1));
                   const qint64 v = OncePerText(parts, q.Utf8(2), PartOfDate);
                   if (cid == yearId)
                       y = v;
                   else if (cid == monthId)
                       m = v;
                   else if (cid == dayId)
                       d = v;
               });
    finish();
}

// Negates every ID, then turns positive again each ID that has a history row whose content is
// condValue in one of condField's fields. Negative IDs are later passed over by Analyse. Nothing
// changes without a condition or with no IDs.
void CutIDArrayByCondi(const QString &fmt, const StatChoice &choice, IDArray &ids)
{
    if (!choice.condition || ids.empty())
        return;
    // One ID may sit at several positions, so each position is kept.
    QHash<qint32, std::vector<size_t>> byId;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Taking -abs gives the same result even if an ID is already negative.
        ids[i].id = -std::abs(ids[i].id);
        byId[std::abs(ids[i].id)].push_back(i);
    }
    const QList<qint32> fields = EntryFieldIDs(fmt, choice.condField);
    ForEachRow(QStringLiteral("SELECT DISTINCT ID FROM 历史 WHERE Fmt=? AND Con=? AND CID") +
                   InList(fields.size()),
               store::SqlArgs{fmt, choice.condValue} + IdArgs(fields),
               [&](const store::RowReader &q) {
                   const auto it = byId.constFind(qint32(q.Int(0)));
                   if (it == byId.constEnd())
                       return;
                   for (size_t i : *it)
                       ids[i].id = std::abs(ids[i].id);
               });
}

// Returns false with a warning when the choice lacks a needed field. Otherwise it returns true,
// even when writing the work table fails and an error is reported.
bool Analyse(const QString &fmt, store::FlexGridModel &grid, const StatChoice &choice, IDArray &ids)
{
    auto refuse = [](const QString &text) {
        store::ReportMessage(text, store::MsgKind::Warning);
        return false;
    };
    if (choice.fullDate && choice.dateField.isEmpty())
        return refuse(QStringLiteral("日期内容框不能为空！"));
    if (!choice.fullDate &&
        (choice.yearField.isEmpty() || choice.monthField.isEmpty() || choice.dayField.isEmpty()))
        return refuse(QStringLiteral("日期内容框不能为空！"));
    if (choice.condition && (choice.condField.isEmpty() || choice.condValue.isEmpty()))
        return refuse(QStringLiteral("统计条件没有设置！"));
    // Without an amount field nothing can be summed, nor counted.
    if (choice.amountField.isEmpty())
        return refuse(QStringLiteral("金额框不能为空！"));

    // The work table is rebuilt on each run, so it holds only this run's rows.
    store::ExecSQL(QStringLiteral("DROP TABLE IF EXISTS TEMP_Ana"));
    store::ExecSQL(QStringLiteral("CREATE TABLE TEMP_Ana(DT DATE, Sm DOUBLE)"));

    GetIDArrayByDate(fmt, choice.from, choice.to, choice, ids);
    CutIDArrayByCondi(fmt, choice, ids);
    // Print number -> its first job, in the order of the numbers: the amounts below come in the
    // same order, so each is found by a short step forward from the one before.
    std::vector<std::pair<qint32, size_t>> jobOf;
    jobOf.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i].id > 0)
            jobOf.emplace_back(ids[i].id, i);
    // A stable sort keeps, among equal IDs, the lowest index first, so the lookup below finds a
    // job's first date.
    std::stable_sort(jobOf.begin(), jobOf.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    auto nextJob = jobOf.cbegin();

    // The amount rows, each read with its own field's content kind, a job's rows together.
    struct Counted
    {
        QDate date;
        qint64 cents; // the job's amounts added in cents, so that sums keep their cents exact
    };
    std::vector<Counted> counted;
    const QList<qint32> amountIds = EntryFieldIDs(fmt, choice.amountField);
    qint32 job = 0;
    bool inJob = false;
    bool wanted = false;
    qint64 sum = 0;
    QDate date;
    // Cached by Cash kind first, since values::CapitalToNum reads the same text by its field's
    // kind.
    QHash<double, QHash<QByteArray, qint64>> amountOf;
    auto finish = [&] {
        if (inJob && wanted)
            counted.push_back({date, sum});
    };
    // Ordering by h.ID keeps a job's amount rows together; h.rowid keeps their stored order within
    // the job.
    ForEachRow(QStringLiteral("SELECT h.ID, h.Con, f.Cash FROM 历史 h JOIN Fmt f ON f.ID = h.CID "
                              "WHERE h.Fmt=? AND h.CID") +
                   InList(amountIds.size()) + QStringLiteral(" ORDER BY h.ID, h.rowid"),
               store::SqlArgs{fmt} + IdArgs(amountIds), [&](const store::RowReader &q) {
                   const qint32 id = qint32(q.Int(0));
                   if (!inJob || id != job) {
                       finish();
                       job = id;
                       inJob = true;
                       sum = 0;
                       // If IDs ever come back to or below the cursor's last one, a binary search
                       // resets the cursor; otherwise it only steps forward. With kept IDs 3, 5,
                       // 9, rows for 5 and then 9 take one step each.
                       if (nextJob != jobOf.cbegin() && std::prev(nextJob)->first >= id) {
                           nextJob = std::lower_bound(
                               jobOf.cbegin(), jobOf.cend(), id,
                               [](const auto &e, qint32 v) { return e.first < v; });
                       }
                       while (nextJob != jobOf.cend() && nextJob->first < id)
                           ++nextJob;
                       // Rows of jobs cut by range or condition set wanted to false and are
                       // skipped until the ID changes.
                       wanted = nextJob != jobOf.cend() && nextJob->first == id;
                       if (wanted)
                           date = ids[nextJob->second].date;
                   }
                   if (!wanted)
                       return;
                   // Each text is read as an amount of its field's kind.
                   const double kind = q.Double(2);
                   // Example: "1,234.50" loses its comma and reads as 123450 cents.
                   sum += OncePerText(amountOf[kind], q.Utf8(1), [kind](const QString &con) {
                       QString t = values::CapitalToNum(con, kind);
                       t.remove(u',');
                       t.remove(QChar(0xFFE5));
                       return AmountInCents(t);
                   });
               });
    finish();

    // The work table, one row per counted job, written a hundred rows per statement run (the
    // rest in one more).
    {
        // Example: 250 counted jobs give two runs of 100 rows, then one run of 50.
        constexpr size_t kPerRun = 100;
        auto insert = [&](size_t first, size_t perRun, size_t runs) {
            QString sql = QStringLiteral("INSERT INTO TEMP_Ana(DT, Sm) VALUES(?, ?)");
            for (size_t i = 1; i < perRun; ++i)
                sql += QStringLiteral(", (?, ?)");
            // Run k binds rows first + k·perRun onward, each with its date at parameter 2i and its
            // amount, turned back from cents, at 2i + 1.
            return store::Db::Main().ExecRows(sql, runs, [&](size_t run, store::RowBinder &row) {
                for (size_t i = 0; i < perRun; ++i) {
                    const Counted &c = counted[first + run * perRun + i];
                    BindDate(row, int(2 * i), c.date);
                    row.Double(int(2 * i + 1), double(c.cents) / 100);
                }
            });
        };
        const size_t whole = counted.size() / kPerRun;
        const size_t rest = counted.size() % kPerRun;
        // All runs share one transaction, so a failure in any run is reported once.
        store::Transaction tx;
        const bool ok = tx.Ok() && insert(0, kPerRun, whole) &&
                        insert(whole * kPerRun, rest, rest > 0 ? 1 : 0) && tx.Commit();
        if (!ok)
            store::ReportMessage(QStringLiteral("统计数据写入出错！"), store::MsgKind::Error);
    }
    // The month walk below needs ascending dates, since it only moves its months forward.
    std::stable_sort(counted.begin(), counted.end(),
                     [](const Counted &a, const Counted &b) { return a.date < b.date; });

    store::InitGridCols(grid, {QString(), QString(), QStringLiteral("DT"), QStringLiteral("Sm")},
                        {QString(), QStringLiteral("序号"), QStringLiteral("日期"),
                         choice.count ? QStringLiteral("单据数") : QStringLiteral("金额")});
    grid.SetTag(QString());
    // One row per calendar month from the first job's to the last job's, empty months at 0.
    std::vector<QDate> months;
    std::vector<qint64> values; // slips, or cents
    // Months run without gaps: jobs in only the first and fourth months of a year give four rows,
    // the middle two at 0.
    for (const Counted &c : counted) {
        const QDate month = store::FirstDayOfMonth(c.date);
        if (months.empty())
            months.push_back(month), values.push_back(0);
        while (months.back() < month)
            months.push_back(months.back().addMonths(1)), values.push_back(0);
        // Count mode adds one per job; otherwise the job's cents are added.
        values.back() += choice.count ? 1 : c.cents;
    }
    const int fr = grid.FixedRows();
    grid.SetRedraw(false);
    grid.SetRows(fr + int(months.size()));
    for (size_t i = 0; i < months.size(); ++i) {
        const int r = fr + int(i);
        grid.SetTextMatrix(r, 1, QString::number(i + 1));
        grid.SetTextMatrix(r, 2, months[i].toString(QStringLiteral("yyyy-MM")));
        grid.SetTextMatrix(r, 3,
                           choice.count
                               ? QString::number(values[i])
                               : values::Decimal::fromInteger(values[i]).shifted(-2).toText());
    }
    store::AutoColWidth(grid, 1, true);
    grid.SetFixedCols(3);
    grid.SetRedraw(true);
    // With no jobs the grid keeps only its fixed rows and the tag stays empty.
    if (months.empty())
        return true;

    // Line breaks are stripped from user texts so that the title breaks only where it places
    // "\r\n".
    auto noCrlf = [](QString s) { return s.remove(QStringLiteral("\r\n")); };
    QString title = QStringLiteral("票据开单统计分析图表\r\n统计：Quorvan支票打印软件；单据：") +
                    fmt + QStringLiteral("；统计内容：") +
                    (choice.count ? QStringLiteral("单据数") : QStringLiteral("金额")) +
                    QStringLiteral("；日期：") + grid.TextMatrix(fr, 2) + QStringLiteral("至") +
                    grid.TextMatrix(grid.Rows() - 1, 2) + QStringLiteral("；");
    if (!choice.count)
        title +=
            QStringLiteral("\r\n统计对象：") + noCrlf(choice.amountField) + QStringLiteral("；");
    if (choice.condition)
        title += QStringLiteral("统计条件：") + noCrlf(choice.condField) + QStringLiteral("=“") +
                 noCrlf(choice.condValue) + QStringLiteral("”；");
    // Removes the final "；" separator.
    title.chop(1);
    grid.SetTag(title);
    return true;
}

} // namespace batch
