// A long value in the history drop-down's edit box pasted into by the middle button, the way the
// clerk does it on an X desktop (see tests/common/on-desktop.sh): the pointer, the clicks and the
// keys come from the X server (xdotool), the text from the X primary selection.

#include "longvalue_fixture.h"

#include <QProcess>
#include <QWindow>

namespace {

// xdotool's command, run to its end; true when it did what it was told.
bool Xdo(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// The pointer moved to point of widget (once the X server has it there) and button clicked count
// times there.
bool ClickOnScreen(QWidget *widget, QPoint point, int button, int count = 1)
{
    const QPoint at = widget->mapToGlobal(point) * widget->devicePixelRatio();
    return Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                QString::number(count), QString::number(button)});
}

class LongValueDesktopTest : public LongValueTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_NO_FATAL_FAILURE(LongValueTest::SetUp());
        // The window the window manager framed and gave the keys to.
        QTRY_VERIFY_WITH_TIMEOUT(w->windowHandle()->isExposed() && w->isActiveWindow(), 10000);
    }
};

// A value of 5,000 or 40,000 characters chosen from 用途's drop-down by a click in its list; the
// drop-down opened again by a double click on the field; "PASTED" in the X primary selection,
// pasted by a middle click at a place within the start the edit box shows; Tab; a print. The field,
// 历史 and the printed slip hold the whole value with "PASTED" where the click put the caret.
TEST_F(LongValueDesktopTest, MiddleClickPastesIntoTheWholeValueInTheDropDownsEditBox)
{
    QClipboard *clip = QGuiApplication::clipboard();
    ASSERT_TRUE(clip->supportsSelection());
    const QString pasted = QStringLiteral("PASTED");
    const qint32 cid = *w->fields()->CtlID(kPurpose);
    QComboBox *comb = w->COMB();
    QLineEdit *field = shown(kPurpose);
    for (const qsizetype size : {5000, 40000}) {
        SCOPED_TRACE(size);
        const QString value = LongText(size, quint64(size) + 7);
        ASSERT_GT(store::SaveHistoryValues(QStringLiteral("转账支票"), {{cid, value}}), 0);
        text(kPurpose)->SetText(QString());

        // Chosen by a click on its entry in the list opened by its arrow.
        ASSERT_TRUE(ClickOnScreen(field, field->rect().center(), 1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(comb->isVisible(), 10000);
        ASSERT_TRUE(
            ClickOnScreen(comb, QPoint(comb->width() - comb->height() / 2, comb->height() / 2), 1));
        QAbstractItemView *list = comb->view();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() && list->window()->windowHandle()->isExposed(),
                                 10000);
        const int entry = comb->findData(value);
        ASSERT_GE(entry, 0);
        ASSERT_TRUE(ClickOnScreen(list->viewport(),
                                  list->visualRect(list->model()->index(entry, 0)).center(), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!comb->isVisible(), 10000);
        ASSERT_TRUE(Same(text(kPurpose)->Text(), value));

        // The drop-down again, and a click into its edit box, which shows the start of the value.
        ASSERT_TRUE(ClickOnScreen(field, field->rect().center(), 1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(comb->isVisible(), 10000);
        QLineEdit *box = comb->lineEdit();
        ASSERT_TRUE(ClickOnScreen(box, QPoint(box->width() / 5, box->height() / 2), 1));
        QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), 10000);
        ASSERT_TRUE(comb->isVisible());
        page::ValueLineEdit *edit = page::ValueLineEdit::OfWidget(box);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->ShowsStart());
        ASSERT_TRUE(Same(edit->Value(), value));

        // The middle button puts the caret where it is pressed and pastes there.
        clip->setText(pasted, QClipboard::Selection);
        ASSERT_EQ(clip->text(QClipboard::Selection), pasted);
        const QPoint point(box->width() / 3, box->height() / 2);
        const int at = box->cursorPositionAt(point);
        ASSERT_GT(at, 0);
        ASSERT_LT(at, page::ValueLineEdit::kShownWhole);
        const QString expected = value.left(at) + pasted + value.mid(at);
        ASSERT_TRUE(ClickOnScreen(box, point, 2));
        QTRY_VERIFY_WITH_TIMEOUT(edit->Value() != value, 10000);
        EXPECT_TRUE(Same(edit->Value(), expected));
        EXPECT_EQ(edit->CursorPosition(), at + pasted.size());
        EXPECT_TRUE(Same(text(kPurpose)->Text(), expected));

        // Tab, as the X server delivers it to the window that has the keys.
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow() && box->hasFocus(), 10000);
        ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("Tab")}));
        QTRY_VERIFY_WITH_TIMEOUT(!comb->isVisible(), 10000);
        expectKeptWhole(expected);
    }
    EXPECT_TRUE(rec().messages.isEmpty()) << rec().messages.join('|').toStdString();
}

} // namespace
