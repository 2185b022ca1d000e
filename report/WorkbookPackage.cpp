// SPDX-License-Identifier: GPL-3.0-or-later

#include "WorkbookPackage.h"

#include "ReportError.h"

#include <QFileInfo>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <array>
#include <cstring>

namespace tervalo::report {

namespace {

// Copies a finished workbook package part by part into a new one, putting in XML collected
// beforehand. Callers gather the pieces through PartLines and call finish(); completePackage then
// reads those files by path, so pieces still buffered would be missing. A part with additions is
// unpacked, edited by copyWithMerges or copyWithAnchors and compressed again, while the others go
// through copyRaw. Failed reads and writes go through fail(), which throws, and Unzipped and
// Zipped close the handles on the way out.
constexpr qint64 ChunkBytes = 1 << 16;
constexpr const char* SheetDataEnd = "</sheetData>";
// Excel opens Zip64 records only where a part needs them.
constexpr uint64_t Zip64Threshold = 0xffffffffu;

[[noreturn]] void fail(const QString& what)
{
    throw ReportError(QStringLiteral("无法完成工作簿：%1").arg(what));
}

struct Unzipped
{
    unzFile file;
    ~Unzipped() { unzClose(file); }
};

struct Zipped
{
    zipFile file;
    bool closed = false;
    ~Zipped()
    {
        if (!closed)
            zipClose(file, nullptr);
    }
};

// The next bytes of the open part, 0 at its end.
int readSome(unzFile in, char* data, qint64 size)
{
    const int read = unzReadCurrentFile(in, data, static_cast<unsigned>(size));
    // The copy loops stop at 0 and take anything else as a byte count, so minizip's negative error
    // codes must not get past here.
    if (read < 0)
        fail(QStringLiteral("读取失败"));
    return read;
}

void write(zipFile out, const char* data, qint64 size)
{
    if (size > 0 && zipWriteInFileInZip(out, data, static_cast<unsigned>(size)) != ZIP_OK)
        fail(QStringLiteral("写入失败"));
}

// The sheet's cells as they are, its merged ranges after them.
void copyWithMerges(unzFile in, zipFile out, const PartLines& merges)
{
    QFile ranges(merges.path());
    if (!ranges.open(QIODevice::ReadOnly))
        fail(ranges.errorString());
    const qsizetype endLength = static_cast<qsizetype>(std::strlen(SheetDataEnd));
    QByteArray pending;
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    bool inserted = false;
    while (const int read = readSome(in, chunk.data(), chunk.size())) {
        pending.append(chunk.constData(), read);
        const qsizetype end = inserted ? -1 : pending.indexOf(SheetDataEnd);
        // A chunk ending in the first 7 bytes of the 12-byte tag leaves its last 11 bytes pending,
        // and the next append completes the tag.
        if (end < 0) {
            // The end tag may straddle two chunks: its length less one is kept back.
            const qsizetype keep = inserted ? 0 : std::min(pending.size(), endLength - 1);
            write(out, pending.constData(), pending.size() - keep);
            pending.remove(0, pending.size() - keep);
            continue;
        }
        write(out, pending.constData(), end + endLength);
        const QByteArray open =
            QByteArrayLiteral("<mergeCells count=\"") + QByteArray::number(merges.count()) + "\">";
        write(out, open.constData(), open.size());
        while (!ranges.atEnd()) {
            const QByteArray part = ranges.read(ChunkBytes);
            // Nothing read before the end means an error; without this check the loop would not
            // finish.
            if (part.isEmpty())
                fail(ranges.errorString());
            write(out, part.constData(), part.size());
        }
        write(out, "</mergeCells>", 13);
        pending.remove(0, end + endLength);
        inserted = true;
    }
    write(out, pending.constData(), pending.size());
    // A sheet with a self-closing sheetData element has no end tag and fails here, rather than
    // losing its merges unnoticed.
    if (!inserted)
        fail(QStringLiteral("工作表没有单元格"));
}

void copyRaw(unzFile in, zipFile out)
{
    std::array<char, ChunkBytes> chunk{};
    while (const int read = readSome(in, chunk.data(), chunk.size()))
        write(out, chunk.data(), read);
}

// The drawing with each picture's anchor replaced by the next one of `anchors`.
// A drawing holds the pictures of one sheet only, so it is read whole.
void copyWithAnchors(unzFile in, zipFile out, const PartLines& anchors)
{
    QFile lines(anchors.path());
    if (!lines.open(QIODevice::ReadOnly))
        fail(lines.errorString());
    QByteArray drawing;
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    while (const int read = readSome(in, chunk.data(), chunk.size()))
        drawing.append(chunk.constData(), read);
    static const QByteArray From = "<xdr:from>", ToEnd = "</xdr:to>";
    qsizetype written = 0;
    // Everything before `written` is already copied. For an anchor at 100 whose end tag starts at
    // 300, the bytes up to 100 go out, then the new anchor, and `written` becomes 309, just past
    // the 9-byte tag.
    for (qsizetype from = drawing.indexOf(From); from >= 0; from = drawing.indexOf(From, written)) {
        const qsizetype end = drawing.indexOf(ToEnd, from);
        const QByteArray anchor = lines.readLine().trimmed();
        // Pictures and anchors are matched by order alone, so too few lines or an unclosed anchor
        // stops the work.
        if (end < 0 || anchor.isEmpty())
            fail(QStringLiteral("图片的位置与工作表不符"));
        write(out, drawing.constData() + written, from - written);
        write(out, anchor.constData(), anchor.size());
        written = end + ToEnd.size();
    }
    write(out, drawing.constData() + written, drawing.size() - written);
}

// A list without lines counts as none: its part is copied unchanged, and no mergeCells element
// with count 0 is written.
const PartLines* additionFor(const std::map<QString, std::unique_ptr<PartLines>>& parts, const QString& name)
{
    const auto found = parts.find(name);
    return found != parts.end() && found->second->count() > 0 ? found->second.get() : nullptr;
}

} // namespace

PartLines::PartLines(const QString& path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly))
        fail(m_file.errorString());
}

// Pass one element per call, without a newline inside: copyWithAnchors takes one line per picture,
// and the number of calls becomes the count of merged ranges.
void PartLines::add(const QByteArray& line)
{
    if (m_file.write(line) != line.size() || !m_file.putChar('\n'))
        fail(m_file.errorString());
    ++m_count;
}

// Flushing first brings a write error to light, which close() does not return. A second call does
// nothing.
void PartLines::finish()
{
    if (m_file.isOpen() && !m_file.flush())
        fail(m_file.errorString());
    m_file.close();
}

void completePackage(const QString& packed, const QString& target, const PackageAdditions& additions)
{
    const QByteArray from = QFile::encodeName(packed), to = QFile::encodeName(target);
    Unzipped in{unzOpen64(from.constData())};
    if (!in.file)
        fail(packed);
    Zipped out{zipOpen64(to.constData(), APPEND_STATUS_CREATE)};
    if (!out.file)
        fail(target);
    for (int at = unzGoToFirstFile(in.file); at == UNZ_OK; at = unzGoToNextFile(in.file)) {
        unz_file_info64 info{};
        std::array<char, 512> name{};
        // minizip does not terminate a name that fills the space offered, so the buffer's zeroed
        // last byte is kept out of it.
        if (unzGetCurrentFileInfo64(in.file, &info, name.data(), name.size() - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            fail(packed);
        zip_fileinfo entry{};
        std::memcpy(&entry.tmz_date, &info.tmu_date, sizeof entry.tmz_date);
        entry.dosDate = info.dosDate;
        entry.internal_fa = info.internal_fa;
        entry.external_fa = info.external_fa;
        const QString part = QString::fromUtf8(name.data());
        const PartLines* merges = additionFor(additions.mergedRanges, part);
        const PartLines* anchors = additionFor(additions.pictureAnchors, part);
        if (merges || anchors) {
            if (unzOpenCurrentFile(in.file) != UNZ_OK)
                fail(packed);
            const qint64 added = QFileInfo((merges ? merges : anchors)->path()).size();
            // minizip must know about Zip64 before the data comes, so the size is estimated from
            // the part and its additions file.
            const bool zip64 = info.uncompressed_size + static_cast<uint64_t>(added) >= Zip64Threshold;
            if (zipOpenNewFileInZip64(out.file, name.data(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK)
                fail(target);
            if (merges)
                copyWithMerges(in.file, out.file, *merges);
            else
                copyWithAnchors(in.file, out.file, *anchors);
            if (zipCloseFileInZip(out.file) != ZIP_OK)
                fail(target);
        } else {
            int method = 0, level = 0;
            // The final 1 asks for the compressed bytes as stored. Method and level are filled in
            // for the new entry, whose header must match those bytes.
            if (unzOpenCurrentFile2(in.file, &method, &level, 1) != UNZ_OK)
                fail(packed);
            if (zipOpenNewFileInZip2_64(out.file, name.data(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                        method, level, 1, info.uncompressed_size >= Zip64Threshold) != ZIP_OK)
                fail(target);
            copyRaw(in.file, out.file);
            // Size and checksum cannot be worked out from compressed bytes, so both are carried
            // over from the source entry.
            if (zipCloseFileInZipRaw64(out.file, info.uncompressed_size, info.crc) != ZIP_OK)
                fail(target);
        }
        // For a part read unpacked, minizip compares the checksum at this close, so damaged data
        // shows up here.
        if (unzCloseCurrentFile(in.file) != UNZ_OK)
            fail(packed);
    }
    // Set before the call: zipClose frees the handle even when it fails, and the throw would
    // otherwise have the destructor close it again.
    out.closed = true;
    if (zipClose(out.file, nullptr) != ZIP_OK)
        fail(target);
}

} // namespace tervalo::report
