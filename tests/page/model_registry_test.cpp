// Field kinds, the per-kind arrays and the field index, the field row's accessors and look-ups,
// the prompt label's placement and the guarded rebuild.

#include "model_fixture.h"

#include "page/fieldrow.h"
#include "store/ui/indicator.h"
#include "store/db/reporter.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace page;
using modeltest::ModelTest;

// Adding a field before the reset shows that the reset clears a count that was not zero. For kind
// 2, for example, the walk runs from 2001 to 2000, so a loop from first to last runs zero times.
TEST_F(ModelTest, EveryWalkIsEmptyAfterReset)
{
    m_reg->AddCtl(0, 2);
    m_reg->ResetCtlCount();
    for (int k = 0; k < kKindCount; ++k) {
        EXPECT_EQ(m_reg->FirstCtlIdx(k), k * 1000 + 1);
        EXPECT_EQ(m_reg->LastCtlIdx(k), k * 1000);
    }
    // Kind 7 lies past kKindCount, yet its last index is still one below its first, so a walk over
    // it also runs no iteration.
    EXPECT_EQ(m_reg->LastCtlIdx(7), m_reg->FirstCtlIdx(7) - 1);
}

TEST_F(ModelTest, AddCtlTakesTheNextIndexOfItsKind)
{
    // These three text fields take indices 1 to 3, so the next one gets 4. Its row is the one
    // passed in, not derived from the index.
    for (int i = 0; i < 3; ++i)
        m_reg->AddCtl(0, 2 + i);
    PageField *tt = m_reg->AddCtl(0, 5);
    ASSERT_TRUE(tt);
    EXPECT_EQ(tt->Index(), 4);
    EXPECT_EQ(tt->Row(), 5);
    // A text field comes with a caption label and a widget, and both are visible within the page.
    ASSERT_TRUE(tt->Caption());
    EXPECT_TRUE(tt->Caption()->isVisibleTo(m_page.get()));
    EXPECT_TRUE(tt->Widget()->isVisibleTo(m_page.get()));
    EXPECT_EQ(m_reg->CtlCount(0), 4);
    EXPECT_EQ(m_reg->LastCtlIdx(0), 4);

    // Lines number from 3001, start with border colour 0, and have neither caption nor widget.
    // Labels number from 4001 and have no caption.
    PageField *ln = m_reg->AddCtl(3, 9);
    ASSERT_TRUE(ln);
    EXPECT_EQ(ln->Index(), 3001);
    EXPECT_EQ(static_cast<LineField *>(ln)->BorderColor(), 0u);
    EXPECT_FALSE(ln->Caption());
    EXPECT_FALSE(ln->Widget());
    PageField *lb = m_reg->AddCtl(4, 10);
    EXPECT_EQ(lb->Index(), 4001);
    EXPECT_FALSE(lb->Caption());
    // Kinds 5 and -1 fall outside 0 to 4, so nothing is added and null comes back.
    EXPECT_EQ(m_reg->AddCtl(5, 11), nullptr);
    EXPECT_EQ(m_reg->AddCtl(-1, 11), nullptr);
}

TEST_F(ModelTest, IndexLookUpsAndKinds)
{
    PageField *tt = m_reg->AddCtl(0, 2);
    PageField *cc = m_reg->AddCtl(1, 3);
    PageField *ln = m_reg->AddCtl(3, 4);
    PageField *lb = m_reg->AddCtl(4, 5);
    // Each multiple of 1000 is the slot before a kind's first field. 2001 has no image field yet,
    // 2 and 1002 are past the single field of their kinds, and -1 and 99999 are out of range:
    // every one gives null.
    for (int index : {0, 1000, 2000, 3000, 4000, 5000, -1, 2001, 2, 1002, 99999})
        EXPECT_EQ(m_reg->GetCtlByIdx(index), nullptr) << index;
    EXPECT_EQ(m_reg->GetCtlByIdx(1), tt);
    EXPECT_EQ(m_reg->GetCtlByIdx(1001), cc);
    EXPECT_EQ(m_reg->GetCtlByIdx(3001), ln);
    EXPECT_EQ(m_reg->GetCtlByIdx(4001), lb);
    // The index of a field added after earlier look-ups resolves as soon as the field exists.
    PageField *ii = m_reg->AddCtl(2, 6);
    EXPECT_EQ(m_reg->GetCtlByIdx(2001), ii);
    EXPECT_EQ(GetCtlClas(tt), 0);
    EXPECT_EQ(GetCtlClas(cc), 1);
    EXPECT_EQ(GetCtlClas(ii), 2);
    EXPECT_EQ(GetCtlClas(ln), 3);
    EXPECT_EQ(GetCtlClas(lb), 4);
    // A null field reports kind 0, the same as a text field.
    EXPECT_EQ(GetCtlClas(nullptr), 0);
}

TEST_F(ModelTest, UnloadRemovesFieldsAndTheirPromptLabels)
{
    QPointer<CaptionLabel> l1 = m_reg->AddCtl(0, 2)->Caption();
    QPointer<CaptionLabel> l2 = m_reg->AddCtl(0, 3)->Caption();
    m_reg->AddCtl(3, 4);
    QPointer<QWidget> w1 = m_reg->GetCtlByIdx(1)->Widget();
    // Unloading deletes the caption labels and widgets, which the guarded pointers then see as
    // null. It also empties every count and the index look-up.
    m_reg->UnloadAllCtl();
    for (int k = 0; k < kKindCount; ++k)
        EXPECT_EQ(m_reg->CtlCount(k), 0);
    EXPECT_TRUE(l1.isNull());
    EXPECT_TRUE(l2.isNull());
    EXPECT_TRUE(w1.isNull());
    EXPECT_EQ(m_reg->GetCtlByIdx(1), nullptr);
}

TEST_F(ModelTest, NoMoreThan999FieldsOfAKind)
{
    // A thousand labels plus one text row make the rebuild refuse. It builds no field of either
    // kind and reports exactly one message.
    store::ScopedRecordingReporter rec;
    for (int i = 0; i < 1000; ++i)
        AddRow(4, QString("标签%1").arg(i));
    AddRow(0, "甲");
    // The false argument asks for no progress window, where RebuildWithProgressWindow passes true.
    EXPECT_FALSE(ReloadAllCtl(*m_reg, *m_grid, false));
    EXPECT_EQ(m_reg->CtlCount(4), 0);
    EXPECT_EQ(m_reg->CtlCount(0), 0);
    EXPECT_EQ(rec->messages, QStringList({"该格式中同一类的输入框超过999个，无法显示在页面上！"}));
    // The index scheme itself refuses the thousandth field.
    for (int i = 0; i < 999; ++i)
        ASSERT_TRUE(m_reg->AddCtl(4, 2 + i));
    EXPECT_EQ(m_reg->GetCtlByIdx(4999)->Index(), 4999);
    EXPECT_EQ(m_reg->AddCtl(4, 1001), nullptr);
}

TEST_F(ModelTest, PromptLabelPlacement)
{
    const int r = AddRow(0, "收款人");
    PageField *tt = m_reg->AddCtl(0, r);
    // In twips the field is at left 1000 and top 2000, with width 1500 and height 300.
    tt->SetGeometryTw(1000, 2000, 1500, 300);
    CaptionLabel *ll = tt->Caption();
    ll->SetCaption("收款人");
    const int w = ll->Width();
    const int h = ll->Height();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    struct Case
    {
        int dir, left, top;
    };
    // Above (0) sets top = 2000 - h; left (1) sets left = 1000 - w, top 2040; right (2) sets left
    // = 1000 + 1500 = 2500; below (3) sets top = 2000 + 300 = 2300. Code 7 is placed as below.
    const Case cases[] = {
        {0, 1000, 2000 - h}, {1, 1000 - w, 2040}, {2, 2500, 2040}, {3, 1000, 2300}, {7, 1000, 2300},
    };
    for (const Case &c : cases) {
        int dir = c.dir;
        EXPECT_EQ(m_reg->SetCtlLBLPos(tt, nullptr, dir), ll);
        EXPECT_EQ(ll->Left(), c.left) << c.dir;
        EXPECT_EQ(ll->Top(), c.top) << c.dir;
        // Pixel positions are twips divided by 15 and rounded, e.g. 2500 / 15 = 166.67 gives 167.
        EXPECT_EQ(ll->geometry().topLeft(), QPoint(qRound(c.left / 15.0), qRound(c.top / 15.0)));
    }
    struct Word
    {
        const char *word;
        int dir, left;
    };
    // Only exact words count: a trailing space or an empty cell falls back to above (0).
    const Word words[] = {{"右边", 2, 2500}, {"右边 ", 0, 1000}, {"", 0, 1000}, {"左边", 1, 1000 - w}};
    for (const Word &c : words) {
        m_grid->SetTextMatrix(r, store::ColDir, QString::fromUtf8(c.word));
        int dir = -1;
        // Given nullptr, the field's own caption is placed by the dir passed in. Given a label,
        // dir is overwritten from the row's direction word.
        m_reg->SetCtlLBLPos(tt, ll, dir);
        EXPECT_EQ(dir, c.dir) << c.word;
        EXPECT_EQ(ll->Left(), c.left) << c.word;
    }
}

// A prompt label that would cover a field is made as much smaller as it takes to clear it,
// still beside its own field; one with room keeps the page's caption scale, and one that no size
// frees keeps it too. The page is wider than the one formats are laid out on: scale 1.
TEST_F(ModelTest, PromptLabelsShrinkOnlyToClearWhatIsInTheirWay)
{
    SetWidths(16000, 16000);
    // Twips per millimetre on a page 210 mm wide: 16000 / 210 ≈ 76.2.
    const double mm = 16000.0 / 210;
    // The field above ends 1.5 mm above the payee's box: less than its label's height.
    AddRow(0, "", 10, 10, 40, 8.5);
    const int payee = AddRow(0, "收款人", 10, 20, 40, 6);
    Reload();
    ASSERT_EQ(m_reg->CaptionScale(), 1.0);
    PageField *above = m_reg->GetCtlByIdx(1);
    PageField *tt = m_reg->GetCtlByIdx(2);
    CaptionLabel *ll = tt->Caption();
    ASSERT_EQ(ll->Caption(), "收款人");
    page::CaptionLabel full(m_reg->Tpp(), nullptr);
    full.SetCaption("收款人");
    ASSERT_GT(full.Height(), 1.5 * mm) << "the label must be in the way at its full size";
    // Even at kCaptionShrink the label fits the gap with 30 twips to spare, so some scale between
    // that and 1 clears the field above.
    ASSERT_LT(full.Height() * FieldRegistry::kCaptionShrink, 1.5 * mm - 30);

    // Apart means the label overlaps neither the field above nor its own field.
    const auto apart = [&] {
        return !ll->geometry().intersects(above->Widget()->geometry()) &&
               !ll->geometry().intersects(tt->Widget()->geometry());
    };
    EXPECT_TRUE(apart());
    EXPECT_LT(ll->Scale(), 1.0);
    EXPECT_GE(ll->Scale(), FieldRegistry::kCaptionShrink);
    // Above its field, on its left edge; a little larger would cover the field above.
    EXPECT_EQ(ll->Left(), tt->Left());
    EXPECT_EQ(ll->Top() + ll->Height(), tt->Top());
    // A label 5% larger, set in the same place, would reach the field above, so the chosen scale
    // is close to the largest that clears it.
    const QSize larger = ll->SizeAt(ll->Scale() * 1.05);
    EXPECT_TRUE(ll->PixelsOf(tt->Left(), tt->Top() - larger.height(), larger)
                    .intersects(above->Widget()->geometry()));

    // Moved away from the field above, it takes its whole size back, and shrinks again when
    // moved back.
    m_reg->PlaceField(*tt, tt->Left(), tt->Top() + 2 * full.Height(), tt->Width(), tt->Height());
    EXPECT_EQ(ll->Scale(), 1.0);
    EXPECT_EQ(ll->Height(), full.Height());
    EXPECT_TRUE(apart());
    // 20 mm is the payee's original top, so the label has to shrink again.
    m_reg->PlaceField(*tt, tt->Left(), store::CLng(20 * mm), tt->Width(), tt->Height());
    EXPECT_LT(ll->Scale(), 1.0);
    EXPECT_TRUE(apart());

    // A field over the label's corner at its own field: no smaller label clears it, and it keeps
    // its size.
    m_reg->EditRow(*above, [&](store::FieldRow &r) { r.h.Set(10.2); });
    EXPECT_EQ(ll->Scale(), 1.0);
    EXPECT_EQ(tt->Row(), payee);
}

// The page shown smaller than the one formats are laid out on (or than the format's own, by its
// screen factor) shrinks the labels with it; never larger than the template.
TEST_F(ModelTest, CaptionScaleFollowsThePage)
{
    // The page width against which the caption scale is 1: the layout screen width less the frame
    // margin.
    const double layout = store::kLayoutScreenTwips - store::kScreenFrameMarginTwips;
    struct Case
    {
        double page, frame, fmtZoom, scale;
    } cases[] = {
        {layout, layout, 1, 1},           {2 * layout, 2 * layout, 1, 1},
        {layout / 2, layout, 1, 0.5},     {layout / 2, layout / 2, 1, 0.5},
        {layout, layout, 0.8, 0.8},       {2 * layout, layout, 0.6, 1},
        {0.7 * layout, layout, 1.5, 0.7}, {layout, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SetWidths(c.page, c.frame);
        m_ctx.SetFmtZoom(c.fmtZoom);
        EXPECT_NEAR(m_reg->CaptionScale(), c.scale, 1e-12) << c.page << " " << c.frame;
    }
}

// Lines and labels have no prompt label: SetCtlLBLPos returns null and leaves both dir and any
// widget's geometry unchanged.
TEST_F(ModelTest, PromptLabelPlacementLeavesLinesAndLabels)
{
    PageField *ln = m_reg->AddCtl(3, AddRow(3));
    PageField *lb = m_reg->AddCtl(4, AddRow(4));
    for (PageField *f : {ln, lb}) {
        // A line has no widget, so before stays an empty rectangle and the geometry check is
        // skipped for it.
        const QRect before = f->Widget() ? f->Widget()->geometry() : QRect();
        int dir = 2;
        EXPECT_EQ(m_reg->SetCtlLBLPos(f, nullptr, dir), nullptr);
        EXPECT_EQ(dir, 2);
        if (f->Widget())
            EXPECT_EQ(f->Widget()->geometry(), before);
    }
}

TEST_F(ModelTest, RebuildNumbersEachKindInRowOrder)
{
    AddRow(0, "甲");
    AddRow(4, "标题");
    AddRow(0, "乙");
    AddRow(2, "图");
    Reload();
    // Data rows start at 2. Each kind numbers its own fields in row order, however the kinds are
    // interleaved.
    EXPECT_EQ(m_reg->GetCtlByIdx(1)->Row(), 2);
    EXPECT_EQ(m_reg->GetCtlByIdx(4001)->Row(), 3);
    EXPECT_EQ(m_reg->GetCtlByIdx(2)->Row(), 4);
    EXPECT_EQ(m_reg->GetCtlByIdx(2001)->Row(), 5);
    EXPECT_EQ(m_reg->CtlCount(0), 2);

    // Cutting the grid to two rows leaves no data row, so the rebuild leaves every kind empty.
    m_grid->SetRows(2);
    Reload();
    for (int k = 0; k < kKindCount; ++k)
        EXPECT_EQ(m_reg->CtlCount(k), 0);
}

TEST_F(ModelTest, RebuildWithProgressWindow)
{
    AddRow(0, "甲");
    AddRow(1, "乙");
    // True asks for the progress window. It is given the reload caption and a total equal to the
    // row count, and it is closed again by the end.
    ASSERT_TRUE(ReloadAllCtl(*m_reg, *m_grid, true));
    EXPECT_EQ(store::ProgressState().caption, "重新加载格式……");
    EXPECT_EQ(store::ProgressState().total, m_grid->Rows());
    EXPECT_FALSE(store::ProgressShowing());
    EXPECT_EQ(m_reg->CtlCount(1), 1);
}

TEST_F(ModelTest, LeavingATextFieldDuringARebuildRunsNothing)
{
    AddRow(0, "甲");
    AddRow(0, "乙");
    // The window must be shown and active for setFocus to move the application focus.
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->activateWindow();
    QApplication::setActiveWindow(m_page.get());
    Reload();
    QSignalSpy spy(m_reg.get(), &FieldRegistry::textLostFocus);
    auto focus = [&](int index) {
        QWidget *w = m_reg->GetCtlByIdx(index)->Widget();
        w->setFocus(Qt::OtherFocusReason);
        return QApplication::focusWidget() == w;
    };
    ASSERT_TRUE(focus(1));
    ASSERT_TRUE(focus(2)); // an ordinary leave is reported
    EXPECT_EQ(spy.count(), 1);
    // The signal carries the index of the field that was left, here 1.
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 1);
    // The rebuild destroys the focused field, and that loss of focus emits nothing.
    Reload(); // the focused field goes away
    EXPECT_EQ(spy.count(), 0);
    {
        // While the guard lives, moving focus between fields emits nothing, even after the guard
        // is gone.
        FieldRegistry::ReloadGuard guard(*m_reg);
        ASSERT_TRUE(focus(1));
        ASSERT_TRUE(focus(2));
    }
    EXPECT_EQ(spy.count(), 0);
}

// --- the field row

TEST(FieldRowCodingTest, PackedSpacingAndAlignment)
{
    // The packed value is alignment × 1000 + spacing, with the spacing's sign applied to the
    // whole: (-3.5, 1) gives -1003.5.
    EXPECT_EQ(PackSpacing(0, 2), 2000);
    EXPECT_EQ(PackSpacing(3.5, 1), 1003.5);
    EXPECT_EQ(PackSpacing(-3.5, 1), -1003.5);
    struct Case
    {
        double packed;
        int alignment;
        double spacing;
    };
    // Decoding reverses it: -2003 gives alignment 2 with spacing -3, and -0.5 gives alignment 0
    // with spacing -0.5.
    const Case cases[] = {{-1003.5, 1, -3.5}, {2000, 2, 0}, {-2003, 2, -3}, {0, 0, 0}, {-0.5, 0, -0.5}};
    for (const Case &c : cases) {
        EXPECT_EQ(AlignmentOfPacked(c.packed), c.alignment) << c.packed;
        EXPECT_EQ(SpacingOfPacked(c.packed), c.spacing) << c.packed;
    }
}

TEST(FieldRowCodingTest, PositionWords)
{
    EXPECT_EQ(DirTextToCode("上方"), 0);
    EXPECT_EQ(DirTextToCode("左边"), 1);
    EXPECT_EQ(DirTextToCode("右边"), 2);
    EXPECT_EQ(DirTextToCode("下方"), 3);
    // Only the four exact words map. Anything else, including a partial word or a trailing space,
    // gives 0, and codes outside 0 to 3 give empty text.
    EXPECT_EQ(DirTextToCode("左"), 0);
    EXPECT_EQ(DirTextToCode("右边 "), 0);
    EXPECT_EQ(DirTextToCode(""), 0);
    EXPECT_EQ(DirCodeToText(2), "右边");
    EXPECT_EQ(DirCodeToText(4), "");
    EXPECT_EQ(DirCodeToText(-1), "");
    // Any non-empty cell counts as ticked, whatever mark it holds.
    EXPECT_TRUE(TickOf("√"));
    EXPECT_TRUE(TickOf("x"));
    EXPECT_FALSE(TickOf(""));
}

TEST_F(ModelTest, LinksAndSumsOfARow)
{
    const int r = AddRow(0, "甲");
    PageField *tt = m_reg->AddCtl(0, r);
    struct Case
    {
        const char *c19, *c22;
        int rctl, rctl1;
    };
    // RCtl takes c19 when it is above zero and otherwise c22. RCtl1 keeps a negative c19 (-5 with
    // 8 gives -5) and gives 0 for an empty c19 even when c22 is 5.
    const Case cases[] = {{"0", "-12", -12, -12}, {"7", "0", 7, 7},  {"-5", "0", 0, -5},
                          {"-5", "8", 8, -5},     {"", "5", 5, 0},   {"abc", "-3", -3, -3}};
    for (const Case &c : cases) {
        m_grid->SetTextMatrix(r, store::ColRCtl, c.c19);
        m_grid->SetTextMatrix(r, store::ColRCtl1, c.c22);
        EXPECT_EQ(m_reg->GetRCtl(tt), c.rctl) << c.c19 << "/" << c.c22;
        EXPECT_EQ(m_reg->GetRCtl1(tt), c.rctl1) << c.c19 << "/" << c.c22;
    }
    struct Sum
    {
        const char *cell;
        int id;
    };
    // Sum IDs drop the fraction toward zero (-15.1 gives -15), and a cell that is not a number
    // gives 0.
    const Sum sums[] = {{"-15.1", -15}, {"15.1", 15}, {"", 0}, {"abc", 0}, {"40000", 40000}};
    for (const Sum &s : sums) {
        m_grid->SetTextMatrix(r, store::ColSumID, s.cell);
        m_grid->SetTextMatrix(r, store::ColSumID1, s.cell);
        EXPECT_EQ(m_reg->GetSumID(tt), s.id) << s.cell;
        EXPECT_EQ(m_reg->GetSumID1(tt), s.id) << s.cell;
    }
    m_grid->SetTextMatrix(r, store::ColCash, "");
    EXPECT_EQ(m_reg->GetCtlCash(tt), 0);
    m_grid->SetTextMatrix(r, store::ColCash, "104.01");
    EXPECT_EQ(m_reg->GetCtlCash(tt), 104.01);
    m_grid->SetTextMatrix(r, store::ColID, "731");
    EXPECT_EQ(m_reg->GetCtlID(tt), 731);
    m_grid->SetTextMatrix(r, store::ColID, "");
    // An empty ID cell gives no value at all, not 0.
    EXPECT_FALSE(m_reg->GetCtlID(tt).has_value());
    m_grid->SetTextMatrix(r, store::ColDir, "下方");
    EXPECT_EQ(m_reg->GetCtlDir(tt), 3);
}

TEST_F(ModelTest, LookUpsBetweenRowsIdsAndFields)
{
    const int a = AddRow(0, "甲");
    const int b = AddRow(4, "乙");
    Reload();
    m_grid->SetTextMatrix(a, store::ColID, "40");
    m_grid->SetTextMatrix(b, store::ColID, "41");
    // IDs of 0 or below, and IDs that no row holds, give index 0.
    EXPECT_EQ(m_reg->GetCtlIndexByID(0), 0);
    EXPECT_EQ(m_reg->GetCtlIndexByID(-3), 0);
    EXPECT_EQ(m_reg->GetCtlIndexByID(41), 4001);
    EXPECT_EQ(m_reg->GetCtlIndexByID(77), 0);
    EXPECT_EQ(m_reg->GetCtlByID(77), nullptr);
    EXPECT_EQ(m_reg->GetCtlIndexByRow(a), 1);
    // Row 1 lies before the data rows, so no index comes back.
    EXPECT_FALSE(m_reg->GetCtlIndexByRow(1).has_value());
    bool error = false;
    // A kind of 7 in the row gives null and sets the error flag.
    m_grid->SetTextMatrix(b, store::ColClas, "7");
    EXPECT_EQ(m_reg->GetCtlByRow(b, &error), nullptr);
    EXPECT_TRUE(error);
    m_grid->SetTextMatrix(b, store::ColClas, "4");
    m_grid->SetTextMatrix(a, store::ColID, "");
    EXPECT_EQ(m_reg->GetCtlByID(41, &error), nullptr); // a bad ID cell met before the match
    EXPECT_TRUE(error);
}
