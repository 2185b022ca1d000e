#include "PrintFonts.h"

#include "ReportError.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace tervalo::report {

namespace {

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
    const InstalledFamily* anyChinese = nullptr;
    const InstalledFamily* serifChinese = nullptr;
    for (const InstalledFamily& f : installed) {
        if (!f.simplifiedChinese)
            continue;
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
    if (!QFontDatabase::hasFamily(formFamily))
        throw ReportError(QStringLiteral("体检表所用的字体“%1”没有安装").arg(formFamily));
    return formFamily;
}

} // namespace tervalo::report
