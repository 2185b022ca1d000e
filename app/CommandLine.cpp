// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QTranslator>
#include <optional>

namespace tervalo::app {

namespace {

// The parser's own words (headings of the help, its error texts) in Chinese,
// for as long as one parse takes.
class ChineseParserTexts : public QTranslator
{
  public:
    ChineseParserTexts()
    {
        if (QCoreApplication::instance())
            QCoreApplication::installTranslator(this);
    }
    ~ChineseParserTexts() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::removeTranslator(this);
    }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        static const QHash<QByteArray, QString> texts = {
            {"Usage: %1", QStringLiteral("用法：%1")},
            {"[options]", QStringLiteral("[选项]")},
            {"Options:", QStringLiteral("选项：")},
            {"Arguments:", QStringLiteral("参数：")},
            {"Missing value after '%1'.", QStringLiteral("“%1”后面缺少值")},
            {"Unexpected value after '%1'.", QStringLiteral("“%1”不带值")},
        };
        return texts.value(sourceText);
    }
};

QString messageLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString bothGiven(const QString& a, bool aSet, const QString& b, bool bSet)
{
    if (aSet && bSet)
        return inMessageLanguage("%1 and %2 cannot be given together", "%1 和 %2 不能同时使用").arg(a, b);
    return {};
}

} // namespace

bool chineseMessages()
{
    return messageLocale().startsWith(QLatin1String("zh"));
}

QString inMessageLanguage(const char* english, const char* chinese)
{
    return chineseMessages() ? QString::fromUtf8(chinese) : QString::fromUtf8(english);
}

QString tryHelpLine()
{
    return inMessageLanguage("Try 'tervalo --help' for more information.",
                             "请运行“tervalo --help”查看用法。");
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    std::optional<ChineseParserTexts> parserTexts;
    if (chineseMessages())
        parserTexts.emplace();
    QCommandLineParser parser;
    parser.setApplicationDescription(inMessageLanguage(
        "Tervalo: registration of pre-employment medical examinations.\n"
        "Without options it opens the entry window on the database found as described below.",
        "Tervalo：入职体检登记。\n不带选项时打开录入窗口，所用数据库按下文顺序查找。"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  inMessageLanguage("Show this help and exit.", "显示本帮助后退出。"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     inMessageLanguage("Show the version and exit.", "显示版本后退出。"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        inMessageLanguage("The examination database: an SQLite file, or "
                          "postgresql://user@host:port/dbname (no password: "
                          "use ~/.pgpass or a service file). Overrides TERVALO_DATABASE "
                          "and the configuration files.",
                          "体检数据库：SQLite 文件，或 postgresql://用户@主机:端口/数据库名"
                          "（不含密码：密码放在 ~/.pgpass 或服务文件中）。优先于 TERVALO_DATABASE "
                          "和配置文件。"),
        QStringLiteral("PATH|URL"));
    const QCommandLineOption init(
        QStringLiteral("init-database"),
        inMessageLanguage("Create an empty examination database at PATH|URL (or at the "
                          "database location) and exit; an existing table is left alone.",
                          "在 PATH|URL（未给出时在所用数据库位置）创建空的体检数据库后退出；"
                          "已有的体检记录表不做改动。"));
    const QCommandLineOption group(
        QStringLiteral("group"),
        inMessageLanguage("With --init-database: share the new SQLite file with the accounts of "
                          "group NAME (folder and file group-writable, folder setgid).",
                          "与 --init-database 一起使用：新的 SQLite 文件供 NAME 组的各账户共用"
                          "（文件夹和文件组可写，文件夹设 setgid）。"),
        QStringLiteral("NAME"));
    const QCommandLineOption backup(
        QStringLiteral("backup"),
        inMessageLanguage("Write a consistent copy of the SQLite database to FILE while the "
                          "program may be running, check it and exit. For PostgreSQL it "
                          "shows the pg_dump command to use.",
                          "把 SQLite 数据库的一致副本写入 FILE（程序运行时也可），检查后退出。"
                          "PostgreSQL 数据库则显示应使用的 pg_dump 命令。"),
        QStringLiteral("FILE"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   inMessageLanguage("With --backup: replace an existing FILE.",
                                                     "与 --backup 一起使用：覆盖已有的 FILE。"));
    const QCommandLineOption camera(
        QStringLiteral("camera"),
        inMessageLanguage("The camera: \"device\" (the first video input, the default) or "
                          "\"test-pattern\" (a moving picture, for trying the program without a camera).",
                          "摄像头：\"device\"（第一个视频输入，默认）或 \"test-pattern\""
                          "（活动测试图像，用于没有摄像头时试用）。"),
        QStringLiteral("KIND"), QStringLiteral("device"));
    const QCommandLineOption exportPdf(
        QStringLiteral("export-pdf"),
        inMessageLanguage("Write the examination form of the record(s) with serial number "
                          "SERIALNO to the PDF file FILE and exit, without a window.",
                          "把体检编号为 SERIALNO 的记录的体检表写入 PDF 文件 FILE 后退出，不打开窗口。"),
        QStringLiteral("SERIALNO"));
    const QCommandLineOption importMdb(
        QStringLiteral("import-mdb"),
        inMessageLanguage("Add the records of the table tblTervalo in the Access database FILE (an .mdb "
                          "file) to the database and exit; needs mdbtools. Prints a report.",
                          "把 Access 数据库 FILE（.mdb 文件）中 tblTervalo 表的记录加入数据库后退出；"
                          "需要 mdbtools。会打印一份报告。"),
        QStringLiteral("FILE"));
    const QCommandLineOption check(QStringLiteral("check"),
                                   inMessageLanguage("With --import-mdb: read and validate everything, "
                                                     "print the report, write nothing.",
                                                     "与 --import-mdb 一起使用：读取并检查全部记录，"
                                                     "打印报告，不写入任何内容。"));
    const QCommandLineOption charset(
        QStringLiteral("charset"),
        inMessageLanguage("With --import-mdb: code page of the text in an old Jet 3 file, such as GBK or "
                          "BIG5 (default: the code page the file names itself).",
                          "与 --import-mdb 一起使用：旧 Jet 3 文件中文字的代码页，例如 GBK 或 BIG5"
                          "（默认使用文件自身记载的代码页）。"),
        QStringLiteral("NAME"));
    const QCommandLineOption badPhotos(
        QStringLiteral("bad-photos"),
        inMessageLanguage(
            "With --import-mdb: what becomes of a record whose photo is empty or neither a JPEG "
            "nor a BMP: \"keep\" (the default) imports it without the photo, \"skip\" leaves it "
            "out; the report lists each.",
            "与 --import-mdb 一起使用：照片为空或既不是 JPEG 也不是 BMP 的记录如何处理："
            "\"keep\"（默认）导入记录但不含照片，\"skip\" 跳过该记录；报告逐条列出。"),
        QStringLiteral("keep|skip"));
    const QCommandLineOption copy(
        QStringLiteral("copy-database"),
        inMessageLanguage(
            "Copy every record from FROM to TO (each a PATH|URL; TO made by --init-database "
            "and empty), verify the copy and exit.",
            "把 FROM 中的全部记录复制到 TO（均为 PATH|URL；TO 须由 --init-database 建立且为空），"
            "核对副本后退出。"),
        QStringLiteral("FROM"));
    const QCommandLineOption skipExisting(
        QStringLiteral("skip-existing"),
        inMessageLanguage(
            "With --copy-database: complete a copy into a target that holds records "
            "already, leaving out serial numbers it has.",
            "与 --copy-database 一起使用：补全已有部分记录的目标数据库，跳过其中已有的体检编号。"));
    const QCommandLineOption rebuildKeys(
        QStringLiteral("rebuild-search-keys"),
        inMessageLanguage("Make the quick find's search keys of the database anew from its records and exit.",
                          "根据数据库中的体检记录重新建立快速查找所用的索引后退出。"));
    const QCommandLineOption upgrade(
        QStringLiteral("upgrade-database"),
        inMessageLanguage("Bring the database's own tables, triggers and search keys up to this version "
                          "(as their owner) and exit.",
                          "把数据库的表、触发器和查找索引升级到本程序的版本（须由其所有者运行）后退出。"));
    const QCommandLineOption checkKeys(
        QStringLiteral("check-database"),
        inMessageLanguage("Compare the quick find's keys and the change log with the records, mend the keys "
                          "and exit.",
                          "核对快速查找索引和修改记录是否与体检记录一致，修复索引后退出。"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(database);
    parser.addOption(init);
    parser.addOption(group);
    parser.addOption(backup);
    parser.addOption(force);
    parser.addOption(camera);
    parser.addOption(exportPdf);
    for (const QCommandLineOption* option :
         {&importMdb, &check, &charset, &badPhotos, &copy, &skipExisting, &rebuildKeys, &upgrade, &checkKeys})
        parser.addOption(*option);
    parser.addPositionalArgument(QStringLiteral("PATH|URL"),
                                 inMessageLanguage("With --init-database: where to create it.",
                                                   "与 --init-database 一起使用：创建位置。"),
                                 QStringLiteral("[PATH|URL]"));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 inMessageLanguage("With --export-pdf: the PDF file to write.",
                                                   "与 --export-pdf 一起使用：要写的 PDF 文件。"),
                                 QStringLiteral("[FILE]"));
    parser.addPositionalArgument(QStringLiteral("TO"),
                                 inMessageLanguage("With --copy-database: the database to copy into.",
                                                   "与 --copy-database 一起使用：复制到的数据库。"),
                                 QStringLiteral("[TO]"));

    CommandLine result;
    result.helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        result.error = unknown.isEmpty()
                           ? parser.errorText()
                           : inMessageLanguage("unknown option '%1'", "未知选项“%1”").arg(unknown.first());
        return result;
    }
    result.showHelp = parser.isSet(help);
    result.showVersion = parser.isSet(version);
    result.database = parser.value(database);
    result.camera = parser.value(camera);
    if (result.camera != QLatin1String("device") && result.camera != QLatin1String("test-pattern"))
        result.error = inMessageLanguage("unknown camera '%1' (device or test-pattern)",
                                         "未知的摄像头“%1”（应为 device 或 test-pattern）")
                           .arg(result.camera);
    result.initDatabase = parser.isSet(init);
    result.group = parser.value(group);
    result.backupFile = parser.value(backup);
    result.force = parser.isSet(force);
    const bool exporting = parser.isSet(exportPdf);
    if (exporting)
        result.exportSerialNo = parser.value(exportPdf);
    result.importMdbFile = parser.value(importMdb);
    result.importCheckOnly = parser.isSet(check);
    result.mdbCharset = parser.value(charset);
    const QString badPhotosValue = parser.value(badPhotos);
    result.skipBadPhotos = badPhotosValue == QLatin1String("skip");
    result.copyFrom = parser.value(copy);
    result.skipExisting = parser.isSet(skipExisting);
    const bool copying = parser.isSet(copy);
    result.rebuildSearchKeys = parser.isSet(rebuildKeys);
    result.upgradeDatabase = parser.isSet(upgrade);
    result.checkDatabase = parser.isSet(checkKeys);
    const QStringList positional = parser.positionalArguments();

    QString error = bothGiven(QStringLiteral("--export-pdf"), exporting, QStringLiteral("--init-database"),
                              result.initDatabase);
    if (error.isEmpty())
        error = bothGiven(QStringLiteral("--backup"), parser.isSet(backup), QStringLiteral("--init-database"),
                          result.initDatabase);
    if (error.isEmpty())
        error = bothGiven(QStringLiteral("--backup"), parser.isSet(backup), QStringLiteral("--export-pdf"),
                          exporting);
    if (!error.isEmpty())
        result.error = error;
    else if (parser.isSet(group) && !result.initDatabase)
        result.error =
            inMessageLanguage("--group goes with --init-database", "--group 只能与 --init-database 一起使用");
    else if (result.force && !parser.isSet(backup))
        result.error = inMessageLanguage("--force goes with --backup", "--force 只能与 --backup 一起使用");
    else if (int(exporting) + int(result.initDatabase) + int(copying) + int(parser.isSet(importMdb)) +
                 int(parser.isSet(backup)) + int(result.rebuildSearchKeys) + int(result.upgradeDatabase) +
                 int(result.checkDatabase) >
             1)
        result.error = inMessageLanguage(
            "Give only one of --init-database, --export-pdf, --backup, --import-mdb, --copy-database, "
            "--rebuild-search-keys, --upgrade-database and --check-database",
            "--init-database、--export-pdf、--backup、--import-mdb、--copy-database、--rebuild-search-keys、"
            "--upgrade-database 和 --check-database 只能选一个");
    else if ((result.importCheckOnly || parser.isSet(charset) || parser.isSet(badPhotos)) &&
             !parser.isSet(importMdb))
        result.error = inMessageLanguage("--check, --charset and --bad-photos go with --import-mdb",
                                         "--check、--charset 和 --bad-photos 只能与 --import-mdb 一起使用");
    else if (parser.isSet(badPhotos) && badPhotosValue != QLatin1String("keep") && !result.skipBadPhotos)
        result.error = inMessageLanguage("unknown --bad-photos '%1' (keep or skip)",
                                         "未知的 --bad-photos 值“%1”（应为 keep 或 skip）")
                           .arg(badPhotosValue);
    else if (result.skipExisting && !copying)
        result.error = inMessageLanguage("--skip-existing goes with --copy-database",
                                         "--skip-existing 只能与 --copy-database 一起使用");
    else if (copying && positional.size() != 1)
        result.error =
            inMessageLanguage("--copy-database needs the source and the target: --copy-database FROM TO",
                              "--copy-database 需要源数据库和目标数据库：--copy-database FROM TO");
    else if (copying)
        result.copyTo = positional.first();
    else if (exporting && positional.size() != 1)
        result.error = inMessageLanguage(
            "--export-pdf needs the serial number and the PDF file: --export-pdf SERIALNO FILE",
            "--export-pdf 需要体检编号和 PDF 文件：--export-pdf SERIALNO FILE");
    else if (exporting)
        result.exportFile = positional.first();
    else if (result.initDatabase && positional.size() == 1)
        result.initTarget = positional.first();
    else if (!positional.isEmpty())
        result.error = inMessageLanguage("unexpected argument '%1'", "多余的参数“%1”")
                           .arg(positional.join(QLatin1Char(' ')));
    return result;
}

bool isConsoleCommand(const CommandLine& commandLine)
{
    return commandLine.initDatabase || commandLine.showHelp || commandLine.showVersion ||
           !commandLine.error.isEmpty() || !commandLine.exportFile.isEmpty() ||
           !commandLine.importMdbFile.isEmpty() || !commandLine.copyTo.isEmpty() ||
           !commandLine.backupFile.isEmpty() || commandLine.rebuildSearchKeys ||
           commandLine.upgradeDatabase || commandLine.checkDatabase;
}

bool isPdfExport(const CommandLine& commandLine)
{
    return !commandLine.exportFile.isEmpty() && commandLine.error.isEmpty() && !commandLine.showHelp &&
           !commandLine.showVersion;
}

} // namespace tervalo::app
