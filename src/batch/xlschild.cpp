/*
 * Reads .xls workbooks by running a separate helper program from the application's directory and
 * decoding what it writes to its standard output. RunHelper starts the helper with a subcommand
 * and its arguments. It then waits in a local event loop until the helper exits, fails to start,
 * passes the output cap, outlasts the shared time limit, or the progress window is closed.
 * ListXlsSheets and LoadXlsSheet hand that output to the xlsproto decoders; for cells, each typed
 * value is turned into text in a SheetData.
 */
#include "batch/xlschild.h"

#include "batch/sheetsource.h"
#include "batch/xlsproto.h"

#include "store/ui/indicator.h"
#include "store/core/vb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace batch {

namespace {

// Milliseconds each helper run may take. It is read only when RunHelper starts its deadline, so a
// change affects later runs only.
int g_timeLimit = 30000;

// No sheet that fits in a batch comes near this; a helper that writes more is not believed.
constexpr qsizetype kMaxAnswer = qsizetype(1) << 30;

QString HelperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvan-xlsread");
}

// Runs the helper with args and waits for it while events go on: 0 with its whole output when
// it ended by itself, in time and with success; kSheetCancelled when the progress window was
// closed meanwhile; else kSheetReaderFailed.
int RunHelper(const QStringList &args, QByteArray &out)
{
    out.clear();
    const QString program = HelperPath();
    if (!QFileInfo(program).isExecutable())
        return kSheetReaderFailed;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    bool ended = false;
    bool failed = false;
    bool cancelled = false;
    // Several signals can call stop. failed only ever turns on, so a later finished cannot clear a
    // failure set by the deadline, the cap or the cancellation.
    auto stop = [&](bool failure) {
        failed = failed || failure;
        ended = true;
        loop.quit();
    };
    QObject::connect(&p, &QProcess::finished, &loop, [&] { stop(false); });
    // Only FailedToStart ends the wait here; other process errors are left to finished and the
    // exit checks below.
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            stop(true);
    });
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += p.readAllStandardOutput();
        if (out.size() > kMaxAnswer)
            stop(true);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(true); });
    QMetaObject::Connection cancel;
    if (store::Indicator *w = store::IndicatorWindow())
        cancel = QObject::connect(w, &store::Indicator::closed, &loop, [&] {
            cancelled = true;
            stop(true);
        });
    p.start();
    deadline.start(g_timeLimit);
    // The loop is entered only while the process runs and nothing has stopped it yet; otherwise
    // exec would wait for the deadline with nothing else left to end it.
    if (!ended && p.state() != QProcess::NotRunning)
        loop.exec();
    // The cancel lambda captures this call's locals, so it must not outlive the call.
    QObject::disconnect(cancel);
    // A process still running here was stopped by the deadline, the cap or the cancellation. It is
    // killed and given up to 5 seconds to exit.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (cancelled)
        return kSheetCancelled;
    if (failed || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return kSheetReaderFailed;
    // Output still buffered when the loop ended is read before the size check.
    out += p.readAllStandardOutput();
    return out.size() <= kMaxAnswer ? kSheetOk : kSheetReaderFailed;
}

} // namespace

int XlsReadTimeLimit()
{
    return g_timeLimit;
}

void SetXlsReadTimeLimit(int ms)
{
    g_timeLimit = ms;
}

int ListXlsSheets(const QString &path, QStringList &names)
{
    names.clear();
    QByteArray out;
    int status = kSheetReaderFailed;
    // Any nonzero status from RunHelper (cancelled or failed) is returned as is.
    if (const int e = RunHelper({QStringLiteral("sheets"), path}, out))
        return e;
    // A malformed answer clears names, so a caller never sees a partial list.
    if (!DecodeXlsSheetNames(out, status, names)) {
        names.clear();
        return kSheetReaderFailed;
    }
    return status;
}

int LoadXlsSheet(const QString &path, const QString &sheet, qint64 maxRow, int maxCol,
                 SheetData &data)
{
    QByteArray out;
    XlsCells cells;
    int status = kSheetReaderFailed;
    const QStringList args{QStringLiteral("cells"), path, sheet,
                           QString::number(std::max<qint64>(maxRow, 0)), QString::number(maxCol)};
    if (const int e = RunHelper(args, out))
        return e;
    if (!DecodeXlsCells(out, maxRow, maxCol, status, cells))
        return kSheetReaderFailed;
    out.clear();
    if (status != kSheetOk)
        return status;
    // data changes only after the whole answer decoded with kSheetOk; every earlier return leaves
    // its contents alone.
    data.Clear();
    data.SetColumns(cells.columns);
    for (XlsCell &c : cells.cells) {
        QString text;
        switch (c.kind) {
        case XlsCell::Text:
            text = std::move(c.text);
            break;
        case XlsCell::Number:
            text = store::CStr(c.number);
            break;
        case XlsCell::Date:
            text = ExcelSerialToText(c.number, cells.date1904);
            break;
        case XlsCell::Boolean:
            text = c.number != 0 ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case XlsCell::NoResult:
            // The cell is still set below, with empty text.
            data.AddMissingResult(c.row, c.col);
            break;
        }
        data.SetCell(c.row, c.col, std::move(text));
    }
    return kSheetOk;
}

} // namespace batch
