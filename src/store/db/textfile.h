#pragma once
// Whole-file text for the files exchanged with Windows users (format files, CSV sheets): GBK text
// (written as GB18030, which is byte-identical for GBK characters) through the one file writer;
// read in whatever encoding the bytes show to be theirs.

#include <QString>

namespace store {

// Writes the text as GB18030. 1 on success; -3 when the file cannot be created, -6 when the
// text cannot be written, -7 when the new file cannot replace the old one. On failure the old
// file (if any) is untouched and no partial file stays behind.
int WriteTextFile(const QString &text, const QString &path);

// The text of bytes read from a file: as its byte-order mark says; else GBK for bytes that are not
// UTF-8 (read as GB18030, the single byte 0x80 as the euro sign that code page 936 writes); else,
// when the GBK reading is ordinary Chinese text, GBK unless the UTF-8 reading shows text as it
// is written (Chinese; signs or letters inside or beside ASCII words, "°C", "μm"; a word of four
// letters or more), since short GBK texts are often UTF-8 by chance ("陆路" reads "½·", "谢谢"
// "лл"); else UTF-8. Words of ASCII letters alone read the same either way and weigh nothing.
QString DecodeText(const QByteArray &bytes);

// Reads a whole text file, decoded by DecodeText. False when it cannot be opened or read.
bool ReadTextFile(const QString &path, QString *text);

// Text as GBK/GB18030 bytes and back; read, the single byte 0x80 is the euro sign, as code page
// 936 writes it.
QByteArray ToGbk(const QString &text);
QString FromGbk(const QByteArray &bytes);

} // namespace store
