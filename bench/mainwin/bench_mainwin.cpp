// The main window with a format of 60 fields: opening it onto the page (from the command to the
// page drawn) and one zoom step. The history drop-down of 收款人 on the cheque format with earlier
// prints of two million characters: opening it with its list shown, scrolling the list, and
// choosing an entry by a click until the field, its linked stub box and the page are drawn again.
#include "mainwin/mainwindow.h"
#include "mainwin/pageediting.h"
#include "page/designer.h"
#include "page/field.h"
#include "page/pageview.h"
#include "page/registry.h"
#include "store/db/db.h"
#include "store/db/paths.h"
#include "store/db/reporter.h"
#include "store/db/schema.h"
#include "store/model/history.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Two formats of 60 fields each (40 text boxes, 10 check boxes, 5 pictures, 5 lines), so that
// every opening is a real switch.
void addBenchFormats()
{
    const QString marker = QString::fromUtf8(store::kFmtParaMarker);
    store::Transaction tx;
    for (const QString fmt : {"基准支票甲", "基准支票乙"}) {
        for (int i = 0; i < 60; ++i) {
            const int clas = i < 40 ? 0 : i < 50 ? 1 : i < 55 ? 2 : 3;
            const double x = 5 + (i % 6) * 38, y = 5 + (i / 6) * 9;
            store::ExecSQL("INSERT INTO Fmt(Fmt, LBL, Dir, X, Y, W, H, Color, fName, fSize, "
                           "Clas, Cash) VALUES(?, ?, 0, ?, ?, ?, ?, 0, '宋体', 10.5, ?, ?)",
                           {fmt, QStringLiteral("栏目%1").arg(i), x, y,
                            clas == 3 ? x + 30 : 34, clas == 3 ? y : 6, clas,
                            clas == 0 ? (i % 3 == 0 ? 12 : 0) : clas == 3 ? 1 : 0});
        }
        store::ExecSQL("INSERT INTO Fmt(Fmt, LBL, X, Y, W, H, Color, Mem) VALUES(?, ?, 10, 10, "
                       "240, 100, 15360, 'True|False|1|0|0|0|0|False|')",
                       {fmt, marker});
    }
    tx.Commit();
}

struct Env
{
    Env()
    {
        qputenv("QUORVAN_HOME", (dir.path() + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        store::Db::Main().OpenConn(store::DataFilePath());
        store::UpgradeDBSchema();
        addBenchFormats();
        window = std::make_unique<mainwin::MainWindow>();
        window->resize(1024, 768);
        QSignalSpy loaded(window.get(), &mainwin::MainWindow::loadFinished);
        window->show();
        loaded.wait(5000);
    }
    QTemporaryDir dir;
    store::ScopedRecordingReporter rec;
    std::unique_ptr<mainwin::MainWindow> window;
};

// Made at the first benchmark, gone before the application.
std::unique_ptr<Env> g_env;

Env &env()
{
    if (!g_env)
        g_env = std::make_unique<Env>();
    return *g_env;
}

void BM_OpenFormatOntoPage(benchmark::State &state)
{
    mainwin::MainWindow &w = *env().window;
    int n = 0;
    for (auto _ : state) {
        w.OpenFmt(n++ % 2 ? QStringLiteral("基准支票甲") : QStringLiteral("基准支票乙"), false);
        w.PG()->repaint();
        QCoreApplication::processEvents();
    }
    if (w.fields()->AllFields().size() != 60)
        state.SkipWithError("the format did not open with 60 fields");
}
BENCHMARK(BM_OpenFormatOntoPage)->Unit(benchmark::kMillisecond);

void BM_ZoomOnce(benchmark::State &state)
{
    mainwin::MainWindow &w = *env().window;
    w.OpenFmt(QStringLiteral("基准支票甲"), false);
    int n = 0;
    for (auto _ : state) {
        w.Zm_Click(n++ % 2 ? 2 : 0); // in, then back to the frame's width
        w.PG()->repaint();
        QCoreApplication::processEvents();
    }
    if (w.fields()->AllFields().size() != 60)
        state.SkipWithError("fields lost");
}
BENCHMARK(BM_ZoomOnce)->Unit(benchmark::kMillisecond);

void sendMove(QWidget *w, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// One drag step at a text field's move grip with all 60 fields selected: 60 moves, 60 row
// writes and the repaint of the page.
void BM_DragStepOf60Fields(benchmark::State &state)
{
    mainwin::MainWindow &w = *env().window;
    w.OpenFmt(QStringLiteral("基准支票甲"), false);
    page::Designer &d = w.pageEditing().designer();
    d.SelRect = {-100000, -100000, 100000, 100000};
    d.SelCtlByRect(0);
    page::PageField *f = w.fields()->GetCtlByIdx(8); // a text field inside the page
    QWidget *box = f->Widget();
    sendMove(box, QPoint(2, 2), Qt::NoButton); // the move grip
    if (f->PointerMode() != 5)
        state.SkipWithError("no move grip");
    const int left = f->Left();
    int n = 0;
    for (auto _ : state) {
        // 15 twips (one pixel) right, then back.
        sendMove(box, QPoint(n++ % 2 ? 1 : 3, 2), Qt::LeftButton);
        w.PG()->repaint();
        QCoreApplication::processEvents();
    }
    if (std::abs(f->Left() - left) > 15)
        state.SkipWithError("the field did not step back and forth");
}
BENCHMARK(BM_DragStepOf60Fields)->Unit(benchmark::kMillisecond);

// One step of a band over the 60 fields: the test of every field, the band and the repaint.
void BM_BandStepOver60Fields(benchmark::State &state)
{
    mainwin::MainWindow &w = *env().window;
    w.OpenFmt(QStringLiteral("基准支票甲"), false);
    auto *edit = &w.pageEditing();
    edit->PG_MouseDown(1, 0, 5, 5);
    const double pw = w.PG()->twWidth(), ph = w.PG()->twHeight();
    int n = 0;
    for (auto _ : state) {
        const bool big = n++ % 2;
        edit->PG_MouseMove(1, 0, big ? pw - 10 : pw / 2, big ? ph - 10 : ph / 2);
        w.PG()->repaint();
        QCoreApplication::processEvents();
    }
    edit->PG_MouseUp(1, 0, 0, 0);
}
BENCHMARK(BM_BandStepOver60Fields)->Unit(benchmark::kMillisecond);

// --- the history drop-down

constexpr int kPayee = 8;      // 收款人
constexpr int kStubPayee = 2;  // 存根收款人, the same content
constexpr int kLongValues = 5; // of two million characters each
constexpr int kShortValues = 200;
constexpr qsizetype kLong = 2000000;

// A long payee text: words of a clerk's values repeated, each value its own.
QString LongValue(int n)
{
    const QStringList words = {"收款单位", "0001", "有限公司", "；", "账号", "6222 0210", " ",
                               "Bank", "（分行）", "壹仟", "𠮷野家", "。"};
    QString text = QStringLiteral("第%1号").arg(n);
    quint64 seed = quint64(n) * 7919 + 1;
    while (text.size() < kLong) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        text += words.at(qsizetype((seed >> 33) % quint64(words.size())));
    }
    return text;
}

// The cheque format open on the window, its 收款人 holding the earlier values (saved once).
struct DropDown
{
    DropDown() : w(*env().window)
    {
        w.OpenFmt(QStringLiteral("转账支票"), false);
        QApplication::setActiveWindow(&w);
        static bool saved = false;
        if (saved)
            return;
        saved = true;
        const qint32 cid = w.fields()->CtlID(kPayee).value_or(0);
        for (int n = 0; n < kLongValues; ++n)
            store::SaveHistoryValues(QStringLiteral("转账支票"), {{cid, LongValue(n)}});
        for (int n = 0; n < kShortValues; ++n)
            store::SaveHistoryValues(QStringLiteral("转账支票"),
                                     {{cid, QStringLiteral("某某公司%1").arg(n)}});
    }
    page::TextField *field(int index) const
    {
        return static_cast<page::TextField *>(w.fields()->GetCtlByIdx(index));
    }
    QComboBox *comb() const { return w.COMB(); }

    // A double click on 收款人 and its list shown and drawn.
    void open() const
    {
        QWidget *box = field(kPayee)->Widget();
        QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
        comb()->showPopup();
        comb()->view()->viewport()->repaint();
        w.repaint();
        QCoreApplication::processEvents();
    }
    void close() const
    {
        comb()->hidePopup();
        comb()->hide();
        QCoreApplication::processEvents();
    }
    // The row of the n-th long value in the list.
    int rowOf(int n) const
    {
        const QString start = QStringLiteral("第%1号").arg(n);
        for (int i = 0; i < comb()->count(); ++i)
            if (comb()->itemData(i).toString().startsWith(start))
                return i;
        return -1;
    }

    mainwin::MainWindow &w;
};

void BM_HistoryValuesQuery(benchmark::State &state)
{
    const qint32 cid = DropDown().w.fields()->CtlID(kPayee).value_or(0);
    for (auto _ : state) {
        const QStringList values = store::HistoryComboValues(cid);
        if (values.size() != kLongValues + kShortValues)
            state.SkipWithError("the history lost values");
    }
}
BENCHMARK(BM_HistoryValuesQuery)->Unit(benchmark::kMillisecond);

void BM_OpenDropDown(benchmark::State &state)
{
    const DropDown e;
    for (auto _ : state) {
        e.open();
        state.PauseTiming();
        if (!e.comb()->view()->isVisible() || e.comb()->count() != kLongValues + kShortValues)
            state.SkipWithError("the list did not open whole");
        e.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDropDown)->Unit(benchmark::kMillisecond);

void BM_ScrollList(benchmark::State &state)
{
    const DropDown e;
    e.open();
    QAbstractItemView *list = e.comb()->view();
    int n = 0;
    for (auto _ : state) {
        if (n++ % 2)
            list->scrollToTop();
        else
            list->scrollToBottom();
        list->viewport()->repaint();
    }
    e.close();
}
BENCHMARK(BM_ScrollList)->Unit(benchmark::kMillisecond);

void BM_ChooseEntry(benchmark::State &state)
{
    const DropDown e;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.open();
        const int chosen = n++ % kLongValues;
        const int row = e.rowOf(chosen);
        QAbstractItemView *list = e.comb()->view();
        list->scrollTo(list->model()->index(row, 0));
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        state.ResumeTiming();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        e.field(kPayee)->Widget()->repaint();
        e.field(kStubPayee)->Widget()->repaint();
        e.w.repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (e.comb()->isVisible() || e.field(kPayee)->Text().size() < kLong ||
            e.field(kStubPayee)->Text() != e.field(kPayee)->Text())
            state.SkipWithError("the choice did not reach the field whole");
        e.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChooseEntry)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_env.reset();
    return 0;
}
