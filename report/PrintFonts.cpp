// SPDX-License-Identifier: GPL-3.0-or-later

#include "PrintFonts.h"

#include "ReportError.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace tervalo::report {

namespace {

// Chooses the installed faces that print the form, and finds which radicals a face draws with the
// glyph of an ideograph. A family counts as serif by its name alone, and not when the name
// contains "Sans". The choosing functions work on lists handed to them, while songFace and
// halfWidthLatinFace fill those lists from QFontDatabase. The glyph part goes from a PostScript
// name through fontconfig to a font file, walks its character map with FreeType and keeps the
// result for the life of the process. A missing Chinese face throws; a missing Latin face or
// unreadable font file gives an empty result.
bool looksLikeSerif(const QString& family)
{
    static const char* const marks[] = {"Serif", "Song", "Ming", "宋", "明"};
    for (const char* mark : marks)
        if (family.contains(QString::fromUtf8(mark), Qt::CaseInsensitive) &&
            !family.contains(QLatin1String("Sans"), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString chooseSongFace(const std::vector<InstalledFamily>& installed)
{
    // These remember the first fitting family of each rank, so within a rank the order of the list
    // decides.
    const InstalledFamily* anyChinese = nullptr;
    const InstalledFamily* serifChinese = nullptr;
    for (const InstalledFamily& f : installed) {
        if (!f.simplifiedChinese)
            continue;
        // The preferred face ends the search wherever it stands in the list, but only if it is
        // marked as having Simplified Chinese.
        if (f.family == QLatin1String(PreferredSongFace))
            return f.family;
        if (!serifChinese && looksLikeSerif(f.family))
            serifChinese = &f;
        if (!anyChinese)
            anyChinese = &f;
    }
    if (serifChinese)
        return serifChinese->family;
    if (anyChinese)
        return anyChinese->family;
    throw ReportError(
        QStringLiteral("没有安装含中文字符的字体，无法打印体检表。请安装 %1（Debian 软件包 fonts-noto-cjk）")
            .arg(QLatin1String(PreferredSongFace)));
}

QString songFace()
{
    // Also throws when there is no application object at all, as the cast of null gives null.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw ReportError(QStringLiteral("打印体检表需要图形界面程序（字体由它提供）"));
    std::vector<InstalledFamily> installed;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        installed.push_back(
            {family, QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese)});
    }
    return chooseSongFace(installed);
}

QString chooseHalfWidthLatinFace(const QStringList& installed)
{
    // The order of HalfWidthLatinFaces decides, not that of the installed list.
    for (const char* face : HalfWidthLatinFaces)
        if (installed.contains(QString::fromUtf8(face)))
            return QString::fromUtf8(face);
    return {};
}

QString halfWidthLatinFace()
{
    return chooseHalfWidthLatinFace(QFontDatabase::families());
}

QString printFamily(const QString& formFamily)
{
    if (formFamily == QString::fromUtf8(SongFamily) ||
        formFamily.compare(QLatin1String("SimSun"), Qt::CaseInsensitive) == 0)
        return songFace();
    // Qt would quietly print with a substitute face, so an absent family is an error here.
    if (!QFontDatabase::hasFamily(formFamily))
        throw ReportError(QStringLiteral("体检表所用的字体“%1”没有安装").arg(formFamily));
    return formFamily;
}

} // namespace tervalo::report

namespace tervalo::report {

namespace {

// Both ends belong to the range.
struct CodeRange
{
    char32_t first;
    char32_t last;
};

// CJK Unified Ideographs, Extension A, Extensions B to H.
constexpr CodeRange UnifiedIdeographs[] = {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0x20000, 0x323AF}};

QString fontFileOf(const QByteArray& postScriptName, int* faceIndex)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(postScriptName.constData()));
    FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* found = FcFontList(nullptr, pattern, wanted);
    QString file;
    // Stops at the first match that has both a file and an index. With no match the result is
    // empty and *faceIndex is left as it was.
    for (int i = 0; found && i < found->nfont && file.isEmpty(); ++i) {
        FcChar8* path = nullptr;
        int index = 0;
        if (FcPatternGetString(found->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetInteger(found->fonts[i], FC_INDEX, 0, &index) == FcResultMatch) {
            // Copied here because the path belongs to the font set, which is destroyed below.
            file = QFile::decodeName(reinterpret_cast<const char*>(path));
            *faceIndex = index & 0xFFFF; // the upper bits name an instance of a variable face
        }
    }
    if (found)
        FcFontSetDestroy(found);
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return file;
}

std::unordered_map<char32_t, char32_t> readRadicalGlyphs(const QByteArray& postScriptName)
{
    std::unordered_map<char32_t, char32_t> ideographs;
    int faceIndex = 0;
    const QString file = fontFileOf(postScriptName, &faceIndex);
    FT_Library library = nullptr;
    if (file.isEmpty() || FT_Init_FreeType(&library) != 0)
        return ideographs;
    FT_Face face = nullptr;
    if (FT_New_Face(library, QFile::encodeName(file).constData(), faceIndex, &face) == 0) {
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
            // Keyed by glyph, with a list as value, because several radicals may share one glyph.
            std::unordered_map<FT_UInt, std::vector<char32_t>> radicalsOfGlyph;
            // Glyph 0 means that the face lacks the character. Leaving it out keeps absent
            // radicals from being paired with absent ideographs.
            for (char32_t c = 0x2E80; c <= 0x2FDF; ++c)
                if (const FT_UInt glyph = isCjkRadical(c) ? FT_Get_Char_Index(face, c) : 0)
                    radicalsOfGlyph[glyph].push_back(c);
            // The first ideograph of a glyph wins: the blocks go from the most common on.
            for (const CodeRange& range : UnifiedIdeographs)
                for (char32_t c = range.first; c <= range.last && !radicalsOfGlyph.empty(); ++c) {
                    // If U+2F47 (⽇) and U+65E5 (日) both have glyph 500, the first pass stored 500
                    // → {U+2F47}; reaching U+65E5 finds that entry and records U+2F47 → U+65E5.
                    const auto it = radicalsOfGlyph.find(FT_Get_Char_Index(face, c));
                    if (it != radicalsOfGlyph.end()) {
                        for (const char32_t radical : it->second)
                            ideographs.emplace(radical, c);
                        // Removing the glyph lets the first ideograph stand, and the scan ends
                        // once no glyph is left.
                        radicalsOfGlyph.erase(it);
                    }
                }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ideographs;
}

} // namespace

bool isCjkRadical(char32_t codePoint)
{
    // The two blocks adjoin, and together they are the span 0x2E80 to 0x2FDF that
    // readRadicalGlyphs scans; change both together.
    return (codePoint >= 0x2E80 && codePoint <= 0x2EFF) || (codePoint >= 0x2F00 && codePoint <= 0x2FDF);
}

std::unordered_map<char32_t, char32_t> ideographsOfRadicalGlyphs(const QByteArray& postScriptName)
{
    // Read once per face: every file written in a session uses the same few.
    static QMutex mutex;
    static std::unordered_map<std::string, std::unordered_map<char32_t, char32_t>> known;
    // Held during the reading too, so a second thread waits for the result and does not read the
    // same face again.
    const QMutexLocker lock(&mutex);
    const auto it = known.find(postScriptName.toStdString());
    if (it != known.end())
        return it->second;
    // An empty result is kept as well. The caller gets a copy, usable without the lock.
    return known.emplace(postScriptName.toStdString(), readRadicalGlyphs(postScriptName)).first->second;
}

} // namespace tervalo::report
