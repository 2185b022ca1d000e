#pragma once

#include <QString>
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

// The installed face that prints a family named in the form.
QString printFamily(const QString& formFamily);

} // namespace tervalo::report
