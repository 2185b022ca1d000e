// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

namespace tervalo::report {

// The form names its font as the original printer had it: "宋体" (SimSun).
inline constexpr const char* SongFamily = "宋体";
// Debian's fonts-noto-cjk.
inline constexpr const char* PreferredSongFace = "Noto Serif CJK SC";

struct InstalledFamily
{
    QString family;
    bool simplifiedChinese = false;
};

// The face that prints "宋体": Noto Serif CJK SC, else another serif (Song,
// Ming) face with Simplified Chinese, else any face with Simplified Chinese.
// Throws ReportError when there is none: the form would print empty boxes.
QString chooseSongFace(const std::vector<InstalledFamily>& installed);

// The same over the fonts this computer has (needs a GUI application).
QString songFace();

// Faces whose Latin letters are half an em wide, as the Song face's: AR PL
// UMing (Debian fonts-arphic-uming, a Ming face like Song), else the Latin of
// Noto Sans Mono CJK SC.
inline constexpr const char* HalfWidthLatinFaces[] = {"AR PL UMing CN", "Noto Sans Mono CJK SC"};

// The first of them that is installed; empty when none is (the Song face then
// prints the Latin letters too, wider than the form was drawn for).
QString chooseHalfWidthLatinFace(const QStringList& installed);
QString halfWidthLatinFace();

// The installed face that prints a family named in the form.
QString printFamily(const QString& formFamily);

} // namespace tervalo::report

namespace tervalo::report {

// Code points of the CJK radical blocks (CJK Radicals Supplement, Kangxi
// Radicals): faces draw most of them with the glyph of a common character.
bool isCjkRadical(char32_t codePoint);

// For each radical of the installed face with this PostScript name whose glyph
// also serves a CJK unified ideograph: that ideograph (⽇ → 日, ⻢ → 马), from
// the face's own character map. Empty when no such face is installed.
std::unordered_map<char32_t, char32_t> ideographsOfRadicalGlyphs(const QByteArray& postScriptName);

} // namespace tervalo::report
