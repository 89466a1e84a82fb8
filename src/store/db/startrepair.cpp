#include "store/db/startrepair.h"

#include "store/db/filewriter.h"
#include "store/db/textfile.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>
#include <xxhash.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

quint32 Be32(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

const QString kPrefix = QStringLiteral("启动前的数据库-");
const QString kMark = QStringLiteral(".undecided");
const QString kUnused = QStringLiteral(".未使用");
const QString kUsed = QStringLiteral(".已使用");
const char *const kJournalSuffixes[] = {"-journal", "-wal"};

// The journals SQLite would play into the file when it opens it.
QStringList JournalsBeside(const QString &file)
{
    QStringList found;
    for (const char *suffix : kJournalSuffixes) {
        const QFileInfo j(file + QLatin1String(suffix));
        if (j.isFile() && j.size() > 0)
            found << j.absoluteFilePath();
    }
    return found;
}

// The journals and the shared-memory file of a write-ahead log beside the file.
QStringList BesideAndShm(const QString &file)
{
    QStringList all = JournalsBeside(file);
    all << file + QStringLiteral("-shm");
    return all;
}

void SyncFolder(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A file moved into a folder: renamed where it can be, else copied through the file writer and
// then removed.
bool MoveFile(const QString &from, const QString &to, QString *why)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        SyncFolder(QFileInfo(to).absolutePath());
        SyncFolder(QFileInfo(from).absolutePath());
        return true;
    }
    return CopyFileOver(from, to, why) && QFile::remove(from);
}

bool ValidPageSize(qint64 size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Page 1 without what SQLite rewrites in it on any commit (the file format bytes a change of
// journal mode sets, the change counter, the version it was written with).
QByteArray Masked(QByteArray page)
{
    for (int i : {18, 19, 24, 25, 26, 27, 92, 93, 94, 95, 96, 97, 98, 99}) {
        if (i < page.size())
            page[i] = 0;
    }
    return page;
}

// A digest of 64 bits, XXH64 with seed 0: the same in every build, so that a record one start
// writes reads alike at the next.
quint64 Digest(const QByteArray &bytes)
{
    return XXH64(bytes.constData(), std::size_t(bytes.size()), 0);
}

// The digest of page pageNumber as a play compares it.
quint64 PageDigest(quint32 pageNumber, const QByteArray &page)
{
    return Digest(pageNumber == 1 ? Masked(page) : page);
}

// A file's pages digested as its bytes pass: read, or copied. A database's own page size (its
// header's, else the largest) is always among the sizes.
class Digester
{
public:
    Digester(QList<qint64> sizes, bool database) : m_sizes(std::move(sizes)), m_database(database) {}
    void Add(const char *data, qint64 n)
    {
        while (n > 0) {
            if (m_pending.isEmpty() && n >= kBlock) {
                Block(data, kBlock);
                data += kBlock;
                n -= kBlock;
                continue;
            }
            const qint64 take = std::min(n, kBlock - qint64(m_pending.size()));
            m_pending.append(data, take);
            data += take;
            n -= take;
            if (m_pending.size() == kBlock) {
                Block(m_pending.constData(), kBlock);
                m_pending.clear();
            }
        }
    }
    repair::Repairer::Pages Finish()
    {
        if (!m_pending.isEmpty() || m_out.size == 0)
            Block(m_pending.constData(), m_pending.size());
        m_pending.clear();
        return m_out;
    }

private:
    static constexpr qint64 kBlock = 65536; // the largest page: every page size divides it

    void Block(const char *data, qint64 n)
    {
        if (m_out.size == 0) {
            // The header decides the sizes.
            if (m_database && n >= 28) {
                const qint64 raw = (qint64(quint8(data[16])) << 8) | quint8(data[17]);
                m_out.pageSize = ValidPageSize(raw == 1 ? 65536 : raw) ? (raw == 1 ? 65536 : raw) : 0;
                m_out.counter = Be32(QByteArray::fromRawData(data, 28), 24);
            }
            m_sizes << (m_out.pageSize ? m_out.pageSize : kBlock);
            QList<qint64> valid;
            for (qint64 size : std::as_const(m_sizes))
                if (ValidPageSize(size) && !valid.contains(size))
                    valid << size;
            m_sizes = valid;
            for (qint64 size : std::as_const(m_sizes))
                m_out.pages[size];
        }
        for (qint64 size : std::as_const(m_sizes)) {
            QList<quint64> &pages = m_out.pages[size];
            for (qint64 at = 0; at < n; at += size) {
                const QByteArray page = QByteArray::fromRawData(data + at, std::min(size, n - at));
                const quint32 number = m_out.size + at == 0 ? 1 : 2;
                if (number == 1)
                    m_out.first[size] = Digest(page);
                pages << PageDigest(number, page);
                // The last page, short: as SQLite leaves it when it writes past it.
                if (page.size() < size)
                    m_out.padded[size] = PageDigest(number, page + QByteArray(size - page.size(), '\0'));
            }
        }
        m_out.size += n;
    }

    QList<qint64> m_sizes;
    bool m_database;
    QByteArray m_pending;
    repair::Repairer::Pages m_out;
};

// What identifies a file's bytes within a start without reading them: device, number, size,
// the times of its last change; empty when it cannot be had.
QString Identity(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    return QStringLiteral("%1 %2 %3 %4.%5 %6.%7")
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino))
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec))
        .arg(qint64(st.st_ctim.tv_sec))
        .arg(qint64(st.st_ctim.tv_nsec));
}

// The page size a journal's header gives; 0 when it gives none.
qint64 JournalPageSize(const QString &path, bool wal)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(32);
    if (h.size() < 28)
        return 0;
    const qint64 size = wal ? (h.size() < 32 ? 0 : Be32(h, 8) == 1 ? 65536 : Be32(h, 8)) : Be32(h, 24);
    return ValidPageSize(size) ? size : 0;
}

// A rollback journal: a chain of segments, each a header of one sector (magic, record count,
// checksum seed, the file's page count, sector size, page size) and its records (page number,
// page, checksum); the next header starts at the next sector boundary. SQLite plays a record back
// only when its checksum holds, and stops at the first that fails. The first page 1 in it (whose
// own checksum holds, played or not) holds the file's change counter when the interrupted
// transaction began.
void ReadRollbackJournal(QFile &f, repair::Repairer::Journal *out)
{
    static const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    const qint64 size = f.size();
    qint64 header = 0;
    bool playing = true;
    while (header + 28 <= size && f.seek(header)) {
        const QByteArray h = f.read(28);
        if (h.size() < 28 || !h.startsWith(kMagic))
            break;
        const quint32 records = Be32(h, 8);
        const quint32 seed = Be32(h, 12);
        const qint64 sector = Be32(h, 20);
        const qint64 pageSize = Be32(h, 24);
        if (sector < 32 || sector > 65536 || !ValidPageSize(pageSize))
            break;
        if (!out->pageSize) {
            out->pageSize = pageSize;
            out->sizeInPages = Be32(h, 16);
        }
        const qint64 recordSize = pageSize + 8;
        qint64 at = header + sector;
        // All ones: records up to the end; none: never synced, so none of them is played back.
        const qint64 n = records == 0xffffffffu ? (size - at) / recordSize : qint64(records);
        if (!f.seek(at))
            return;
        for (qint64 r = 0; r < n && at + recordSize <= size; ++r, at += recordSize) {
            const QByteArray rec = f.read(recordSize);
            if (rec.size() < recordSize)
                return;
            quint32 sum = seed;
            for (qint64 i = pageSize - 200; i > 0; i -= 200)
                sum += quint8(rec[4 + i]);
            if (sum != Be32(rec, 4 + pageSize)) {
                playing = false;
                continue;
            }
            const quint32 number = Be32(rec, 0);
            const QByteArray page = rec.mid(4, pageSize);
            if (number == 1 && !out->page1Counter) {
                out->page1Counter = Be32(page, 24);
                out->page1 = Digest(page);
            }
            if (playing && pageSize == out->pageSize) {
                out->pages[number] << PageDigest(number, page);
                // The play writes the records in order, and none past the original size.
                if (number <= out->sizeInPages) {
                    out->played[number] = Digest(page);
                    out->order.append({number, Digest(page)});
                }
            }
        }
        if (records == 0xffffffffu)
            break;
        header = (at + sector - 1) / sector * sector;
    }
}

// A write-ahead log (header: magic, version, page size, checkpoint, two salts, checksum; each
// frame: page number, size after commit, the salts, checksum, then the page).
void ReadWal(QFile &f, repair::Repairer::Journal *out)
{
    const QByteArray h = f.read(32);
    if (h.size() < 32 || (Be32(h, 0) & 0xfffffffeu) != 0x377f0682u)
        return;
    const qint64 pageSize = Be32(h, 8) == 1 ? 65536 : Be32(h, 8);
    if (!ValidPageSize(pageSize))
        return;
    out->pageSize = pageSize;
    const QByteArray salts = h.mid(16, 8);
    // What a checkpoint writes: each page's last frame up to the last commit, the file then cut to
    // the size that commit gives.
    QHash<quint32, quint64> pending;
    bool valid = true;
    for (;;) {
        const QByteArray frame = f.read(24 + pageSize);
        if (frame.size() < 24 + pageSize)
            return;
        if (frame.mid(8, 8) != salts) {
            valid = false;
            continue;
        }
        const quint32 number = Be32(frame, 0);
        const quint64 digest = PageDigest(number, frame.mid(24));
        out->pages[number] << digest;
        if (!valid)
            continue;
        pending[number] = digest;
        if (const quint32 committed = Be32(frame, 4)) {
            out->sizeInPages = committed;
            for (auto it = pending.begin(); it != pending.end(); ++it)
                out->played[it.key()] = it.value();
            pending.clear();
            // A checkpoint writes the pages by number.
            out->order.clear();
            QList<quint32> numbers = out->played.keys();
            std::sort(numbers.begin(), numbers.end());
            for (quint32 n : std::as_const(numbers))
                out->order.append({n, out->played.value(n)});
        }
    }
}

bool IsWal(const QString &keptName)
{
    return keptName.endsWith(QLatin1String("-wal"));
}

// Whether every page of the file (now) is the copy's page or one the journals would play, in its
// place, at a page size the copy was digested at: the copy's own, or a journal's (SQLite plays a
// journal at its page size, whatever the file's). A page past the copy's end may be zeros: SQLite
// grows a file back to its size before the play. A play cut off leaves such a file; so may
// another file that shares most pages with the copy.
bool PartOfThePlay(const repair::Repairer::Pages &now, const repair::Repairer::Pages &copy,
                   const QList<repair::Repairer::Journal> &journals)
{
    for (auto it = copy.pages.begin(); it != copy.pages.end(); ++it) {
        const qint64 size = it.key();
        if (now.size % size != 0 || !now.pages.contains(size))
            continue;
        const QList<quint64> &before = it.value();
        const QList<quint64> &mine = now.pages[size];
        const qint64 whole = copy.size / size;
        const quint64 zeros = Digest(QByteArray(size, '\0'));
        bool all = true;
        for (qsizetype i = 0; all && i < mine.size(); ++i) {
            if ((i < before.size() && mine[i] == before[i]) || (i >= whole && mine[i] == zeros))
                continue;
            all = std::any_of(journals.begin(), journals.end(), [&](const repair::Repairer::Journal &j) {
                return j.pageSize == size && j.pages.value(quint32(i + 1)).contains(mine[i]);
            });
        }
        if (all)
            return true;
    }
    return false;
}

// Whether the file (now) is what the play of the journal into base makes, byte for byte (page 1
// of a log without what a commit rewrites), or (cutOff) what a play cut off on the way leaves.
// A rollback journal first cuts the file to its original size or grows it there by writing a
// page of zeros at the end (not when the file falls short of it by less than a page), then
// writes its pages in order, at its page size; a base that ends in a short page thus ends, once
// grown, in that page with zeros after it. A log's checkpoint writes its pages by number and then
// sets the size of its last commit.
bool PlayOf(const repair::Repairer::Pages &now, const repair::Repairer::Pages &base,
            const repair::Repairer::Journal &j, bool cutOff)
{
    const qint64 p = j.pageSize;
    if (!ValidPageSize(p) || j.sizeInPages < 0 || !now.pages.contains(p) || !base.pages.contains(p))
        return false;
    const qint64 wanted = j.sizeInPages * p;
    qint64 size = base.size;
    if (!j.wal && (size > wanted || size + p <= wanted))
        size = wanted;
    const QList<quint64> &mine = now.pages[p];
    const QList<quint64> &before = base.pages[p];
    const qint64 whole = base.size / p;
    const quint64 zeros = Digest(QByteArray(p, '\0'));
    // Page 1 of a rollback play byte for byte; of a log's, without what the commit that leaves
    // the log's mode rewrites.
    auto have = [&](qsizetype i) { return i == 0 && !j.wal ? now.first.value(p) : mine[i]; };
    auto want = [&](qsizetype i, qint64 until) -> quint64 {
        if (i < whole)
            return i == 0 && !j.wal ? base.first.value(p) : before[i];
        if (i == whole && base.size % p != 0)
            return (i + 1) * p <= until ? base.padded.value(p) : before[i];
        return zeros;
    };
    // The file as the play leaves it after each page it writes, and how many of its pages differ
    // from the file now, counted as the play goes.
    QList<quint64> state;
    QSet<qsizetype> written;
    qsizetype wrong = 0;
    auto off = [&](qsizetype i) -> qsizetype { return i >= mine.size() || have(i) != state[i]; };
    auto set = [&](qsizetype i, quint64 digest) {
        wrong -= off(i);
        state[i] = digest;
        wrong += off(i);
    };
    auto grow = [&](qsizetype pages, qint64 until) {
        // The short last page of base, once the file grows past it, with zeros after it.
        if (whole < state.size() && !written.contains(whole))
            set(whole, want(whole, until));
        while (state.size() < pages) {
            state << want(state.size(), until);
            wrong += off(state.size() - 1);
        }
    };
    grow((size + p - 1) / p, size);
    auto matches = [&] { return wrong == 0 && now.size == size; };
    if (cutOff && matches())
        return true;
    for (const auto &[number, digest] : j.order) {
        const qsizetype i = qsizetype(number) - 1;
        if (i >= state.size()) {
            // Written past the end: the file grows to that page.
            size = std::max(size, qint64(number) * p);
            grow(i + 1, size);
        }
        written << i;
        set(i, digest);
        if (cutOff && matches())
            return true;
    }
    if (j.wal) {
        // The checkpoint done: the size of the last commit.
        state.clear();
        wrong = 0;
        for (qsizetype i = 0; i < j.sizeInPages; ++i) {
            state << j.played.value(quint32(i + 1), want(i, wanted));
            wrong += off(i);
        }
        size = wanted;
    }
    return matches();
}

// The record of the copy: its identity and what is known of its bytes.
const QString kRecord = QStringLiteral(".pages");
const QByteArray kRecordMagic("quorvan copy pages 2");

QByteArray RecordBytes(const QString &identity, const repair::Repairer::Pages &pages)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kRecordMagic << identity << pages.size << pages.pageSize << bool(pages.counter)
        << pages.counter.value_or(0) << pages.pages << pages.first << pages.padded;
    return bytes;
}

std::optional<repair::Repairer::Pages> ReadRecord(const QString &path, const QString &identity)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&f);
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray magic;
    QString recorded;
    repair::Repairer::Pages pages;
    bool hasCounter = false;
    quint32 counter = 0;
    in >> magic >> recorded >> pages.size >> pages.pageSize >> hasCounter >> counter >> pages.pages >>
        pages.first >> pages.padded;
    if (in.status() != QDataStream::Ok || magic != kRecordMagic || recorded != identity)
        return std::nullopt;
    if (hasCounter)
        pages.counter = counter;
    return pages;
}

// What the play left, recorded once it finished (any identity: the bytes decide).
const QString kPlayed = QStringLiteral(".played");

// The n-th file found in place that a folder keeps before a step overwrote it.
QString PlacedName(const QString &name, int n)
{
    return n == 1 ? QStringLiteral("原处的") + name
                  : QStringLiteral("原处的%1-").arg(n) + name;
}

// The copy with its own journal played, while it waits to take the copy's place.
QString RolledName(const QString &name)
{
    return u'.' + name + QStringLiteral(".rolled-back");
}

QStringList MarkLines(const QString &dir)
{
    QString text;
    if (!ReadTextFile(dir + u'/' + kMark, &text))
        return {};
    return text.trimmed().split(u'\n');
}

} // namespace

QString DetailLine(const QString &detail)
{
    QString d = detail;
    d.replace(u'\n', QStringLiteral("；"));
    d = d.simplified();
    if (d.size() > 240)
        d = d.left(240) + QStringLiteral("……");
    return QStringLiteral("（详细信息：") + d + QStringLiteral("）");
}

std::optional<quint32> ChangeCounter(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.read(28);
    if (head.size() < 28)
        return std::nullopt;
    return Be32(head, 24);
}

QString Fingerprint(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    const std::optional<quint32> counter = ChangeCounter(path);
    if (!counter)
        return QString();
    return QStringLiteral("%1 %2.%3 %4 %5 %6")
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'))
        .arg(*counter)
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino));
}

namespace repair {

Step Decide(const Found &f)
{
    if (f.stage == Stage::None) {
        if (f.beside == Beside::None)
            return Step::Open;
        return f.filePresent ? Step::SetAside : Step::MoveJournalsAside;
    }
    // A folder whose copy went: one an earlier version was removing.
    if (!f.copyHeld)
        return Step::Drop;
    // A journal that is another's (its page size, or its page 1) is never played (an earlier
    // version's mark does not tell how far it went): as long as the file is as copied, as before
    // any play.
    const bool foreign = f.owner == Owner::Foreign;
    if (foreign && f.file == FileIs::AsCopied && f.stage != Stage::Copied &&
        f.stage != Stage::PuttingBack) {
        Found before = f;
        before.stage = Stage::Copied;
        return Decide(before);
    }
    const bool missing = f.file == FileIs::Missing;
    const bool other = f.file == FileIs::Other;
    // A file that only looks like a play cut off is not overwritten before the folder keeps it.
    const bool unproven = f.file == FileIs::PartPlayed && !f.placedHeld;
    switch (f.stage) {
    case Stage::None:
        break;
    case Stage::Copied:
        // Nothing has opened the file yet: anything but the copy is another's doing.
        if (missing)
            return Step::KeepMissing;
        if (f.file != FileIs::AsCopied)
            return Step::KeepOther;
        if (f.beside == Beside::Kept)
            return foreign ? Step::RemoveJournals : Step::MarkPlaying;
        // The file's own journal (its page 1 shows it) went, or another came in its place: the
        // file is still the one killed while it wrote, and only its own journal mends it.
        if (f.owner == Owner::Own)
            return f.beside == Beside::None ? Step::RestoreJournals : Step::MoveStrayAside;
        if (f.beside == Beside::None)
            return foreign ? Step::KeepUnusedForeign : Step::KeepUnusedGone;
        return Step::KeepUnusedReplaced;
    case Stage::Playing:
    case Stage::Checking:
    case Stage::Passed:
        // The file has been opened, or is about to be: the folder stays for a file gone or
        // another one in place. Once the play has finished, a part of one is another's doing.
        if (missing)
            return Step::KeepMissing;
        if (other || (f.file == FileIs::PartPlayed && f.stage != Stage::Playing))
            return Step::KeepOther;
        if (f.beside == Beside::Other)
            return f.stage == Stage::Playing && f.file == FileIs::AsCopied && f.owner != Owner::Own
                       ? Step::KeepUnusedReplaced
                       : Step::MoveStrayAside;
        // What an earlier version played of another's journal goes: the copy back.
        if (foreign)
            return Step::MarkPuttingBack;
        if (f.stage == Stage::Playing) {
            if (unproven)
                return Step::KeepInPlace;
            // SQLite deletes the journal once it has played it, before the outcome is recorded
            // (or the clerk deleted it): the play goes again from the kept journals (playing
            // them twice gives the same pages).
            return f.beside == Beside::None ? Step::RestoreJournals : Step::Play;
        }
        // The kept journals beside the file again (put back with it): played again.
        if (f.beside == Beside::Kept)
            return Step::MarkPlaying;
        if (f.stage == Stage::Checking)
            return Step::Check;
        // The folder goes only when all it keeps is the program's to drop: not a file the clerk
        // had in place.
        return (f.file == FileIs::AsCopied || f.owner == Owner::Own) && f.placedFiles.isEmpty()
                   ? Step::Drop
                   : Step::KeepPlayed;
    case Stage::PuttingBack:
        if (other)
            return Step::KeepOther;
        if (f.beside == Beside::Other)
            return Step::MoveStrayAside;
        if (unproven)
            return Step::KeepInPlace;
        if (missing || f.file == FileIs::OfThePlay || f.file == FileIs::PartPlayed)
            return Step::PutBack;
        if (f.beside == Beside::Kept)
            return Step::RemoveJournals;
        return Step::KeepPutBack;
    }
    return Step::Open;
}

const char *StepName(Step step)
{
    switch (step) {
    case Step::Open: return "open";
    case Step::SetAside: return "set aside";
    case Step::MoveJournalsAside: return "move the journals aside";
    case Step::MarkPlaying: return "mark playing";
    case Step::Play: return "play";
    case Step::RestoreJournals: return "restore the journals";
    case Step::RemoveJournals: return "remove the journals";
    case Step::KeepInPlace: return "keep the file in place";
    case Step::Check: return "check";
    case Step::MarkPuttingBack: return "mark putting back";
    case Step::PutBack: return "put back";
    case Step::Drop: return "drop";
    case Step::MoveStrayAside: return "move a stray journal aside";
    case Step::KeepMissing: return "keep: the file is missing";
    case Step::KeepOther: return "keep: another file";
    case Step::KeepUnusedForeign: return "keep: a foreign journal";
    case Step::KeepUnusedGone: return "keep: the journal went";
    case Step::KeepUnusedReplaced: return "keep: the journal was replaced";
    case Step::KeepPlayed: return "keep: played a journal that cannot tell";
    case Step::KeepPutBack: return "keep: put back";
    }
    return "?";
}

namespace {

// Whether the kept journals went into the file at the stage: the file opens with them from the
// mark "playing" on (SQLite deletes a journal it played before the next mark is written), and a
// put back always follows a play. A journal that is another's is never played here.
bool JournalsUsed(Step step, const Found &f)
{
    if (step == Step::KeepPlayed || step == Step::KeepPutBack || f.copyRolledBack)
        return true;
    return (step == Step::KeepMissing || step == Step::KeepOther) &&
           ((f.stage == Stage::Playing && f.owner != Owner::Foreign) || f.stage == Stage::Checking ||
            f.stage == Stage::Passed || f.stage == Stage::PuttingBack);
}

// The files found in place that the folder keeps, in the clerk's words; empty when none.
QString PlacedText(const Found &f)
{
    if (f.placedFiles.isEmpty())
        return QString();
    QStringList names;
    for (const QString &p : f.placedFiles)
        names << QStringLiteral("“%1”").arg(Native(p));
    return QStringLiteral("\n程序改动数据库文件之前，把当时在原处的数据库文件另存为%1。")
        .arg(names.join(QStringLiteral("、")));
}

// Why a journal is not the file's own, in the clerk's words.
QString ForeignWhy(const Found &f)
{
    if (f.journalPageSize && f.journalPageSize != f.copyPageSize)
        return QStringLiteral("日志的页大小是%1字节，数据库文件的是%2字节")
            .arg(f.journalPageSize)
            .arg(f.copyPageSize);
    if (f.journalCounter == f.copyCounter)
        return QStringLiteral("日志记下的数据库文件开头与现在的不同");
    return QStringLiteral("日志记下的修改次数是%1，数据库文件的是%2").arg(f.journalCounter).arg(f.copyCounter);
}

QString KeepTextOfStep(Step step, const Found &f, const QString &dirPath, const QString &filePath)
{
    const QString dir = Native(dirPath);
    const QString file = Native(filePath);
    const bool used = JournalsUsed(step, f);
    // The copy of a file killed while it wrote is that file with its own journal played.
    const QString rolled = f.copyRolledBack
                               ? QStringLiteral("另存的数据库文件已用它自己的日志文件恢复（那个日志文件已用来恢复它）。")
                               : QString();
    switch (step) {
    case Step::MoveJournalsAside:
        return QStringLiteral("启动时数据库文件“%1”不存在，程序将建立新的数据库文件。\n"
                              "原来旁边留下的日志文件另存在“%2”，没有使用。")
            .arg(file, dir);
    case Step::MoveStrayAside:
        return QStringLiteral("数据库文件旁又出现了一个日志文件，它不属于正在恢复的数据库文件，"
                              "程序没有使用它，把它另存在“%1”。")
            .arg(dir);
    case Step::KeepMissing:
        return QStringLiteral("启动时数据库文件“%1”不存在，程序将建立新的数据库文件。\n"
                              "启动前的数据库文件和当时旁边的日志文件另存在“%2”，没有删除；%3")
                   .arg(file, dir,
                        f.copyRolledBack ? QString()
                        : used           ? QStringLiteral("那个日志文件曾用来恢复后来不在了的数据库文件。")
                                         : QStringLiteral("日志文件没有使用。")) +
               rolled;
    case Step::KeepOther:
        return QStringLiteral("上次启动时另存的数据库文件和日志文件保留在“%1”。\n"
                              "现在的数据库文件“%2”已不是当时另存的那一个，程序没有改动它，"
                              "也没有用另存的文件替换它；%3")
                   .arg(dir, file,
                        f.copyRolledBack ? QString()
                        : used           ? QStringLiteral("那个日志文件曾用来恢复当时的数据库文件。")
                                         : QStringLiteral("那个日志文件没有使用。")) +
               rolled;
    case Step::KeepUnusedForeign:
        return QStringLiteral("数据库文件旁有一个上次中断时留下的日志文件，但它不属于现在的数据库文件"
                              "（%1），所以没有使用它。\n"
                              "数据库文件没有改动；启动前的数据库文件和没有使用的日志文件另存在“%2”。")
            .arg(ForeignWhy(f), dir);
    case Step::KeepUnusedGone:
        return QStringLiteral("上次启动时数据库文件旁的日志文件已不在原处，程序没有用它修改数据库文件。\n"
                              "启动前的数据库文件和那个日志文件另存在“%1”。")
                   .arg(dir) +
               (f.copyRolledBack ? rolled : QStringLiteral("日志文件没有使用。"));
    case Step::KeepUnusedReplaced:
        return QStringLiteral("上次启动时数据库文件旁的日志文件已换成另一个日志文件，程序没有用原来的那个修改数据库文件，"
                              "数据库文件没有变。\n启动前的数据库文件和原来的日志文件另存在“%1”。")
                   .arg(dir) +
               (f.copyRolledBack ? rolled : QStringLiteral("原来的日志文件没有使用。"));
    case Step::KeepPlayed:
        return QStringLiteral("数据库文件旁有一个上次中断时留下的日志文件，%1"
                              "程序已用它恢复了数据库，使用它之前的数据库文件和这个日志文件另存在“%2”。")
                   .arg(f.owner == Owner::Own ? QString()
                                              : QStringLiteral("无法确定它是否属于现在的数据库文件，"),
                        dir) +
               rolled;
    case Step::KeepPutBack:
        return QStringLiteral("数据库文件旁有一个上次中断时留下的日志文件，程序用它恢复了数据库文件，但%1，"
                              "所以已把数据库文件放回使用日志之前的样子。\n"
                              "使用日志之前的数据库文件和这个日志文件另存在“%2”。")
                   .arg(f.owner == Owner::Foreign
                            ? QStringLiteral("这个日志文件不属于现在的数据库文件（%1）").arg(ForeignWhy(f))
                            : QStringLiteral("恢复后的数据库未通过检查"),
                        dir) +
               (f.why.isEmpty() ? QString() : u'\n' + DetailLine(f.why));
    default:
        return QString();
    }
}

} // namespace

QString TextNow(const QString &text, const QString &file)
{
    if (!QFileInfo(file).isFile())
        return text;
    QString now = text;
    return now.replace(QStringLiteral("不存在，程序将建立新的数据库文件。"),
                       QStringLiteral("不存在，程序已建立了新的数据库文件。"));
}

QString KeepText(Step step, const Found &f, const QString &dirPath, const QString &filePath)
{
    const QString text = KeepTextOfStep(step, f, dirPath, filePath);
    // (A folder of its own for journals names nothing of the folder under way.)
    const bool ownFolder = step == Step::MoveJournalsAside || step == Step::MoveStrayAside;
    return text.isEmpty() || ownFolder ? text : text + PlacedText(f);
}

// The folder under way: its mark's stage, the copy and the kept journals (each with the name it
// had beside the file).
struct Repairer::Pending
{
    QString dir;
    Stage stage = Stage::Playing;
    QString why;
    QString copy;
    QList<std::pair<QString, QString>> kept; // path in the folder, name beside the file
    QStringList placed;                      // the files found in place it keeps, in order
};

Repairer::Repairer(Place place) : m_place(std::move(place)) {}

QStringList Repairer::Folders() const
{
    QStringList dirs;
    for (const QFileInfo &d :
         QDir(m_place.tempRoot).entryInfoList({kPrefix + u'*'}, QDir::Dirs, QDir::Name))
        dirs << d.absoluteFilePath();
    return dirs;
}

QList<std::pair<QString, QString>> Repairer::Untold() const
{
    QList<std::pair<QString, QString>> untold;
    for (const QString &dir : Folders()) {
        const QStringList lines = MarkLines(dir);
        if (lines.value(0) == QLatin1String("tell"))
            untold.append({dir, lines.mid(1).join(u'\n')});
    }
    return untold;
}

void Repairer::Told(const QString &dir)
{
    QFile::remove(dir + u'/' + kMark);
}

void Repairer::Tidy()
{
    const QDir root(m_place.tempRoot);
    const QString name = QFileInfo(m_place.file).fileName();
    // Folders being made or removed when a start was cut off: nothing had touched the file yet,
    // or the folder was no longer wanted.
    for (const QFileInfo &d : root.entryInfoList({u'.' + kPrefix + u'*'},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (QDir(d.absoluteFilePath()).removeRecursively())
            qInfo().noquote() << "removed an unfinished set-aside folder:" << d.absoluteFilePath();
    }
    for (const QString &dir : Folders()) {
        QDir d(dir);
        const QString mark = MarkLines(dir).value(0);
        const bool underWay = !mark.isEmpty() && mark != QLatin1String("tell");
        if (!underWay) {
            // Decided: the record is no longer wanted, and a copy made whole before the start
            // was cut off takes the copy's place, as the text told says.
            QFile::remove(dir + u'/' + kRecord);
            QFile::remove(dir + u'/' + kPlayed);
            const QString rolled = dir + u'/' + RolledName(name);
            if (QFileInfo(rolled).isFile() &&
                ::rename(QFile::encodeName(rolled).constData(),
                         QFile::encodeName(dir + u'/' + name).constData()) == 0) {
                SyncFolder(dir);
                qInfo().noquote() << "the copy in" << dir << "has its own journal played";
            }
        }
        const QFileInfoList files = d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        bool holds = false;
        for (const QFileInfo &fi : files) {
            if (fi.fileName() == kMark || fi.fileName() == kRecord || fi.fileName() == kPlayed)
                continue;
            holds = true;
            const QString fileName = fi.fileName();
            if (fileName.endsWith(QLatin1String("-journal")) || fileName.endsWith(QLatin1String("-wal"))) {
                const QString to = fi.absoluteFilePath() + kUnused;
                if (!QFileInfo::exists(to) &&
                    ::rename(QFile::encodeName(fi.absoluteFilePath()).constData(),
                             QFile::encodeName(to).constData()) == 0) {
                    SyncFolder(dir);
                    qInfo().noquote() << "renamed a kept journal so that nothing plays it:" << to;
                }
            }
        }
        if (!holds && d.removeRecursively())
            qInfo().noquote() << "removed a set-aside folder that holds nothing:" << dir;
    }
}

std::optional<Repairer::Pending> Repairer::Under() const
{
    const QString name = QFileInfo(m_place.file).fileName();
    const QStringList dirs = Folders();
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        const QStringList lines = MarkLines(*it);
        if (lines.isEmpty() || lines[0] == QLatin1String("tell"))
            continue;
        Pending p;
        p.dir = *it;
        const QString first = lines[0];
        if (first == QLatin1String("copied"))
            p.stage = Stage::Copied;
        else if (first == QLatin1String("playing"))
            p.stage = Stage::Playing;
        else if (first == QLatin1String("checking"))
            p.stage = Stage::Checking;
        else if (first == QLatin1String("passed"))
            p.stage = Stage::Passed;
        // An earlier version's mark (the file's state, then what it had done): judged by the
        // file's bytes as a play that was about to begin, unless it was putting the copy back.
        const qsizetype putBack = lines.indexOf(QStringLiteral("put back"));
        if (putBack >= 0) {
            p.stage = Stage::PuttingBack;
            p.why = lines.mid(putBack + 1).join(u'\n');
        }
        p.copy = p.dir + u'/' + name;
        for (int n = 1;; ++n) {
            const QString placed = p.dir + u'/' + PlacedName(name, n);
            if (!QFileInfo(placed).isFile())
                break;
            p.placed << placed;
        }
        for (const char *suffix : kJournalSuffixes) {
            const QString beside = name + QLatin1String(suffix);
            for (const QString &kept : {beside + kUnused, beside + kUsed, beside}) {
                if (QFileInfo(p.dir + u'/' + kept).isFile()) {
                    p.kept.append({p.dir + u'/' + kept, beside});
                    break;
                }
            }
        }
        return p;
    }
    return std::nullopt;
}

bool Repairer::Pages::Has(const QList<qint64> &sizes) const
{
    return std::all_of(sizes.begin(), sizes.end(),
                       [&](qint64 s) { return !ValidPageSize(s) || pages.contains(s); });
}

bool Repairer::Pages::Same(const Pages &other) const
{
    if (size != other.size)
        return false;
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        if (other.pages.contains(it.key()))
            return it.value() == other.pages[it.key()] && first.value(it.key()) == other.first.value(it.key());
    }
    return false;
}

std::optional<Repairer::Pages> Repairer::PagesOf(const QString &path, const QList<qint64> &sizes,
                                                 bool database) const
{
    const QString identity = Identity(path);
    if (identity.isEmpty())
        return std::nullopt;
    QList<qint64> wanted = sizes;
    if (const auto known = m_pages.find(identity); known != m_pages.end()) {
        if (known->second.Has(sizes))
            return known->second;
        wanted += known->second.pages.keys();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Digester digester(wanted, database);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        digester.Add(buffer.constData(), n);
    }
    return m_pages[identity] = digester.Finish();
}

std::optional<Repairer::Journal> Repairer::JournalOf(const QString &path) const
{
    const QString identity = Identity(path);
    if (identity.isEmpty())
        return std::nullopt;
    if (const auto known = m_journals.find(identity); known != m_journals.end())
        return known->second;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Journal j;
    j.wal = IsWal(path.chopped(path.endsWith(kUnused) ? kUnused.size() : path.endsWith(kUsed) ? kUsed.size() : 0));
    if (j.wal)
        ReadWal(f, &j);
    else
        ReadRollbackJournal(f, &j);
    return m_journals[identity] = j;
}

std::optional<Repairer::Pages> Repairer::CopyPages(const Pending &p, const QList<qint64> &sizes) const
{
    const QString identity = Identity(p.copy);
    if (identity.isEmpty())
        return std::nullopt;
    if (const auto known = m_pages.find(identity); known == m_pages.end() || !known->second.Has(sizes)) {
        // The record made with the copy; else (a folder of an earlier version, a copy changed
        // since) the copy itself.
        if (std::optional<Pages> record = ReadRecord(p.dir + u'/' + kRecord, identity);
            record && record->Has(sizes))
            m_pages[identity] = *record;
    }
    return PagesOf(p.copy, sizes, true);
}

QList<qint64> Repairer::CopyPageSizes(const Pending &p) const
{
    const QString identity = Identity(p.copy);
    if (const auto copy = m_pages.find(identity); copy != m_pages.end())
        return copy->second.pages.keys();
    if (const std::optional<Pages> record = ReadRecord(p.dir + u'/' + kRecord, identity))
        return record->pages.keys();
    return {};
}

bool Repairer::SameBytes(const QString &a, const QString &b) const
{
    const std::optional<Pages> x = PagesOf(a, {}, false);
    const std::optional<Pages> y = x ? PagesOf(b, {}, false) : std::nullopt;
    return x && y && x->Same(*y);
}

Found Repairer::Look() const
{
    Found f;
    const QString &file = m_place.file;
    f.filePresent = QFileInfo(file).isFile();
    const QStringList beside = JournalsBeside(file);
    const std::optional<Pending> p = Under();
    if (!p) {
        f.beside = beside.isEmpty() ? Beside::None : Beside::Other;
        return f;
    }
    f.stage = p->stage;
    f.why = p->why;
    f.copyHeld = QFileInfo(p->copy).isFile();

    if (beside.isEmpty()) {
        f.beside = Beside::None;
    } else {
        bool same = beside.size() == p->kept.size();
        for (const auto &[kept, name] : p->kept) {
            const QString there = QFileInfo(file).absolutePath() + u'/' + name;
            same = same && beside.contains(there) && SameBytes(there, kept);
        }
        f.beside = same ? Beside::Kept : Beside::Other;
    }

    // What the kept journals tell, and the copy's pages at their page sizes too.
    QList<Journal> journals;
    QList<qint64> sizes;
    for (const auto &[kept, name] : p->kept) {
        if (const std::optional<Journal> j = JournalOf(kept)) {
            journals << *j;
            sizes << j->pageSize;
        }
    }
    const std::optional<Pages> copy = f.copyHeld ? CopyPages(*p, sizes) : std::nullopt;

    // Whose the kept journals are. A journal of another page size is another file's; one of the
    // file's own began at the copy's change count (page 1 not yet written: the very page 1 the
    // journal holds) or one less (page 1 written since).
    bool unknown = p->kept.isEmpty() || journals.size() < p->kept.size();
    bool foreign = false;
    for (const Journal &j : std::as_const(journals)) {
        if (copy && copy->pageSize && j.pageSize && j.pageSize != copy->pageSize) {
            foreign = true;
            f.journalPageSize = j.pageSize;
            f.copyPageSize = copy->pageSize;
            continue;
        }
        if (j.wal || !j.page1Counter || !copy || !copy->counter) {
            unknown = true;
            continue;
        }
        const quint32 counter = *copy->counter;
        if (counter == *j.page1Counter + 1 ||
            (counter == *j.page1Counter && copy->first.contains(j.pageSize) &&
             copy->first.value(j.pageSize) == j.page1))
            continue;
        foreign = true;
        f.journalCounter = *j.page1Counter;
        f.copyCounter = counter;
    }
    f.owner = foreign ? Owner::Foreign : unknown ? Owner::Unknown : Owner::Own;

    f.placedFiles = p->placed;
    if (!f.filePresent) {
        f.file = FileIs::Missing;
    } else if (!copy) {
        f.file = FileIs::Other;
    } else if (!m_played.isEmpty() && Identity(file) == m_played) {
        f.file = FileIs::OfThePlay;
    } else if (const std::optional<Pages> now = PagesOf(file, copy->pages.keys(), true); !now) {
        f.file = FileIs::Other;
    } else if (now->Same(*copy)) {
        f.file = FileIs::AsCopied;
    } else {
        // The play went into the copy, or into a file found in place and kept before it.
        QList<Pages> bases{*copy};
        const QList<Pages> placed = PlacedPages(p->placed, copy->pages.keys());
        for (const Pages &kept : placed) {
            bases << kept;
            f.placedHeld = f.placedHeld || now->Same(kept);
        }
        const std::optional<Pages> played = ReadRecord(p->dir + u'/' + kPlayed, QString());
        auto whole = [&](const Pages &base) {
            return journals.size() == 1 && PlayOf(*now, base, journals[0], false);
        };
        // A play cut off on the way is made again from what the folder keeps: its journal played
        // into the copy as far as the play went.
        auto cut = [&](const Pages &base) {
            return journals.size() == 1 && PlayOf(*now, base, journals[0], true);
        };
        auto part = [&](const Pages &base) { return PartOfThePlay(*now, base, journals); };
        const bool cutOff = std::any_of(bases.begin(), bases.end(), cut);
        f.file = (played && now->Same(*played)) || std::any_of(bases.begin(), bases.end(), whole)
                     ? FileIs::OfThePlay
                 : cutOff || std::any_of(bases.begin(), bases.end(), part) ? FileIs::PartPlayed
                                                                          : FileIs::Other;
        f.placedHeld = f.placedHeld || cutOff;
    }
    return f;
}

QList<Repairer::Pages> Repairer::PlacedPages(const QStringList &placed, const QList<qint64> &sizes) const
{
    QList<Pages> out;
    for (const QString &path : placed)
        if (const std::optional<Pages> pages = PagesOf(path, sizes, true))
            out << *pages;
    return out;
}

QString Repairer::NewFolder() const
{
    const QString base = m_place.tempRoot + u'/' + kPrefix +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString dir = base;
    auto taken = [&](const QString &d) {
        return QFileInfo::exists(d) ||
               QFileInfo::exists(m_place.tempRoot + QStringLiteral("/.") + QFileInfo(d).fileName());
    };
    for (int n = 2; taken(dir); ++n)
        dir = base + u'-' + QString::number(n);
    return dir;
}

bool Repairer::WriteMark(const QString &dir, const QStringList &lines) const
{
    return WriteTextFile(lines.join(u'\n') + u'\n', dir + u'/' + kMark) == 1;
}

// The copy of a file killed while it wrote (its journal its own by page 1) is no database on its
// own: its journal is played into it, in a folder of its own, and the result, once it checks
// out, waits in the set-aside folder under a hidden name. It takes the copy's place only after
// the folder is decided (the copy stays as set aside while the folder is under way, so a start
// cut off here judges the file as before); Tidy finishes a rename cut off. Empty when it fails.
QString Repairer::RollBackCopy(const Pending &p)
{
    const QString name = QFileInfo(p.copy).fileName();
    const QString making = m_place.tempRoot + QStringLiteral("/.") + kPrefix + QStringLiteral("rollback");
    QDir(making).removeRecursively();
    bool ok = QDir().mkpath(making) && CopyFileOver(p.copy, making + u'/' + name);
    for (const auto &[kept, beside] : p.kept)
        ok = ok && CopyFileOver(kept, making + u'/' + beside);
    if (ok) {
        sqlite3 *db = nullptr;
        ok = sqlite3_open_v2(QFile::encodeName(making + u'/' + name).constData(), &db,
                             SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
             sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
                 SQLITE_OK;
        sqlite3_close(db);
    }
    QString why;
    const QString rolled = p.dir + u'/' + RolledName(name);
    ok = ok && JournalsBeside(making + u'/' + name).isEmpty() &&
         m_place.check(making + u'/' + name, &why) &&
         ::rename(QFile::encodeName(making + u'/' + name).constData(),
                  QFile::encodeName(rolled).constData()) == 0;
    QDir(making).removeRecursively();
    if (!ok)
        return QString();
    SyncFolder(p.dir);
    return rolled;
}

bool Repairer::Keep(Step step, Found found, const Pending &p)
{
    QString rolled;
    if (found.owner == Owner::Own && found.copyHeld &&
        (step == Step::KeepMissing || step == Step::KeepOther || step == Step::KeepUnusedGone ||
         step == Step::KeepUnusedReplaced || step == Step::KeepPlayed))
        rolled = RollBackCopy(p);
    else
        QFile::remove(p.dir + u'/' + RolledName(QFileInfo(p.copy).fileName()));
    found.copyRolledBack = !rolled.isEmpty();
    // A file gone with the kept journals still beside it: they are in the folder.
    if (step == Step::KeepMissing && found.beside == Beside::Kept) {
        for (const QString &j : JournalsBeside(m_place.file))
            QFile::remove(j);
    }
    if (JournalsUsed(step, found)) {
        for (const auto &[kept, name] : p.kept) {
            const QString used = p.dir + u'/' + name + kUsed;
            if (kept != used)
                MoveFile(kept, used, nullptr);
        }
    }
    if (!WriteMark(p.dir, {QStringLiteral("tell"), KeepText(step, found, p.dir, m_place.shown)}))
        return false;
    // Decided: what follows only tidies (and the next start's Tidy does it when cut off).
    if (!rolled.isEmpty() && ::rename(QFile::encodeName(rolled).constData(),
                                      QFile::encodeName(p.copy).constData()) == 0) {
        SyncFolder(p.dir);
        qInfo().noquote() << "the copy in" << p.dir << "has its own journal played";
    }
    QFile::remove(p.dir + u'/' + kRecord);
    QFile::remove(p.dir + u'/' + kPlayed);
    return true;
}

bool Repairer::Do(Step step, Problem *problem)
{
    return Do(step, Look(), problem);
}

namespace {

// What the system said when a file could not be made or renamed.
QString SystemWhy(const QString &what, int err, const QString &path)
{
    return what.arg(Native(path)) + ErrnoReason(err, path);
}

// The folder dir made in root (made first when missing): false with what failed and the
// system's reason for that very failure.
bool MakeFolderIn(const QString &root, const QString &dir, QString *why)
{
    const QFileInfo r(root);
    if (r.exists() && !r.isDir()) {
        *why = QStringLiteral("无法建立文件夹“%1”：“%2”是一个文件，不是文件夹。").arg(Native(dir), Native(root));
        return false;
    }
    if (!r.exists() && ::mkdir(QFile::encodeName(root).constData(), 0777) != 0 && errno != EEXIST) {
        *why = SystemWhy(QStringLiteral("无法建立文件夹“%1”："), errno, root);
        return false;
    }
    if (::mkdir(QFile::encodeName(dir).constData(), 0777) != 0) {
        *why = SystemWhy(QStringLiteral("无法建立文件夹“%1”："), errno, dir);
        return false;
    }
    return true;
}

// What failed in SQLite's play, by its extended error code: reading, writing (deleting the
// journal is writing into the folder), opening; empty when it does not say.
QString PlayFailure(int rc, const QString &file, const QString &real)
{
    const QString f = Native(file);
    switch (rc) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
    case SQLITE_IOERR_FSTAT:
    case SQLITE_IOERR_ACCESS:
    case SQLITE_IOERR_MMAP:
        return QStringLiteral("无法读取数据库文件“%1”或它的日志文件").arg(f);
    case SQLITE_IOERR_DELETE:
    case SQLITE_IOERR_DELETE_NOENT:
        return QStringLiteral("无法删除用过的日志文件（在文件夹“%1”中）")
            .arg(Native(QFileInfo(real).absolutePath()));
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_FULL:
        return QStringLiteral("无法写入数据库文件“%1”").arg(f);
    default:
        break;
    }
    switch (rc & 0xff) {
    case SQLITE_READONLY:
        return QStringLiteral("无法写入数据库文件“%1”").arg(f);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return QStringLiteral("无法打开数据库文件“%1”或它的日志文件").arg(f);
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件“%1”时出错").arg(f);
    default:
        return QString();
    }
}

} // namespace

// The file and its journals copied into a folder made under a hidden name and renamed into
// place once whole; the copy's pages digested as they pass, and recorded beside it.
bool Repairer::SetAside(Problem *problem)
{
    const QString &file = m_place.file;
    const QString name = QFileInfo(file).fileName();
    const QString dir = NewFolder();
    const QString making = m_place.tempRoot + QStringLiteral("/.") + QFileInfo(dir).fileName();
    const QStringList journals = JournalsBeside(file);
    QList<qint64> sizes;
    for (const QString &j : journals)
        sizes << JournalPageSize(j, j.endsWith(QLatin1String("-wal")));

    QString why;
    bool ok = MakeFolderIn(m_place.tempRoot, making, &why);
    const QString before = Identity(file);
    Digester digester(sizes, true);
    ok = ok && CopyFileOver(file, making + u'/' + name, &why,
                            [&](const char *data, qint64 n) { digester.Add(data, n); });
    const Pages pages = digester.Finish();
    const QString copyIdentity = Identity(making + u'/' + name);
    if (ok && !WriteFileBytes(making + u'/' + kRecord, RecordBytes(copyIdentity, pages), &why))
        ok = false;
    for (const QString &j : journals) {
        Digester same({}, false);
        ok = ok && CopyFileOver(j, making + u'/' + QFileInfo(j).fileName() + kUnused, &why,
                                [&](const char *data, qint64 n) { same.Add(data, n); });
        if (ok) {
            const Pages journal = same.Finish();
            m_pages[Identity(j)] = journal;
            m_pages[Identity(making + u'/' + QFileInfo(j).fileName() + kUnused)] = journal;
        }
    }
    if (ok && !WriteMark(making, {QStringLiteral("copied")})) {
        ok = false;
        why = SystemWhy(QStringLiteral("无法写入文件“%1”："), FolderWriteError(making + u'/' + kMark),
                        making + u'/' + kMark);
    }
    if (ok && ::rename(QFile::encodeName(making).constData(), QFile::encodeName(dir).constData()) != 0) {
        ok = false;
        why = SystemWhy(QStringLiteral("无法建立文件夹“%1”："), errno, dir);
    }
    if (!ok) {
        QDir(making).removeRecursively();
        problem->what = QStringLiteral("数据库文件旁有上次中断时留下的日志文件，使用它之前要先把数据库和日志另存一份，"
                                       "但无法另存（数据库和日志都没有改动）：") +
                        why.simplified();
        problem->detail.clear();
        problem->code.clear();
        return false;
    }
    SyncFolder(m_place.tempRoot);
    // What this start read it knows: the file, unchanged while it was copied, is the copy.
    m_pages[copyIdentity] = pages;
    if (!before.isEmpty() && Identity(file) == before)
        m_pages[before] = pages;
    qInfo().noquote() << "set aside before the journal is played:" << dir;
    return true;
}

// The file in place, not proven the program's, copied into the folder under the next name for a
// file found in place, before a play or a put back overwrites it. The copy is made whole under
// a temporary name and renamed, so a start cut off leaves it whole or not at all.
bool Repairer::KeepInPlace(const Pending &p, Problem *problem)
{
    const QString &file = m_place.file;
    const QString name = QFileInfo(file).fileName();
    QString to;
    for (int n = 1; to.isEmpty() || QFileInfo::exists(to); ++n)
        to = p.dir + u'/' + PlacedName(name, n);
    const QString before = Identity(file);
    Digester digester(CopyPageSizes(p), true);
    QString why;
    if (!CopyFileOver(file, to, &why, [&](const char *data, qint64 n) { digester.Add(data, n); })) {
        problem->what = QStringLiteral("数据库文件“%1”已不是当时另存的那一个，改动它之前要先另存一份，但无法另存"
                                       "（数据库文件没有改动）：")
                            .arg(Native(m_place.shown)) +
                        why.simplified();
        problem->detail.clear();
        problem->code.clear();
        return false;
    }
    SyncFolder(p.dir);
    const Pages pages = digester.Finish();
    m_pages[Identity(to)] = pages;
    if (!before.isEmpty() && Identity(file) == before)
        m_pages[before] = pages;
    qInfo().noquote() << "the file in place is kept before it is overwritten:" << to;
    return true;
}

// SQLite plays the journals beside the file as it opens it. What it played this start knows
// without reading the file again: the file as the play left it.
bool Repairer::Play(const Pending &p, Problem *problem)
{
    const QString &file = m_place.file;
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString why;
    int err = 0;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);
        // Reading the schema plays a rollback journal; a write-ahead log goes into the file when
        // the file leaves that mode.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && QFileInfo::exists(file + QStringLiteral("-wal")))
            rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        err = db ? sqlite3_system_errno(db) : 0;
        if (db && rc == SQLITE_CANTOPEN)
            rc = sqlite3_extended_errcode(db);
    }
    sqlite3_close(db);
    const int primary = rc & 0xff;
    if (rc == SQLITE_OK) {
        // SQLite removes a journal once it has played it. What it left beside the file it did
        // not take for a hot journal: it would be overwritten by the next write, and the folder
        // keeps its copy.
        const QStringList left = JournalsBeside(file);
        for (const QString &j : left) {
            qInfo().noquote() << "not a journal that SQLite plays:" << j;
            QFile::remove(j);
        }
        qInfo().noquote() << "the journal beside" << file << "is played";
        if (left.isEmpty()) {
            // What the play left, read once and recorded before the next step: later steps and
            // starts know the file as the program's own play by these bytes alone.
            const QList<qint64> sizes = CopyPageSizes(p);
            const QString identity = Identity(file);
            m_pages.erase(identity);
            const std::optional<Pages> played = PagesOf(file, sizes, true);
            QString why;
            if (!played || !WriteFileBytes(p.dir + u'/' + kPlayed, RecordBytes(QString(), *played), &why)) {
                problem->what = QStringLiteral("无法写入文件“%1”。").arg(Native(p.dir + u'/' + kPlayed));
                problem->detail = why;
                problem->code.clear();
                return false;
            }
            m_played = identity;
        }
        return WriteMark(p.dir, {QStringLiteral("checking")}) ||
               (problem->what = QStringLiteral("无法写入文件“%1”。").arg(Native(p.dir + u'/' + kMark)),
                false);
    }
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        qInfo().noquote() << "the file does not open after its journal:" << why;
        return WriteMark(p.dir, {QStringLiteral("put back"), why}) ||
               (problem->what = QStringLiteral("无法写入文件“%1”。").arg(Native(p.dir + u'/' + kMark)),
                false);
    }
    // What failed, and why the system refused it: a read-only or full disk, no permission.
    const QString failed = PlayFailure(rc, m_place.shown, file);
    if (!failed.isEmpty()) {
        const QString reason = err                      ? ErrnoReason(err, file)
                               : primary == SQLITE_FULL ? ErrnoReason(ENOSPC, file)
                               : primary == SQLITE_READONLY
                                   ? QStringLiteral("数据库文件是只读的。")
                                   : QString();
        problem->what = QStringLiteral("用数据库文件旁留下的日志文件恢复数据库时%1").arg(failed) +
                        (reason.isEmpty() ? QStringLiteral("。") : u'：' + reason);
    } else {
        problem->what.clear();
    }
    problem->detail = why;
    problem->code = QString::number(rc);
    return false;
}

bool Repairer::Do(Step step, const Found &found, Problem *problem)
{
    const QString &file = m_place.file;
    const std::optional<Pending> p = Under();
    auto fail = [&](const QString &what, const QString &detail = QString()) {
        problem->what = what;
        problem->detail = detail;
        problem->code.clear();
        return false;
    };
    auto markFailed = [&](const QString &dir) {
        return fail(QStringLiteral("无法写入文件“%1”。").arg(Native(dir + u'/' + kMark)));
    };

    switch (step) {
    case Step::Open:
        return true;
    case Step::SetAside:
        return SetAside(problem);
    case Step::MoveJournalsAside:
    case Step::MoveStrayAside: {
        // The folder is told of before the journals move in: a start cut off on the way leaves
        // a folder that holds nothing (removed by the next start) or the journals that moved.
        const QString dir = NewFolder();
        const QString making = m_place.tempRoot + QStringLiteral("/.") + QFileInfo(dir).fileName();
        const QString text = KeepText(step, found, dir, m_place.shown);
        QString why;
        if (!MakeFolderIn(m_place.tempRoot, making, &why))
            return fail(QStringLiteral("数据库文件旁有一个上次中断时留下的日志文件，但无法把它移开（%1）")
                            .arg(why.simplified()));
        if (!WriteMark(making, {QStringLiteral("tell"), text}) || !QDir().rename(making, dir)) {
            const int err = FolderWriteError(making);
            QDir(making).removeRecursively();
            return fail(QStringLiteral("数据库文件旁有一个上次中断时留下的日志文件，但无法把它移开"
                                       "（无法建立文件夹“%1”：%2）。")
                            .arg(Native(dir), ErrnoReason(err, dir).chopped(1)));
        }
        SyncFolder(m_place.tempRoot);
        for (const QString &j : JournalsBeside(file)) {
            QString why;
            if (!MoveFile(j, dir + u'/' + QFileInfo(j).fileName() + kUnused, &why))
                return fail(QStringLiteral("数据库文件旁有一个上次中断时留下的日志文件，但无法把它移开：%1")
                                .arg(Native(j)),
                            why);
        }
        QFile::remove(file + QStringLiteral("-shm"));
        qInfo().noquote() << "journals moved aside, not played:" << dir;
        return true;
    }
    default:
        break;
    }

    if (!p)
        return fail(QStringLiteral("数据库文件旁的日志文件无法处理（另存的文件不见了）。"));
    const QString &dir = p->dir;
    switch (step) {
    case Step::MarkPlaying:
        // What an earlier play left no longer tells what this one will.
        QFile::remove(dir + u'/' + kPlayed);
        return WriteMark(dir, {QStringLiteral("playing")}) || markFailed(dir);
    case Step::KeepInPlace:
        return KeepInPlace(*p, problem);
    case Step::Play:
        return Play(*p, problem);
    case Step::RestoreJournals:
        for (const auto &[kept, beside] : p->kept) {
            QString why;
            if (!CopyFileOver(kept, QFileInfo(file).absolutePath() + u'/' + beside, &why))
                return fail(QStringLiteral("无法把另存的日志文件放回数据库文件旁。"), why);
        }
        return true;
    case Step::RemoveJournals:
        for (const QString &j : BesideAndShm(file)) {
            if (QFileInfo::exists(j) && !QFile::remove(j))
                return fail(QStringLiteral("数据库文件旁有一个上次中断时留下的日志文件，但无法把它移开："
                                           "%1（数据库文件没有改动）。")
                                .arg(Native(j)));
        }
        return true;
    case Step::Check: {
        QString why;
        if (m_place.check(file, &why)) {
            m_checked = Fingerprint(file);
            return WriteMark(dir, {QStringLiteral("passed")}) || markFailed(dir);
        }
        return WriteMark(dir, {QStringLiteral("put back"), why}) || markFailed(dir);
    }
    case Step::MarkPuttingBack:
        return WriteMark(dir, {QStringLiteral("put back")}) || markFailed(dir);
    case Step::PutBack: {
        for (const QString &j : BesideAndShm(file))
            QFile::remove(j);
        QString why;
        if (!CopyFileOver(p->copy, file, &why))
            return fail(QStringLiteral("用数据库文件旁留下的日志文件恢复后，数据库文件“%1”不能使用，"
                                       "而启动前的数据库文件无法放回原处。")
                            .arg(Native(m_place.shown)),
                        why + u'\n' + p->why);
        // The copy's bytes, now in the file's place.
        if (const auto known = m_pages.find(Identity(p->copy)); known != m_pages.end()) {
            const Pages copy = known->second;
            m_pages[Identity(file)] = copy;
        }
        qInfo().noquote() << "the copy set aside in" << dir << "is put back";
        return true;
    }
    case Step::Drop: {
        const QString going = m_place.tempRoot + QStringLiteral("/.") + QFileInfo(dir).fileName();
        if (QDir().rename(dir, going)) {
            SyncFolder(m_place.tempRoot);
            QDir(going).removeRecursively();
        } else {
            QDir(dir).removeRecursively();
        }
        return true;
    }
    default:
        return Keep(step, found, *p) || markFailed(dir);
    }
}

bool Repairer::Run(Problem *problem, int stopAfter)
{
    Tidy();
    // Each step leaves a state that leads on; the bound only guards against a disk that takes
    // a step and shows it undone.
    for (int n = 0; n < 64; ++n) {
        const Found found = Look();
        const Step step = Decide(found);
        if (step == Step::Open)
            return true;
        if (stopAfter >= 0 && m_steps.size() >= stopAfter)
            return true;
        qInfo().noquote() << "repair of the database:" << StepName(step);
        if (!Do(step, found, problem))
            return false;
        m_steps << step;
    }
    problem->what = QStringLiteral("数据库文件旁的日志文件无法处理（修复没有结束）。");
    return false;
}

bool Repairer::FileChecked() const
{
    return !m_checked.isEmpty() && Fingerprint(m_place.file) == m_checked;
}

} // namespace repair
} // namespace store
