#pragma once
// The cells of one worksheet, read once into memory from an .xls workbook (FreeXL, in a process
// of its own: xlschild.h), an .xlsx workbook (our reader on minizip's unzip half) or a CSV file
// (a record is a sheet row), so that the import reads every kind the same way.
//
// Cell texts: a number as CStr writes it, a date as "yyyy-MM-dd" (with " HH:mm:ss" when it holds
// a time), text as stored with its line breaks, "True"/"False" for a Boolean, "" for an empty
// cell.

#include "batch/workbookcore.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace batch {

// Told now and then how far a long read has come (0..1); false stops the read with
// kSheetCancelled.
using SheetProgress = std::function<bool(double fraction)>;

// What one part of an .xlsx package may unzip to: 100 times its packed size, at least 32 MB (a
// small sheet of repeated cells packs tightly) and never more than 512 MB.
qint64 XlsxPartLimit(qint64 packedSize);

class SheetData
{
public:
    // Text of the cell at the 1-based row and column; "" outside what was read.
    QString Cell(qint64 row, qint64 col) const;
    // The last row holding a cell (0 for an empty sheet).
    qint64 LastRow() const { return qint64(m_rows.size()); }
    // The sheet's columns, those of rows that were not read included: the last column of a
    // workbook sheet's used range, the most fields a record of a CSV file holds (0 for none).
    qint64 Columns() const { return m_columns; }
    // Raised to at least n by the reader that knows the whole sheet; cells set raise it too.
    void SetColumns(qint64 n) { m_columns = std::max(m_columns, n); }

    // Filling: the cells of row (1-based); rows between stay empty.
    void SetCell(qint64 row, qint64 col, QString text);
    void SetRow(qint64 row, QStringList cells);
    void Clear()
    {
        m_rows.clear();
        m_missing.clear();
        m_columns = 0;
    }

    // Formula cells whose result the file does not hold (they read as ""), in reading order:
    // (row, column), 1-based. Formulas are never evaluated here.
    void AddMissingResult(qint64 row, qint64 col) { m_missing.emplace_back(row, col); }
    const std::vector<std::pair<qint64, qint64>> &MissingResults() const { return m_missing; }

private:
    std::vector<QStringList> m_rows; // row r at r - 1, column c at c - 1
    std::vector<std::pair<qint64, qint64>> m_missing;
    qint64 m_columns = 0;
};

// What a file's first bytes say it is: an .xls workbook (a compound file), an .xlsx workbook (a
// zip package), or neither.
enum class WorkbookBytes { Neither, Xls, Xlsx };
WorkbookBytes WorkbookKindOfBytes(const QString &path);

// Reads rows 1..maxRow (all when maxRow <= 0) and columns 1..maxCol of the named sheet of an .xls
// or .xlsx workbook: the kind its bytes say, whatever its name; by its suffix (any case) when
// the bytes are neither, so that such a file gets that reader's failure. The sheet is looked up by
// its exact name, then ignoring case. 0 or a SheetError; any other suffix gives 0 without reading
// (the caller's failure path then shows the number 0). progress (when given) is asked while an
// .xlsx sheet is read.
int LoadWorkbookSheet(const QString &path, const QString &sheet, qint64 maxRow, int maxCol,
                      SheetData &data, bool *wrongSuffix = nullptr,
                      const SheetProgress &progress = {});

// The sheet names of a workbook (of the kind its bytes say, else its suffix) in their order; false
// when it cannot be read.
bool ListSheets(const QString &path, QStringList &names);

// The CSV records as sheet rows; columns is the most fields a record of the whole file holds.
void CsvToSheet(const std::vector<QStringList> &records, qint64 columns, SheetData &data);

// The message for a failure number of the workbook readers.
QString SheetErrorText(int number);
// Shows it.
void ReportSheetError(int number);

// An Excel serial day number as text: "yyyy-MM-dd", with " HH:mm:ss" when it has a time part,
// "HH:mm:ss" for a time alone; the 1904 system when date1904.
QString ExcelSerialToText(double serial, bool date1904);

} // namespace batch
