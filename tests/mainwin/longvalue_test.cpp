// Values longer than a line edit keeps by default (32,767 characters) through the main window as
// the clerk works it: a batch cell shown on the page and printed by either print button, a paste
// into a field, each whole on paper and in the history.

#include "longvalue_fixture.h"

#include <QFile>
#include <QStringEncoder>

namespace {

// The batch sheet: a header row, then kRecords records, the purpose of record kLongRecord long.
void WriteCsv(const QString &file, const QString &longCell)
{
    QString csv = QStringLiteral("收款人,金额,用途\r\n");
    for (int r = 1; r <= kRecords; ++r)
        csv += QStringLiteral("甲公司%1,%2.5,%3\r\n")
                   .arg(r)
                   .arg(r * 100)
                   .arg(r == kLongRecord ? longCell : QStringLiteral("货款%1").arg(r));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder gbk("GB18030");
    f.write(gbk(csv));
}

// The same as a workbook written by hand, its texts inline.
void WriteXlsx(const QString &file, const QString &longCell)
{
    QString rows;
    const auto cell = [](const QString &ref, const QString &text) {
        return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>")
            .arg(ref, text.toHtmlEscaped());
    };
    rows += QStringLiteral("<row r=\"1\">") + cell("A1", "收款人") + cell("B1", "金额") +
            cell("C1", "用途") + QStringLiteral("</row>");
    for (int r = 1; r <= kRecords; ++r) {
        const QString n = QString::number(r + 1);
        rows += QStringLiteral("<row r=\"%1\">").arg(n) +
                cell(u'A' + n, QStringLiteral("甲公司%1").arg(r)) +
                QStringLiteral("<c r=\"B%1\"><v>%2.5</v></c>").arg(n).arg(r * 100) +
                cell(u'C' + n, r == kLongRecord ? longCell : QStringLiteral("货款%1").arg(r)) +
                QStringLiteral("</row>");
    }
    const QString sheetPart = file + QStringLiteral(".sheet.xml");
    {
        QFile f(sheetPart);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                               "spreadsheetml/2006/main\"><sheetData>%1</sheetData></worksheet>")
                    .arg(rows)
                    .toUtf8());
    }
    const QString made = RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
             "z.writestr('[Content_Types].xml', '<Types/>')\n"
             "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"http://schemas.openxmlformats.org/"
             "officeDocument/2006/relationships\"><sheets><sheet name=\"记录\" sheetId=\"1\" "
             "r:id=\"r1\"/></sheets></workbook>')\n"
             "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"r1\" "
             "Target=\"worksheets/s.xml\"/></Relationships>')\n"
             "z.write(sys.argv[2], 'xl/worksheets/s.xml')\n"
             "z.close()\n"
             "print('ok')\n"),
         file, sheetPart});
    ASSERT_EQ(made, QStringLiteral("ok\n"));
}

// A cell over 32,767 characters, shown on the page when the clerk steps to its record and
// printed by 打印当前单据 in one fresh program folder and by 打印所有单据 in another: the same
// history rows, the cell whole in them (in 用途 and in 存根用途, which has the same content), and
// the same text on paper. From a .csv and from an .xlsx sheet.
TEST_F(LongValueTest, BatchCellOverALineEditsLimitPrintsWholeAndTheSameByBothButtons)
{
    const QString longCell = LongText(40000, 11);
    ASSERT_GT(longCell.size(), 40000); // UTF-16, the pair of 𠮷 among them
    // Program folders for each sheet and route, kept until the window closes.
    QTemporaryDir folders[4];
    int used = 0;
    for (const QString ext : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
        SCOPED_TRACE(ext.toStdString());
        const QString sheet = m_dir.filePath(QStringLiteral("records.") + ext);
        if (ext == u"csv")
            ASSERT_NO_FATAL_FAILURE(WriteCsv(sheet, longCell));
        else
            ASSERT_NO_FATAL_FAILURE(WriteXlsx(sheet, longCell));

        // The current record, in a program folder of its own.
        ASSERT_NO_FATAL_FAILURE(openInFreshFolder(folders[used++]));
        ASSERT_NO_FATAL_FAILURE(import(sheet));
        ASSERT_EQ(w->R_Num(1)->text(), QStringLiteral("1"));
        // A click on the record scroll bar's right arrow shows record 2.
        QScrollBar *hs = w->HS();
        QTest::mouseClick(hs, Qt::LeftButton, Qt::NoModifier,
                          QPoint(hs->width() - hs->height() / 2, hs->height() / 2));
        ASSERT_EQ(w->R_Num(1)->text(), QString::number(kLongRecord));
        EXPECT_TRUE(Same(text(kPurpose)->Text(), longCell));
        EXPECT_TRUE(Same(text(kStubPurpose)->Text(), longCell));
        // The box shows the start of the value, as much as it can show, from its first
        // character; so does the box of the same content.
        EXPECT_EQ(shown(kPurpose)->text(), longCell.left(page::TextBox::kShownWhole));
        EXPECT_EQ(VisibleStart(shown(kPurpose)), 0);
        EXPECT_EQ(VisibleStart(shown(kStubPurpose)), 0);
        pdfFile = m_dir.filePath(QStringLiteral("current-") + ext + QStringLiteral(".pdf"));
        QTest::mouseClick(w->COM(0), Qt::LeftButton);
        ASSERT_EQ(PdfPages(pdfFile), 1);
        const QString currentRows = history(1);
        const QString currentPage = pdfText(pdfFile, 1);
        EXPECT_TRUE(Same(historyValue(1, kPurpose), longCell));
        EXPECT_TRUE(Same(historyValue(1, kStubPurpose), longCell));
        EXPECT_EQ(history(2), QString());

        // Every record, in another.
        ASSERT_NO_FATAL_FAILURE(openInFreshFolder(folders[used++]));
        ASSERT_NO_FATAL_FAILURE(import(sheet));
        pdfFile = m_dir.filePath(QStringLiteral("all-") + ext + QStringLiteral(".pdf"));
        QTest::mouseClick(w->COM(1), Qt::LeftButton);
        ASSERT_EQ(PdfPages(pdfFile), kRecords);
        EXPECT_TRUE(Same(historyValue(kLongRecord, kPurpose), longCell));
        EXPECT_TRUE(Same(history(kLongRecord), currentRows));
        EXPECT_TRUE(Same(pdfText(pdfFile, kLongRecord), currentPage));
        EXPECT_TRUE(currentPage.contains(QStringLiteral("用途："))) << currentPage.toStdString();
        // The page shows the record it showed before, whole.
        EXPECT_EQ(text(kPurpose)->Text(), QStringLiteral("货款1"));
        EXPECT_TRUE(rec().messages.isEmpty()) << rec().messages.join('|').toStdString();
    }
}

// 40,000 characters pasted into 用途 stay whole when the field is left (and copied into
// 存根用途), when the slip is printed, and when the field is edited again: at its end, and
// replaced whole once the clerk tabs into it and types; and through its history drop-down.
TEST_F(LongValueTest, PasteOverALineEditsLimitIsKeptWholeThroughLeavingAndPrinting)
{
    const QString pasted = LongText(40000, 5);
    QGuiApplication::clipboard()->setText(pasted);
    QLineEdit *box = shown(kPurpose);
    ClickThroughWindow(box);
    ASSERT_TRUE(box->hasFocus());
    KeyThroughWindow(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), pasted);
    // The clerk's caret stays after what was pasted.
    EXPECT_EQ(text(kPurpose)->Box()->CursorPosition(), pasted.size());
    // Leaving the field: its conversion and the same-content link; both boxes show the start.
    KeyThroughWindow(box, Qt::Key_Tab);
    ASSERT_FALSE(box->hasFocus());
    EXPECT_TRUE(Same(text(kPurpose)->Text(), pasted));
    EXPECT_TRUE(Same(text(kStubPurpose)->Text(), pasted));
    EXPECT_EQ(VisibleStart(box), 0);
    EXPECT_EQ(VisibleStart(shown(kStubPurpose)), 0);
    EXPECT_TRUE(ShowsFirstCharacterWhole(box));
    EXPECT_TRUE(ShowsFirstCharacterWhole(shown(kStubPurpose)));

    pdfFile = m_dir.filePath(QStringLiteral("pasted.pdf"));
    QTest::mouseClick(w->COM(0), Qt::LeftButton);
    ASSERT_EQ(PdfPages(pdfFile), 1);
    EXPECT_TRUE(Same(historyValue(1, kPurpose), pasted));
    EXPECT_TRUE(Same(historyValue(1, kStubPurpose), pasted));
    EXPECT_TRUE(pdfText(pdfFile, 1).contains(QStringLiteral("用途：")));
    EXPECT_EQ(VisibleStart(box), 0);

    // Typed at the end of the value, not at the end of what the box showed.
    ClickThroughWindow(box);
    KeyThroughWindow(box, Qt::Key_End);
    TypeThroughWindow(box, QStringLiteral("完"));
    KeyThroughWindow(box, Qt::Key_Tab);
    EXPECT_TRUE(Same(text(kPurpose)->Text(), pasted + QStringLiteral("完")));
    EXPECT_TRUE(Same(text(kStubPurpose)->Text(), pasted + QStringLiteral("完")));

    // Tabbing into a field selects all of it: a key replaces the whole value.
    ClickThroughWindow(shown(kPayee));
    for (int tabs = 0; !box->hasFocus(); ++tabs) {
        ASSERT_LT(tabs, 40);
        const QWidget *before = QApplication::focusWidget();
        KeyThroughWindow(box, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), before);
    }
    ASSERT_TRUE(text(kPurpose)->Box()->ShowsStart());
    TypeThroughWindow(box, QStringLiteral("房租"));
    KeyThroughWindow(box, Qt::Key_Tab);
    EXPECT_EQ(text(kPurpose)->Text(), QStringLiteral("房租"));
    EXPECT_EQ(text(kStubPurpose)->Text(), QStringLiteral("房租"));

    // The history drop-down of a double click shows the start of the value and keeps it whole.
    text(kPurpose)->SetText(pasted);
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    ASSERT_TRUE(w->COMB()->isVisible());
    EXPECT_EQ(w->COMB()->currentText(), box->text());
    EXPECT_EQ(box->text().size(), page::TextBox::kShownWhole);
    EXPECT_TRUE(Same(text(kPurpose)->Text(), pasted));
    EXPECT_TRUE(Same(text(kStubPurpose)->Text(), pasted));
    EXPECT_TRUE(rec().messages.isEmpty()) << rec().messages.join('|').toStdString();
}

// A long value pasted into a field, then Tab: the box the clerk left shows the value from its
// first character, that one whole, and keeps the value whole.
TEST_F(LongValueTest, PastedValueShowsItsFirstCharacterOnceLeft)
{
    QLineEdit *box = shown(kPurpose);
    for (const qsizetype size : {5000, 200003}) {
        SCOPED_TRACE(size);
        const QString pasted = LongText(size, quint64(size));
        QGuiApplication::clipboard()->setText(pasted);
        ClickThroughWindow(box);
        ASSERT_TRUE(box->hasFocus());
        KeyThroughWindow(box, Qt::Key_A, Qt::ControlModifier);
        KeyThroughWindow(box, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(Same(text(kPurpose)->Text(), pasted));
        // Drawn as the clerk sees it: at the caret, after the value.
        EXPECT_GT(VisibleStart(box), 0);
        KeyThroughWindow(box, Qt::Key_Tab);
        ASSERT_FALSE(box->hasFocus());
        EXPECT_TRUE(Same(text(kPurpose)->Text(), pasted));
        EXPECT_EQ(VisibleStart(box), 0);
        EXPECT_TRUE(ShowsFirstCharacterWhole(box));
        EXPECT_TRUE(ShowsFirstCharacterWhole(shown(kStubPurpose)));
    }
}

// A value of 5,000 or 40,000 characters chosen from the history, then edited in the drop-down's
// edit box by each route the box offers: its context menu's 粘贴, 剪切, 删除 and 撤消, a drop
// and the middle button's paste. Each edit works on the whole value: after Tab the field, 历史
// and the printed slip hold exactly what the edit made of it.
TEST_F(LongValueTest, DropDownEditBoxEditsTheWholeValueByEveryRoute)
{
    const qint32 cid = *w->fields()->CtlID(kPurpose);
    for (const qsizetype size : {5000, 40000}) {
        SCOPED_TRACE(size);
        const QString value = LongText(size, quint64(size));
        ASSERT_GT(store::SaveHistoryValues(QStringLiteral("转账支票"), {{cid, value}}), 0);
        // Chosen in the drop-down's list.
        text(kPurpose)->SetText(QString());
        ASSERT_NE(dropDown(kPurpose), nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseFromList(value));
        ASSERT_TRUE(Same(text(kPurpose)->Text(), value));

        // Each route from the value chosen; what it makes of it, and whether it went into the
        // clipboard.
        struct Route
        {
            const char *name;
            std::function<QString(QLineEdit *, page::ValueLineEdit *)> edit;
        };
        const QString pasted = QStringLiteral("PASTED粘贴");
        const auto selectByMouse = [](QLineEdit *box) {
            // A click and a click with Shift, both within what the box shows.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier,
                              QPoint(box->width() / 5, box->height() / 2));
            QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier,
                              QPoint(box->width() * 3 / 5, box->height() / 2));
        };
        const auto removed = [](const QString &v, page::ValueLineEdit *e) {
            return v.left(e->SelectionStart()) + v.mid(e->SelectionStart() + e->SelectedText().size());
        };
        const std::vector<Route> routes = {
            {"粘贴",
             [&](QLineEdit *box, page::ValueLineEdit *e) {
                 QGuiApplication::clipboard()->setText(pasted);
                 const int at = e->CursorPosition();
                 contextMenu(box, QStringLiteral("粘贴"));
                 return value.left(at) + pasted + value.mid(at);
             }},
            {"剪切",
             [&](QLineEdit *box, page::ValueLineEdit *e) {
                 selectByMouse(box);
                 const QString expected = removed(value, e);
                 const QString cut = e->SelectedText();
                 EXPECT_FALSE(cut.isEmpty());
                 contextMenu(box, QStringLiteral("剪切"));
                 EXPECT_EQ(QGuiApplication::clipboard()->text(), cut);
                 return expected;
             }},
            {"删除",
             [&](QLineEdit *box, page::ValueLineEdit *e) {
                 selectByMouse(box);
                 const QString expected = removed(value, e);
                 QGuiApplication::clipboard()->setText(pasted);
                 contextMenu(box, QStringLiteral("删除"));
                 EXPECT_EQ(QGuiApplication::clipboard()->text(), pasted);
                 return expected;
             }},
            {"撤消",
             [&](QLineEdit *box, page::ValueLineEdit *) {
                 // A paste taken back: the value as chosen.
                 QGuiApplication::clipboard()->setText(pasted);
                 contextMenu(box, QStringLiteral("粘贴"));
                 contextMenu(box, QStringLiteral("撤消"));
                 return value;
             }},
            {"drop",
             [&](QLineEdit *box, page::ValueLineEdit *e) {
                 QMimeData mime;
                 mime.setText(pasted);
                 const QPoint at(box->width() / 3, box->height() / 2);
                 QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(box, &enter);
                 QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(box, &move);
                 QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton,
                                 Qt::NoModifier);
                 QApplication::sendEvent(box, &drop);
                 const int end = e->CursorPosition();
                 EXPECT_GT(end, pasted.size());
                 return value.left(end - pasted.size()) + pasted + value.mid(end - pasted.size());
             }},
            {"middle",
             [&](QLineEdit *box, page::ValueLineEdit *e) {
                 // Only where the window system has a selection to paste (on an X desktop, see
                 // longvalue_desktop_test.cpp).
                 QClipboard *clip = QGuiApplication::clipboard();
                 if (!clip->supportsSelection())
                     return value;
                 clip->setText(pasted, QClipboard::Selection);
                 const QPoint at(box->width() / 4, box->height() / 2);
                 QTest::mouseClick(box, Qt::MiddleButton, Qt::NoModifier, at);
                 const int end = e->CursorPosition();
                 return value.left(end - pasted.size()) + pasted + value.mid(end - pasted.size());
             }},
        };
        for (const Route &route : routes) {
            SCOPED_TRACE(route.name);
            text(kPurpose)->SetText(value);
            QLineEdit *box = dropDown(kPurpose);
            ASSERT_NE(box, nullptr);
            page::ValueLineEdit *edit = page::ValueLineEdit::OfWidget(box);
            ASSERT_NE(edit, nullptr);
            // The box shows the start of the value and keeps the rest.
            ASSERT_TRUE(edit->ShowsStart());
            ASSERT_TRUE(Same(edit->Value(), value));
            const QString expected = route.edit(box, edit);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(Same(edit->Value(), expected));
            EXPECT_TRUE(Same(text(kPurpose)->Text(), expected));
            // On to the next field: by Tab from the drop-down, or by a click when a drop left the
            // keys in the field.
            if (box->hasFocus())
                KeyThroughWindow(box, Qt::Key_Tab);
            else
                ClickThroughWindow(shown(kPayee));
            expectKeptWhole(expected);
        }
    }
    EXPECT_TRUE(rec().messages.isEmpty()) << rec().messages.join('|').toStdString();
}

// Every box the program fills shows its value from the first character, nothing cut at its left
// edge: the stub's payee box filled by the link, the capital amount by the conversion, a field the
// clerk leaves or prints, and the boxes a format's default record fills on opening. While the
// clerk types, the caret stays where the typing put it.
TEST_F(LongValueTest, BoxesTheProgramFillsShowTheirFirstCharacter)
{
    const QString payee =
        QStringLiteral("北京某某科技发展有限公司第一分公司财务结算中心专用账户甲乙丙丁戊己庚辛壬癸");
    ClickThroughWindow(shown(kPayee));
    ASSERT_TRUE(shown(kPayee)->hasFocus());
    TypeThroughWindow(shown(kPayee), payee);
    EXPECT_EQ(text(kPayee)->Text(), payee);
    EXPECT_EQ(text(kPayee)->Box()->CursorPosition(), payee.size());
    ASSERT_TRUE(Overflows(shown(kPayee)));
    // The box follows the clerk's caret to the end of the typing.
    EXPECT_GT(VisibleStart(shown(kPayee)), 0);
    // Leaving: the field itself and the stub's box of the same content.
    KeyThroughWindow(shown(kPayee), Qt::Key_Tab);
    EXPECT_EQ(text(kStubPayee)->Text(), payee);
    ASSERT_TRUE(Overflows(shown(kStubPayee)));
    EXPECT_EQ(VisibleStart(shown(kStubPayee)), 0);
    EXPECT_EQ(VisibleStart(shown(kPayee)), 0);

    // The capital amount that the conversion writes into its box.
    ClickThroughWindow(shown(kAmount));
    TypeThroughWindow(shown(kAmount), QStringLiteral("9876543210.55"));
    KeyThroughWindow(shown(kAmount), Qt::Key_Tab);
    EXPECT_EQ(text(kWords)->Text(),
              QStringLiteral("玖拾捌亿柒仟陆佰伍拾肆万叁仟贰佰壹拾元伍角伍分"));
    ASSERT_TRUE(Overflows(shown(kWords)));
    EXPECT_EQ(VisibleStart(shown(kWords)), 0);

    // A field typed into and printed at once: the print button takes no focus, so the clerk is
    // still in the field, its caret where the typing left it, and the next key goes there; the
    // boxes the print fills show their start.
    const QString purpose = QStringLiteral("支付二〇二六年十二月办公楼租金物业管理费水电费及停车费合计");
    ClickThroughWindow(shown(kPurpose));
    TypeThroughWindow(shown(kPurpose), purpose);
    ASSERT_TRUE(Overflows(shown(kPurpose)));
    EXPECT_GT(VisibleStart(shown(kPurpose)), 0);
    pdfFile = m_dir.filePath(QStringLiteral("start.pdf"));
    QTest::mouseClick(w->COM(0), Qt::LeftButton);
    ASSERT_EQ(PdfPages(pdfFile), 1);
    EXPECT_EQ(historyValue(1, kPurpose), purpose);
    for (const int index : {kPayee, kStubPayee, kWords, kStubPurpose})
        EXPECT_EQ(VisibleStart(shown(index)), 0) << index;
    ASSERT_EQ(w->focusWidget(), shown(kPurpose));
    EXPECT_EQ(text(kPurpose)->Box()->CursorPosition(), purpose.size());
    TypeThroughWindow(shown(kPurpose), QStringLiteral("Q"));
    EXPECT_EQ(text(kPurpose)->Text(), purpose + u'Q');
    // The 打印 menu opened by its key and closed again: the field's leaving step runs, and the
    // next key still goes where the typing left off.
    KeyThroughWindow(shown(kPurpose), Qt::Key_P, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    KeyThroughWindow(shown(kPurpose), Qt::Key_Escape);
    KeyThroughWindow(shown(kPurpose), Qt::Key_Escape);
    QTRY_COMPARE(w->focusWidget(), static_cast<QWidget *>(shown(kPurpose)));
    TypeThroughWindow(shown(kPurpose), QStringLiteral("R"));
    EXPECT_EQ(text(kPurpose)->Text(), purpose + QStringLiteral("QR"));
    KeyThroughWindow(shown(kPurpose), Qt::Key_Backspace);
    KeyThroughWindow(shown(kPurpose), Qt::Key_Backspace);
    KeyThroughWindow(shown(kPurpose), Qt::Key_Tab);
    EXPECT_EQ(VisibleStart(shown(kPurpose)), 0);

    // The format opened again: its default record fills the boxes.
    w->OpenFmt(QStringLiteral("进账单"), false);
    w->OpenFmt(QStringLiteral("转账支票"), false);
    ASSERT_EQ(text(kStubPayee)->Text(), payee);
    for (const int index : {kPayee, kStubPayee, kWords, kPurpose, kStubPurpose})
        EXPECT_EQ(VisibleStart(shown(index)), 0) << index;
    EXPECT_TRUE(rec().messages.isEmpty()) << rec().messages.join('|').toStdString();
}

// Earlier prints of two million characters in 收款人: the history drop-down lists each by a short
// form (its start and end around "…"), and the one chosen by a click in the list reaches the
// field, the stub's box of the same content, the paper and the history whole.
TEST_F(LongValueTest, DropDownChoiceOfTwoMillionCharactersReachesTheHistoryWhole)
{
    const QString first = LongText(2000000, 21);
    const QString second = LongText(2000000, 22);
    const qint32 cid = *w->fields()->CtlID(kPayee);
    for (const QString &value : {first, second, QStringLiteral("甲公司")})
        ASSERT_GT(store::SaveHistoryValues(QStringLiteral("转账支票"), {{cid, value}}), 0);

    QLineEdit *payee = shown(kPayee);
    QTest::mouseDClick(payee, Qt::LeftButton, Qt::NoModifier, payee->rect().center());
    QComboBox *comb = w->COMB();
    ASSERT_TRUE(comb->isVisible());
    ASSERT_EQ(comb->count(), 3);
    int chosen = -1;
    for (int i = 0; i < comb->count(); ++i) {
        const QString whole = comb->itemData(i).toString();
        const QString entry = comb->itemText(i);
        if (whole.size() < 100) {
            EXPECT_EQ(entry, whole);
            continue;
        }
        EXPECT_LE(entry.size(), 101);
        EXPECT_TRUE(entry.contains(QChar(0x2026)));
        EXPECT_TRUE(whole.startsWith(entry.section(QChar(0x2026), 0, 0)));
        EXPECT_TRUE(whole.endsWith(entry.section(QChar(0x2026), 1)));
        if (whole == second)
            chosen = i;
    }
    ASSERT_GE(chosen, 0);

    // A click on the entry in the open list.
    comb->showPopup();
    QAbstractItemView *list = comb->view();
    QTRY_VERIFY(list->isVisible());
    const QRect entry = list->visualRect(list->model()->index(chosen, 0));
    ASSERT_TRUE(list->viewport()->rect().contains(entry.center()))
        << entry.x() << ',' << entry.y() << ' ' << entry.width() << 'x' << entry.height() << " in "
        << list->viewport()->width() << 'x' << list->viewport()->height();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
    QTRY_VERIFY(!comb->isVisible());
    EXPECT_TRUE(Same(text(kPayee)->Text(), second));
    EXPECT_TRUE(Same(text(kStubPayee)->Text(), second));
    // The field has the keys again, its caret after the value; left, it shows its start.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(payee->hasFocus());
    EXPECT_EQ(text(kPayee)->Box()->CursorPosition(), second.size());
    EXPECT_TRUE(text(kPayee)->Box()->ShowsStart());
    KeyThroughWindow(payee, Qt::Key_Tab);
    EXPECT_EQ(VisibleStart(payee), 0);
    EXPECT_TRUE(Same(text(kPayee)->Text(), second));

    pdfFile = m_dir.filePath(QStringLiteral("chosen.pdf"));
    QTest::mouseClick(w->COM(0), Qt::LeftButton);
    ASSERT_EQ(PdfPages(pdfFile), 1);
    EXPECT_TRUE(pdfText(pdfFile, 1).contains(second.left(3)));
    EXPECT_TRUE(Same(historyValue(4, kPayee), second));
    EXPECT_TRUE(Same(historyValue(4, kStubPayee), second));
    EXPECT_TRUE(rec().messages.isEmpty()) << rec().messages.join('|').toStdString();
}

} // namespace
