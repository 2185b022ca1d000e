// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QTranslator>
#include <optional>

namespace tervalo::app {

namespace {

// The parser's own words (headings of the help, its error texts) in Chinese,
// for as long as one parse takes.
class ChineseParserTexts : public QTranslator
{
  public:
    // Installs itself, so the Chinese texts apply from construction to destruction. Without an
    // application object there is nothing to install on, and the parser's words stay English.
    ChineseParserTexts()
    {
        if (QCoreApplication::instance())
            QCoreApplication::installTranslator(this);
    }
    // The application holds only a pointer to an installed translator and does not own it, so it
    // is taken out here, when the parse is over.
    ~ChineseParserTexts() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::removeTranslator(this);
    }
    // No catalogue file is loaded, so the base class would report an empty translator; the texts
    // come from translate() below.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // A null string tells Qt that this translator has no answer: it asks the next one and in
        // the end uses the source text. Other classes' texts are therefore left alone.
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
        // The key must match Qt's source text to the letter. A text that is not in the table gives
        // a null string and so falls through in the same way.
        return texts.value(sourceText);
    }
};

// The first variable that is not empty wins, and an empty one counts as unset: with LC_ALL empty,
// LC_MESSAGES=en_US and LANG=zh_CN the result is en_US.
QString messageLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Returns the message only when both options are set, else an empty string, so that callers can
// chain several checks and stop at the first text.
QString bothGiven(const QString& a, bool aSet, const QString& b, bool bSet)
{
    if (aSet && bSet)
        return inMessageLanguage("%1 and %2 cannot be given together", "%1 和 %2 不能同时使用").arg(a, b);
    return {};
}

// The values serve as indexes: OptionParser::name() looks up m_names by them. A new option must
// therefore take the same place here and in the Options table.
enum class Option {
    Help,
    Version,
    Database,
    InitDatabase,
    Group,
    Backup,
    Force,
    Camera,
    ExportPdf,
    ImportMdb,
    Check,
    Charset,
    BadPhotos,
    CopyDatabase,
    SkipExisting,
    RebuildSearchKeys,
    UpgradeDatabase,
    CheckDatabase,
    Statistics,
    By,
    Split,
};

// One row of the option table. The parser's constructor turns each row into a QCommandLineOption,
// choosing one of the two descriptions by the message language.
struct OptionText
{
    Option option;
    // The last name is the one used for look-ups: "h,help" is stored as "help".
    const char* names; // comma-separated
    const char* english;
    const char* chinese;
    const char* valueName = nullptr; // none: the option takes no value
    // Returned by value() when the option is not given, while isSet() stays false; without a
    // default value() is then empty.
    const char* defaultValue = nullptr;
};

// Every option, in the order of Option, which is the order the help lists them.
const OptionText Options[] = {
    {Option::Help, "h,help", "Show this help and exit.", "显示本帮助后退出。"},
    {Option::Version, "version", "Show the version and exit.", "显示版本后退出。"},
    {Option::Database, "database",
     "The examination database: an SQLite file, or postgresql://user@host:port/dbname (no password: use "
     "~/.pgpass or a service file). Overrides TERVALO_DATABASE and the configuration files.",
     "体检数据库：SQLite 文件，或 postgresql://用户@主机:端口/数据库名（不含密码：密码放在 ~/.pgpass "
     "或服务文件中）。优先于 TERVALO_DATABASE 和配置文件。",
     "PATH|URL"},
    {Option::InitDatabase, "init-database",
     "Create an empty examination database at PATH|URL (or at the database location) and exit; an existing "
     "table is left alone.",
     "在 PATH|URL（未给出时在所用数据库位置）创建空的体检数据库后退出；已有的体检记录表不做改动。"},
    {Option::Group, "group",
     "With --init-database: share the new SQLite file with the accounts of group NAME (folder and file "
     "group-writable, folder setgid).",
     "与 --init-database 一起使用：新的 SQLite 文件供 NAME 组的各账户共用（文件夹和文件组可写，文件夹设 "
     "setgid）。",
     "NAME"},
    {Option::Backup, "backup",
     "Write a consistent copy of the SQLite database to FILE while the program may be running, check it and "
     "exit. For PostgreSQL it shows the pg_dump command to use.",
     "把 SQLite 数据库的一致副本写入 FILE（程序运行时也可），检查后退出。PostgreSQL 数据库则显示应使用的 "
     "pg_dump 命令。",
     "FILE"},
    {Option::Force, "force", "With --backup: replace an existing FILE.",
     "与 --backup 一起使用：覆盖已有的 FILE。"},
    {Option::Camera, "camera",
     "The camera: \"device\" (the first video input, the default) or \"test-pattern\" (a moving picture, for "
     "trying the program without a camera).",
     "摄像头：\"device\"（第一个视频输入，默认）或 \"test-pattern\"（活动测试图像，用于没有摄像头时试用）。",
     "KIND", "device"},
    {Option::ExportPdf, "export-pdf",
     "Write the examination form of the record(s) with serial number SERIALNO to the PDF file FILE and exit, "
     "without a window.",
     "把体检编号为 SERIALNO 的记录的体检表写入 PDF 文件 FILE 后退出，不打开窗口。", "SERIALNO"},
    {Option::ImportMdb, "import-mdb",
     "Add the records of the table tblTervalo in the Access database FILE (an .mdb file) to the database and "
     "exit; needs mdbtools. Prints a report.",
     "把 Access 数据库 FILE（.mdb 文件）中 tblTervalo 表的记录加入数据库后退出；需要 "
     "mdbtools。会打印一份报告。",
     "FILE"},
    {Option::Check, "check",
     "With --import-mdb: read and validate everything, print the report, write nothing.",
     "与 --import-mdb 一起使用：读取并检查全部记录，打印报告，不写入任何内容。"},
    {Option::Charset, "charset",
     "With --import-mdb: code page of the text in an old Jet 3 file, such as GBK or BIG5 (default: the code "
     "page the file names itself).",
     "与 --import-mdb 一起使用：旧 Jet 3 文件中文字的代码页，例如 GBK 或 "
     "BIG5（默认使用文件自身记载的代码页）。",
     "NAME"},
    {Option::BadPhotos, "bad-photos",
     "With --import-mdb: what becomes of a record whose photo is empty or neither a JPEG nor a BMP: \"keep\" "
     "(the default) imports it without the photo, \"skip\" leaves it out; the report lists each.",
     "与 --import-mdb 一起使用：照片为空或既不是 JPEG 也不是 BMP 的记录如何处理：\"keep\"（默认）导入记录但"
     "不含照片，\"skip\" 跳过该记录；报告逐条列出。",
     "keep|skip"},
    {Option::CopyDatabase, "copy-database",
     "Copy every record from FROM to TO (each a PATH|URL; TO made by --init-database and empty), verify the "
     "copy and exit.",
     "把 FROM 中的全部记录复制到 TO（均为 PATH|URL；TO 须由 --init-database 建立且为空），核对副本后退出。",
     "FROM"},
    {Option::SkipExisting, "skip-existing",
     "With --copy-database: complete a copy into a target that holds records already, leaving out serial "
     "numbers it has.",
     "与 --copy-database 一起使用：补全已有部分记录的目标数据库，跳过其中已有的体检编号。"},
    {Option::RebuildSearchKeys, "rebuild-search-keys",
     "Make the quick find's search keys of the database anew from its records and exit.",
     "根据数据库中的体检记录重新建立快速查找所用的索引后退出。"},
    {Option::UpgradeDatabase, "upgrade-database",
     "Bring the database's own tables, triggers and search keys up to this version (as their owner) and "
     "exit.",
     "把数据库的表、触发器和查找索引升级到本程序的版本（须由其所有者运行）后退出。"},
    {Option::CheckDatabase, "check-database",
     "Compare the quick find's keys and the change log with the records, mend the keys and exit.",
     "核对快速查找索引和修改记录是否与体检记录一致，修复索引后退出。"},
    {Option::Statistics, "statistics",
     "Count the examinations from FROM to TO (dates as YYYY-MM-DD, both included) by period and print the "
     "table as CSV for Excel (UTF-8) on standard output, then exit.",
     "统计从 FROM 到 TO（日期格式为 YYYY-MM-DD，含首尾两天）各时间段的体检人数，以 CSV 表格（UTF-8，可用 "
     "Excel 打开）输出到标准输出后退出。",
     "FROM"},
    {Option::By, "by", "With --statistics: one row per day, ISO week, month (the default) or year.",
     "与 --statistics 一起使用：每行一天（day）、一周（week，ISO 周）、一月（month，默认）或一年（year）。",
     "day|week|month|year", "month"},
    {Option::Split, "split",
     "With --statistics: one column per sex, conclusion or employer (the ten most frequent, then the others "
     "and the blank ones).",
     "与 --statistics 一起使用：按性别（sex）、体检结论（result）或单位（employer）分列（最多的十项，其余归入"
     "“其他”，空白归入“（空白）”）。",
     "sex|result|employer"},
};

// The words of --by and --split.
const std::pair<const char*, statistics::Grouping> GroupingWords[] = {
    {"day", statistics::Grouping::Day},
    {"week", statistics::Grouping::Week},
    {"month", statistics::Grouping::Month},
    {"year", statistics::Grouping::Year},
};
const std::pair<const char*, statistics::Split> SplitWords[] = {
    {"sex", statistics::Split::Sex},
    {"result", statistics::Split::Result},
    {"employer", statistics::Split::Employer},
};

// Compares whole words and is case-sensitive: "month" finds Grouping::Month, "Month" gives
// nullopt. The array is taken by reference so that its length is known to the loop.
template <typename Value, size_t N>
std::optional<Value> wordValue(const std::pair<const char*, Value> (&words)[N], const QString& word)
{
    for (const auto& [text, value] : words) {
        if (word == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

// A date as YYYY-MM-DD, and one that exists; invalid otherwise.
QDate dateArgument(const QString& text)
{
    // The pattern checks the form and fromString() the calendar: 2026-2-3 fails the first, while
    // 2026-02-30 passes it and still comes back as an invalid date.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return form.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
}

// The parser, with every option of the table and the positional arguments.
class OptionParser
{
  public:
    OptionParser();

    QCommandLineParser& parser() { return m_parser; }
    // Needs a finished parse() on parser(), as value() does. It tells whether the user gave the
    // option; a default does not count.
    bool isSet(Option option) const { return m_parser.isSet(name(option)); }
    QString value(Option option) const { return m_parser.value(name(option)); }

  private:
    // Works only while m_names has one entry for each Option in the enum's order, which the
    // constructor builds.
    const QString& name(Option option) const { return m_names.at(qsizetype(option)); }

    QCommandLineParser m_parser;
    QStringList m_names; // one name of each option, in the order of Option
};

// Builds the parser and the list of look-up names in one pass over the table, so the two cannot
// get out of step. The texts are chosen here, once, in the language in force at construction.
OptionParser::OptionParser()
{
    m_parser.setApplicationDescription(inMessageLanguage(
        "Tervalo: registration of pre-employment medical examinations.\n"
        "Without options it opens the entry window on the database found as described below.",
        "Tervalo：入职体检登记。\n不带选项时打开录入窗口，所用数据库按下文顺序查找。"));
    for (const OptionText& text : Options) {
        // Checked before the row's name is appended: the first row must be Help (0) while the list
        // is empty, the second Version (1) with one name in it. Builds without assertions do not
        // check this, and a misplaced row would make isSet() and value() answer for another
        // option.
        Q_ASSERT(qsizetype(text.option) == m_names.size());
        QCommandLineOption option(QString::fromLatin1(text.names).split(QLatin1Char(',')),
                                  inMessageLanguage(text.english, text.chinese));
        if (text.valueName)
            option.setValueName(QString::fromLatin1(text.valueName));
        if (text.defaultValue)
            option.setDefaultValue(QString::fromLatin1(text.defaultValue));
        m_names << option.names().constLast();
        m_parser.addOption(option);
    }
    // These three entries only feed the help text. QCommandLineParser does not check how many
    // arguments are given or which option they belong to; placeArguments() does that.
    m_parser.addPositionalArgument(QStringLiteral("PATH|URL"),
                                   inMessageLanguage("With --init-database: where to create it.",
                                                     "与 --init-database 一起使用：创建位置。"),
                                   QStringLiteral("[PATH|URL]"));
    m_parser.addPositionalArgument(QStringLiteral("FILE"),
                                   inMessageLanguage("With --export-pdf: the PDF file to write.",
                                                     "与 --export-pdf 一起使用：要写的 PDF 文件。"),
                                   QStringLiteral("[FILE]"));
    m_parser.addPositionalArgument(
        QStringLiteral("TO"),
        inMessageLanguage(
            "With --copy-database: the database to copy into; with --statistics: the last date.",
            "与 --copy-database 一起使用：复制到的数据库；与 --statistics 一起使用：结束日期。"),
        QStringLiteral("[TO]"));
}

// Copies the options into the result without asking whether they go together; the conflict checks
// run afterwards. The fields are therefore filled even when the command line is then refused, and
// a caller has to look at the error first.
void readValues(const OptionParser& options, CommandLine& result)
{
    result.showHelp = options.isSet(Option::Help);
    result.showVersion = options.isSet(Option::Version);
    result.database = options.value(Option::Database);
    result.camera = options.value(Option::Camera);
    // Without --camera the value is the default "device", which passes, so only a word the user
    // typed can fail here. The text goes straight into the result, where parseCommandLine() may
    // replace it.
    if (result.camera != QLatin1String("device") && result.camera != QLatin1String("test-pattern"))
        result.error = inMessageLanguage("unknown camera '%1' (device or test-pattern)",
                                         "未知的摄像头“%1”（应为 device 或 test-pattern）")
                           .arg(result.camera);
    result.initDatabase = options.isSet(Option::InitDatabase);
    result.group = options.value(Option::Group);
    result.backupFile = options.value(Option::Backup);
    result.force = options.isSet(Option::Force);
    // Assigned only when the option is given; otherwise the field stays as CommandLine created it,
    // apart from a serial number that was given.
    if (options.isSet(Option::ExportPdf))
        result.exportSerialNo = options.value(Option::ExportPdf);
    result.importMdbFile = options.value(Option::ImportMdb);
    result.importCheckOnly = options.isSet(Option::Check);
    result.mdbCharset = options.value(Option::Charset);
    // Only "skip" turns this on; without the option the photo rule is "keep". A word that is
    // neither is refused later by importOrCopyConflict().
    result.skipBadPhotos = options.value(Option::BadPhotos) == QLatin1String("skip");
    result.copyFrom = options.value(Option::CopyDatabase);
    result.skipExisting = options.isSet(Option::SkipExisting);
    result.rebuildSearchKeys = options.isSet(Option::RebuildSearchKeys);
    result.upgradeDatabase = options.isSet(Option::UpgradeDatabase);
    result.checkDatabase = options.isSet(Option::CheckDatabase);
    result.statistics = options.isSet(Option::Statistics);
}

// Why the commands given do not go together, or empty.
QString commandConflict(const OptionParser& options)
{
    const bool exporting = options.isSet(Option::ExportPdf);
    const bool initializing = options.isSet(Option::InitDatabase);
    const bool backingUp = options.isSet(Option::Backup);
    // These three pairs get a message that names just the two options. Each check runs only while
    // no conflict has been found, so the first one is reported.
    QString error =
        bothGiven(QStringLiteral("--export-pdf"), exporting, QStringLiteral("--init-database"), initializing);
    if (error.isEmpty())
        error =
            bothGiven(QStringLiteral("--backup"), backingUp, QStringLiteral("--init-database"), initializing);
    if (error.isEmpty())
        error = bothGiven(QStringLiteral("--backup"), backingUp, QStringLiteral("--export-pdf"), exporting);
    if (!error.isEmpty())
        return error;
    if (options.isSet(Option::Group) && !initializing)
        return inMessageLanguage("--group goes with --init-database",
                                 "--group 只能与 --init-database 一起使用");
    if (options.isSet(Option::Force) && !backingUp)
        return inMessageLanguage("--force goes with --backup", "--force 只能与 --backup 一起使用");
    // Counts the commands for all other combinations: --backup with --check-database passes the
    // pairs above, makes 2 here and gets the general message. None at all is allowed. A new
    // command has to be added both to this list and to the message.
    int commands = 0;
    for (const Option command :
         {Option::ExportPdf, Option::InitDatabase, Option::CopyDatabase, Option::ImportMdb, Option::Backup,
          Option::RebuildSearchKeys, Option::UpgradeDatabase, Option::CheckDatabase, Option::Statistics})
        commands += int(options.isSet(command));
    if (commands > 1)
        return inMessageLanguage(
            "Give only one of --init-database, --export-pdf, --backup, --import-mdb, --copy-database, "
            "--rebuild-search-keys, --upgrade-database, --check-database and --statistics",
            "--init-database、--export-pdf、--backup、--import-mdb、--copy-database、--rebuild-search-keys、"
            "--upgrade-database、--check-database 和 --statistics 只能选一个");
    return {};
}

// Why the import's or the copy's own options are wrong, or empty.
QString importOrCopyConflict(const OptionParser& options)
{
    // Remembered because --bad-photos has no default: when it is absent its value is empty, and
    // the check of the words below would refuse it.
    const bool badPhotos = options.isSet(Option::BadPhotos);
    // Whether the options belong to the command is asked before their values, so --bad-photos
    // without --import-mdb gets this message even when its word is unknown too.
    if ((options.isSet(Option::Check) || options.isSet(Option::Charset) || badPhotos) &&
        !options.isSet(Option::ImportMdb))
        return inMessageLanguage("--check, --charset and --bad-photos go with --import-mdb",
                                 "--check、--charset 和 --bad-photos 只能与 --import-mdb 一起使用");
    const QString badPhotosValue = options.value(Option::BadPhotos);
    if (badPhotos && badPhotosValue != QLatin1String("keep") && badPhotosValue != QLatin1String("skip"))
        return inMessageLanguage("unknown --bad-photos '%1' (keep or skip)",
                                 "未知的 --bad-photos 值“%1”（应为 keep 或 skip）")
            .arg(badPhotosValue);
    if (options.isSet(Option::SkipExisting) && !options.isSet(Option::CopyDatabase))
        return inMessageLanguage("--skip-existing goes with --copy-database",
                                 "--skip-existing 只能与 --copy-database 一起使用");
    return {};
}

// Why the statistics' own options are given without the command, or empty.
QString statisticsConflict(const OptionParser& options)
{
    // Has to ask isSet(), not the value: --by has the default "month" and is never empty when left
    // out.
    if ((options.isSet(Option::By) || options.isSet(Option::Split)) && !options.isSet(Option::Statistics))
        return inMessageLanguage("--by and --split go with --statistics",
                                 "--by 和 --split 只能与 --statistics 一起使用");
    return {};
}

// Reads the dates, the grouping and the split of --statistics into the
// request; returns why they are wrong, or empty.
QString readStatistics(const OptionParser& options, const QStringList& positional, CommandLine& result)
{
    // FROM is the value of --statistics itself and TO the one positional argument: "--statistics
    // 2026-01-01 2026-01-31" leaves a single positional. The count is checked first because
    // first() below needs a list that is not empty.
    if (positional.size() != 1)
        return inMessageLanguage("--statistics needs the first and the last date: --statistics FROM TO",
                                 "--statistics 需要开始日期和结束日期：--statistics FROM TO");
    statistics::StatisticsRequest& request = result.statisticsRequest;
    // Both dates are checked before either is stored, the first one first, so the message names
    // the earlier of two wrong dates.
    for (const QString& text : {options.value(Option::Statistics), positional.first()}) {
        if (!dateArgument(text).isValid())
            return inMessageLanguage("'%1' is no date: give dates as YYYY-MM-DD, such as 2026-12-14",
                                     "“%1”不是日期：日期格式应为 YYYY-MM-DD，例如 2026-12-14")
                .arg(text);
    }
    request.from = dateArgument(options.value(Option::Statistics));
    request.to = dateArgument(positional.first());
    // Equal dates pass: with both ends included they mean a single day.
    if (request.from > request.to)
        return inMessageLanguage("the first date %1 is after the last date %2", "开始日期 %1 晚于结束日期 %2")
            .arg(request.from.toString(Qt::ISODate), request.to.toString(Qt::ISODate));
    // When --by is left out its default "month" is looked up like a typed word, so nothing found
    // always means an unknown word.
    const auto grouping = wordValue(GroupingWords, options.value(Option::By));
    if (!grouping)
        return inMessageLanguage("unknown --by '%1' (day, week, month or year)",
                                 "未知的 --by 值“%1”（应为 day、week、month 或 year）")
            .arg(options.value(Option::By));
    request.grouping = *grouping;
    // --split has no default, so without it the request keeps the split it was created with.
    if (options.isSet(Option::Split)) {
        const auto split = wordValue(SplitWords, options.value(Option::Split));
        if (!split)
            return inMessageLanguage("unknown --split '%1' (sex, result or employer)",
                                     "未知的 --split 值“%1”（应为 sex、result 或 employer）")
                .arg(options.value(Option::Split));
        request.split = *split;
    }
    return {};
}

// Gives the positional arguments to the command they belong to; returns why
// they do not fit it, or empty.
QString placeArguments(const OptionParser& options, const QStringList& positional, CommandLine& result)
{
    // Each branch relies on the earlier checks: commandConflict() has made sure that at most one
    // command is set, so the order of the branches does not decide between commands.
    if (options.isSet(Option::Statistics))
        return readStatistics(options, positional, result);
    if (options.isSet(Option::CopyDatabase)) {
        if (positional.size() != 1)
            return inMessageLanguage(
                "--copy-database needs the source and the target: --copy-database FROM TO",
                "--copy-database 需要源数据库和目标数据库：--copy-database FROM TO");
        result.copyTo = positional.first();
    } else if (options.isSet(Option::ExportPdf)) {
        if (positional.size() != 1)
            return inMessageLanguage(
                "--export-pdf needs the serial number and the PDF file: --export-pdf SERIALNO FILE",
                "--export-pdf 需要体检编号和 PDF 文件：--export-pdf SERIALNO FILE");
        // The serial number was stored by readValues(); only the file comes from the positional
        // arguments.
        result.exportFile = positional.first();
    } else if (result.initDatabase && positional.size() == 1) {
        // The place is optional here. With no argument initTarget is left alone; with two this
        // branch does not match and the next one refuses both.
        result.initTarget = positional.first();
    } else if (!positional.isEmpty()) {
        // All arguments are named together: "a b" for two of them, not just the surplus one.
        return inMessageLanguage("unexpected argument '%1'", "多余的参数“%1”")
            .arg(positional.join(QLatin1Char(' ')));
    }
    return {};
}

} // namespace

// Looks at the start of the locale only, so zh_CN.UTF-8 and zh_TW both count as Chinese, while C
// or no locale at all gives English. The environment is read anew at each call.
bool chineseMessages()
{
    return messageLocale().startsWith(QLatin1String("zh"));
}

// Both texts must be UTF-8. Placeholders such as %1 are left in place for the caller's arg(), so
// the two versions need the same ones.
QString inMessageLanguage(const char* english, const char* chinese)
{
    return chineseMessages() ? QString::fromUtf8(chinese) : QString::fromUtf8(english);
}

QString tryHelpLine()
{
    return inMessageLanguage("Try 'tervalo --help' for more information.",
                             "请运行“tervalo --help”查看用法。");
}

// Never prints or exits: whatever is wrong comes back as text in the result's error. The parser's
// own check comes first, then the rules between options, then the positional arguments.
CommandLine parseCommandLine(const QStringList& arguments)
{
    // Has to live until the function returns, since both helpText() and errorText() are translated
    // through it. It is built in place inside the optional because a QObject cannot be copied.
    std::optional<ChineseParserTexts> parserTexts;
    if (chineseMessages())
        parserTexts.emplace();
    OptionParser options;
    QCommandLineParser& parser = options.parser();
    CommandLine result;
    // Taken before parsing, so the help is there even when the command line turns out to be wrong.
    result.helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // Unknown options get a message of their own, for the first one only. Other failures, such
        // as a missing value, use the parser's text, which ChineseParserTexts has translated where
        // needed.
        result.error = unknown.isEmpty()
                           ? parser.errorText()
                           : inMessageLanguage("unknown option '%1'", "未知选项“%1”").arg(unknown.first());
        return result;
    }
    // Must come before placeArguments(), which reads result.initDatabase, and before the final
    // error is stored, since it may set a camera error of its own.
    readValues(options, result);
    QString error = commandConflict(options);
    if (error.isEmpty())
        error = importOrCopyConflict(options);
    if (error.isEmpty())
        error = statisticsConflict(options);
    // Comes last because it assumes a single command whose options fit it. Each step is skipped
    // once an error is found, so the user is told one problem at a time.
    if (error.isEmpty())
        error = placeArguments(options, parser.positionalArguments(), result);
    // A wrong camera is told only when nothing else is wrong.
    if (!error.isEmpty())
        result.error = error;
    return result;
}

bool isConsoleCommand(const CommandLine& commandLine)
{
    // An error counts as well as a command. Exports and copies are recognised by their target,
    // which placeArguments() fills in; if the number of arguments is wrong the target stays empty
    // and the error makes the result true instead.
    return commandLine.initDatabase || commandLine.showHelp || commandLine.showVersion ||
           !commandLine.error.isEmpty() || !commandLine.exportFile.isEmpty() ||
           !commandLine.importMdbFile.isEmpty() || !commandLine.copyTo.isEmpty() ||
           !commandLine.backupFile.isEmpty() || commandLine.rebuildSearchKeys ||
           commandLine.upgradeDatabase || commandLine.checkDatabase || commandLine.statistics;
}

// Narrower than isConsoleCommand(): "--export-pdf 12 a.pdf --help" is a console command but no
// export, because the help takes precedence, and so do --version and an error.
bool isPdfExport(const CommandLine& commandLine)
{
    return !commandLine.exportFile.isEmpty() && commandLine.error.isEmpty() && !commandLine.showHelp &&
           !commandLine.showVersion;
}

} // namespace tervalo::app
