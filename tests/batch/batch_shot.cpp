// Shows the worksheet chooser ("sheets", of sheet.xls or the workbook named next) or the import
// window ("inputmap", of sheet.xlsx or the file and sheet named next) over the real main window on
// a fresh program folder, for looking at them (not a test). Messages show in message boxes, as in
// the program.
#include "batch/analysewin.h"
#include "batch/chart.h"
#include "batch/inputmap.h"
#include "batch/sheets.h"

#include "mainwin/mainwindow.h"
#include "mainwin/popupmenus.h"
#include "page/registry.h"
#include "stat_sample.h"
#include "store/db/db.h"
#include "store/view/grid.h"
#include "store/ui/msgbox.h"
#include "store/db/paths.h"
#include "store/db/schema.h"

#include "store/core/uilanguage.h"

#include <QApplication>
#include <QDateEdit>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char **argv)
{
    // The program's home and config folders are pointed inside a temporary folder, so each run
    // starts from an empty program folder that is removed when main returns.
    QTemporaryDir dir;
    qputenv("QUORVAN_HOME", (dir.path() + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    store::UseChineseLanguage();
    store::MessageBoxReporter reporter;
    store::SetReporter(&reporter);
    // The first argument picks the window: "stats" and "sheets" are matched, and anything else, or
    // no argument, shows the import window.
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("inputmap");
    const QString data = QStringLiteral(BATCH_DATA_DIR);
    // The data file is opened and its schema upgraded before the main window is built.
    store::Db::Main().OpenConn(store::DataFilePath());
    store::UpgradeDBSchema();
    mainwin::MainWindow w;
    w.show();
    w.OpenFmt(QStringLiteral("转账支票"), false);
    if (what == QLatin1String("stats")) {
        statsample::MakeHistory(statsample::MakeFormat());
        w.OpenFmt(statsample::kFormat, false);
        batch::StatTarget t{&w, &w, w.menuForm()->mMSF(), w.menuForm()->mPic(), {}, {}};
        batch::AnalyseWindow *a = batch::ShowAnalyse(t);
        a->DTP[0]->setDate(QDate(2024, 1, 1));
        a->DTP[1]->setDate(QDate(2024, 4, 15));
        // The analysis runs 300 ms after the event loop starts; with a second argument, its
        // picture is saved to that path at 800 ms.
        QTimer::singleShot(300, a->Comm, &QToolButton::click);
        if (argc > 2)
            QTimer::singleShot(800, [a, argv] { a->Pic->Image().save(QString::fromLocal8Bit(argv[2])); });
    } else if (what == QLatin1String("sheets")) {
        const QString book = argc > 2 ? QString::fromLocal8Bit(argv[2]) : data + "/sheet.xls";
        auto *s = new batch::Sheets(book, 1, &w);
        // The sheets are loaded once the main window is up, and the chooser is shown only when
        // loading succeeds.
        QTimer::singleShot(500, s, [s] {
            if (s->LoadSheets())
                s->show();
        });
    } else {
        // The file and sheet are set before the import window is made, since its form load reads
        // them.
        batch::ImportFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : data + "/sheet.xlsx";
        batch::ImportSheet = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("A");
        batch::ImportTarget t{&w, [&w] { return &w.fields()->Layout(); }, &w, {}};
        auto *m = new batch::InputMap(t);
        m->Form_Load();
        // Each pair gives a field's index and the column spec typed for it.
        const char *specs[][2] = {{"8", "A"}, {"10", "C"}, {"11", "E,“//”,B"}, {"5", "D"}};
        // Row 0 is the heading; column 0 holds the field index and column 4 its spec.
        for (int r = 1; r < m->M1->Rows(); ++r)
            for (const auto &s : specs)
                if (m->M1->TextMatrix(r, 0) == QLatin1String(s[0]))
                    m->M1->SetTextMatrix(r, 4, QString::fromUtf8(s[1]));
        m->show();
    }
    return app.exec();
}
