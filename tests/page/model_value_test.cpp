// The value text of each field kind.

#include "model_fixture.h"

#include "page/fieldvalue.h"

#include "../common/firstcharacter.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <type_traits>

using namespace page;
using modeltest::ModelTest;

TEST_F(ModelTest, TextBoxValuesUseTheLineBreakSymbol)
{
    auto *tt = static_cast<TextField *>(m_reg->AddCtl(0, AddRow(0, "甲")));
    SetCtlValue(tt, "甲//乙", "//");
    EXPECT_EQ(GetCtlValue(tt), "甲\r\n乙");
    SetCtlValue(tt, "a##b##c", "##");
    EXPECT_EQ(tt->Text(), "a\r\nb\r\nc");
    SetCtlValue(tt, "http://x", "//", false);
    EXPECT_EQ(GetCtlValue(tt), "http://x");
    SetCtlValue(tt, "0012", "//");
    EXPECT_EQ(GetCtlValue(tt), "0012");
}

// No road cuts a value: the box's line edit is its own, so code cannot reach its text.
static_assert(!std::is_base_of_v<QLineEdit, ValueLineEdit>);
static_assert(!std::is_convertible_v<TextBox *, QLineEdit *>);

namespace {

// The rule of a value box, on a plain string: the value, the anchor and the caret.
struct PlainBox
{
    QString value;
    int anchor = 0;
    int cursor = 0;

    int from() const { return std::min(anchor, cursor); }
    int to() const { return std::max(anchor, cursor); }
    void set(const QString &v)
    {
        value = v;
        anchor = cursor = 0;
    }
    void select(int start, int length)
    {
        anchor = std::clamp(start, 0, int(value.size()));
        cursor = std::clamp(anchor + length, 0, int(value.size()));
    }
    void insert(const QString &text)
    {
        value.replace(from(), to() - from(), text);
        anchor = cursor = from() + int(text.size());
    }
    void backspace()
    {
        if (anchor != cursor) {
            insert(QString());
        } else if (cursor > 0) {
            const int n = cursor > 1 && value.at(cursor - 1).isLowSurrogate() &&
                                  value.at(cursor - 2).isHighSurrogate()
                              ? 2
                              : 1;
            value.remove(cursor - n, n);
            anchor = cursor -= n;
        }
    }
};


} // namespace

// A text box holds a value of any length; one longer than it shows whole shows its start. Every
// edit the box offers code (set the value, select, insert at the caret or over the selection)
// and the clerk's keys keep the whole value: against the plain rule above, on random values of
// every length around the start's size, at random places.
TEST_F(ModelTest, TextBoxKeepsAndEditsValuesOfAnyLength)
{
    m_page->show();
    QApplication::setActiveWindow(m_page.get());
    auto *tt = static_cast<TextField *>(m_reg->AddCtl(0, AddRow(0, "甲")));
    TextBox *box = tt->Box();
    auto *edit = qobject_cast<QLineEdit *>(box->widget());
    ASSERT_TRUE(edit);
    EXPECT_EQ(TextBox::OfWidget(box->widget()), box);
    constexpr int kShown = TextBox::kShownWhole;

    // A pair at the end of the start is not split.
    const QString paired = QString(kShown - 1, u'a') + QStringLiteral("𠮷b");
    tt->SetText(paired);
    EXPECT_EQ(edit->text(), QString(kShown - 1, u'a'));
    EXPECT_EQ(tt->Text(), paired);
    EXPECT_TRUE(box->ShowsStart());

    quint64 seed = 17;
    const auto next = [&seed](int n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((seed >> 33) % quint64(std::max(n, 1)));
    };
    const QStringList letters = {"甲", "乙", "丙", "a", "b", " ", "1", "。", "𠮷", "\t"};
    const auto randomText = [&](int length) {
        QString text;
        while (text.size() < length)
            text += letters.at(next(int(letters.size())));
        return text;
    };
    const int lengths[] = {0, 1, 5, kShown - 1, kShown, kShown + 1, 10000, 40000};
    // A place in the value, never inside a pair (the clerk's caret never stands there).
    const auto place = [&](const QString &v) {
        int p = next(int(v.size()) + 1);
        if (p > 0 && p < v.size() && v.at(p).isLowSurrogate())
            --p;
        return p;
    };

    PlainBox plain;
    tt->SetText(QString());
    for (int step = 0; step < 600; ++step) {
        const int size = int(plain.value.size());
        QString what;
        switch (next(8)) {
        case 0: { // the program sets a value (at times the one it holds), in or out of the focus
            const QString v = next(4) == 0 ? plain.value : randomText(lengths[next(8)]);
            const bool focused = next(2) == 0;
            if (focused)
                box->widget()->setFocus();
            else
                box->widget()->clearFocus();
            tt->SetText(v);
            // The box the clerk is in keeps its caret when the value is the one it holds; any
            // other shows from its first character.
            if (!(focused && v == plain.value)) {
                plain.set(v);
                ASSERT_EQ(edit->cursorPosition(), 0);
                ASSERT_FALSE(edit->hasSelectedText());
                // Drawn from its first character, however far it was scrolled along what it
                // showed before.
                if (!focused)
                    ASSERT_TRUE(ShowsFirstCharacterWhole(edit));
            }
            what = QStringLiteral("set %1").arg(v.size());
            break;
        }
        case 1: { // a selection or a caret, both ends anywhere (also beyond the value)
            const int start = next(4) == 0 ? next(size + 5) - 2 : place(plain.value);
            int end = next(4) == 0 ? next(size + 5) - 2 : place(plain.value);
            if (next(4) == 0)
                end = start;
            box->SetSelection(start, end - start);
            plain.select(start, end - start);
            what = QStringLiteral("select %1 %2").arg(start).arg(end - start);
            break;
        }
        case 2: { // a paste or a filtered key: text at the caret or over the selection
            const QString text = randomText(next(3) == 0 ? next(9000) : next(4));
            box->Insert(text);
            plain.insert(text);
            what = QStringLiteral("insert %1").arg(text.size());
            break;
        }
        case 3: // the clerk types
            QTest::keyClick(box->widget(), Qt::Key_Q);
            plain.insert(QStringLiteral("q"));
            what = QStringLiteral("key q");
            break;
        case 4:
            QTest::keyClick(box->widget(), Qt::Key_Backspace);
            plain.backspace();
            what = QStringLiteral("backspace");
            break;
        case 5:
            QTest::keyClick(box->widget(), Qt::Key_End, Qt::ShiftModifier);
            plain.cursor = int(plain.value.size());
            what = QStringLiteral("shift end");
            break;
        case 6:
            QTest::keyClick(box->widget(), Qt::Key_Home);
            plain.anchor = plain.cursor = 0;
            what = QStringLiteral("home");
            break;
        default: // the way the copy command reads it, and the box drawn: nothing changes
            edit->grab();
            what = QStringLiteral("read");
            break;
        }
        SCOPED_TRACE(QStringLiteral("step %1: %2, value %3, anchor %4, caret %5")
                         .arg(step)
                         .arg(what)
                         .arg(plain.value.size())
                         .arg(plain.anchor)
                         .arg(plain.cursor)
                         .toStdString());
        ASSERT_EQ(tt->Text().size(), plain.value.size());
        ASSERT_EQ(tt->Text(), plain.value);
        ASSERT_EQ(box->CursorPosition(), plain.cursor);
        ASSERT_EQ(box->AnchorPosition(), plain.anchor);
        ASSERT_EQ(box->HasSelectedText(), plain.anchor != plain.cursor);
        ASSERT_EQ(box->SelectionStart(), plain.anchor != plain.cursor ? plain.from() : -1);
        ASSERT_EQ(box->SelectedText(), plain.value.mid(plain.from(), plain.to() - plain.from()));
        // What the box shows is the value or its start.
        ASSERT_EQ(edit->text(), plain.value.left(edit->text().size()));
        ASSERT_EQ(box->ShowsStart(), edit->text().size() < plain.value.size());
    }
}

TEST_F(ModelTest, CheckBoxValues)
{
    auto *cc = static_cast<CheckField *>(m_reg->AddCtl(1, AddRow(1, "甲")));
    struct Case
    {
        const char *text;
        int value;
    };
    const Case cases[] = {{" ", 0}, {"0", 1}, {"", 0}, {"1", 1}, {"abc", 1}};
    for (const Case &c : cases) {
        cc->SetValue(c.value == 1 ? 0 : 1);
        SetCtlValue(cc, c.text, "//");
        EXPECT_EQ(cc->Value(), c.value) << c.text;
    }
    cc->SetValue(0);
    EXPECT_EQ(GetCtlValue(cc), "");
    cc->SetValue(1);
    EXPECT_EQ(GetCtlValue(cc), "1");
    cc->SetValue(2);
    EXPECT_EQ(GetCtlValue(cc), "2");
}

TEST_F(ModelTest, PictureLinesAndLabels)
{
    auto *ii = static_cast<PictureField *>(m_reg->AddCtl(2, AddRow(2)));
    SetCtlValue(ii, "6901234567892", "//");
    EXPECT_EQ(GetCtlValue(ii), "6901234567892");
    int handled = 0;
    SetPictureContentHandler([&](PictureField &f, const QString &link) {
        ++handled;
        f.SetLinkItem(link + "!");
    });
    SetCtlValue(ii, "a.jpg", "//");
    SetPictureContentHandler({});
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(GetCtlValue(ii), "a.jpg!");
    PageField *ln = m_reg->AddCtl(3, AddRow(3));
    auto *lb = static_cast<LabelField *>(m_reg->AddCtl(4, AddRow(4, "标题")));
    SetCtlValue(ln, "x", "//");
    SetCtlValue(lb, "x", "//");
    EXPECT_EQ(GetCtlValue(ln), "");
    EXPECT_EQ(GetCtlValue(lb), "");
    EXPECT_EQ(lb->CaptionText(), "标签");
    EXPECT_EQ(GetCtlValue(nullptr), "");
}
