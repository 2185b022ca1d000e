// SPDX-License-Identifier: GPL-3.0-or-later

#include "PdfTextMaps.h"

#include "PrintFonts.h"
#include "ReportError.h"

#include <QFile>
#include <QRegularExpression>

// qpdf without its deprecated PointerHolder: std::shared_ptr throughout.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tervalo::report {

namespace {

using TextOfCodes = std::map<uint, QString>;

// Corrects the ToUnicode maps in a finished PDF file, so that a glyph a radical shares with an
// ideograph is copied out as the ideograph. mapRadicalGlyphsToIdeographs has findUpdate go through
// the cross-reference table for Type0 fonts written from a given offset on; their maps are read
// into TextOfCodes, corrected and written anew. The new maps are then appended as an incremental
// update, and the bytes already there stay untouched. Reading errors travel as exceptions and
// become a ReportError at the top.
QString utf16FromHex(const QByteArray& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    QString text;
    // Two bytes make one unit, high byte first: 4E00 gives U+4E00, and eight digits can give a
    // surrogate pair. A lone last byte is left out.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
    return text;
}

QByteArray hexOfUtf16(const QString& text)
{
    QByteArray hex;
    // Padded to four digits a unit: A becomes 0041.
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

// The bfchar and bfrange entries of a ToUnicode CMap.
TextOfCodes readToUnicode(const QByteArray& cmap)
{
    TextOfCodes texts;
    const QString text = QString::fromLatin1(cmap);
    static const QRegularExpression chars(QStringLiteral("beginbfchar(.*?)endbfchar"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression charEntry(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]*)>"));
    for (auto block = chars.globalMatch(text); block.hasNext();)
        for (auto e = charEntry.globalMatch(block.next().captured(1)); e.hasNext();) {
            const auto m = e.next();
            // Both sides are hex: <0012> <4E00> gives code 18 the text U+4E00, and an empty <>
            // gives an empty text.
            texts[m.captured(1).toUInt(nullptr, 16)] = utf16FromHex(m.captured(2).toLatin1());
        }
    static const QRegularExpression ranges(QStringLiteral("beginbfrange(.*?)endbfrange"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // The target is either one text, captured as group 3, or a bracketed list, group 4.
    static const QRegularExpression rangeEntry(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(?:<([0-9A-Fa-f]*)>|\\[([^\\]]*)\\])"));
    static const QRegularExpression arrayItem(QStringLiteral("<([0-9A-Fa-f]*)>"));
    for (auto block = ranges.globalMatch(text); block.hasNext();)
        for (auto e = rangeEntry.globalMatch(block.next().captured(1)); e.hasNext();) {
            const auto m = e.next();
            const uint first = m.captured(1).toUInt(nullptr, 16), last = m.captured(2).toUInt(nullptr, 16);
            // A list has one text for each code, and the shorter of list and range ends the loop.
            // An empty target also comes here, finds no items and adds nothing.
            if (m.capturedLength(4) > 0 || m.captured(3).isEmpty()) {
                uint code = first;
                for (auto item = arrayItem.globalMatch(m.captured(4)); item.hasNext() && code <= last; ++code)
                    texts[code] = utf16FromHex(item.next().captured(1).toLatin1());
                continue;
            }
            // Consecutive codes to consecutive text: the last unit counts up.
            const QString start = utf16FromHex(m.captured(3).toLatin1());
            for (uint code = first; code <= last && !start.isEmpty(); ++code) {
                QString t = start;
                // <0010> <0012> <4E00> gives 4E00, 4E01 and 4E02.
                t[t.size() - 1] = QChar(char16_t(t.back().unicode() + (code - first)));
                texts[code] = t;
            }
        }
    return texts;
}

// Ranges taken apart by readToUnicode come out as single bfchar entries, so the form may change
// while the mapping stays. Codes get four digits to match the two-byte codespace.
QByteArray writeToUnicode(const TextOfCodes& texts)
{
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n"
                      "12 dict begin\n"
                      "begincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n"
                      "/CMapType 2 def\n"
                      "1 begincodespacerange\n"
                      "<0000> <FFFF>\n"
                      "endcodespacerange\n";
    // A block holds at most 100 entries.
    auto it = texts.begin();
    while (it != texts.end()) {
        QByteArray block;
        int entries = 0;
        // Collected before the heading line, which has to state their number: 250 codes give
        // blocks of 100, 100 and 50.
        for (; it != texts.end() && entries < 100; ++it, ++entries)
            block += '<' + QByteArray::number(it->first, 16).rightJustified(4, '0').toUpper() + "> <" +
                     hexOfUtf16(it->second) + ">\n";
        cmap += QByteArray::number(entries) + " beginbfchar\n" + block + "endbfchar\n";
    }
    cmap += "endcmap\n"
            "CMapName currentdict /CMap defineresource pop\n"
            "end\n"
            "end\n";
    return cmap;
}

// The map with each radical whose glyph is an ideograph's replaced by it;
// empty when there is none.
QByteArray correctedToUnicode(const QByteArray& cmap,
                              const std::unordered_map<char32_t, char32_t>& ideographs)
{
    TextOfCodes texts = readToUnicode(cmap);
    bool changed = false;
    for (auto& [code, text] : texts) {
        // Counted in code points, so that a surrogate pair is one character. A text of several
        // characters, such as a ligature's, stays as it is.
        const auto codePoints = text.toUcs4();
        if (codePoints.size() != 1 || !isCjkRadical(codePoints[0]))
            continue;
        const auto ideograph = ideographs.find(codePoints[0]);
        // With U+2F00 mapped to U+4E00, a code that read U+2F00 now reads U+4E00; a radical
        // without an entry is kept.
        if (ideograph != ideographs.end()) {
            text = QString::fromUcs4(&ideograph->second, 1);
            changed = true;
        }
    }
    return changed ? writeToUnicode(texts) : QByteArray();
}

QByteArray faceName(QPDFObjectHandle font)
{
    QPDFObjectHandle name = font.getKey("/BaseFont");
    if (!name.isName())
        return {};
    // The name comes with its slash: /ABCDEF+Name loses that here and the seven characters of the
    // tag below, leaving Name.
    QByteArray face = QByteArray::fromStdString(name.getName()).mid(1);
    // A subset's name starts with a tag of six capitals and a plus.
    static const QRegularExpression subsetTag(QStringLiteral("^[A-Z]{6}\\+"));
    if (subsetTag.match(QString::fromLatin1(face)).hasMatch())
        face = face.mid(7);
    return face;
}

struct NewMap
{
    // The number and generation of the stream being replaced, which the new one takes over.
    QPDFObjGen object;
    QByteArray cmap;
};

struct Update
{
    // Empty when there is nothing to append; trailer is then left empty too.
    std::vector<NewMap> maps;
    QByteArray trailer;   // the dictionary's entries but /Prev
    qint64 previous = -1; // where the file's cross-reference section starts
};

// Objects of a PDF file read one at a time at their offsets, parsed by qpdf;
// references in them are not followed.
class ObjectReader
{
  public:
    explicit ObjectReader(const QString& path)
        : m_input(std::make_shared<FileInputSource>(QFile::encodeName(path).constData()))
    {
        // The parser needs a document to tie references to; an empty one does without loading the
        // file itself.
        m_context.emptyPDF();
    }

    // Whether the object at `offset` names `mark` near its start: a look
    // that spares parsing large objects, such as the page tree's, whole.
    bool namesEarly(qint64 offset, const char* mark)
    {
        m_input->seek(offset, SEEK_SET);
        // Only a hint: the 512 bytes can run into the next object, so findUpdate still checks the
        // parsed dictionary. A mark further in is not seen.
        char start[512];
        const size_t read = m_input->read(start, sizeof start);
        return QByteArray::fromRawData(start, qsizetype(read)).contains(mark);
    }

    QPDFObjectHandle objectAt(qint64 offset, int number)
    {
        m_input->seek(offset, SEEK_SET);
        // An object opens with its number, its generation and a keyword, as in 12 0 obj. The
        // generation is read past; a wrong number means that the table and the file disagree.
        const QPDFTokenizer::Token id = m_tokenizer.readToken(m_input, "object");
        m_tokenizer.readToken(m_input, "object");
        const QPDFTokenizer::Token keyword = m_tokenizer.readToken(m_input, "object");
        if (!id.isInteger() || std::stoi(id.getValue()) != number || !keyword.isWord("obj"))
            throw std::runtime_error("object " + std::to_string(number) + " is not where the file says");
        return parseHere();
    }

    // The trailer dictionary after the cross-reference section at `offset`.
    QPDFObjectHandle trailerAfter(qint64 offset)
    {
        m_input->seek(offset, SEEK_SET);
        if (!m_tokenizer.readToken(m_input, "trailer").isWord("trailer"))
            throw std::runtime_error("no trailer");
        return parseHere();
    }

    // The data of the stream whose dictionary was read last.
    QByteArray streamData(qint64 length)
    {
        // Goes on from where the dictionary ended, so no other read may come between objectAt and
        // this.
        if (!m_tokenizer.readToken(m_input, "stream").isWord("stream"))
            throw std::runtime_error("no stream");
        char c = 0;
        // The line end after the keyword is not data. CR LF is passed whole; after a CR alone the
        // next byte already belongs to the data and is put back.
        if (m_input->read(&c, 1) == 1 && c == '\r' && m_input->read(&c, 1) == 1 && c != '\n')
            m_input->unreadCh(c);
        QByteArray data(length, Qt::Uninitialized);
        if (m_input->read(data.data(), size_t(length)) != size_t(length))
            throw std::runtime_error("stream data cut short");
        return data;
    }

  private:
    QPDFObjectHandle parseHere()
    {
        bool empty = false;
        return QPDFObjectHandle::parse(m_input, "object", m_tokenizer, empty, nullptr, &m_context);
    }

    QPDF m_context;
    std::shared_ptr<InputSource> m_input;
    QPDFTokenizer m_tokenizer;
};

qint64 lastCrossReference(QFile& pdf)
{
    const qint64 size = pdf.size();
    // The end of the file is enough to look at. A result of -1 stands for a failed seek or an end
    // other than startxref, an offset and %%EOF.
    if (!pdf.seek(std::max<qint64>(0, size - 1024)))
        return -1;
    static const QRegularExpression startxref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const auto m = startxref.match(QString::fromLatin1(pdf.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The objects at or after `from`, read entry by entry from the file's
// cross-reference table; where its trailer starts in `trailerOffset`.
std::map<int, qint64> objectsWrittenFrom(QFile& pdf, qint64 crossReference, qint64 from,
                                         qint64* trailerOffset)
{
    std::map<int, qint64> objects;
    if (!pdf.seek(crossReference) || !pdf.readLine().trimmed().startsWith("xref"))
        throw std::runtime_error("no cross-reference table");
    for (;;) {
        const qint64 lineStart = pdf.pos();
        // A section opens with its first object number and its count, as in 0 57. A line of
        // another form ends the table, and its start is where trailerAfter begins reading.
        const QList<QByteArray> section = pdf.readLine().simplified().split(' ');
        if (section.value(0) == "trailer" || section.size() != 2) {
            *trailerOffset = lineStart;
            return objects;
        }
        const int first = section[0].toInt(), count = section[1].toInt();
        for (int i = 0; i < count; ++i) {
            const QByteArray entry = pdf.read(20); // ten digits, five digits, the kind
            if (entry.size() != 20)
                throw std::runtime_error("cross-reference table cut short");
            const qint64 offset = entry.left(10).toLongLong();
            // The kind comes after ten digits, a space, five digits and a space, so at index 17: n
            // is in use, f is free. Dropping offsets before `from` spares looking at objects of
            // the earlier pages.
            if (entry[17] == 'n' && offset >= from)
                objects[first + i] = offset;
        }
    }
}

Update findUpdate(QFile& pdf, qint64 fontsFrom)
{
    Update update;
    update.previous = lastCrossReference(pdf);
    if (update.previous < 0)
        throw std::runtime_error("no startxref");
    qint64 trailerOffset = 0;
    const std::map<int, qint64> objects = objectsWrittenFrom(pdf, update.previous, fontsFrom, &trailerOffset);
    ObjectReader reader(pdf.fileName());
    for (const auto& [number, offset] : objects) {
        if (!reader.namesEarly(offset, "/Type0"))
            continue;
        QPDFObjectHandle font = reader.objectAt(offset, number);
        // The map must be an object of its own, since it is replaced by its number.
        if (!font.isDictionary() || !font.getKey("/Type").isNameAndEquals("/Font") ||
            !font.getKey("/Subtype").isNameAndEquals("/Type0") || !font.getKey("/ToUnicode").isIndirect())
            continue;
        const QPDFObjGen toUnicode = font.getKey("/ToUnicode").getObjGen();
        const auto ideographs = ideographsOfRadicalGlyphs(faceName(font));
        const auto where = objects.find(toUnicode.getObj());
        // Nothing to correct for this face, or the map was written before fontsFrom.
        if (ideographs.empty() || where == objects.end())
            continue;
        QPDFObjectHandle stream = reader.objectAt(where->second, where->first);
        if (!stream.isDictionary() || !stream.getKey("/Length").isInteger() || stream.hasKey("/Filter"))
            continue; // Qt writes its maps plainly
        const QByteArray cmap =
            correctedToUnicode(reader.streamData(stream.getKey("/Length").getIntValue()), ideographs);
        if (!cmap.isEmpty())
            update.maps.push_back({toUnicode, cmap});
    }
    if (update.maps.empty())
        return update;
    // No object number is added, so the old /Size still holds; the caller adds a /Prev of its own.
    QPDFObjectHandle trailer = reader.trailerAfter(trailerOffset);
    for (const char* key : {"/Size", "/Root", "/Info", "/ID"})
        if (trailer.hasKey(key))
            update.trailer +=
                QByteArray(key) + ' ' + QByteArray::fromStdString(trailer.getKey(key).unparse()) + '\n';
    return update;
}

} // namespace

// Needs a finished file open for reading and writing. With nothing to correct the file stays as it
// is, and a failure in findUpdate comes before the first new byte.
void mapRadicalGlyphsToIdeographs(QFile& pdf, qint64 fontsFrom)
{
    const auto failed = [&](const QString& why) {
        return ReportError(QStringLiteral("无法写入 PDF 文件 %1：%2").arg(pdf.fileName(), why));
    };
    // ObjectReader opens the file a second time by name and sees only what has left this one's
    // buffer.
    if (!pdf.flush())
        throw failed(pdf.errorString());
    Update update;
    try {
        update = findUpdate(pdf, fontsFrom);
    } catch (const std::exception& e) {
        throw failed(QString::fromLocal8Bit(e.what()));
    }
    if (update.maps.empty())
        return;
    // findUpdate has moved the position.
    if (!pdf.seek(pdf.size()))
        throw failed(pdf.errorString());
    // An incremental update: the new maps under their old numbers, and a
    // cross-reference section for them that leads on to the old one.
    QByteArray tail = "\n";
    QByteArray entries;
    // One past the end, for the line break that opens the tail. In a file of 5000 bytes the first
    // object starts at 5001, and after an object of 300 bytes offset is 5301.
    qint64 offset = pdf.pos() + 1;
    for (const NewMap& map : update.maps) {
        const QByteArray number = QByteArray::number(map.object.getObj());
        const QByteArray generation = QByteArray::number(map.object.getGen());
        // A subsection of one entry for each map, as the numbers need not follow one another. An
        // entry has to be 20 bytes long, so the space before the line break belongs to it.
        entries += number + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + ' ' +
                   generation.rightJustified(5, '0') + " n \n";
        // /Length counts the map alone, without the line break before endstream.
        const QByteArray object = number + ' ' + generation + " obj\n<< /Length " +
                                  QByteArray::number(map.cmap.size()) + " >>\nstream\n" + map.cmap +
                                  "\nendstream\nendobj\n";
        tail += object;
        offset += object.size();
    }
    // offset has passed the last object by now, so it is where xref starts.
    tail += "xref\n" + entries + "trailer\n<<\n" + update.trailer + "/Prev " +
            QByteArray::number(update.previous) + "\n>>\nstartxref\n" + QByteArray::number(offset) +
            "\n%%EOF\n";
    if (pdf.write(tail) != tail.size() || !pdf.flush())
        throw failed(pdf.errorString());
}

} // namespace tervalo::report
