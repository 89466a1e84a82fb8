// The texts of the first tab never overlap: the fields' captions on the page (beside one another
// and beside the fields) and the labels of the band above the page (beside one another, each
// whole), maximized and in small windows. Run on a screen of 1600 x 1000 pixels, as it is
// and scaled by QT_SCALE_FACTOR, headless and under a window manager (see overlap.cmake).
#include "mainwin/mainwindow.h"
#include "mainwin/notifyinglabel.h"
#include "mainwin_fixture.h"
#include "page/field.h"
#include "page/pageview.h"
#include "page/registry.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

#include "../common/qtry.h"

using mainwin::MainWindow;
using page::PageField;

namespace {

QString Name(const QWidget *w)
{
    if (const auto *l = qobject_cast<const QLabel *>(w); l && !l->text().isEmpty())
        return l->text();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        return b->text();
    return w->objectName();
}

std::string Describe(const QString &what, const QRect &r)
{
    return QStringLiteral("%1[%2,%3 %4x%5]")
        .arg(what)
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

class OverlapTest : public MainWinTest
{
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        addEveryKindFormat();
        w = std::make_unique<MainWindow>();
        QSignalSpy loaded(w.get(), &MainWindow::loadFinished);
        w->show();
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    }
    void TearDown() override
    {
        w.reset();
        MainWinTest::TearDown();
    }

    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The page fills its frame's width, which follows the tab page.
    bool settled() const
    {
        const int frameW = w->PFrm()->width();
        return w->PG()->width() == frameW && frameW > 0 && qAbs(w->PIC(0)->width() - frameW) < 40;
    }
    void maximize()
    {
        w->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(w->isMaximized() &&
                                     w->frameGeometry().width() >= available().width() - 2 &&
                                     settled(),
                                 10000);
    }
    void resizeTo(const QSize &size)
    {
        w->showNormal();
        w->resize(size);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isMaximized() && w->size() == size && settled(), 10000);
    }

    // No caption overlaps another caption or the box of a field (its own too), and each holds
    // its whole text.
    void expectCaptionsApart(const QString &format)
    {
        SCOPED_TRACE(format.toStdString());
        w->OpenFmt(format, false);
        ASSERT_EQ(w->context().FormatName(), format);
        struct Box
        {
            QString what;
            QRect rect;
            bool caption;
        };
        std::vector<Box> boxes;
        for (PageField *f : w->fields()->AllFields()) {
            if (f->Kind() == page::FieldKind::Line)
                continue;
            boxes.push_back({QStringLiteral("field %1").arg(f->Index()), f->Widget()->geometry(),
                             false});
            if (page::CaptionLabel *c = f->Caption(); c && !c->Caption().isEmpty()) {
                ASSERT_TRUE(c->isVisibleTo(w->PG()));
                ASSERT_GT(c->width(), 0);
                // The box holds the text as the page's scale shrinks it.
                EXPECT_GE(c->width() + 1, c->fontMetrics().horizontalAdvance(c->Caption()) *
                                              c->Scale())
                    << c->Caption().toStdString();
                boxes.push_back({c->Caption(), c->geometry(), true});
            }
        }
        int captions = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (!boxes[i].caption)
                continue;
            ++captions;
            for (size_t j = 0; j < boxes.size(); ++j) {
                if (i != j && (j > i || !boxes[j].caption))
                    EXPECT_FALSE(boxes[i].rect.intersects(boxes[j].rect))
                        << Describe(boxes[i].what, boxes[i].rect) << " over "
                        << Describe(boxes[j].what, boxes[j].rect);
            }
        }
        EXPECT_GE(captions, 2);
    }

    // The band above the page: every label, check box and button whole (as large as its text
    // needs, inside its frame and the tab page) and none over another or over the page's frame.
    void expectBandApart()
    {
        QWidget *pic = w->PIC(0);
        const QList<QWidget *> blocks = {w->findChild<QWidget *>(QStringLiteral("Fram")),
                                         w->COM(0), w->COM(1), w->FRM(0), w->FRM(1)};
        std::vector<std::pair<QString, QRect>> leaves;
        int bandBottom = 0;
        for (QWidget *block : blocks) {
            ASSERT_NE(block, nullptr);
            const QRect br = block->geometry();
            bandBottom = qMax(bandBottom, br.bottom());
            EXPECT_TRUE(pic->rect().contains(QRect(br.x(), br.y(), br.width(), 1)))
                << Describe(Name(block), br) << " in a tab page " << pic->width() << " wide";
            QList<QWidget *> parts = block->findChildren<QWidget *>();
            if (parts.isEmpty())
                parts = {block};
            for (QWidget *part : parts) {
                if (!part->isVisibleTo(pic) || !(qobject_cast<QLabel *>(part) ||
                                                  qobject_cast<QAbstractButton *>(part)))
                    continue;
                const QRect r(part->mapTo(pic, QPoint(0, 0)), part->size());
                // Whole: as large as its text (or its picture) needs, and inside every frame
                // around it.
                const auto *button = qobject_cast<QAbstractButton *>(part);
                const QSize need = button && button->text().isEmpty()
                                       ? button->iconSize() + QSize(2, 2)
                                       : part->minimumSizeHint();
                EXPECT_GE(r.width(), need.width()) << Describe(Name(part), r);
                EXPECT_GE(r.height(), need.height()) << Describe(Name(part), r);
                for (QWidget *p = part->parentWidget(); p && p != pic; p = p->parentWidget())
                    EXPECT_TRUE(QRect(p->mapTo(pic, QPoint(0, 0)), p->size()).contains(r))
                        << Describe(Name(part), r) << " out of " << Name(p).toStdString();
                leaves.emplace_back(Name(part), r);
            }
        }
        const size_t texts = leaves.size();
        EXPECT_GE(texts, 20u);
        // Nor is any over the bars or the page's frame.
        for (QWidget *other : {static_cast<QWidget *>(w->HS()), static_cast<QWidget *>(w->PHS()),
                               static_cast<QWidget *>(w->VS()), static_cast<QWidget *>(w->PFrm())})
            leaves.emplace_back(other->objectName(), other->geometry());
        for (size_t i = 0; i < texts; ++i)
            for (size_t j = i + 1; j < leaves.size(); ++j)
                EXPECT_FALSE(leaves[i].second.intersects(leaves[j].second))
                    << Describe(leaves[i].first, leaves[i].second) << " over "
                    << Describe(leaves[j].first, leaves[j].second);
        EXPECT_GT(w->HS()->y(), bandBottom);
        EXPECT_GT(w->PFrm()->y(), w->HS()->geometry().bottom());
        EXPECT_GE(w->VS()->y(), w->PFrm()->y());
        EXPECT_GE(w->PHS()->y(), w->PFrm()->y());
        // The page shows under the band: from 800 x 600 on in the tab as it is, in a smaller
        // window once the tab is scrolled down (the tab page is as tall as they need).
        const auto *scroll = qobject_cast<QScrollArea *>(w->SST()->widget(0));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget(), pic);
        EXPECT_GE(w->PFrm()->height(), 1500 / w->PG()->tpp() - 1);
        EXPECT_LE(w->PHS()->geometry().bottom(), pic->height());
        EXPECT_EQ(pic->width(), scroll->viewport()->width());
        if (w->width() >= 780 && w->height() >= 560) {
            EXPECT_EQ(pic->height(), scroll->viewport()->height());
            EXPECT_GT(w->PFrm()->height(), pic->height() / 3);
        }
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(),
                  pic->height() - scroll->viewport()->height());
    }

    void expectNothingOverlaps(const QString &state)
    {
        SCOPED_TRACE(state.toStdString());
        for (const QString fmt : {"转账支票", "进账单", "全类型支票"})
            ASSERT_NO_FATAL_FAILURE(expectCaptionsApart(fmt));
        ASSERT_NO_FATAL_FAILURE(expectBandApart());
        // A long format name and a long batch count take their room too.
        w->LFMT(0)->setCaption(QStringLiteral("中国工商银行现金支票（新版）"));
        w->R_Num(1)->setCaption(QStringLiteral("1234"));
        w->R_Num(0)->setCaption(QStringLiteral("56789"));
        const auto laidOut = [this] {
            for (const QLabel *l : w->FRM(1)->findChildren<QLabel *>())
                if (l->width() < l->sizeHint().width())
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(laidOut(), 5000);
        ASSERT_NO_FATAL_FAILURE(expectBandApart());
    }

    std::unique_ptr<MainWindow> w;
};

} // namespace

TEST_F(OverlapTest, TextsApartMaximizedAndInSmallWindows)
{
    // The scale asked for took hold: the screen's pixels are that many device pixels.
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0;
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), scale);
    ASSERT_NEAR(QGuiApplication::primaryScreen()->geometry().width(), 1600 / scale, 1);

    ASSERT_NO_FATAL_FAILURE(maximize());
    const double maximizedPage = w->PG()->twWidth();
    expectNothingOverlaps(QStringLiteral("maximized"));

    for (const QSize &size : {QSize(800, 600), QSize(420, 300)}) {
        if (size.width() > available().width() || size.height() > available().height())
            continue;
        const QString state = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        ASSERT_NO_FATAL_FAILURE(resizeTo(size));
        ASSERT_LT(w->PG()->twWidth(), maximizedPage);
        expectNothingOverlaps(state);
        // 420 x 300 holds the band and the page only scrolled.
        if (size.height() < 400)
            EXPECT_GT(w->PIC(0)->height(), w->SST()->widget(0)->height());
    }
    EXPECT_TRUE(rec().messages.isEmpty()) << rec().messages.join('|').toStdString();
}

// The captions shrink with the page in a small window and with a zoom out, as the fields' fonts
// do, and keep the template's size on a page as large as the one formats are laid out on.
TEST_F(OverlapTest, CaptionsFollowTheZoomBelowTheTemplatesSize)
{
    ASSERT_NO_FATAL_FAILURE(maximize());
    w->OpenFmt(QStringLiteral("进账单"), false);
    page::FieldRegistry &reg = *w->fields();
    const auto caption = [&] { return reg.GetCtlByIdx(4)->Caption(); };
    const auto font = [&] {
        return static_cast<page::TextField *>(reg.GetCtlByIdx(4))->Box()->widget()->font();
    };
    const double fullCaption = caption()->Scale();
    const double fullFont = font().pointSizeF();
    const double fullPage = w->PG()->twWidth();
    // The page against the one formats are laid out on, and against the one this format was
    // (the fonts' screen factor).
    const double layoutPage = store::kLayoutScreenTwips - store::kScreenFrameMarginTwips;
    const auto expected = [&] {
        return std::min({1.0, w->PG()->twWidth() / layoutPage,
                         w->context().FmtZoom() * w->PG()->twWidth() / w->PFrm()->layoutTwWidth()});
    };
    // 1600 pixels: a page larger than that of 1024 pixels, captions at the template's size; 800
    // pixels (scaled by 2): a smaller page, smaller captions. Nothing is in this one's way.
    EXPECT_NEAR(reg.CaptionScale(), expected(), 1e-9);
    EXPECT_EQ(fullCaption, reg.CaptionScale());
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (scale == 1)
        EXPECT_EQ(fullCaption, 1.0);
    if (scale == 2)
        EXPECT_NEAR(fullCaption, (800 - 23.0) / 1001, 0.02);

    // Five zoom steps out: the fields' fonts and the captions follow the page.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(w->Zm(1), Qt::LeftButton);
    const double page = w->PG()->twWidth() / fullPage;
    ASSERT_NEAR(page, 0.59049, 0.002);
    EXPECT_NEAR(font().pointSizeF() / fullFont, page, 0.01);
    EXPECT_NEAR(reg.CaptionScale(), expected(), 1e-9);
    EXPECT_LT(reg.CaptionScale(), 0.95 * fullCaption);
    // This caption has room: it takes the page's caption scale. Its box is the template's box
    // times the scale.
    EXPECT_EQ(caption()->Scale(), reg.CaptionScale());
    page::CaptionLabel full(w->PG()->tpp(), nullptr);
    full.SetCaption(caption()->Caption());
    EXPECT_NEAR(caption()->Width(), full.Width() * caption()->Scale(), 1.0);
    EXPECT_NEAR(caption()->Height(), full.Height() * caption()->Scale(), 1.0);

    // Back to the frame's width: the size it had.
    QTest::mouseClick(w->Zm(2), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(caption()->Scale(), fullCaption);
}
