// The history drop-down of 收款人 on the cheque format with earlier prints of two million
// characters: opening it with its list shown, scrolling the list, and choosing an entry by a click
// until the field, its linked stub box and the page are drawn again. Each figure is from the
// double click or the click to the page drawn, as the clerk waits for it.
#include "mainwin/mainwindow.h"
#include "page/field.h"
#include "page/registry.h"
#include "store/db/db.h"
#include "store/db/paths.h"
#include "store/db/reporter.h"
#include "store/db/schema.h"
#include "store/model/history.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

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

struct Env
{
    Env()
    {
        qputenv("QUORVAN_HOME", (dir.path() + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        store::Db::Main().OpenConn(store::DataFilePath());
        store::UpgradeDBSchema();
        window = std::make_unique<mainwin::MainWindow>();
        window->resize(1280, 900);
        QSignalSpy loaded(window.get(), &mainwin::MainWindow::loadFinished);
        window->show();
        loaded.wait(5000);
        window->OpenFmt(QStringLiteral("转账支票"), false);
        QApplication::setActiveWindow(window.get());
        const qint32 cid = window->fields()->CtlID(kPayee).value_or(0);
        for (int n = 0; n < kLongValues; ++n)
            store::SaveHistoryValues(QStringLiteral("转账支票"), {{cid, LongValue(n)}});
        for (int n = 0; n < kShortValues; ++n)
            store::SaveHistoryValues(QStringLiteral("转账支票"),
                                     {{cid, QStringLiteral("某某公司%1").arg(n)}});
    }
    page::TextField *field(int index) const
    {
        return static_cast<page::TextField *>(window->fields()->GetCtlByIdx(index));
    }
    QComboBox *comb() const { return window->COMB(); }

    // A double click on 收款人 and its list shown and drawn.
    void open() const
    {
        QWidget *box = field(kPayee)->Widget();
        QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
        comb()->showPopup();
        comb()->view()->viewport()->repaint();
        window->repaint();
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

void BM_HistoryValuesQuery(benchmark::State &state)
{
    const qint32 cid = env().window->fields()->CtlID(kPayee).value_or(0);
    for (auto _ : state) {
        const QStringList values = store::HistoryComboValues(cid);
        if (values.size() != kLongValues + kShortValues)
            state.SkipWithError("the history lost values");
    }
}
BENCHMARK(BM_HistoryValuesQuery)->Unit(benchmark::kMillisecond);

void BM_OpenDropDown(benchmark::State &state)
{
    Env &e = env();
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
    Env &e = env();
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
    Env &e = env();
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
        e.window->repaint();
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
