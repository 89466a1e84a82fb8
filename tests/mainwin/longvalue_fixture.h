#pragma once
// The main window with the cheque format open for values longer than a line edit keeps by
// default, and what reads them back: the fields, 历史 by a plain SQLite client, the printed PDF.

#include "mainwin_fixture.h"
#include "window_fixture.h"

#include "batch/inputmap.h"
#include "batch/sheets.h"
#include "mainwin/batchtab.h"
#include "mainwin/mainwindow.h"
#include "mainwin/notifyinglabel.h"
#include "page/field.h"
#include "page/registry.h"
#include "store/db/paths.h"
#include "store/model/history.h"
#include "store/view/grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

#include "../common/firstcharacter.h"
#include "../common/qtry.h"

constexpr int kStubPayee = 2;   // 存根收款人, the same content as 收款人 (44 mm)
constexpr int kStubPurpose = 4; // 存根用途, the same content as 用途
constexpr int kWords = 9;       // 大写金额, the capital form of 小写金额
constexpr int kPayee = 8;       // 收款人
constexpr int kAmount = 10;     // 小写金额
constexpr int kPurpose = 11;    // 用途
constexpr int kRecords = 30;
constexpr int kLongRecord = 2;

// count characters (code points) of pasted payee names, account numbers and amounts, a
// character outside the BMP among them; it begins and ends with no blank.
inline QString LongText(qsizetype count, quint64 seed)
{
    const QStringList words = {"收款单位", "0001", "有限公司", "；",     "账号",     "6222 0210",
                               " ",        "Bank", "（分行）", "壹仟",   "ＡＢ１２", "𠮷野家",
                               "。",       "x"};
    QString text = QStringLiteral("用途：");
    for (qsizetype n = text.size(); n < count;) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const QString &word = words.at(qsizetype((seed >> 33) % quint64(words.size())));
        text += word;
        n += word.toUcs4().size();
    }
    QList<uint> u = text.toUcs4();
    u.resize(count);
    u.back() = U'尾';
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(u.constData()), u.size());
}

// Two long texts equal, or where they part.
inline testing::AssertionResult Same(const QString &a, const QString &b)
{
    if (a == b)
        return testing::AssertionSuccess();
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    return testing::AssertionFailure()
           << "lengths " << a.size() << " and " << b.size() << ", first difference at " << i
           << ": \"" << a.mid(i, 20).toStdString() << "\" / \"" << b.mid(i, 20).toStdString()
           << '"';
}

// The position of the first character the box shows at its left edge, once it is drawn: 0 when
// it shows its text from the start, nothing cut.
inline int VisibleStart(QLineEdit *box)
{
    box->grab();
    return box->cursorPositionAt(QPoint(box->contentsRect().left() + 1, box->height() / 2));
}

// Whether the text is wider than the box can show.
inline bool Overflows(QLineEdit *box)
{
    return box->fontMetrics().horizontalAdvance(box->text()) > box->contentsRect().width();
}

class LongValueTest : public MainWinTest
{
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }
    void TearDown() override
    {
        w.reset();
        MainWinTest::TearDown();
    }

    void openWindow()
    {
        mainwin::PrintQuestions q;
        q.choosePrinter = ChoosePdfPrinter;
        q.pdfFileName = [this] { return pdfFile; };
        ASSERT_NO_FATAL_FAILURE(ShowChequeWindow(w, q));
        // Active, so that leaving a field converts it.
        QApplication::setActiveWindow(w.get());
        w->batchTab().importTarget().openChooser = [this](const QString &) { return importFile; };
    }
    // The program started again on a program folder of its own, as new.
    void openInFreshFolder(const QTemporaryDir &dir)
    {
        w.reset();
        store::Db::Main().Close();
        qputenv("QUORVAN_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        ASSERT_TRUE(store::Db::Main().OpenConn(store::DataFilePath()));
        ASSERT_TRUE(store::UpgradeDBSchema());
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_EQ(history(1), QString());
    }

    page::TextField *text(int index) const
    {
        return static_cast<page::TextField *>(w->fields()->GetCtlByIdx(index));
    }
    // The line edit the clerk sees and types into.
    QLineEdit *shown(int index) const { return qobject_cast<QLineEdit *>(text(index)->Widget()); }

    // The 导入 button of the batch tab on the sheet, payee, amount and purpose mapped to its
    // columns A, B and C.
    void import(const QString &sheet)
    {
        importFile = sheet;
        if (sheet.endsWith(QStringLiteral(".xlsx")))
            whenModal<batch::Sheets>([](batch::Sheets *s) { s->Img[0]->click(); });
        whenModal<batch::InputMap>([](batch::InputMap *m) {
            for (int r = 1; r < m->M1->Rows(); ++r) {
                const int index = m->M1->TextMatrix(r, 0).toInt();
                const QString col = index == kPayee    ? QStringLiteral("A")
                                    : index == kAmount ? QStringLiteral("B")
                                    : index == kPurpose ? QStringLiteral("C")
                                                        : QString();
                if (col.isEmpty())
                    continue;
                m->M1_Click(r, 4);
                m->TT->selectAll();
                QTest::keyClicks(m->TT, col);
            }
            m->Com[0]->click();
        });
        w->SST()->setCurrentIndex(1);
        QTest::mouseClick(w->COM(10), Qt::LeftButton);
        ASSERT_EQ(w->MSF(1)->Rows(), w->MSF(1)->FixedRows() + kRecords);
    }

    // The rows of print id in 历史 as a plain SQLite client reads them: "CID|length|Con" each.
    QString history(int id) const
    {
        return RunTool(QStringLiteral("sqlite3"),
                       {store::DataFilePath(),
                        QStringLiteral("SELECT CID, length(Con), Con FROM 历史 WHERE ID=%1 "
                                       "ORDER BY CID;")
                            .arg(id)});
    }
    QString historyValue(int id, int index) const
    {
        return RunTool(QStringLiteral("sqlite3"),
                       {store::DataFilePath(),
                        QStringLiteral("SELECT Con FROM 历史 WHERE ID=%1 AND CID=%2;")
                            .arg(id)
                            .arg(*w->fields()->CtlID(index))})
            .chopped(1);
    }
    // The value of field index in the last print, as a plain SQLite client reads it.
    QString lastHistoryValue(int index) const
    {
        return RunTool(QStringLiteral("sqlite3"),
                       {store::DataFilePath(),
                        QStringLiteral("SELECT Con FROM 历史 WHERE CID=%1 AND ID=(SELECT "
                                       "MAX(ID) FROM 历史);")
                            .arg(*w->fields()->CtlID(index))})
            .chopped(1);
    }
    // Prints the page to a PDF of its own; its text.
    QString printed(const QString &name)
    {
        pdfFile = m_dir.filePath(name + QStringLiteral(".pdf"));
        QTest::mouseClick(w->COM(0), Qt::LeftButton);
        if (PdfPages(pdfFile) != 1)
            return QStringLiteral("no page");
        return pdfText(pdfFile, 1);
    }
    // The history drop-down opened over field index by a double click on it, its list closed.
    QLineEdit *dropDown(int index)
    {
        QLineEdit *box = shown(index);
        QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
        return w->COMB()->isVisible() ? w->COMB()->lineEdit() : nullptr;
    }
    // The entry of the drop-down's list that stands for value, chosen by a click on it in the
    // open list: the whole value in the field served.
    void chooseFromList(const QString &value)
    {
        QComboBox *comb = w->COMB();
        comb->showPopup();
        QAbstractItemView *list = comb->view();
        QTRY_VERIFY(list->isVisible());
        const QPoint at = list->visualRect(list->model()->index(comb->findData(value), 0)).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(!comb->isVisible());
    }
    // Once an edit of 用途 has left the drop-down: the field, the stub's box of the same content,
    // 历史 and the printed slip hold exactly expected, the slip the one the value prints when the
    // program puts it in.
    void expectKeptWhole(const QString &expected)
    {
        EXPECT_FALSE(w->COMB()->isVisible());
        EXPECT_TRUE(Same(text(kPurpose)->Text(), expected));
        EXPECT_TRUE(Same(text(kStubPurpose)->Text(), expected));
        const QString page = printed(QStringLiteral("edited"));
        EXPECT_TRUE(Same(lastHistoryValue(kPurpose), expected));
        EXPECT_TRUE(Same(lastHistoryValue(kStubPurpose), expected));
        text(kPurpose)->SetText(expected);
        text(kStubPurpose)->SetText(expected);
        EXPECT_TRUE(Same(page, printed(QStringLiteral("reference"))));
    }
    // A right click into the box as the window system delivers it, and a click on the entry of
    // the context menu that opens whose text begins with entry.
    static void contextMenu(QLineEdit *box, const QString &entry)
    {
        QWidget *top = box->window();
        QTest::mouseClick(top->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          box->mapTo(top, box->rect().center()));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
        for (QAction *a : menu->actions()) {
            if (a->text().startsWith(entry)) {
                ASSERT_TRUE(a->isEnabled()) << entry.toStdString();
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                  menu->actionGeometry(a).center());
                QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }
    static QString pdfText(const QString &pdf, int page)
    {
        return RunTool(QStringLiteral("pdftotext"),
                       {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                        QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    }

    std::unique_ptr<mainwin::MainWindow> w;
    QString pdfFile;
    QString importFile;
};
