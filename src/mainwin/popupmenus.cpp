/*
 * Builds the main window's hidden pop-up menus (field, slip, format, grid and picture) and runs
 * their entries. Every entry with a command is wired by route(), which sends it through the main
 * window's command route, or runs it directly when the owner is not a MainWindow. The commands act
 * on CurCtl, CurGrid and CurPic, which must be set before a menu is triggered. A field is used
 * only while the registry still holds it. The object owns the five menus, and its QObject parent
 * is the owner that window() casts back.
 */
#include "mainwin/popupmenus.h"

#include "mainwin/commandroute.h"
#include "mainwin/mainwindow.h"
#include "page/backpic.h"
#include "page/calcadapter.h"
#include "page/field.h"
#include "page/fieldvalue.h"
#include "page/pagegrid.h"
#include "page/pageview.h"
#include "page/propdialogs.h"
#include "page/registry.h"
#include "print/picoutput.h"
#include "store/model/context.h"
#include "store/ui/uihelpers.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace mainwin {

namespace {

QAction *addItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QAction *addSeparator(QMenu *menu, const char *name)
{
    QAction *a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QMenu *makeMenu(const char *name, const QString &title)
{
    // Created without a parent, so the destructor must delete it; its actions belong to it and go
    // with it.
    auto *m = new QMenu;
    m->setObjectName(QString::fromLatin1(name));
    m->setTitle(title);
    return m;
}

} // namespace

// Owner becomes the QObject parent; window() relies on that parent being the MainWindow to route
// commands and reach the fields.
PopupMenus::PopupMenus(QWidget *owner, page::PropertyDialogs &dialogs, ExportChooser exportChooser)
    : QObject(owner), m_ctlSetMenu(makeMenu("m_CtlSet", QStringLiteral("CTL_Set"))),
      m_picGraph(makeMenu("mPicGraph", QStringLiteral("单据菜单"))),
      m_fmtOp(makeMenu("mFmtOp", QStringLiteral("格式操作"))),
      m_msf(makeMenu("mMSF", QStringLiteral("表格"))),
      m_pic(makeMenu("mPic", QStringLiteral("图片"))), m_dialogs(dialogs)
{
    // A set chooser answers the export's file question in place of the user; an empty one leaves
    // the question to the dialog.
    m_exportDialog.chooser = std::move(exportChooser);
    setObjectName(QStringLiteral("菜单"));
    m_ctlSet = addItem(m_ctlSetMenu, "mCtlSet", QStringLiteral("设置内容框"));
    m_l5 = addSeparator(m_ctlSetMenu, "L5");
    m_copy = addItem(m_ctlSetMenu, "mCopy", QStringLiteral("复制文本"));
    m_paste = addItem(m_ctlSetMenu, "mPaste", QStringLiteral("粘贴文本"));
    // The entries run through the main window's command route; copying from and pasting into a
    // field act on the field itself, whose typing they leave going.
    route(m_ctlSet, [this] { mCtlset_Click(); });
    route(
        m_copy, [this] { mCopy_Click(); }, true);
    route(
        m_paste, [this] { mPaste_Click(); }, true);

    m_autoGetDate = addItem(m_picGraph, "mAutoGetDate", QStringLiteral("自动生成日期"));
    addSeparator(m_picGraph, "L2");
    m_clearCtl = addItem(m_picGraph, "mClearCtl", QStringLiteral("清空内容框"));
    addSeparator(m_picGraph, "L1");
    m_modiBack = addItem(m_picGraph, "mModiBackgroundPic", QStringLiteral("更换背景图"));
    m_clearBack = addItem(m_picGraph, "mClearBackPic", QStringLiteral("清除背景图"));
    route(m_autoGetDate, [this] { mAutoGetDate_Click(); });
    route(m_clearCtl, [this] { mClearCtl_Click(); });
    route(m_modiBack, [this] { mModiBackgroundPic_Click(); });
    route(m_clearBack, [this] { mClearBackPic_Click(); });

    // Deleting a format goes through the format manager; this item has no command.
    addItem(m_fmtOp, "mDelFmt", QStringLiteral("删除格式"));
    route(addItem(m_msf, "mOutMSF", QStringLiteral("导出表格")), [this] { mOutMSF_Click(); });
    route(addItem(m_pic, "mOutputPic", QStringLiteral("导出图片")), [this] { mOutputPic_Click(); });
}

PopupMenus::~PopupMenus()
{
    // Only the menus are deleted: each entry is owned by its menu.
    for (QMenu *m : {m_ctlSetMenu, m_picGraph, m_fmtOp, m_msf, m_pic})
        delete m;
}

QString PopupMenus::caption() const
{
    return QStringLiteral("弹出菜单");
}

void PopupMenus::route(QAction *entry, std::function<void()> command, bool onField)
{
    // The command is moved into the slot once and runs on every trigger. With onField, the current
    // field's widget, or nullptr when no field is current, goes to Run with the command.
    connect(entry, &QAction::triggered, this, [this, command = std::move(command), onField] {
        MainWindow *w = window();
        if (!w) {
            command();
            return;
        }
        page::PageField *f = onField ? curCtl() : nullptr;
        w->route().Run(command, f ? f->Widget() : nullptr);
    });
}

MainWindow *PopupMenus::window() const
{
    return qobject_cast<MainWindow *>(parent());
}

page::PageField *PopupMenus::curCtl() const
{
    MainWindow *w = window();
    // A field replaced or removed since CurCtl was set, for example by reloading the format, no
    // longer maps back by its index, so nullptr is returned and the field commands do nothing.
    if (!CurCtl || !w || !w->fields())
        return nullptr;
    return w->fields()->GetCtlByIdx(CurCtl->Index()) == CurCtl ? CurCtl : nullptr;
}

void PopupMenus::mCtlset_Click()
{
    if (page::PageField *f = curCtl())
        m_dialogs.Open(f);
}

void PopupMenus::mCopy_Click()
{
    page::PageField *f = curCtl();
    if (!f)
        return;
    QString text;
    // A text field gives its selection if any, else its whole text; a label gives its caption;
    // other kinds give nothing. Empty text leaves the clipboard as it was.
    if (f->Kind() == page::FieldKind::Text) {
        auto *t = static_cast<page::TextField *>(f);
        if (t->Box()->HasSelectedText()) {
            text = t->Box()->SelectedText();
        } else {
            text = t->Text();
        }
    } else if (f->Kind() == page::FieldKind::Label) {
        text = static_cast<page::LabelField *>(f)->CaptionText();
    }
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void PopupMenus::mPaste_Click()
{
    const QString clip = QGuiApplication::clipboard()->text();
    page::PageField *f = curCtl();
    // An empty clipboard changes nothing, even in a field.
    if (clip.isEmpty() || !f)
        return;
    if (f->Kind() == page::FieldKind::Text) {
        static_cast<page::TextField *>(f)->Box()->Insert(clip);
    } else if (f->Kind() == page::FieldKind::Label) {
        // Label text goes through the registry rather than straight to the label.
        window()->fields()->SetLabelText(static_cast<page::LabelField &>(*f), clip);
    }
}

void PopupMenus::mAutoGetDate_Click()
{
    if (MainWindow *w = window(); w && w->fields())
        page::AutoFillDates(*w->fields());
}

void PopupMenus::mClearCtl_Click()
{
    MainWindow *w = window();
    if (!w || !w->fields())
        return;
    page::FieldRegistry &reg = *w->fields();
    // Any selected text field, check box or picture counts as a selection, so that with only
    // check boxes selected the values the user did not select stay.
    bool selection = false;
    for (page::PageField *f : reg.AllFields())
        if (int(f->Kind()) <= 2 && f->Selected())
            selection = true;
    for (page::PageField *f : reg.AllFields()) {
        // Kinds above 2 are never touched, selected or not.
        if (int(f->Kind()) > 2 || (selection && !f->Selected()))
            continue;
        switch (f->Kind()) {
        case page::FieldKind::Text:
            // A text box without a prompt holds a fixed text.
            if (f->Caption() && !f->Caption()->Caption().isEmpty())
                static_cast<page::TextField *>(f)->SetText(QString());
            break;
        case page::FieldKind::Check:
            static_cast<page::CheckField *>(f)->SetValue(0);
            break;
        case page::FieldKind::Picture: {
            auto *p = static_cast<page::PictureField *>(f);
            // Only a picture with a link item is cleared; the image and the link are emptied
            // together.
            if (!p->LinkItem().isEmpty()) {
                p->Box()->SetPicture(QImage());
                p->SetLinkItem(QString());
            }
            break;
        }
        default:
            break;
        }
    }
}

void PopupMenus::mModiBackgroundPic_Click()
{
    MainWindow *w = window();
    if (!w)
        return;
    // The file is picked through SelectFileDlg with the given filter; the last callback runs the
    // option handler O2_Click(4) on the window.
    page::ImportFmtBackPic(
        w->context().FormatName(), *w->PG(),
        [](const QString &filter) { return store::SelectFileDlg(filter, false); },
        [w] { w->O2_Click(4); });
}

void PopupMenus::mClearBackPic_Click()
{
    MainWindow *w = window();
    if (!w)
        return;
    page::ClearBackPic(w->context().FormatName(), *w->PG(), [w] { w->O2_Click(4); });
}

void PopupMenus::mOutMSF_Click()
{
    // Without a grid set, nothing is exported; the file question goes through m_exportDialog.
    if (CurGrid)
        batch::ExportGrid(*CurGrid, m_exportDialog, QStringLiteral("Quorvan支票统计数据"));
}

void PopupMenus::mOutputPic_Click()
{
    QWidget *pic = CurPic;
    // Cleared before the output, so one setting of CurPic exports at most once; a later trigger
    // without a new picture does nothing.
    CurPic = nullptr;
    if (pic)
        print::OutputPicture(pic);
}

} // namespace mainwin
