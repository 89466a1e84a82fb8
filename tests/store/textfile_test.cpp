#include "store_fixture.h"

#include "store/db/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace store;

namespace {

class TextFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScopedRecordingReporter messages;
    QString P(const QString &name) const { return dir.path() + "/" + name; }
};

// Runs a Python script (Debian's interpreter) with a JSON value on its standard input; its
// standard output as JSON.
QJsonValue Python(const char *script, const QJsonValue &input)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    p.write(QJsonDocument(QJsonArray{input}).toJson());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array().at(0);
}

// Writes each [file, encoding, text] with Python's own encoders, no byte-order mark.
const char *kPythonWrite = R"(
import json, sys
for path, encoding, text in json.load(sys.stdin)[0]:
    with open(path, "w", encoding=encoding, newline="") as f:
        f.write(text)
print("[null]")
)";

QByteArray Iconv(const QByteArray &bytes, const char *from, const char *to)
{
    QProcess p;
    p.start("iconv", {"-f", from, "-t", to});
    p.write(bytes);
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

// Reads every [path, ..., want at wantAt] file and reports the first few read otherwise; the
// number of those.
int MisreadFiles(const QJsonArray &files, int wantAt)
{
    int wrong = 0;
    for (const QJsonValue &f : files) {
        const QString path = f.toArray().at(0).toString();
        const QString want = f.toArray().at(wantAt).toString();
        QString text;
        EXPECT_TRUE(ReadTextFile(path, &text)) << path.toStdString();
        if (text != want && ++wrong <= 5)
            ADD_FAILURE() << path.toStdString() << ": " << want.toStdString() << " read as "
                          << text.toStdString();
    }
    return wrong;
}

} // namespace

TEST_F(TextFiles, WritesGbkBytesThroughATemporaryFile)
{
    const QString p = P("a.cqf");
    EXPECT_EQ(WriteTextFile("甲\r\n乙", p), 1);
    EXPECT_EQ(storetest::FileBytes(p), QByteArray("\xBC\xD7\r\n\xD2\xD2"));
    EXPECT_EQ(Iconv(storetest::FileBytes(p), "GBK", "UTF-8"), QString("甲\r\n乙").toUtf8());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.cqf"}));
    EXPECT_FALSE(QFile::exists(p + ".TMP"));
}

TEST_F(TextFiles, FailedWriteLeavesTheOldFileAndNoOtherNames)
{
    const QString p = P("old.cqf");
    ASSERT_EQ(WriteTextFile("旧内容", p), 1);
    // A folder that cannot take the new file: the write fails before any rename.
    const QString missing = P("nofolder/x.cqf");
    EXPECT_LT(WriteTextFile("新", missing), 0);
    EXPECT_FALSE(QFileInfo::exists(P("nofolder")));
    EXPECT_EQ(FromGbk(storetest::FileBytes(p)), "旧内容");
    // A target that is a folder cannot be replaced: the folder stays, nothing else appears.
    QDir().mkpath(P("dir.cqf"));
    EXPECT_LT(WriteTextFile("新", P("dir.cqf")), 0);
    EXPECT_TRUE(QFileInfo(P("dir.cqf")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.cqf"}));
}

// Every file read takes the encoding its bytes show: a mark; GB18030 for bytes that are no
// UTF-8; and for bytes that are UTF-8 by chance (short GBK texts often are) the reading that
// gives likely text.
TEST_F(TextFiles, EachFileReadsAsTheTextItHolds)
{
    const QString p = P("r.csv");
    auto read = [&](const QByteArray &bytes) {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QString text;
        EXPECT_TRUE(ReadTextFile(p, &text));
        return text;
    };
    const QStringList gbk{
        // GBK bytes that are valid UTF-8 as well, but no text of one script so ("支票" would
        // read "֧Ʊ", "陆拾" "½ʰ", "一元" "һԪ", "木目" "ľĿ")
        "支票,100", "陆拾,60", "一元", "同票", "木目,2",
        // or text of one script whose signs and letters stand apart ("谢谢" would read "лл",
        // "写" "д", "陆路" "½·", "每毛" "ÿë")
        "谢谢", "写,1", "陆路", "每毛",
        // and ordinary GBK
        "收款人,小写金额\r\n试印单位,12.50\r\n", "你好,用途", "工行支票"};
    for (const QString &text : gbk) {
        const QByteArray bytes = Iconv(text.toUtf8(), "UTF-8", "GBK");
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(read(bytes), text) << text.toStdString();
    }
    // Characters outside GBK, in GB18030's four-byte form.
    const QString rare = "王䶮,𠀾𠮷村,€5";
    EXPECT_EQ(read(Iconv(rare.toUtf8(), "UTF-8", "GB18030")), rare);
    // UTF-8 with and without a mark, Chinese and Latin text; UTF-16 with its mark.
    const QStringList utf8{
        "收款人,小写金额\n试印单位,12.50\n", "支票,100", "王䶮,𠀾𠮷村", "Café Müller,25°,m²,¥100",
        "阿卜杜·买买提,“用途”…", "ａｂｃ１２３，。", "plain ascii,1",
        // ASCII words of any case beside accented names
        "Société Générale,5000.00\r\nMüller GmbH,1200.00\r\nNestlé S.A.,330.00\r\n",
        "PayeeName,Amount\r\nNestlé S.A.,5\r\n", "Café McDonald", "José,PetroChina", "Crème,DuPont",
        "iPhone,Zürich", "YouTube,Ærø"};
    for (const QString &text : utf8) {
        EXPECT_EQ(read(text.toUtf8()), text) << text.toStdString();
        EXPECT_EQ(read("\xEF\xBB\xBF" + text.toUtf8()), text) << text.toStdString();
    }
    // The mark decides for the UTF-8 that GBK bytes make too.
    for (const char *text : {"лл", "д,1", "½·", "ÿë", "½"})
        EXPECT_EQ(read(QByteArray("\xEF\xBB\xBF") + text), QString::fromUtf8(text)) << text;
    EXPECT_EQ(read(Iconv(rare.toUtf8(), "UTF-8", "UTF-16")), rare);
    EXPECT_TRUE(messages->messages.isEmpty());
}

// Text as code page 936 writes it: each character in its GBK bytes (GB18030's four bytes for the
// rest), the euro sign as the single byte 0x80. Random texts of ASCII, GB2312 characters, GBK
// characters whose second byte is 0x80, four-byte characters and euro signs read back whole;
// bytes with no 0x80 where a character begins read as GB18030 reads them.
TEST_F(TextFiles, CodePage936EuroReadsAsTheEuroSign)
{
    QStringEncoder enc("GB18030");
    const auto windowsBytes = [&](const QString &text) {
        QByteArray out;
        for (const uint c : text.toUcs4())
            out += c == 0x20AC ? QByteArray("\x80") : enc.encode(QString::fromUcs4(&c, 1));
        return out;
    };
    EXPECT_EQ(FromGbk("\x80"
                      "20"),
              QString::fromUtf8("€20"));
    EXPECT_EQ(DecodeText("\x80"
                         "20"),
              QString::fromUtf8("€20"));
    EXPECT_EQ(DecodeText(windowsBytes("收款人,金额\r\n张三,€20\r\n")),
              QString::fromUtf8("收款人,金额\r\n张三,€20\r\n"));
    // 0x80 after a lead byte is that character's second byte.
    EXPECT_EQ(FromGbk("\x81\x80"), QString::fromUtf8("亐"));
    EXPECT_EQ(FromGbk("\x81\x80\x80"), QString::fromUtf8("亐€"));

    QStringList pieces{"a", "1", ",", "\r\n", "€", "€", "王", "陆", "谢", "䶮", "𠀾", "é"};
    QStringDecoder plain("GB18030", QStringDecoder::Flag::Stateless);
    for (int lead = 0x81; lead <= 0xFE; lead += 5)
        pieces << plain.decode(QByteArray(1, char(lead)) + '\x80'); // second byte 0x80
    QRandomGenerator rng(936);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        for (int k = rng.bounded(1, 12); k > 0; --k)
            text += pieces[rng.bounded(pieces.size())];
        const QByteArray bytes = windowsBytes(text);
        ASSERT_EQ(FromGbk(bytes), text) << text.toStdString();
        // The file reader too, unless the bytes are UTF-8 as well ("一" is E4 B8 80, GBK's "涓€").
        if (QString::fromUtf8(bytes).toUtf8() != bytes)
            ASSERT_EQ(DecodeText(bytes), text) << text.toStdString();
    }
    // Random bytes against a plain copy of the rule: the bytes cut into characters from the
    // start (a lead byte with a second byte that can end a character, a four-byte character,
    // else one byte); a character that is the byte 0x80 alone is the euro sign, GB18030's A2 E3.
    const QRegularExpression character(
        QStringLiteral("[\\x81-\\xFE][0-9][\\x81-\\xFE][0-9]|[\\x81-\\xFE][\\x40-\\x7E\\x80-\\xFE]|"
                       "[\\x00-\\xFF]"));
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        for (int k = rng.bounded(0, 16); k > 0; --k) {
            const int kind = rng.bounded(4);
            bytes += char(kind == 0   ? 0x80
                          : kind == 1 ? rng.bounded(0x81, 0x100)
                          : kind == 2 ? rng.bounded(0x30, 0x3A)
                                      : rng.bounded(0x00, 0x100));
        }
        QByteArray windows;
        for (auto m = character.globalMatch(QString::fromLatin1(bytes)); m.hasNext();) {
            const QString c = m.next().captured();
            windows += c == QStringLiteral("\x80") ? QByteArray("\xA2\xE3") : c.toLatin1();
        }
        ASSERT_EQ(FromGbk(bytes), QStringDecoder("GB18030").decode(windows))
            << bytes.toHex().toStdString();
    }
}

// Files as other programs write them, without a byte-order mark: UTF-8 whose signs and letters
// stand inside or beside ASCII words, beside Chinese, or as words of four letters or more reads
// as UTF-8; GBK whose bytes are UTF-8 by chance stays GBK, the short names and cells whose UTF-8
// reading is signs and letters standing apart ("陆路" "½·", "谢谢" "лл") and a lone character.
TEST_F(TextFiles, FilesWrittenByPythonReadAsWritten)
{
    const QStringList utf8{"°C", "«urgent»", "©Acme", "μm", "½张三", "收款人,数量\r\n张三,½\r\n",
                           "Да", "Да,Ω", "ئابدۇرېھىم", "שלום", "ישראל כהן",
                           "sensor,unit\r\nA,°C\r\nB,°C\r\n", "note\n«urgent»\n",
                           "© 2026,10 μm,½ inch", "ئابدۇرېھىم,100\nمۇھەممەت تۇرسۇن,200\n",
                           "דוד כהן,100\nשרה לוי,200\n",
                           // Greek and Cyrillic names, some of letters whose GBK bytes are
                           // Chinese characters ("Сабина" would read "小邪斜懈薪邪")
                           "Νίκος Παπαδόπουλος", "Ταλία", "Ωμέγα,100", "Иван Петров,100",
                           "Сабина", "Name,Amount\r\nСабина,100\r\nАнна,200\r\n",
                           // Uyghur names in a Chinese sheet
                           "收款人,金额\r\nئابدۇرېھىم,100\r\n张三,200\r\nمۇھەممەت,300\r\n"};
    const QStringList gbk{"支票", "工商银行", "收款人,金额\r\n",
                          "收款人,金额\r\n张三,100\r\n李四,200\r\n",
                          // short cells whose bytes are UTF-8 as well: "֧Ʊ,½ʰԪ"...
                          "支票,陆拾元\r\n支票,壹仟元\r\n支票,陆仟圆\r\n",
                          // names whose bytes read as signs and letters of one script
                          "卢霞", "陆伟", "叶梅", "谢颖", "莫然", "钱萍", "陆路", "毛茅", "谢谢",
                          "卢露", "陆伟,1234.50", "谢谢,100\r\n",
                          "Name,Amount\r\n陆路,100\r\n卢露,200\r\n谢谢,300\r\n",
                          // a lone character ("½", "©", "д")
                          "陆", "漏", "写,1"};
    QJsonArray files;
    QStringList want;
    for (const auto &[texts, encodings] :
         {std::pair{utf8, QStringList{"utf-8"}}, std::pair{gbk, QStringList{"gbk", "gb18030"}}}) {
        for (const QString &text : texts) {
            for (const QString &encoding : encodings) {
                files.append(QJsonArray{P(QString::number(want.size())), encoding, text});
                want << text;
            }
        }
    }
    Python(kPythonWrite, files);
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QByteArray bytes = storetest::FileBytes(P(QString::number(i)));
        EXPECT_EQ(DecodeText(bytes), want[i]) << want[i].toStdString();
        // Each GBK file of these names is UTF-8 as well: the case the choice is for.
        if (want[i] == u"陆路")
            EXPECT_EQ(QString::fromUtf8(bytes), QString::fromUtf8("½·"));
    }
}

// LibreOffice's CSV saves in GBK, GB18030 and UTF-8 (its own encoders, one run per character
// set): each file reads as the text its character set gives.
TEST_F(TextFiles, LibreOfficeSavesReadAsWritten)
{
    const struct
    {
        const char *charset; // LibreOffice's number of the character set
        const char *codec;
        QList<QStringList> sheets; // rows of cells
    } runs[] = {
        {"67", "GBK", {}},
        {"85", "GB18030", {}},
        {"76", "UTF-8", {}},
    };
    const QList<QStringList> chinese{{"卢霞"}, {"陆伟"}, {"叶梅"}, {"谢颖"},  {"莫然"},
                                     {"钱萍"}, {"陆路"}, {"毛茅"}, {"谢谢"},  {"卢露"},
                                     {"陆路", "100"},   {"Name", "Amount", "陆路", "100", "卢露",
                                                         "200", "谢谢", "300"}};
    const QList<QStringList> foreign{{"°C"},          {"«urgent»"},           {"©Acme"},
                                     {"μm"},          {"张三", "½"},          {"Да"},
                                     {"ئابدۇرېھىم"},  {"ישראל כהן"},          {"Νίκος", "Ταλία"},
                                     {"Сабина"},      {"Иван Петров", "100"}};
    // The euro sign, which the GBK save writes as the single byte 0x80 (code page 936), beside
    // Chinese, after a character whose second byte is 0x80 ("亐"), and alone.
    const QList<QStringList> euro{{"€20"},
                                  {"收款人", "金额", "张三", "€20"},
                                  {"亐€", "€亐€"},
                                  {"Müller GmbH", "€1,200.00"},
                                  {"€"}};
    // Each sheet a workbook of its own: a list of cells makes a row of two columns.
    const char *makeBooks = R"(
import json, sys, openpyxl
for path, cells in json.load(sys.stdin)[0]:
    wb = openpyxl.Workbook()
    for i in range(0, len(cells), 2):
        wb.active.append(cells[i:i + 2])
    wb.save(path)
print("[null]")
)";
    QDir().mkpath(P("books"));
    QJsonArray books;
    QStringList names;
    for (const QList<QStringList> *set : {&chinese, &foreign, &euro}) {
        for (const QStringList &cells : *set) {
            names << QStringLiteral("%1%2")
                         .arg(set == &chinese ? "c"
                              : set == &euro  ? "e"
                                              : "u")
                         .arg(names.size());
            books.append(QJsonArray{P("books/" + names.last() + ".xlsx"),
                                    QJsonArray::fromStringList(cells)});
        }
    }
    Python(makeBooks, books);
    int checked = 0, utf8ByChance = 0, singleEuros = 0;
    for (const auto &run : runs) {
        const bool utf8 = QLatin1String(run.codec) == QLatin1String("UTF-8");
        QStringList inputs;
        for (const QString &n : names)
            if (n.startsWith(u'u') == utf8)
                inputs << P("books/" + n + ".xlsx");
        const QString out = P(QStringLiteral("lo") + run.charset);
        QProcess lo;
        lo.start(QStringLiteral("soffice"),
                 QStringList{QStringLiteral("-env:UserInstallation=file://") + P("profile"),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,") + run.charset,
                             QStringLiteral("--outdir"), out} +
                     inputs);
        ASSERT_TRUE(lo.waitForFinished(240000)) << "LibreOffice did not finish";
        for (const QString &in : inputs) {
            const QByteArray bytes =
                storetest::FileBytes(out + u'/' + QFileInfo(in).completeBaseName() + ".csv");
            ASSERT_FALSE(bytes.isEmpty()) << in.toStdString() << " not saved by LibreOffice";
            QStringDecoder dec(run.codec);
            QString written = dec.decode(bytes);
            if (in.contains(QLatin1String("/e"))) {
                // The GBK save writes the euro as 0x80, the GB18030 save as A2 E3.
                EXPECT_EQ(bytes.contains("\xA2\xE3"),
                          QLatin1String(run.codec) == QLatin1String("GB18030"));
                singleEuros += !bytes.contains("\xA2\xE3");
                written.replace(QChar::ReplacementCharacter, QChar(0x20AC));
                EXPECT_TRUE(written.contains(QChar(0x20AC))) << written.toStdString();
            }
            EXPECT_EQ(DecodeText(bytes), written) << written.toStdString();
            utf8ByChance +=
                in.contains(QLatin1String("/c")) && QString::fromUtf8(bytes).toUtf8() == bytes;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2 * chinese.size() + foreign.size() + 2 * euro.size());
    EXPECT_EQ(singleEuros, euro.size());
    // LibreOffice's GBK of the names is UTF-8 as well.
    EXPECT_EQ(utf8ByChance, 2 * chinese.size());
}

// The reading rule in plain Python, for texts whose UTF-8 reading is ordinary text of one
// script of today's alphabets without Chinese: GBK when the GBK reading of their bytes is
// Chinese of GB2312, unless a run of characters beyond ASCII touches an ASCII letter or digit
// or holds a word of four letters or more.
const char *kPythonRule = R"(
import unicodedata
def gb2312(c):
    try:
        c.encode("gb2312")
        return True
    except UnicodeEncodeError:
        return False
def expected(text):
    data = text.encode("utf-8")
    try:
        g = data.decode("gb18030")
    except UnicodeDecodeError:
        return text
    if not all(ord(c) < 0x80 or gb2312(c) for c in g) or \
            not any(unicodedata.name(c, "").startswith("CJK UNIFIED") for c in g):
        return text
    i = 0
    while i < len(text):
        if ord(text[i]) < 0x80:
            i += 1
            continue
        j, letters, longest = i, 0, 0
        while j < len(text) and ord(text[j]) >= 0x80:
            if text[j].isalpha():
                letters += 1
                longest = max(longest, letters)
            elif not unicodedata.category(text[j]).startswith("M"):
                letters = 0
            j += 1
        near = (text[i - 1] if i > 0 else "") + (text[j] if j < len(text) else "")
        if any(c.isascii() and c.isalnum() for c in near) or longest >= 4:
            return text
        i = j
    return g
)";

// Random texts as people write them in one script, from the letters of today's alphabets,
// signs and digits anywhere: read as the rule has it, as written unless their bytes are GBK
// Chinese and their signs and letters only stand apart in runs of at most three letters.
// Random GBK sheets of three rows, most of their characters ones whose GBK bytes are UTF-8 too:
// read as GBK.
TEST_F(TextFiles, RandomTextsOfOneScriptAndRandomGbkSheetsReadAsWritten)
{
    const QString script = QString::fromUtf8(kPythonRule) + QString::fromUtf8(R"(
import json, random, sys
folder = json.load(sys.stdin)[0]
rng = random.Random(20261211)
alphabets = {
    "latin": ("abcdefghijklmnopqrstuvwxyz", "àáâäçèéêëìíîïñòóôöùúûüýÿßøåæœšžčćłńśźżőűğş"),
    "greek": ("αβγδεζηθικλμνξοπρστυφχψωάέήίόύώ", ""),
    "cyrillic": ("абвгдеёжзийклмнопрстуфхцчшщъыьэюяәғқңөұүһі", ""),
    "arabic": ("ئابپتجچخدرزژسشغفقكگڭلمنھوۇۆۈۋېىيە", ""),
    "hebrew": ("אבגדהוזחטיכלמנסעפצקרשתךםןףץ", ""),
    "hangul": ("".join(chr(c) for c in range(0xAC00, 0xD7A4, 37)), ""),
    "georgian": ("აბგდევზთიკლმნოპჟრსტუფქღყშჩცძწჭხჯჰ", ""),
}
marks = {"hebrew": "\u05B8\u05B4", "arabic": "\u064E\u0650", "latin": "\u0301\u0308"}
signs = ["°", "©", "«", "»", "½", "±", "×", "µ", "§", "²", "³", "¥", "£", "€", "–", "—", "…",
         "“", "”", "·", "¶", "¼", "¬", "¦", "%", "#", "@"]
cased = ("latin", "greek", "cyrillic", "georgian")
def word(name):
    plain, accented = alphabets[name]
    letters = [rng.choice(plain + accented * (rng.random() < 0.5)) for _ in range(rng.randint(1, 9))]
    if name in marks and rng.random() < 0.3:
        letters.insert(rng.randint(1, len(letters)), rng.choice(marks[name]))
    w = "".join(letters)
    if name in cased and name != "georgian":
        w = rng.choice([w, w.capitalize(), w.upper()])
    return w
out = []
for i in range(1000):
    name = rng.choice(sorted(alphabets))
    parts = []
    for _ in range(rng.randint(1, 8)):
        parts.append(rng.choice([word(name), word(name), rng.choice(signs), str(rng.randint(0, 999)),
                                 rng.choice(signs) + word(name), word(name) + rng.choice(signs)]))
        parts.append(rng.choice([" ", ",", "\r\n", "\n", ", "]))
    text = "".join(parts)
    path = "%s/u%d.csv" % (folder, i)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    out.append([path, text, expected(text)])
both = [bytes([a, b]).decode("gbk") for a in range(0xC2, 0xE0) for b in range(0xA1, 0xC0)]
common = [bytes([a, b]).decode("gbk") for a in range(0xB0, 0xD8) for b in range(0xA1, 0xFF)
          if (a, b) < (0xD7, 0xFA)]
valid = 0
for i in range(300):
    rows = []
    for _ in range(3):
        cells = []
        for _ in range(rng.randint(2, 3)):
            cells.append("".join(rng.choice(both if rng.random() < 0.9 else common)
                                 for _ in range(rng.randint(2, 4))))
        if rng.random() < 0.5:
            cells.append(str(rng.randint(1, 99999)))
        rows.append(",".join(cells))
    text = "\r\n".join(rows) + "\r\n"
    path = "%s/g%d.csv" % (folder, i)
    with open(path, "w", encoding="gb18030", newline="") as f:
        f.write(text)
    try:
        text.encode("gb18030").decode("utf-8")
        valid += 1
    except UnicodeDecodeError:
        pass
    out.append([path, text, text])
print(json.dumps([[out, valid]], ensure_ascii=False))
)");
    const QJsonArray result = Python(script.toUtf8().constData(), dir.path()).toArray();
    const QJsonArray files = result.at(0).toArray();
    ASSERT_EQ(files.size(), 1300);
    // Sheets that are UTF-8 by chance are many among them.
    EXPECT_GT(result.at(1).toInt(), 20);
    EXPECT_EQ(MisreadFiles(files, 2), 0);
    int asGbk = 0;
    for (const QJsonValue &f : files)
        asGbk += f.toArray().at(0).toString().contains(QLatin1String("/u")) &&
                 f.toArray().at(1) != f.toArray().at(2);
    // The rule takes a few of the random texts for GBK (a sign or two letters alone, "©" as
    // "漏", "ӨШ" as "莹楔"), and most as written.
    EXPECT_GT(asGbk, 0);
    EXPECT_LT(asGbk, 1000 / 20);
}

// Names as a clerk's sheet holds them, a common surname and one or two given-name characters,
// one to a GBK or GB18030 file: alone, with an amount, or under an English header (a CamelCase
// one too). Every one
// reads as the name, the many whose bytes are UTF-8 as well included.
TEST_F(TextFiles, RandomChineseNamesReadAsGbk)
{
    const char *script = R"(
import json, random, sys
folder = json.load(sys.stdin)[0]
rng = random.Random(53)
surnames = ("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余"
            "杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史"
            "陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤常温康施文牛樊葛邢安齐易乔伍庞颜倪庄聂章鲁岳翟"
            "殷詹申欧耿关兰焦俞左柳甘祝包宁尚符舒阮柯纪梅童凌毕单季裴霍涂成苗谷盛曲翁冉骆蓝路游"
            "辛靳管柴蒙鲍华喻祁蒲房滕屈饶解牟艾尤阳时穆农司卓古吉缪简车项连芦麦褚娄窦戚岑景党宫"
            "费卜冷晏席卫米柏宗瞿桂全佟应臧闵苟邬边卞姬师和仇栾隋商刁沙荣巫寇桑郎甄丛仲虞敖巩明")
given = ("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀英华慧巧美霞平刚桂玉萍红娥玲芬燕彩春菊兰凤洁梅"
         "琳素云莲真环雪荣爱妹香月莺媛瑞凡佳嘉琼勤珍贞莉娣叶璧璐娅琦晶妍茜秋珊莎锦黛青倩婷姣"
         "婉娴瑾颖露瑶怡婵雁蓓仪荷丹蓉眉君琴蕊薇菁梦岚苑婕馨韵园艺咏卿聪澜纯毓悦昭冰爽琬茗羽"
         "希宁欣飘育滢馥筠柔竹凝晓欢霄枫芸菲寒伊亚宜可舒影荔阳妮宝贝初程恒鸿剑娇纪宽灵媚琪晴"
         "容睿堂唯威韦雯苇萱彦宇雨忠宗曼紫逸贤蝶绿蓝翠小然路茅谢东建国志新海波斌宏鹏辉浩亮成"
         "俊峰飞鑫龙林彬健松凯博文武杨晨曦思远子涵一诺轩")
def utf8_too(text, encoding):
    try:
        text.encode(encoding).decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False
out = []
valid = 0
for i in range(4000):
    encoding = "gbk" if i % 2 else "gb18030"
    while True:
        name = rng.choice(surnames) + "".join(rng.choice(given) for _ in range(rng.randint(1, 2)))
        # Half of them drawn among the names whose bytes are UTF-8 as well.
        if i < 2000 or utf8_too(name, encoding):
            break
    amount = "%d.%02d" % (rng.randint(1, 99999), rng.randint(0, 99))
    text = [name, name + "," + amount, "Name,Amount\r\n%s,%s\r\n" % (name, amount),
            name + "\n", "PayeeName,AmountCNY\r\n%s,%s\r\n" % (name, amount)][rng.randint(0, 4)]
    path = "%s/n%d.csv" % (folder, i)
    with open(path, "w", encoding=encoding, newline="") as f:
        f.write(text)
    valid += utf8_too(text, encoding)
    out.append([path, text])
print(json.dumps([[out, valid]], ensure_ascii=False))
)";
    const QJsonArray result = Python(script, dir.path()).toArray();
    const QJsonArray files = result.at(0).toArray();
    ASSERT_EQ(files.size(), 4000);
    EXPECT_GT(result.at(1).toInt(), 2000);
    EXPECT_EQ(MisreadFiles(files, 1), 0);
}
