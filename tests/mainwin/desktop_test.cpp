// Windows under a real window manager (openbox on Xvfb, see tests/common/on-desktop.sh): the
// whole window, frame and title bar included, lies on the screen's work area.
#include "mainwin/mainwindow.h"
#include "mainwin_fixture.h"
#include "page/field.h"
#include "page/pageview.h"
#include "page/pageviewlayout.h"
#include "page/propdialogs.h"
#include "page/registry.h"
#include "store/db/paths.h"
#include "store/ui/msgbox.h"
#include "window_fixture.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include "../common/qtry.h"

using mainwin::MainWindow;

namespace {

bool framed(const QWidget &w)
{
    return w.frameGeometry() != w.geometry();
}

} // namespace

TEST_F(MainWinTest, FramesLieOnTheWorkArea)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();

    MainWindow w;
    QSignalSpy loaded(&w, &MainWindow::loadFinished);
    w.show();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    // The frame is known once the window manager has framed the window; then it covers the work
    // area: title bar on screen, nothing cut at the bottom.
    QTRY_VERIFY_WITH_TIMEOUT(framed(w) && w.frameGeometry() == avail, 10000);
    EXPECT_GT(w.geometry().top(), avail.top()) << "no room left for the title bar";
    EXPECT_TRUE(avail.contains(w.frameGeometry()));

    // A centred window: its frame centred in the work area.
    QDialog d(&w);
    d.resize(500, 300);
    page::CenterForm(&d);
    d.show();
    QTRY_VERIFY_WITH_TIMEOUT(framed(d) && avail.contains(d.frameGeometry()) &&
                                 qAbs(d.frameGeometry().center().y() - avail.center().y()) <= 1 &&
                                 qAbs(d.frameGeometry().center().x() - avail.center().x()) <= 1,
                             10000);
    d.close();
    w.close();
}

// A message over a field dialog gives the dialog the focus back once it is answered, so that
// what the user types next goes on into the dialog and not into a field of the slip behind it.
TEST_F(MainWinTest, AnAnsweredMessageGivesTheFieldDialogTheFocusBack)
{
    MainWindow w;
    QSignalSpy loaded(&w, &MainWindow::loadFinished);
    w.show();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    page::PropertyDialog *dlg = w.dialogs().Open(w.fields()->GetCtlByIdx(1));
    ASSERT_NE(dlg, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == dlg, 10000);

    // A coordinate that is no number: OK answers with a message and keeps the dialog open.
    QLineEdit *x = static_cast<page::EditCtl *>(dlg)->TT(1);
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("abc"));
    store::MessageBoxReporter boxes;
    store::SetReporter(&boxes);
    // Answered with the Enter key as the X server delivers it (the window manager sees it too).
    whenModal<QMessageBox>([](QMessageBox *m) {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == m, 10000);
        if (QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("key"), QStringLiteral("Return")}) != 0)
            m->accept();
    });
    dlg->okButton()->click();
    store::SetReporter(&rec());
    ASSERT_TRUE(dlg->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == dlg, 10000);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->window(), dlg);
    dlg->close();
    w.close();
}

namespace {

// A word of a printed PDF and its box in points, as pdftotext -bbox reads it.
struct PrintedWord
{
    QString text;
    double xMin, yMin, xMax, yMax;
};

QList<PrintedWord> PrintedWords(const QString &pdf)
{
    QList<PrintedWord> words;
    const QString xml =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re"));
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

std::string Dump(const QList<PrintedWord> &words)
{
    QStringList s;
    for (const PrintedWord &w : words)
        s << QStringLiteral("%1[%2..%3,%4..%5]")
                 .arg(w.text)
                 .arg(w.xMin, 0, 'f', 2)
                 .arg(w.xMax, 0, 'f', 2)
                 .arg(w.yMin, 0, 'f', 2)
                 .arg(w.yMax, 0, 'f', 2);
    return s.join(u' ').toStdString();
}

// The same words at the same places, within half a point.
void ExpectSameWords(const QList<PrintedWord> &got, const QList<PrintedWord> &want)
{
    ASSERT_EQ(got.size(), want.size()) << Dump(got) << "\n" << Dump(want);
    for (qsizetype i = 0; i < got.size(); ++i) {
        const PrintedWord &a = got.at(i), &b = want.at(i);
        EXPECT_EQ(a.text, b.text);
        EXPECT_NEAR(a.xMin, b.xMin, 0.5) << a.text.toStdString();
        EXPECT_NEAR(a.xMax, b.xMax, 0.5) << a.text.toStdString();
        EXPECT_NEAR(a.yMin, b.yMin, 0.5) << a.text.toStdString();
        EXPECT_NEAR(a.yMax, b.yMax, 0.5) << a.text.toStdString();
    }
}

// The 进账单 as a clerk fills it: the payer and the amount typed, the date set.
class SlipWindowTest : public MainWinTest
{
protected:
    static constexpr int kYear = 1, kMonth = 2, kDay = 3, kPayer = 4, kAmount = 11;

    void SetUp() override
    {
        MainWinTest::SetUp();
        mainwin::PrintQuestions q;
        q.choosePrinter = [] { return ChoosePdfPrinter(); };
        q.pdfFileName = [this] { return pdfFile; };
        w = std::make_unique<MainWindow>(mainwin::MainWindowHooks{q, {}, {}});
        QSignalSpy loaded(w.get(), &MainWindow::loadFinished);
        w->show();
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(framed(*w) && w->isActiveWindow(), 10000);
        w->OpenFmt(QStringLiteral("进账单"), false);
        ASSERT_EQ(w->context().FormatName(), QStringLiteral("进账单"));
    }
    void TearDown() override
    {
        w.reset();
        MainWinTest::TearDown();
    }

    page::TextField *text(int index) const
    {
        return static_cast<page::TextField *>(w->fields()->GetCtlByIdx(index));
    }
    void type(int index, const QString &s)
    {
        ClickThroughWindow(text(index)->Box()->widget());
        TypeThroughWindow(w.get(), s);
    }
    void fill()
    {
        text(kYear)->SetText(QStringLiteral("贰零贰陆"));
        text(kMonth)->SetText(QStringLiteral("壹拾贰"));
        text(kDay)->SetText(QStringLiteral("壹拾贰"));
        type(kPayer, QStringLiteral("北京某某公司"));
        type(kAmount, QStringLiteral("2500"));
    }
    // The slip printed through the print button into file.
    QList<PrintedWord> print(const QString &file)
    {
        pdfFile = m_dir.filePath(file);
        QTest::mouseClick(w->COM(0), Qt::LeftButton);
        return PrintedWords(pdfFile);
    }
    // The window at this outer size once its page is laid out for it.
    void resizeTo(const QSize &outer)
    {
        w->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isMaximized(), 10000);
        const QSize frame = w->frameGeometry().size() - w->geometry().size();
        w->resize(outer - frame);
        QTRY_VERIFY_WITH_TIMEOUT(w->frameGeometry().size() == outer && settled(), 10000);
    }
    void maximize()
    {
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        w->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(w->isMaximized() && w->frameGeometry() == avail && settled(),
                                 10000);
    }
    // The page fills its frame's width, which follows the tab page.
    bool settled() const
    {
        const int frameW = w->PFrm()->width();
        return w->PG()->width() == frameW && frameW > 0 && qAbs(w->PIC(0)->width() - frameW) < 40;
    }
    // A box's font on screen for each point of the page's width.
    double shownFontPerPageWidth(int index) const
    {
        return text(index)->Box()->widget()->font().pointSizeF() / w->PG()->twWidth();
    }

    std::unique_ptr<MainWindow> w;
    QString pdfFile;
};

} // namespace

// The slip prints the same whatever the window's size: the page follows the window, the fonts
// on it follow the page, and the print follows neither.
TEST_F(SlipWindowTest, SlipPrintsTheSameAtEveryWindowSize)
{
    ASSERT_NO_FATAL_FAILURE(maximize());
    ASSERT_FALSE(HasFailure());
    fill();
    const QList<PrintedWord> maximized = print(QStringLiteral("maximized.pdf"));
    QStringList texts;
    for (const PrintedWord &pw : maximized)
        texts << pw.text;
    // The date boxes hold their words whole, each on one line.
    ASSERT_EQ(texts.mid(0, 5),
              (QStringList{"贰零贰陆", "壹拾贰", "壹拾贰", "北京某某公司", "贰仟伍佰元整"}))
        << Dump(maximized);
    const double shownMax = shownFontPerPageWidth(kPayer);

    for (const QSize &size : {QSize(1100, 800), QSize(1300, 700), QSize(420, 300)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        ASSERT_NO_FATAL_FAILURE(resizeTo(size));
        ASSERT_FALSE(HasFailure());
        ASSERT_LT(w->PFrm()->width(), size.width());
        // On screen the text keeps its proportion to the slip (to the font's size steps).
        EXPECT_NEAR(shownFontPerPageWidth(kPayer) / shownMax, 1.0, 0.02);
        ExpectSameWords(print(QStringLiteral("%1x%2.pdf").arg(size.width()).arg(size.height())),
                        maximized);
    }

    // As large as the maximized window again (Qt here does not follow a second maximizing of
    // the same window), the print is what it was.
    ASSERT_NO_FATAL_FAILURE(resizeTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
    ASSERT_FALSE(HasFailure());
    const QList<PrintedWord> again = print(QStringLiteral("again.pdf"));
    EXPECT_EQ(Dump(again), Dump(maximized));
    // A zoom the clerk chooses changes the screen only.
    QTest::mouseClick(w->Zm(0), Qt::LeftButton);
    QTest::mouseClick(w->Zm(0), Qt::LeftButton);
    ASSERT_GT(w->PG()->width(), w->PFrm()->width());
    EXPECT_NEAR(shownFontPerPageWidth(kPayer) / shownMax, 1.0, 0.02);
    ExpectSameWords(print(QStringLiteral("zoomed.pdf")), maximized);
}

// A format saved in a small window stores what it stores saved in the maximized one: the sizes
// written back from the page rest on the screen, not on the window.
TEST_F(SlipWindowTest, FormatSavedInASmallWindowStoresTheSameSizes)
{
    const auto saved = [this] {
        // A field moved and moved back with the arrow keys writes its place and font back into
        // its row, through the zoom of the moment.
        QWidget *box = text(kPayer)->Box()->widget();
        QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, box->rect().center());
        KeyThroughWindow(w.get(), Qt::Key_Right);
        KeyThroughWindow(w.get(), Qt::Key_Left);
        w->findChild<QAction *>(QStringLiteral("m_FCom(31)"))->trigger();
        return RunTool(QStringLiteral("sqlite3"),
                       {store::DataFilePath(),
                        // The move lands on the nearest twip of the page, at every size
                        // within a hundredth of a millimetre.
                        QStringLiteral("SELECT LBL, printf('%.1f', X), Y, W, H, S, L, Color, "
                                       "fName, fSize FROM Fmt WHERE Fmt='进账单' ORDER BY LBL;")});
    };
    ASSERT_NO_FATAL_FAILURE(maximize());
    ASSERT_FALSE(HasFailure());
    const double maximizedPage = w->PG()->twWidth();
    const QString maximized = saved();
    ASSERT_TRUE(
        maximized.contains(QStringLiteral("出票人全称|32.0|22.0|66.0|6.0|0.0|0.0|0|宋体|16.54")))
        << maximized.toStdString();

    ASSERT_NO_FATAL_FAILURE(resizeTo(QSize(1100, 800)));
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(saved(), maximized);
    // Opened in the small window and saved there.
    w->OpenFmt(QStringLiteral("进账单"), true);
    ASSERT_LT(w->PG()->twWidth(), 0.75 * maximizedPage);
    EXPECT_EQ(saved(), maximized);
    // And opened again as large as the maximized window.
    ASSERT_NO_FATAL_FAILURE(resizeTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
    ASSERT_FALSE(HasFailure());
    w->OpenFmt(QStringLiteral("进账单"), true);
    EXPECT_EQ(saved(), maximized);
    EXPECT_TRUE(rec().messages.isEmpty()) << rec().messages.join('|').toStdString();
}
