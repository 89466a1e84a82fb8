/*
 * Turns CSV text into records of fields in one pass, and reads a .csv file into records through
 * it. ParseCsv moves between four states (start of a field, unquoted text, a quoted section, text
 * after a closing quote). The run lambda copies each stretch of ordinary characters in one piece.
 * endField moves a finished field into the record, and endRecord moves a finished record into the
 * result. ReadCsvRecords checks the extension, reads the file with store::ReadTextFile and hands
 * the text to ParseCsv.
 */
#include "batch/csvparse.h"

#include "store/db/textfile.h"

#include <algorithm>

namespace batch {

CsvRecords ParseCsv(QStringView text, qint64 *steps, qint64 maxRecords, qint64 firstKept,
                    qint64 *widest)
{
    enum class State { FieldStart, Unquoted, Quoted, AfterQuote };
    CsvRecords records;
    QStringList record;
    QString field;
    State state = State::FieldStart;
    bool lineHasText = false; // something of the current record was read
    qint64 count = 0;
    const qsizetype n = text.size();
    const QChar *const data = text.data();
    // keep decides whether characters are appended at all: records before firstKept still pass
    // through every state and count their fields, but come out as empty lists.
    bool keep = firstKept <= 0; // the fields of this record are wanted
    // After maxRecords records the fields are only counted, for the widest record.
    bool counting = false;
    qint64 fields = 0; // of the current record
    qint64 most = 0;

    auto endField = [&] {
        if (keep)
            record << std::move(field);
        field = QString();
        ++fields;
        state = State::FieldStart;
    };
    auto endRecord = [&] {
        // A record with no text, such as an empty line, gets no field and is pushed with none. For
        // "a," the pending empty last field is added here, giving two fields.
        if (lineHasText)
            endField();
        most = std::max(most, fields);
        fields = 0;
        field.clear();
        state = State::FieldStart;
        lineHasText = false;
        if (counting)
            return;
        const qsizetype kept = record.size();
        records.push_back(std::move(record));
        record = QStringList();
        record.reserve(kept); // records are mostly alike
        // With firstKept 2, keep stays false after the first record (size 1) and turns true after
        // the second (size 2), so index 2 is the first record with fields.
        keep = qint64(records.size()) >= firstKept;
        if (maxRecords > 0 && qint64(records.size()) >= maxRecords) {
            // Without widest there is nothing left to learn, and the check at the loop's top ends
            // the parse. With widest, the rest of the text is only scanned to count fields, and
            // endRecord no longer pushes.
            counting = widest != nullptr;
            keep = keep && !counting;
        }
    };
    // The run of ordinary characters from i: up to the next ",", quote (when quotes matter) or
    // line end; appended to the field in one piece.
    auto run = [&](qsizetype i, bool quoted) {
        qsizetype j = i;
        if (quoted) {
            while (j < n && data[j] != u'"' && data[j] != u'\r' && data[j] != u'\n')
                ++j;
        } else {
            while (j < n && data[j] != u',' && data[j] != u'\r' && data[j] != u'\n')
                ++j;
        }
        if (keep)
            field.append(data + i, j - i);
        // A run counts its length in steps; callers undo with --count the step already taken for
        // its first character, so "ab,c\n" comes to 5 steps for 5 characters.
        count += j - i;
        return j;
    };

    qsizetype i = 0;
    while (i < n) {
        if (maxRecords > 0 && qint64(records.size()) >= maxRecords && !counting)
            break;
        ++count;
        const QChar c = data[i];
        const bool lineEnd = c == u'\r' || c == u'\n';
        // CR LF counts as one line end.
        const qsizetype lineEndLen = (c == u'\r' && i + 1 < n && data[i + 1] == u'\n') ? 2 : 1;
        switch (state) {
        case State::FieldStart:
            if (lineEnd) {
                endRecord();
                i += lineEndLen;
                continue;
            }
            lineHasText = true;
            if (c == u',') {
                endField();
            } else if (c == u'"') {
                state = State::Quoted;
            } else if (c == u' ') {
                // A blank keeps the state at FieldStart, so blanks before a quote stay in the
                // field and the quote still opens a quoted section.
                field += c;
            } else {
                // The field's text from here in one piece.
                state = State::Unquoted;
                --count;
                i = run(i, false);
                continue;
            }
            break;
        case State::Unquoted:
        case State::AfterQuote:
            if (lineEnd) {
                endRecord();
                i += lineEndLen;
                continue;
            }
            if (c == u',') {
                endField();
            } else {
                --count;
                i = run(i, false);
                continue;
            }
            break;
        case State::Quoted:
            if (c == u'"') {
                if (i + 1 < n && data[i + 1] == u'"') {
                    field += u'"';
                    i += 2;
                    continue;
                }
                state = State::AfterQuote;
            } else if (lineEnd) {
                field += u'\n';
                i += lineEndLen;
                continue;
            } else {
                --count;
                i = run(i, true);
                continue;
            }
            break;
        }
        ++i;
    }
    // Adds the last record when the text has no final line end, a still-open quote included;
    // skipped only when the limit was reached without counting.
    if (lineHasText && (counting || !(maxRecords > 0 && qint64(records.size()) >= maxRecords)))
        endRecord();
    if (steps)
        *steps = count;
    if (widest)
        *widest = most;
    return records;
}

bool ReadCsvRecords(const QString &path, CsvRecords &records, qint64 maxRecords, qint64 firstKept,
                    qint64 *widest)
{
    // Cleared first, so every false return leaves records empty.
    records.clear();
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return false;
    QString text;
    if (!store::ReadTextFile(path, &text))
        return false;
    records = ParseCsv(text, nullptr, maxRecords, firstKept, widest);
    return true;
}

} // namespace batch
