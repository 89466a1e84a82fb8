// The repair a start makes before it opens the database, as a table: every state a start can
// find, each start cut off after every step it takes, then each thing a clerk may do between
// starts, then fresh starts. No process is killed: a cut-off is the executor stopped there.

#include "store_fixture.h"
#include "../common/smalldisk.h"

#include "store/db/dbcheck.h"
#include "store/db/startrepair.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <map>

using namespace store;
using namespace store::repair;
using storetest::FileBytes;

namespace {

// The big-endian number at a place in a database or journal.
quint32 Be32(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A connection of SQLite's own library.
class Conn
{
public:
    explicit Conn(const QString &path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    }
    ~Conn() { sqlite3_close(m_db); }
    bool Ok() const { return m_rc == SQLITE_OK; }
    void Exec(const QString &sql)
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    // The rows of a query, each column's text joined.
    QString Rows(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                out += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))) + u'|';
            out += u'\n';
        }
        if (rc != SQLITE_DONE)
            out += QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        return out.trimmed();
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_ERROR;
};

// The starts write and sync many small files: in memory where the machine has room for it.
QString TempTemplate()
{
    const QString shm = QStringLiteral("/dev/shm");
    return (QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath()) +
           QStringLiteral("/startrepair-XXXXXX");
}

QString ScratchRoot()
{
    static QTemporaryDir dir(TempTemplate());
    return dir.path();
}

// What a database holds, as one digest; empty when it does not read whole.
QString Content(const QString &path)
{
    static int serial = 0;
    const QString scratch = ScratchRoot() + QStringLiteral("/content-%1.db").arg(++serial);
    QFile::remove(scratch);
    if (!QFile::copy(path, scratch))
        return QString();
    QString digest;
    {
        Conn c(scratch, SQLITE_OPEN_READONLY);
        if (c.Rows("PRAGMA integrity_check") != "ok|")
            return QString();
        digest = QString::fromLatin1(
            QCryptographicHash::hash((c.Rows("SELECT * FROM Fmt ORDER BY ID") + u'#' +
                                      c.Rows("SELECT * FROM 历史 ORDER BY ID"))
                                         .toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex());
    }
    QFile::remove(scratch);
    return digest;
}

// The database the program keeps: a field table and a history with an index over its text.
QByteArray MakeBase(int rows, const QString &tag)
{
    const QString path = ScratchRoot() + "/base-" + tag + ".db";
    QFile::remove(path);
    {
        Conn c(path);
        c.Exec("PRAGMA page_size=4096");
        c.Exec("CREATE TABLE Fmt(ID INTEGER PRIMARY KEY, X INTEGER, Y INTEGER, LBL TEXT)");
        c.Exec("CREATE TABLE 历史(ID INTEGER PRIMARY KEY, Fmt TEXT, CID INTEGER, Con TEXT)");
        c.Exec("CREATE INDEX 历史_fmt_cid_con ON 历史(Fmt, CID, Con)");
        c.Exec("BEGIN");
        c.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
               "INSERT INTO Fmt SELECT i, i * 3, i, '字段' || i FROM n");
        c.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               QString::number(rows) +
               ") INSERT INTO 历史 SELECT i, '转账支票', i % 7, printf('收款人%06d有限公司', i) "
               "|| hex(randomblob(24)) FROM n");
        c.Exec("COMMIT");
    }
    return FileBytes(path);
}

QByteArray Committed(const QByteArray &db, const QStringList &statements)
{
    const QString path = ScratchRoot() + "/commit.db";
    QFile::remove(path);
    Put(path, db);
    {
        Conn c(path);
        for (const QString &s : statements)
            c.Exec(s);
    }
    return FileBytes(path);
}

// A writer killed in the middle of a change that spilled into the file long before its commit:
// the file and its hot journal as the kill leaves them.
std::pair<QByteArray, QByteArray> Crashed(const QByteArray &db, const QStringList &statements)
{
    const QString path = ScratchRoot() + "/crash.db";
    QFile::remove(path);
    QFile::remove(path + "-journal");
    Put(path, db);
    Conn c(path);
    c.Exec("PRAGMA cache_size=5");
    c.Exec("BEGIN");
    for (const QString &s : statements)
        c.Exec(s);
    std::pair<QByteArray, QByteArray> out{FileBytes(path), FileBytes(path + "-journal")};
    c.Exec("ROLLBACK");
    EXPECT_GT(out.second.size(), 0);
    return out;
}

// A writer killed in its commit, between writing the file and removing its journal: page 1 is
// written, at the change count one past the journal's page 1. Taken by a file system layer that
// passes every call on to SQLite's own and copies the two files as the journal is about to go.
std::pair<QByteArray, QByteArray> CommitCut(const QByteArray &db, const QStringList &statements)
{
    static sqlite3_vfs *plain = nullptr;
    static sqlite3_vfs cut;
    static QString path;
    static std::pair<QByteArray, QByteArray> *taken = nullptr;
    if (!plain) {
        plain = sqlite3_vfs_find(nullptr);
        cut = *plain;
        cut.zName = "commitcut";
        cut.pNext = nullptr;
        cut.xDelete = [](sqlite3_vfs *, const char *name, int syncDir) {
            if (taken && taken->second.isEmpty() && QByteArray(name).endsWith("-journal"))
                *taken = {FileBytes(path), FileBytes(QString::fromUtf8(name))};
            return plain->xDelete(plain, name, syncDir);
        };
        sqlite3_vfs_register(&cut, 0);
    }
    path = ScratchRoot() + "/commitcut.db";
    QFile::remove(path);
    Put(path, db);
    std::pair<QByteArray, QByteArray> out;
    taken = &out;
    {
        sqlite3 *c = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &c, SQLITE_OPEN_READWRITE, "commitcut"),
                  SQLITE_OK);
        for (const QString &s : QStringList{"BEGIN"} + statements + QStringList{"COMMIT"})
            EXPECT_EQ(sqlite3_exec(c, s.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << s.toStdString();
        sqlite3_close(c);
    }
    taken = nullptr;
    EXPECT_GT(out.second.size(), 0);
    EXPECT_EQ(Be32(out.first, 24), Be32(db, 24) + 1);
    return out;
}

// A write-ahead log of a change to the file, never checkpointed.
QByteArray WalOf(const QByteArray &db, const QString &statement)
{
    const QString path = ScratchRoot() + "/wal.db";
    QFile::remove(path);
    Put(path, db);
    Conn c(path);
    c.Exec("PRAGMA journal_mode=WAL");
    c.Exec("PRAGMA wal_autocheckpoint=0");
    c.Exec(statement);
    const QByteArray wal = FileBytes(path + "-wal");
    EXPECT_GT(wal.size(), 0);
    return wal;
}

const QString kGrow = "UPDATE 历史 SET Con = Con || '改改改改改改'";
const QString kSameSize = "UPDATE 历史 SET Con = replace(Con, '有限公司', '無限公司')";

// The files a start may find, made once.
struct Material
{
    QByteArray base = MakeBase(600, "a");
    // The clerk's restored copy: the base with one more edit of its own.
    QByteArray restored = Committed(base, {"UPDATE 历史 SET Con = '收取' WHERE ID = 1"});
    // A newer state of the same file (two changes on), with a killed write whose journal has
    // not synced its page 1, and one killed in its commit, whose journal holds page 1 at the
    // newer count.
    QByteArray newer = Committed(base, {"UPDATE Fmt SET X = X + 7", "DELETE FROM 历史 WHERE ID % 5 = 0"});
    std::pair<QByteArray, QByteArray> newerCrash = Crashed(newer, {"UPDATE Fmt SET X = X + 1", kGrow});
    std::pair<QByteArray, QByteArray> newerCut = CommitCut(newer, {"UPDATE Fmt SET X = X + 1", kGrow});
    // The file's own killed write: before its page 1 reached the file, and in its commit.
    std::pair<QByteArray, QByteArray> ownCrash = Crashed(restored, {kGrow});
    std::pair<QByteArray, QByteArray> ownCut = CommitCut(restored, {kGrow});
    // The restored copy after another tool vacuumed it to 1024-byte pages: one change on.
    QByteArray small = Committed(restored, {"PRAGMA page_size=1024", "VACUUM"});
    // A write that kept every row's size: its journal holds no page 1.
    QByteArray moved = Committed(base, {"UPDATE Fmt SET X = X + 50"});
    std::pair<QByteArray, QByteArray> movedCrash =
        Crashed(moved, {"UPDATE Fmt SET Y = Y + 1", kSameSize});
    // Another folder's file, with a killed write of the same kind.
    QByteArray unrelated = MakeBase(1000, "b");
    std::pair<QByteArray, QByteArray> unrelatedCrash = Crashed(unrelated, {kSameSize});
    QByteArray wal = WalOf(restored, "UPDATE Fmt SET X = X + 2");
    // What the clerk may put in place later: another backup, and another file with its own
    // killed write.
    // (The backup is at the restored copy's change count: its commit cut's journal holds
    // another page 1 at that count.)
    QByteArray backup = Committed(base, {"DELETE FROM 历史 WHERE ID > 400"});
    std::pair<QByteArray, QByteArray> backupCrash = Crashed(backup, {kGrow});
    std::pair<QByteArray, QByteArray> backupCut = CommitCut(backup, {kGrow});
    // A program file; the clerk's backup of it, two commits on; and a third copy of it, one
    // commit on (a change to a field and its index), killed while it wrote: its journal's page 1
    // is at the backup's change count less one. Played into the backup, the journal leaves the
    // field changed and its index not, so the check fails; every page of the program file is
    // one of the backup's or one the journal holds.
    QByteArray ancestor = Committed(base, {"CREATE TABLE 参数(ID INTEGER PRIMARY KEY, Var TEXT, Con TEXT)",
                                           "CREATE INDEX fmt_x ON Fmt(X)"});
    QByteArray ancestorsBackup = Committed(ancestor, {"INSERT INTO 参数 VALUES(1, '甲', '1')",
                                                      "INSERT INTO 参数 VALUES(2, '乙', '2')"});
    std::pair<QByteArray, QByteArray> ancestorsCousinCrash =
        Crashed(Committed(ancestor, {"UPDATE Fmt SET X = X + 1000 WHERE ID = 40"}),
                {"PRAGMA user_version = 5", "INSERT INTO 参数 VALUES(9, '丙', '9')",
                 "UPDATE Fmt SET LBL = LBL || '改' WHERE ID = 40", kGrow});
    // A copy of 1024-byte pages that ends in half a 4096-byte page, beside a journal of 4096-byte
    // pages, and what SQLite's play of it leaves.
    QByteArray halfPage = [this] {
        QByteArray db = small;
        for (int i = 0; db.size() % 4096 != 2048 && i < 64; ++i)
            db = Committed(db, {QStringLiteral("INSERT INTO Fmt VALUES(%1, 0, 0, hex(randomblob(300)))").arg(1000 + i)});
        return db;
    }();
    QByteArray halfPagePlayed = [this] {
        const QString path = ScratchRoot() + "/halfpage.db";
        Put(path, halfPage);
        Put(path + "-journal", ownCut.second);
        {
            Conn c(path);
            c.Rows("SELECT count(*) FROM sqlite_master");
        }
        EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
        return FileBytes(path);
    }();
};

const Material &M()
{
    static const Material m;
    return m;
}

// One program folder and the starts made on it.
class Folder
{
public:
    Folder()
    {
        QDir().mkpath(Temp());
        m_place = {File(), File(), Temp(), [this](const QString &f, QString *why) {
                       ++m_checks;
                       return CheckDatabaseFile(f, why);
                   }};
    }
    QString File() const { return m_dir.path() + "/DATA.mdb"; }
    QString Journal() const { return File() + "-journal"; }
    QString Temp() const { return m_dir.path() + "/Temp"; }

    // A start: the repair, then what the clerk is told, then the file opened (made anew when
    // missing). Stopped after stopAfter steps, it ends there, as a start killed there does.
    bool Start(int stopAfter = -1)
    {
        Repairer r(m_place);
        Problem problem;
        const bool ok = r.Run(&problem, stopAfter);
        m_lastSteps.clear();
        for (Step s : r.Steps())
            m_lastSteps << QString::fromLatin1(StepName(s));
        m_allSteps += m_lastSteps;
        if (!ok)
            m_problems << problem.what + " " + problem.detail + " " + problem.code;
        if (stopAfter >= 0)
            return ok;
        for (const auto &[dir, text] : r.Untold()) {
            m_told << text;
            Repairer::Told(dir);
        }
        if (ok && !QFileInfo::exists(File())) {
            Conn c(File());
            c.Exec("CREATE TABLE Fmt(ID INTEGER PRIMARY KEY, X INTEGER, Y INTEGER, LBL TEXT)");
            c.Exec("CREATE TABLE 历史(ID INTEGER PRIMARY KEY, Fmt TEXT, CID INTEGER, Con TEXT)");
        }
        return ok;
    }
    int StepsOfAFullStart() const { return int(m_lastSteps.size()); }

    QStringList Folders() const
    {
        QStringList dirs;
        for (const QFileInfo &d : QDir(Temp()).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            dirs << d.absoluteFilePath();
        return dirs;
    }
    // What the kept copies hold (each opened read-write by SQLite where it lies, in a copy of its
    // folder), by folder.
    std::map<QString, QString> CopyContents() const
    {
        std::map<QString, QString> out;
        for (const QString &dir : Folders()) {
            if (QFileInfo::exists(dir + "/DATA.mdb"))
                out[dir] = OpenedWhereItLies(dir);
        }
        return out;
    }
    // Every state the folders hold: each copy as it lies, and with its kept journal played.
    QSet<QString> HeldContents() const
    {
        QSet<QString> out;
        for (const QString &dir : Folders()) {
            if (QFileInfo::exists(dir + "/DATA.mdb"))
                out << OpenedWhereItLies(dir) << OpenedWhereItLies(dir, true);
        }
        out.remove(QString());
        return out;
    }
    // Every state the files hold: the database and each copy.
    QSet<QString> States() const
    {
        QSet<QString> s;
        if (QFileInfo::exists(File()) && !QFileInfo::exists(Journal()))
            s << Content(File());
        for (const auto &[dir, content] : CopyContents())
            s << content;
        s.remove(QString());
        return s;
    }
    // Every journal kept in a folder, by its bytes.
    QSet<QByteArray> KeptJournals() const
    {
        QSet<QByteArray> out;
        for (const QString &dir : Folders())
            for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files))
                if (f.fileName() != "DATA.mdb")
                    out << FileBytes(f.absoluteFilePath());
        return out;
    }

    const QStringList &Told() const { return m_told; }
    const QStringList &Problems() const { return m_problems; }
    const QStringList &LastSteps() const { return m_lastSteps; }
    const QStringList &AllSteps() const { return m_allSteps; }
    int Checks() const { return m_checks; }

    // The copy in dir opened by a plain SQLite client where it lies (in a copy of the folder):
    // its content, empty when it does not check out or when opening changed it.
    // With withItsJournal, the journal the folder keeps is put back under its SQLite name
    // first, so that the client plays it: what the folder holds for a writer killed while it
    // wrote.
    static QString OpenedWhereItLies(const QString &dir, bool withItsJournal = false)
    {
        static int serial = 0;
        const QString there = ScratchRoot() + QStringLiteral("/where-%1").arg(++serial);
        QDir().mkpath(there);
        for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
            QString name = f.fileName();
            if (withItsJournal)
                name.remove(QRegularExpression("\\.(未使用|已使用)$"));
            QFile::copy(f.absoluteFilePath(), there + u'/' + name);
        }
        if (withItsJournal) {
            Conn c(there + "/DATA.mdb");
            c.Rows("SELECT count(*) FROM sqlite_master");
        }
        const QByteArray before = FileBytes(there + "/DATA.mdb");
        QString ok;
        {
            Conn c(there + "/DATA.mdb");
            ok = c.Rows("PRAGMA integrity_check");
        }
        const QString content = ok == "ok|" && FileBytes(there + "/DATA.mdb") == before
                                    ? Content(there + "/DATA.mdb")
                                    : QString();
        QDir(there).removeRecursively();
        return content;
    }

private:
    QTemporaryDir m_dir{TempTemplate()};
    Place m_place;
    QStringList m_told;
    QStringList m_problems;
    QStringList m_lastSteps;
    QStringList m_allSteps;
    int m_checks = 0;
};

// A state a start can find: the file and the journal beside it (empty: none), the states the
// clerk has in them, and what the first start is to do with it.
struct Situation
{
    const char *name;
    std::function<QByteArray()> file; // null: no file
    std::function<QByteArray()> journal;
    const char *journalName;
    std::function<QByteArray()> state; // the clerk's content, as a file (null: none)
    bool own;          // the file's own journal: rolled back with nothing kept and nothing said
    const char *words; // what the first start tells, when it keeps a copy
};

std::vector<Situation> Situations()
{
    return {
        {"the file's own hot journal", [] { return M().ownCrash.first; },
         [] { return M().ownCrash.second; }, "-journal", [] { return M().restored; }, true, nullptr},
        {"the file's own journal, cut in its commit (page 1 at the file's change count less one)",
         [] { return M().ownCut.first; }, [] { return M().ownCut.second; }, "-journal",
         [] { return M().restored; }, true, nullptr},
        {"a journal of a newer state, its page 1 not synced, beside a restored copy",
         [] { return M().restored; }, [] { return M().newerCrash.second; }, "-journal",
         [] { return M().restored; }, false, nullptr},
        {"a journal of a newer state whose page 1 is at the count one past the restored copy's",
         [] { return M().restored; }, [] { return M().newerCut.second; }, "-journal",
         [] { return M().restored; }, false, "日志记下的修改次数是"},
        {"a journal of another copy at the restored copy's change count, with another page 1",
         [] { return M().restored; }, [] { return M().backupCut.second; }, "-journal",
         [] { return M().restored; }, false, "开头与现在的不同"},
        {"a journal of 4096-byte pages at the count less one of a copy of 1024-byte pages",
         [] { return M().small; }, [] { return M().ownCut.second; }, "-journal",
         [] { return M().small; }, false, "日志的页大小是4096字节，数据库文件的是1024字节"},
        {"a journal without page 1 that fits the restored copy", [] { return M().restored; },
         [] { return M().movedCrash.second; }, "-journal", [] { return M().restored; }, false,
         nullptr},
        {"a journal without page 1 of another folder's file", [] { return M().restored; },
         [] { return M().unrelatedCrash.second; }, "-journal", [] { return M().restored; }, false,
         nullptr},
        {"a write-ahead log", [] { return M().restored; }, [] { return M().wal; }, "-wal",
         [] { return M().restored; }, false, "已用它恢复了数据库"},
        {"a journal without its file", nullptr, [] { return M().newerCrash.second; }, "-journal",
         nullptr, false, "不存在"},
        {"a file alone", [] { return M().restored; }, nullptr, "", [] { return M().restored; }, true,
         nullptr},
    };
}

// The content the clerk had in the situation.
QString ClerksState(const Situation &s)
{
    if (!s.state)
        return QString();
    const QString path = ScratchRoot() + "/situation.db";
    QFile::remove(path);
    Put(path, s.state());
    return Content(path);
}

void Lay(const Folder &f, const Situation &s)
{
    QFile::remove(f.File());
    QFile::remove(f.Journal());
    QFile::remove(f.File() + "-wal");
    if (s.file)
        Put(f.File(), s.file());
    if (s.journal)
        Put(f.File() + QLatin1String(s.journalName), s.journal());
}

// What the clerk may do between starts. Each changes the states the clerk has: what it puts in
// place is one more; what it overwrites or deletes in the file's place the clerk gives up.
struct Action
{
    const char *name;
    std::function<void(const Folder &, const Situation &)> act;
    bool replacesFile;
    bool replacesJournal;
    std::function<QString()> adds;     // the state it puts in place, if any
    std::function<QByteArray()> stale; // a journal that must be kept, if any
};

std::vector<Action> Actions()
{
    auto backupState = [] {
        const QString path = ScratchRoot() + "/backup.db";
        Put(path, M().backup);
        return Content(path);
    };
    return {
        {"nothing", [](const Folder &, const Situation &) {}, false, false, nullptr, nullptr},
        {"another file put in place, the journal left beside it",
         [](const Folder &f, const Situation &) { Put(f.File(), M().backup); }, true, false, backupState,
         nullptr},
        {"another file put in place with its own journal",
         [](const Folder &f, const Situation &) {
             QFile::remove(f.File() + "-wal");
             Put(f.File(), M().backupCrash.first);
             Put(f.Journal(), M().backupCrash.second);
         },
         true, true, backupState, nullptr},
        {"the file deleted", [](const Folder &f, const Situation &) { QFile::remove(f.File()); },
         true, false, nullptr, nullptr},
        {"the journal deleted",
         [](const Folder &f, const Situation &) {
             QFile::remove(f.Journal());
             QFile::remove(f.File() + "-wal");
         },
         false, true, nullptr, nullptr},
        {"the same file and journal put back", [](const Folder &f, const Situation &s) { Lay(f, s); },
         true, true, nullptr, nullptr},
        {"a second, different stale journal",
         [](const Folder &f, const Situation &) {
             QFile::remove(f.File() + "-wal");
             Put(f.Journal(), M().unrelatedCrash.second);
         },
         false, true, nullptr, [] { return M().unrelatedCrash.second; }},
    };
}

// What must hold after a start that ran to its end.
void ExpectSound(const Folder &f, const QSet<QString> &clerks, const QSet<QByteArray> &staleJournals)
{
    // Every state the clerk had is the database or a kept copy.
    const QSet<QString> states = f.States();
    for (const QString &s : clerks)
        EXPECT_TRUE(states.contains(s)) << "a state the clerk had is lost";
    for (const QByteArray &j : staleJournals)
        EXPECT_TRUE(f.KeptJournals().contains(j)) << "a stale journal is lost";
    EXPECT_FALSE(QFileInfo::exists(f.Journal()));
    EXPECT_FALSE(QFileInfo::exists(f.File() + "-wal"));
    const QString told = f.Told().join(u'\n');
    for (const QString &dir : f.Folders()) {
        const QString name = QFileInfo(dir).fileName();
        // No folder being made or removed, none empty, none untold.
        EXPECT_TRUE(name.startsWith("启动前的数据库-")) << name.toStdString();
        const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        EXPECT_FALSE(files.isEmpty()) << name.toStdString();
        EXPECT_FALSE(files.contains(".undecided")) << name.toStdString();
        // Nothing under a name SQLite plays; the copy opens clean where it lies.
        for (const QString &file : files) {
            EXPECT_FALSE(file.endsWith("-journal") || file.endsWith("-wal")) << file.toStdString();
        }
        // (A file killed while it wrote, whose own journal the clerk replaced by another before
        // it was set aside, is no database on its own: its copy is kept as it was handed over.
        // With its own journal kept, the copy has it played.)
        const QByteArray copy = FileBytes(dir + "/DATA.mdb");
        QSet<QByteArray> kept;
        for (const QString &file : files)
            if (file.startsWith("DATA.mdb-"))
                kept << FileBytes(dir + u'/' + file);
        const bool killedWithoutItsJournal =
            (copy == M().ownCrash.first && !kept.contains(M().ownCrash.second)) ||
            (copy == M().ownCut.first && !kept.contains(M().ownCut.second));
        if (files.contains("DATA.mdb") && !killedWithoutItsJournal)
            EXPECT_FALSE(Folder::OpenedWhereItLies(dir).isEmpty()) << name.toStdString();
        // Named once, in words true of its journal.
        const QString quoted = QStringLiteral("“%1”").arg(dir);
        EXPECT_EQ(told.count(quoted), 1) << name.toStdString() << "\n" << told.toStdString();
        QString text;
        for (const QString &t : f.Told())
            if (t.contains(quoted))
                text = t;
        const bool used = files.contains("DATA.mdb-journal.已使用") || files.contains("DATA.mdb-wal.已使用");
        const bool unused = files.contains("DATA.mdb-journal.未使用") || files.contains("DATA.mdb-wal.未使用");
        if (used)
            EXPECT_TRUE(text.contains("用来恢复") || text.contains("用它恢复")) << text.toStdString();
        if (unused)
            EXPECT_TRUE(text.contains("没有使用")) << text.toStdString();
        // Another file is named so only when it is another file.
        if (text.contains("已不是当时另存的那一个") && files.contains("DATA.mdb") &&
            QFileInfo::exists(f.File()))
            EXPECT_NE(FileBytes(f.File()), FileBytes(dir + "/DATA.mdb")) << text.toStdString();
    }
}

void Exercise(const Situation &s, int cutAfter, const Action &a, const std::function<void(Folder &)> &inTheCut = {})
{
    Folder f;
    Lay(f, s);
    QSet<QString> clerks;
    if (const QString c = ClerksState(s); !c.isEmpty())
        clerks << c;
    QSet<QByteArray> stale;
    if (!s.file && s.journal)
        stale << s.journal();
    if (cutAfter >= 0) {
        ASSERT_TRUE(f.Start(cutAfter)) << f.Problems().join('\n').toStdString();
        if (inTheCut)
            inTheCut(f);
    } else {
        ASSERT_TRUE(f.Start()) << f.Problems().join('\n').toStdString();
    }
    // What the clerk gives up by overwriting or deleting the file (or the journal a file killed
    // while it wrote needs): a state only the file held.
    if (a.replacesFile || (a.replacesJournal && s.own && s.journal))
        clerks &= f.HeldContents();
    a.act(f, s);
    if (a.adds)
        clerks << a.adds();
    if (QString(a.name) == "the same file and journal put back" && !ClerksState(s).isEmpty())
        clerks << ClerksState(s);
    // A stale journal the action overwrote, and that no folder holds, the clerk gave up.
    {
        const QSet<QByteArray> kept = f.KeptJournals();
        QSet<QByteArray> still;
        for (const QByteArray &j : std::as_const(stale))
            if (kept.contains(j) || FileBytes(f.Journal()) == j || FileBytes(f.File() + "-wal") == j)
                still << j;
        stale = still;
    }
    if (a.stale)
        stale << a.stale();
    for (int start = 0; start < 2; ++start)
        ASSERT_TRUE(f.Start()) << f.Problems().join('\n').toStdString();
    ExpectSound(f, clerks, stale);
    // A start after a start finds nothing to do.
    EXPECT_TRUE(f.LastSteps().isEmpty()) << f.LastSteps().join(", ").toStdString();
}

} // namespace

// Each situation on its own: what the first start does and tells.
TEST(StartRepair, EachSituationOnItsOwn)
{
    for (const Situation &s : Situations()) {
        SCOPED_TRACE(s.name);
        Folder f;
        Lay(f, s);
        const QString clerks = ClerksState(s);
        ASSERT_TRUE(f.Start()) << f.Problems().join('\n').toStdString();
        ExpectSound(f, clerks.isEmpty() ? QSet<QString>{} : QSet<QString>{clerks},
                    s.file ? QSet<QByteArray>{} : QSet<QByteArray>{s.journal()});
        if (s.own) {
            // The file's own journal: rolled back, nothing kept, nothing said.
            EXPECT_TRUE(f.Folders().isEmpty());
            EXPECT_TRUE(f.Told().isEmpty()) << f.Told().join('\n').toStdString();
            EXPECT_EQ(Content(f.File()), clerks);
        } else {
            EXPECT_EQ(f.Folders().size(), 1);
            ASSERT_EQ(f.Told().size(), 1);
            if (s.words)
                EXPECT_TRUE(f.Told()[0].contains(s.words)) << f.Told()[0].toStdString();
        }
    }
}

// A journal without page 1 that fits the file is played, and the copy from before it is kept
// and named: the clerk's own last edit is in it.
TEST(StartRepair, JournalThatCannotTellWhoseItIsKeepsTheCopy)
{
    Folder f;
    Put(f.File(), M().restored);
    Put(f.Journal(), M().movedCrash.second);
    const QString clerks = Content(f.File());
    ASSERT_TRUE(f.Start());
    ASSERT_EQ(f.Folders().size(), 1);
    const QString dir = f.Folders()[0];
    EXPECT_EQ(f.CopyContents().at(dir), clerks);
    EXPECT_TRUE(QFileInfo::exists(dir + "/DATA.mdb-journal.已使用"));
    ASSERT_EQ(f.Told().size(), 1);
    EXPECT_TRUE(f.Told()[0].contains(dir));
    // One sentence.
    EXPECT_FALSE(f.Told()[0].contains(u'\n')) << f.Told()[0].toStdString();
}

// Folders an earlier version left: the journal beside the copy under SQLite's own name, or
// nothing in it at all.
TEST(StartRepair, FoldersOfEarlierVersionsAreMadeSafe)
{
    Folder f;
    Put(f.File(), M().restored);
    const QString old = f.Temp() + "/启动前的数据库-20240101-080000";
    QDir().mkpath(old);
    Put(old + "/DATA.mdb", M().restored);
    Put(old + "/DATA.mdb-journal", M().newerCrash.second);
    const QString empty = f.Temp() + "/启动前的数据库-20240101-090000";
    QDir().mkpath(empty);
    // Opened where it lies, as the clerk's SQLite client opens it, the copy would take the
    // journal and be damaged.
    EXPECT_TRUE(Folder::OpenedWhereItLies(old).isEmpty());
    ASSERT_TRUE(f.Start());
    EXPECT_EQ(f.Folders(), QStringList{old});
    EXPECT_EQ(FileBytes(old + "/DATA.mdb-journal.未使用"), M().newerCrash.second);
    EXPECT_EQ(Folder::OpenedWhereItLies(old), Content(old + "/DATA.mdb"));
}

// A start cut off between SQLite's play (which deletes the journal) and the mark that records
// it, and one cut off half way through the play: the next start finishes the repair.
TEST(StartRepair, PlayCutOffBeforeItsOutcomeIsRecordedIsFinished)
{
    for (const Situation &s : Situations()) {
        if (!s.file || !s.journal)
            continue;
        for (const bool half : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (half ? ", half played" : ", played"));
            for (const Action &a : Actions()) {
                SCOPED_TRACE(a.name);
                // Up to the mark that says the play is about to begin.
                Folder probe;
                Lay(probe, s);
                ASSERT_TRUE(probe.Start());
                const int marked = int(probe.AllSteps().indexOf("mark playing"));
                if (marked < 0)
                    continue;
                Exercise(s, marked + 1, a, [&](Folder &f) {
                    if (!half) {
                        Conn c(f.File());
                        c.Rows("SELECT count(*) FROM sqlite_master");
                        if (QString(s.journalName) == "-wal")
                            c.Exec("PRAGMA journal_mode=DELETE");
                        return;
                    }
                    // Every other page of the journal written back, the journal still beside.
                    const QByteArray j = FileBytes(f.Journal());
                    if (j.isEmpty())
                        return;
                    QFile db(f.File());
                    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
                    auto be32 = [&](qsizetype at) { return Be32(j, at); };
                    const qsizetype sector = be32(20);
                    const qsizetype page = be32(24);
                    // Only the records SQLite plays: those the header counts.
                    const int records = int(be32(8));
                    int n = 0;
                    for (qsizetype at = sector; n < records && at + page + 8 <= j.size();
                         at += page + 8, ++n) {
                        const quint32 pgno = be32(at);
                        if (n % 2 == 0 && db.seek(qint64(pgno - 1) * page))
                            db.write(j.mid(at + 4, page));
                    }
                });
            }
        }
    }
}

// The table: every situation, cut off after every step of its start (and not at all), then each
// thing the clerk may do, then two starts.
TEST(StartRepair, EveryCutOffThenEveryActionOfTheClerk)
{
    int cases = 0;
    for (const Situation &s : Situations()) {
        Folder probe;
        Lay(probe, s);
        ASSERT_TRUE(probe.Start());
        const int steps = probe.StepsOfAFullStart();
        for (int cut = -1; cut < steps; ++cut) {
            for (const Action &a : Actions()) {
                SCOPED_TRACE(std::string(s.name) + ", cut off after step " + std::to_string(cut) +
                             ", then " + a.name);
                Exercise(s, cut, a);
                ++cases;
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
    EXPECT_GT(cases, 100);
}

// The file's own journal: however often its start is cut off, the next start ends with the
// rolled-back file, no copy and no message.
TEST(StartRepair, OwnJournalCutOffAnywhereLeavesNothingBehind)
{
    for (const Situation &own : Situations()) {
        if (!own.own || !own.journal)
            continue;
        SCOPED_TRACE(own.name);
        Folder probe;
        Lay(probe, own);
        ASSERT_TRUE(probe.Start());
        for (int cut = 0; cut < probe.StepsOfAFullStart(); ++cut) {
            SCOPED_TRACE(cut);
            Folder f;
            Lay(f, own);
            ASSERT_TRUE(f.Start(cut));
            ASSERT_TRUE(f.Start());
            EXPECT_TRUE(f.Folders().isEmpty());
            EXPECT_TRUE(f.Told().isEmpty());
            EXPECT_EQ(Content(f.File()), ClerksState(own));
        }
    }
}

// A file killed while it wrote, set aside with its own journal, then replaced or deleted by the
// clerk: the copy kept is the file with its own journal played, and opens whole where it lies.
TEST(StartRepair, KilledWritersCopyIsKeptRolledBack)
{
    for (const Situation &own : Situations()) {
        if (!own.own || !own.journal)
            continue;
        for (const bool replaced : {true, false}) {
            SCOPED_TRACE(std::string(own.name) + (replaced ? ", the file replaced" : ", the file deleted"));
            Folder f;
            Lay(f, own);
            ASSERT_TRUE(f.Start(1));
            if (replaced)
                Put(f.File(), M().backup);
            else
                QFile::remove(f.File());
            ASSERT_TRUE(f.Start());
            // (The journal left beside the file put in place is set aside in a folder of its own.)
            ASSERT_EQ(f.Folders().size(), replaced ? 2 : 1);
            const QString dir = f.Folders()[0];
            EXPECT_EQ(Folder::OpenedWhereItLies(dir), ClerksState(own));
            EXPECT_TRUE(QFileInfo::exists(dir + "/DATA.mdb-journal.已使用"));
            EXPECT_FALSE(QFileInfo::exists(dir + "/.pages"));
            ASSERT_EQ(f.Told().filter("“" + dir + "”").size(), 1);
            EXPECT_TRUE(f.Told().filter("“" + dir + "”")[0].contains("已用它自己的日志文件恢复"))
                << f.Told().filter("“" + dir + "”")[0].toStdString();
        }
    }
}

// The decision written out as the rules a start follows: for every state a start can find, the
// step it gives. The first row that fits a state gives its step; an empty column fits anything.
// Every state is decided by the table alone and every row decides some state.
TEST(StartRepair, DecisionOverEveryStateAStartCanFind)
{
    struct Row
    {
        QList<Stage> stages;
        QList<FileIs> files;
        QList<Beside> besides;
        QList<Owner> owners;
        Step step;
        std::optional<bool> held = std::nullopt;
        std::optional<bool> placed = std::nullopt;     // the folder keeps a file found in place
        std::optional<bool> placedHeld = std::nullopt; // one of them is the file now
    };
    using S = Stage;
    using F = FileIs;
    using B = Beside;
    using O = Owner;
    const QList<S> opened{S::Playing, S::Checking, S::Passed};
    const Row rows[] = {
        // Nothing under way: a journal beside the file, or beside none, goes into a folder.
        {{S::None}, {}, {B::None}, {}, Step::Open},
        {{S::None}, {F::Missing}, {}, {}, Step::MoveJournalsAside},
        {{S::None}, {}, {}, {}, Step::SetAside},
        // A folder whose copy went.
        {{}, {}, {}, {}, Step::Drop, false},
        // Copied: nothing has opened the file yet.
        {{S::Copied}, {F::Missing}, {}, {}, Step::KeepMissing},
        {{S::Copied}, {F::OfThePlay, F::PartPlayed, F::Other}, {}, {}, Step::KeepOther},
        {{S::Copied}, {F::AsCopied}, {B::Kept}, {O::Foreign}, Step::RemoveJournals},
        {{S::Copied}, {F::AsCopied}, {B::Kept}, {O::Own, O::Unknown}, Step::MarkPlaying},
        {{S::Copied}, {F::AsCopied}, {B::None}, {O::Own}, Step::RestoreJournals},
        {{S::Copied}, {F::AsCopied}, {B::Other}, {O::Own}, Step::MoveStrayAside},
        {{S::Copied}, {F::AsCopied}, {B::None}, {O::Foreign}, Step::KeepUnusedForeign},
        {{S::Copied}, {F::AsCopied}, {B::None}, {O::Unknown}, Step::KeepUnusedGone},
        {{S::Copied}, {F::AsCopied}, {B::Other}, {O::Foreign, O::Unknown}, Step::KeepUnusedReplaced},
        // Opened, or about to be, with another's journal, the file as copied: as before any play.
        {opened, {F::AsCopied}, {B::Kept}, {O::Foreign}, Step::RemoveJournals},
        {opened, {F::AsCopied}, {B::None}, {O::Foreign}, Step::KeepUnusedForeign},
        {opened, {F::AsCopied}, {B::Other}, {O::Foreign}, Step::KeepUnusedReplaced},
        // Opened: a file gone or another in place stays as it is (the ancestor of the copy, not
        // what the play makes, at every stage); once the play has finished, a part of one too.
        {opened, {F::Missing}, {}, {}, Step::KeepMissing},
        {opened, {F::Other}, {}, {}, Step::KeepOther},
        {{S::Checking, S::Passed}, {F::PartPlayed}, {}, {}, Step::KeepOther},
        // Another journal beside the file.
        {{S::Playing}, {F::AsCopied}, {B::Other}, {O::Own}, Step::MoveStrayAside},
        {{S::Playing}, {F::AsCopied}, {B::Other}, {O::Unknown}, Step::KeepUnusedReplaced},
        {opened, {}, {B::Other}, {}, Step::MoveStrayAside},
        // A play of another's journal (an earlier version's) is undone.
        {opened, {F::OfThePlay, F::PartPlayed}, {}, {O::Foreign}, Step::MarkPuttingBack},
        // Playing: a play cut off (or a file that looks so) is kept before the play goes on.
        {{S::Playing}, {F::PartPlayed}, {}, {}, Step::KeepInPlace, std::nullopt, std::nullopt, false},
        // The play goes on from the kept journals, put back when they went.
        {{S::Playing}, {}, {B::None}, {}, Step::RestoreJournals},
        {{S::Playing}, {}, {B::Kept}, {}, Step::Play},
        // Checked or checking with the kept journals beside again: played again.
        {{S::Checking, S::Passed}, {}, {B::Kept}, {}, Step::MarkPlaying},
        {{S::Checking}, {}, {B::None}, {}, Step::Check},
        // Passed: the folder goes when the file is as copied or the journal was its own, and it
        // keeps no file found in place.
        {{S::Passed}, {F::AsCopied}, {B::None}, {}, Step::Drop, std::nullopt, false},
        {{S::Passed}, {F::OfThePlay}, {B::None}, {O::Own}, Step::Drop, std::nullopt, false},
        {{S::Passed}, {F::AsCopied, F::OfThePlay}, {B::None}, {}, Step::KeepPlayed},
        // Putting back.
        {{S::PuttingBack}, {F::Other}, {}, {}, Step::KeepOther},
        {{S::PuttingBack}, {}, {B::Other}, {}, Step::MoveStrayAside},
        // A file that only looks like the play is kept before the copy goes over it.
        {{S::PuttingBack}, {F::PartPlayed}, {}, {}, Step::KeepInPlace, std::nullopt, std::nullopt, false},
        {{S::PuttingBack}, {F::Missing, F::OfThePlay, F::PartPlayed}, {}, {}, Step::PutBack},
        {{S::PuttingBack}, {F::AsCopied}, {B::Kept}, {}, Step::RemoveJournals},
        {{S::PuttingBack}, {F::AsCopied}, {B::None}, {}, Step::KeepPutBack},
    };
    auto fits = [](const auto &column, const auto &value) { return column.isEmpty() || column.contains(value); };
    QList<int> used(std::size(rows), 0);
    int states = 0;
    const std::pair<bool, bool> placements[] = {{false, false}, {true, false}, {true, true}};
    for (S stage : {S::None, S::Copied, S::Playing, S::Checking, S::Passed, S::PuttingBack})
        for (F file : {F::Missing, F::AsCopied, F::OfThePlay, F::PartPlayed, F::Other})
            for (B beside : {B::None, B::Kept, B::Other})
                for (O owner : {O::Own, O::Foreign, O::Unknown})
                    for (bool held : {true, false})
                        for (const auto &[placed, placedHeld] : placements) {
                            Found f;
                            f.stage = stage;
                            f.file = file;
                            f.filePresent = file != F::Missing;
                            f.beside = beside;
                            f.owner = owner;
                            f.copyHeld = held;
                            if (placed)
                                f.placedFiles << "原处的DATA.mdb";
                            f.placedHeld = placedHeld;
                            ++states;
                            const auto row = std::find_if(std::begin(rows), std::end(rows), [&](const Row &r) {
                                return fits(r.stages, stage) && fits(r.files, file) && fits(r.besides, beside) &&
                                       fits(r.owners, owner) &&
                                       (stage == S::None || (r.held.value_or(held) == held &&
                                                             r.placed.value_or(placed) == placed &&
                                                             r.placedHeld.value_or(placedHeld) == placedHeld));
                            });
                            ASSERT_NE(row, std::end(rows)) << int(stage) << " " << int(file) << " " << int(beside)
                                                           << " " << int(owner) << " " << held;
                            ++used[row - std::begin(rows)];
                            EXPECT_EQ(StepName(Decide(f)), std::string(StepName(row->step)))
                                << "stage " << int(stage) << ", file " << int(file) << ", beside " << int(beside)
                                << ", owner " << int(owner) << ", copy held " << held << ", placed " << placed
                                << ", placed held " << placedHeld << " (row " << row - std::begin(rows) << ")";
                        }
    EXPECT_EQ(states, 6 * 5 * 3 * 3 * 2 * 3);
    for (qsizetype r = 0; r < used.size(); ++r)
        EXPECT_GT(used[r], 0) << "row " << r << " decides nothing";
}

namespace {

// The bytes this process has read so far (all reads, from the disk or the page cache).
qint64 BytesRead()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

} // namespace

// Each file is read about twice a start: setting aside reads the file (and digests its pages as
// they pass), and the file the play left is read once to record it; a later start compares the
// file with the records made then, not with the copy. (The full check is left out here: it reads
// the file on its own account.)
TEST(StartRepair, EachFileIsReadAboutTwiceAStart)
{
    if (BytesRead() < 0)
        GTEST_SKIP() << "no /proc/self/io here";
    const QByteArray big = MakeBase(60000, "big");
    const auto [file, journal] = Crashed(big, {"UPDATE 历史 SET Con = Con || '改' WHERE ID <= 300"});
    ASSERT_GT(file.size(), 8 << 20);
    ASSERT_LT(journal.size(), file.size() / 20);
    const QTemporaryDir dir(TempTemplate());
    const QString path = dir.path() + "/DATA.mdb";
    const Place place{path, path, dir.path() + "/Temp", [](const QString &, QString *) { return true; }};
    const qint64 budget = file.size() * 9 / 4 + 6 * journal.size();
    for (const int cut : {-1, 1}) {
        SCOPED_TRACE(cut < 0 ? "one start" : "a start after one cut off once it set the file aside");
        QDir(dir.path() + "/Temp").removeRecursively();
        Put(path, file);
        Put(path + "-journal", journal);
        if (cut > 0) {
            Repairer first(place);
            Problem problem;
            ASSERT_TRUE(first.Run(&problem, cut));
        }
        Repairer r(place);
        Problem problem;
        const qint64 before = BytesRead();
        ASSERT_TRUE(r.Run(&problem)) << problem.what.toStdString();
        const qint64 read = BytesRead() - before;
        EXPECT_LT(read, budget) << read << " bytes read for a file of " << file.size();
        EXPECT_EQ(Content(path), [&] {
            Put(ScratchRoot() + "/rolledback.db", big);
            return Content(ScratchRoot() + "/rolledback.db");
        }());
    }
}

// A start cut off while it made the copy of a file killed while it wrote whole: before the folder
// is decided the copy is still the one set aside, so the file put back as it was is that file
// again (not "another one"); once decided, the next start puts the whole copy in the copy's
// place.
TEST(StartRepair, StartCutOffWhileItMadeTheCopyWholeGoesOn)
{
    const Situation own = Situations()[0];
    const QString rolledBack = [&] {
        Put(ScratchRoot() + "/whole.db", own.state());
        return ScratchRoot() + "/whole.db";
    }();
    for (const bool decided : {false, true}) {
        SCOPED_TRACE(decided ? "cut off after its text was recorded" : "cut off before");
        Folder f;
        Lay(f, own);
        ASSERT_TRUE(f.Start(1));
        ASSERT_EQ(f.Folders().size(), 1);
        const QString dir = f.Folders()[0];
        // What the cut-off step left: the whole copy under its waiting name (and the text).
        Put(dir + "/.DATA.mdb.rolled-back", FileBytes(rolledBack));
        if (decided) {
            Put(dir + "/.undecided", "tell\n上次的说明。\n");
            QFile::remove(f.File());
        }
        ASSERT_TRUE(f.Start());
        if (decided) {
            EXPECT_EQ(Folder::OpenedWhereItLies(dir), ClerksState(own));
            EXPECT_FALSE(QFileInfo::exists(dir + "/.DATA.mdb.rolled-back"));
            // (The journal left beside the file gone goes into a folder of its own.)
            EXPECT_EQ(f.Told().value(0), "上次的说明。");
        } else {
            // The file and its own journal, as set aside: played, nothing kept, nothing said.
            EXPECT_TRUE(f.Folders().isEmpty());
            EXPECT_TRUE(f.Told().isEmpty()) << f.Told().join('\n').toStdString();
            EXPECT_EQ(Content(f.File()), ClerksState(own));
        }
    }
}

// Setting aside on a full disk: nothing is touched, and the clerk hears what failed and why.
TEST(StartRepair, SetAsideOnAFullDiskSaysWhy)
{
    const QTemporaryDir dir(TempTemplate());
    const QString temp = dir.path() + "/Temp";
    QDir().mkpath(temp);
    const SmallDisk disk(temp, "64k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    const QString path = dir.path() + "/DATA.mdb";
    Put(path, M().ownCrash.first);
    Put(path + "-journal", M().ownCrash.second);
    Repairer r({path, path, temp, [](const QString &, QString *) { return true; }});
    Problem problem;
    EXPECT_FALSE(r.Run(&problem));
    EXPECT_TRUE(problem.what.contains("无法另存")) << problem.what.toStdString();
    EXPECT_TRUE(problem.what.contains("无法写入文件")) << problem.what.toStdString();
    EXPECT_TRUE(problem.what.contains("磁盘空间不足")) << problem.what.toStdString();
    EXPECT_EQ(FileBytes(path), M().ownCrash.first);
    EXPECT_EQ(FileBytes(path + "-journal"), M().ownCrash.second);
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The file in place judged at each stage, literally: the ancestor of the copy is no play of the
// journal (its pages are the copy's or the journal's, but not each journal page in its place at
// the size the play gives), and the file an earlier version's play left beside a copy that ends
// in a short page is that play. Then the starts: both the clerk's files are kept byte for byte.
TEST(StartRepair, FileInPlaceAtEachStageThenTheStarts)
{
    ASSERT_EQ(M().halfPage.size() % 4096, 2048);
    ASSERT_EQ(M().halfPagePlayed.size() % 4096, 0);
    struct Row
    {
        const char *name;
        std::function<QByteArray()> copy;    // set aside with the journal
        std::function<QByteArray()> journal;
        const char *mark;                    // the stage an earlier start left (null: the steps)
        int stopAfter;                       // else the steps a start made before it was cut off
        bool playedByHand;                   // then SQLite's play, its outcome not recorded
        std::function<QByteArray()> inPlace; // what the clerk puts in place then (null: nothing)
        FileIs file;
        Step step;
    };
    auto backup = [] { return M().ancestorsBackup; };
    auto cousin = [] { return M().ancestorsCousinCrash.second; };
    auto ancestor = [] { return M().ancestor; };
    const Row rows[] = {
        {"the ancestor, playing", backup, cousin, nullptr, 2, true, ancestor, FileIs::PartPlayed, Step::KeepInPlace},
        {"the ancestor, checking", backup, cousin, nullptr, 3, false, ancestor, FileIs::PartPlayed, Step::KeepOther},
        {"the ancestor, putting back", backup, cousin, nullptr, 4, false, ancestor, FileIs::PartPlayed,
         Step::KeepInPlace},
        {"the play, playing", backup, cousin, nullptr, 2, true, nullptr, FileIs::OfThePlay, Step::RestoreJournals},
        {"the play, checking", backup, cousin, nullptr, 3, false, nullptr, FileIs::OfThePlay, Step::Check},
        {"the play, putting back", backup, cousin, nullptr, 4, false, nullptr, FileIs::OfThePlay, Step::PutBack},
        {"an earlier version's play over a copy ending in half a page, checking", [] { return M().halfPage; },
         [] { return M().ownCut.second; }, "checking\n", 0, false, [] { return M().halfPagePlayed; },
         FileIs::OfThePlay, Step::MarkPuttingBack},
        {"an earlier version's play over a copy ending in half a page, putting back", [] { return M().halfPage; },
         [] { return M().ownCut.second; }, "put back\n", 0, false, [] { return M().halfPagePlayed; },
         FileIs::OfThePlay, Step::PutBack},
    };
    Put(ScratchRoot() + "/backup-state.db", M().ancestorsBackup);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Folder f;
        Put(f.File(), row.copy());
        Put(f.Journal(), row.journal());
        if (row.mark) {
            const QString dir = f.Temp() + "/启动前的数据库-20250101-080000";
            QDir().mkpath(dir);
            Put(dir + "/DATA.mdb", row.copy());
            Put(dir + "/DATA.mdb-journal.未使用", row.journal());
            Put(dir + "/.undecided", row.mark);
            QFile::remove(f.Journal());
        } else {
            ASSERT_TRUE(f.Start(row.stopAfter)) << f.Problems().join('\n').toStdString();
            if (row.playedByHand) {
                Conn c(f.File());
                c.Rows("SELECT count(*) FROM sqlite_master");
            }
        }
        if (row.inPlace)
            Put(f.File(), row.inPlace());
        const QByteArray placed = FileBytes(f.File());
        Repairer r({f.File(), f.File(), f.Temp(), [](const QString &p, QString *why) {
                        return CheckDatabaseFile(p, why);
                    }});
        r.Tidy();
        const Found found = r.Look();
        EXPECT_EQ(int(found.file), int(row.file));
        // (The journal is the backup's own as far as its page 1 tells.)
        if (!row.mark)
            EXPECT_EQ(int(found.owner), int(Owner::Own));
        EXPECT_EQ(StepName(Decide(found)), std::string(StepName(row.step)));
        // The starts to the end: the copy and the file the clerk placed are each somewhere under
        // the program folder, byte for byte, and named.
        ASSERT_TRUE(f.Start()) << f.Problems().join('\n').toStdString();
        ASSERT_TRUE(f.Start()) << f.Problems().join('\n').toStdString();
        QList<QByteArray> held{FileBytes(f.File())};
        for (const QString &dir : f.Folders())
            for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files))
                held << FileBytes(fi.absoluteFilePath());
        if (row.file != FileIs::OfThePlay)
            EXPECT_TRUE(held.contains(placed)) << "the file the clerk placed is lost";
        // (The copy of a file killed while it wrote is kept with its own journal played; one the
        // play of its own journal passed is dropped.)
        if (row.mark)
            EXPECT_TRUE(held.contains(row.copy())) << "the copy is lost";
        else if (row.file != FileIs::OfThePlay)
            EXPECT_TRUE(f.HeldContents().contains(Content(ScratchRoot() + "/backup-state.db")))
                << "the copy is lost";
        const QString told = f.Told().join('\n');
        for (const QString &dir : f.Folders())
            for (const QFileInfo &fi : QDir(dir).entryInfoList({"原处的*"}, QDir::Files))
                EXPECT_TRUE(told.contains(fi.absoluteFilePath())) << told.toStdString();
        if (row.file == FileIs::OfThePlay && QString(row.name).contains("half a page"))
            EXPECT_EQ(FileBytes(f.File()), M().halfPage) << told.toStdString();
    }
}

// What a start says comes from what happened: the folder that could not be made and the
// system's reason for that very failure; a journal told as used from the stage that shows it was
// played; a new database file promised only until it is made.
TEST(StartRepair, WordsComeFromWhatHappened)
{
    {
        SCOPED_TRACE("a file named Temp");
        Folder f;
        QDir(f.Temp()).removeRecursively();
        Put(f.Temp(), "not a folder");
        Put(f.File(), M().ownCrash.first);
        Put(f.Journal(), M().ownCrash.second);
        EXPECT_FALSE(f.Start());
        const QString said = f.Problems().join('\n');
        EXPECT_TRUE(said.contains("“" + f.Temp() + "”是一个文件")) << said.toStdString();
        EXPECT_FALSE(said.contains("File exists")) << said.toStdString();
        EXPECT_EQ(FileBytes(f.Journal()), M().ownCrash.second);
    }
    {
        SCOPED_TRACE("journals without their file, told again once the file is made");
        Folder f;
        Put(f.Journal(), M().newerCrash.second);
        Repairer r({f.File(), f.File(), f.Temp(), [](const QString &, QString *) { return true; }});
        Problem problem;
        ASSERT_TRUE(r.Run(&problem));
        ASSERT_EQ(r.Untold().size(), 1);
        const QString text = r.Untold()[0].second;
        EXPECT_TRUE(TextNow(text, f.File()).contains("程序将建立新的数据库文件")) << text.toStdString();
        Put(f.File(), M().restored);
        EXPECT_FALSE(TextNow(text, f.File()).contains("将建立")) << TextNow(text, f.File()).toStdString();
        EXPECT_TRUE(TextNow(text, f.File()).contains("程序已建立了新的数据库文件"));
    }
    {
        // A start cut off once the failed play was being put back, then another file in place:
        // the journal is told as used.
        SCOPED_TRACE("a played journal");
        Folder f;
        Put(f.File(), M().ancestorsBackup);
        Put(f.Journal(), M().ancestorsCousinCrash.second);
        ASSERT_TRUE(f.Start(4));
        ASSERT_EQ(f.LastSteps().value(3), "check");
        Put(f.File(), M().backup);
        ASSERT_TRUE(f.Start());
        ASSERT_EQ(f.Told().size(), 1);
        EXPECT_TRUE(f.Told()[0].contains("曾用来恢复")) << f.Told()[0].toStdString();
        EXPECT_FALSE(f.Told()[0].contains("没有使用")) << f.Told()[0].toStdString();
        EXPECT_EQ(FileBytes(f.File()), M().backup);
    }
    {
        SCOPED_TRACE("Temp on a read-only disk");
        const QTemporaryDir dir(TempTemplate());
        const QString temp = dir.path() + "/Temp";
        QDir().mkpath(temp);
        const SmallDisk disk(temp, "64k", true);
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here (the rest ran)";
        const QString path = dir.path() + "/DATA.mdb";
        Put(path + "-journal", M().newerCrash.second);
        Repairer r({path, path, temp, [](const QString &, QString *) { return true; }});
        Problem problem;
        EXPECT_FALSE(r.Run(&problem));
        EXPECT_TRUE(problem.what.contains("磁盘是只读的")) << problem.what.toStdString();
        EXPECT_FALSE(problem.what.contains("文件夹不存在")) << problem.what.toStdString();
        EXPECT_TRUE(problem.what.contains(temp + "/.启动前的数据库-")) << problem.what.toStdString();
    }
}

namespace {

// Every file under the folder, by its bytes (the file in place, each copy, each file kept).
QList<QByteArray> HeldBytes(const Folder &f)
{
    QList<QByteArray> held;
    if (QFileInfo::exists(f.File()))
        held << FileBytes(f.File());
    QDirIterator it(f.Temp(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        held << FileBytes(it.next());
    return held;
}

// The stage a folder's mark records, when it shows the journal was played.
bool MarkShowsPlayed(const QString &dir, const QString &journalBeside)
{
    const QByteArray mark = FileBytes(dir + "/.undecided");
    return mark.startsWith("checking") || mark.startsWith("passed") || mark.startsWith("put back") ||
           (mark.startsWith("playing") && !QFileInfo::exists(journalBeside));
}

} // namespace

// Random sequences of starts cut off after any step (or once SQLite's play is done, before its
// outcome is recorded), each followed by something the clerk does, then two whole starts. Every
// file the clerk placed and every copy set aside is found byte for byte under the program
// folder, every copy opens clean where it lies, and every folder is named once in words true of
// what it holds.
TEST(StartRepair, RandomCutsAndClerksKeepEveryFile)
{
    struct Scenario
    {
        const char *name;
        std::function<QByteArray()> copy;
        std::function<QByteArray()> journal;
        const char *journalName;
        std::function<QByteArray()> ancestor;
    };
    const Scenario scenarios[] = {
        {"a journal whose play fails the check", [] { return M().ancestorsBackup; },
         [] { return M().ancestorsCousinCrash.second; }, "-journal", [] { return M().ancestor; }},
        {"a write-ahead log", [] { return M().restored; }, [] { return M().wal; }, "-wal",
         [] { return M().base; }},
        {"a journal of a newer state", [] { return M().restored; }, [] { return M().newerCut.second; },
         "-journal", [] { return M().base; }},
    };
    const QStringList actions{"nothing", "another file", "an ancestor of the copy", "the same copy again",
                              "the journal deleted"};
    QRandomGenerator random(59);
    int sequences = 0;
    for (int n = 0; n < 200; ++n) {
        const Scenario &s = scenarios[random.bounded(int(std::size(scenarios)))];
        QStringList story{s.name};
        Folder f;
        Put(f.File(), s.copy());
        Put(f.File() + s.journalName, s.journal());
        QList<QByteArray> must{s.copy()};
        QSet<QString> played;
        const int rounds = 1 + random.bounded(3);
        for (int round = 0; round < rounds; ++round) {
            const int cut = random.bounded(8);
            ASSERT_TRUE(f.Start(cut)) << f.Problems().join('\n').toStdString();
            story << QStringLiteral("cut off after %1 steps (%2)").arg(cut).arg(f.LastSteps().join(", "));
            if (random.bounded(3) == 0 && QFileInfo::exists(f.File() + s.journalName)) {
                for (const QString &dir : f.Folders())
                    if (FileBytes(dir + "/.undecided").startsWith("playing")) {
                        Conn c(f.File());
                        c.Rows("SELECT count(*) FROM sqlite_master");
                        if (QString(s.journalName) == "-wal")
                            c.Exec("PRAGMA journal_mode=DELETE");
                        story << "SQLite's play done";
                    }
            }
            for (const QString &dir : f.Folders())
                if (MarkShowsPlayed(dir, f.File() + s.journalName))
                    played << dir;
            const QString action = actions[random.bounded(int(actions.size()))];
            story << action;
            // What the clerk overwrites or deletes in the file's place is the clerk's to give up,
            // unless a copy holds it.
            if (action != "nothing" && action != "the journal deleted" && QFileInfo::exists(f.File())) {
                const QByteArray there = FileBytes(f.File());
                QList<QByteArray> elsewhere = HeldBytes(f);
                elsewhere.removeOne(there);
                if (!elsewhere.contains(there))
                    must.removeAll(there);
            }
            if (action == "another file")
                Put(f.File(), M().backup);
            else if (action == "an ancestor of the copy")
                Put(f.File(), s.ancestor());
            else if (action == "the same copy again")
                Put(f.File(), s.copy());
            else if (action == "the journal deleted")
                QFile::remove(f.File() + s.journalName);
            if (action != "nothing" && action != "the journal deleted")
                must << FileBytes(f.File());
        }
        for (int start = 0; start < 2; ++start)
            ASSERT_TRUE(f.Start()) << f.Problems().join('\n').toStdString();
        SCOPED_TRACE(story.join("; ").toStdString());
        ++sequences;
        const QList<QByteArray> held = HeldBytes(f);
        for (const QByteArray &m : std::as_const(must))
            EXPECT_TRUE(held.contains(m)) << "a file the clerk placed, or a copy set aside, is lost";
        EXPECT_TRUE(f.LastSteps().isEmpty()) << f.LastSteps().join(", ").toStdString();
        const QString told = f.Told().join('\n');
        for (const QString &dir : f.Folders()) {
            const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
            EXPECT_FALSE(files.contains(".undecided")) << dir.toStdString();
            const QString quoted = "“" + dir + "”";
            EXPECT_EQ(told.count(quoted), 1) << dir.toStdString() << "\n" << told.toStdString();
            QString text;
            for (const QString &t : f.Told())
                if (t.contains(quoted))
                    text = t;
            if (files.contains("DATA.mdb"))
                EXPECT_FALSE(Folder::OpenedWhereItLies(dir).isEmpty()) << "the copy does not open clean";
            for (const QString &file : files) {
                EXPECT_FALSE(file.endsWith("-journal") || file.endsWith("-wal")) << file.toStdString();
                if (file.startsWith("原处的")) {
                    EXPECT_TRUE(text.contains("“" + dir + "/" + file + "”")) << text.toStdString();
                    const QString alone = ScratchRoot() + "/placed.db";
                    Put(alone, FileBytes(dir + "/" + file));
                    EXPECT_FALSE(Content(alone).isEmpty()) << "a kept file does not open clean";
                }
                if (file.endsWith(".已使用"))
                    EXPECT_TRUE(text.contains("用来恢复") || text.contains("用它恢复")) << text.toStdString();
                if (file.endsWith(".未使用"))
                    EXPECT_TRUE(text.contains("没有使用")) << text.toStdString();
            }
            if (played.contains(dir))
                EXPECT_FALSE(text.contains("没有使用")) << "a played journal told as unused: " << text.toStdString();
        }
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_EQ(sequences, 200);
}
