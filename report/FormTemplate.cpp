// SPDX-License-Identifier: GPL-3.0-or-later

#include "FormTemplate.h"

#include "store/Schema.h"
#include "store/StoreError.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

// The resource lives in a static library: nothing would pull it in otherwise.
static void initReportResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so the function holding it sits at global
    // scope, ahead of tervalo::report. standard() calls it before it opens the built-in form.
    Q_INIT_RESOURCE(report);
}

namespace tervalo::report {

namespace {

// The form's fixed set of elements: 97 text boxes, 59 lines, the frame and the
// photo. A template lacking one of them, or holding another, is not the
// examination form; so the counts are checked by name and kind.
constexpr int TextBoxCount = 97;
// The lines are numbered from 2, so 59 of them run from line2 to line60.
constexpr int LineCount = 59;
constexpr const char* FrameName = "frame";

// One entry of the fixed set: readElements compares both the name and the kind with what the
// template holds.
struct ExpectedElement
{
    QString name;
    ElementKind kind;
};

// Builds text1 to text97, the frame, line2 to line60 and the photo: 97 + 1 + 59 + 1 = 158 entries.
// readElements uses the list twice, to look up kinds and then to find missing names in this order.
std::vector<ExpectedElement> expectedElements()
{
    std::vector<ExpectedElement> expected;
    for (int i = 1; i <= TextBoxCount; ++i)
        expected.push_back({QStringLiteral("text%1").arg(i), ElementKind::Text});
    expected.push_back({QString::fromLatin1(FrameName), ElementKind::Rectangle});
    // The upper bound is LineCount + 1 because counting begins at 2; stopping at LineCount would
    // drop line60.
    for (int i = 2; i <= LineCount + 1; ++i)
        expected.push_back({QStringLiteral("line%1").arg(i), ElementKind::Line});
    expected.push_back({QStringLiteral("photo"), ElementKind::Picture});
    return expected;
}

// Gives the wording used when an element has the wrong kind. The return after the switch only
// serves a value outside the enumeration.
QString kindName(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Text:
        return QStringLiteral("文本框");
    case ElementKind::Line:
        return QStringLiteral("线条");
    case ElementKind::Rectangle:
        return QStringLiteral("矩形");
    case ElementKind::Picture:
        return QStringLiteral("图片");
    }
    return {};
}

// Typed access to the JSON in which a wrong type ends in fail(), so callers use the results
// without further checks. A missing key yields an undefined QJsonValue, which fails the same type
// test as a value of the wrong type.
class Reader
{
  public:
    explicit Reader(QString origin) : m_origin(std::move(origin)) {}

    // Being noreturn matters to the callers: code after a failed check may rely on the condition,
    // and namedValue can end in this call without returning a value.
    [[noreturn]] void fail(const QString& what) const
    {
        throw TemplateError(m_origin + QStringLiteral("：") + what);
    }

    QJsonObject object(const QJsonObject& parent, const char* key, const QString& where) const
    {
        const QJsonValue v = parent.value(QLatin1String(key));
        if (!v.isObject())
            fail(QStringLiteral("%1：“%2”应为对象").arg(where, QLatin1String(key)));
        return v.toObject();
    }

    QJsonArray array(const QJsonObject& parent, const char* key, const QString& where) const
    {
        const QJsonValue v = parent.value(QLatin1String(key));
        if (!v.isArray())
            fail(QStringLiteral("%1：“%2”应为列表").arg(where, QLatin1String(key)));
        return v.toArray();
    }

    QString string(const QJsonObject& parent, const char* key, const QString& where) const
    {
        const QJsonValue v = parent.value(QLatin1String(key));
        if (!v.isString())
            fail(QStringLiteral("%1：“%2”应为文字").arg(where, QLatin1String(key)));
        return v.toString();
    }

    // JSON numbers arrive as doubles, so a whole number is recognised by surviving the round trip
    // through int: 12.0 gives 12, while 12.5 becomes 12, differs and fails. Zero is accepted,
    // negative numbers are not.
    int whole(const QJsonValue& v, const QString& where) const
    {
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d != static_cast<double>(static_cast<int>(d)))
            fail(QStringLiteral("%1 应为不小于 0 的整数").arg(where));
        return static_cast<int>(d);
    }

    // A missing key passes an undefined value on, which the overload above refuses as not a
    // number; the key is put into the message here.
    int whole(const QJsonObject& parent, const char* key, const QString& where) const
    {
        return whole(parent.value(QLatin1String(key)),
                     QStringLiteral("%1：“%2”").arg(where, QLatin1String(key)));
    }

    bool flag(const QJsonObject& parent, const char* key, const QString& where) const
    {
        const QJsonValue v = parent.value(QLatin1String(key));
        if (!v.isBool())
            fail(QStringLiteral("%1：“%2”应为 true 或 false").arg(where, QLatin1String(key)));
        return v.toBool();
    }

    const QString& origin() const { return m_origin; }

  private:
    QString m_origin;
};

// `{Name}`: the value of the column Name; everything else is printed as written.
TextLinePieces parseLine(const Reader& r, const QString& line, const FormBand& band, const QString& where)
{
    // "No. {Code} kg" becomes three pieces: the literal "No. ", the column Code and the literal "
    // kg". An empty line gives no pieces, and a '}' with no '{' before it stays literal text.
    TextLinePieces pieces;
    qsizetype pos = 0;
    while (pos < line.size()) {
        const qsizetype open = line.indexOf(QLatin1Char('{'), pos);
        if (open < 0) {
            pieces.push_back({line.mid(pos), {}});
            break;
        }
        // Adjacent fields such as "{A}{B}" leave no text between them, so no empty literal is
        // stored.
        if (open > pos)
            pieces.push_back({line.mid(pos, open - pos), {}});
        const qsizetype close = line.indexOf(QLatin1Char('}'), open + 1);
        // An unclosed brace is turned into an empty column name, so it fails in the same test as
        // "{}". In "{A{B}" the name comes out as "A{B", which the test for a second '{' catches.
        const QString column = close < 0 ? QString() : line.mid(open + 1, close - open - 1);
        if (column.isEmpty() || column.contains(QLatin1Char('{')))
            r.fail(QStringLiteral("%1：字段写法不正确：“%2”").arg(where, line));
        // The header is not tied to a record, so it has no values from which a field could be
        // filled.
        if (band.kind != FormBand::Kind::Record)
            r.fail(
                QStringLiteral("%1：“{%2}”读取记录，但所在区 %3 不属于记录").arg(where, column, band.name));
        // A StoreError from the schema lookup is turned into a template fault that names the
        // element and the column. Blob columns are refused because a text box has no way to print
        // them.
        try {
            if (store::schema::column(column).kind == store::ColumnKind::Blob)
                r.fail(QStringLiteral("%1：字段“%2”不是文字").arg(where, column));
        } catch (const store::StoreError&) {
            r.fail(QStringLiteral("%1：字段“%2”不存在").arg(where, column));
        }
        pieces.push_back({{}, column});
        pos = close + 1;
    }
    return pieces;
}

// Two bands, known by name: "header" opens every page, "record" is printed once per record.
FormBand readBand(const Reader& r, const QJsonObject& o, int index)
{
    // Until the name has been read, a band can only be identified by position, counted from 1 in
    // messages; the sizes below are reported under the band's name.
    const QString where = QStringLiteral("第 %1 个区").arg(index + 1);
    FormBand band;
    band.name = r.string(o, "name", where);
    if (band.name == QLatin1String("header"))
        band.kind = FormBand::Kind::Header;
    else if (band.name == QLatin1String("record"))
        band.kind = FormBand::Kind::Record;
    else
        r.fail(QStringLiteral("%1：未知的区“%2”，只有 header 和 record").arg(where, band.name));
    band.widthSteps = r.whole(o, "width", band.name);
    band.heightSteps = r.whole(o, "height", band.name);
    return band;
}

// The value that `word` names in `words`; any other word fails, quoted after `unknown`.
template <typename T>
T namedValue(const Reader& r, const QString& word, std::initializer_list<std::pair<const char*, T>> words,
             const QString& unknown)
{
    // The comparison is exact, case included, and the first match wins.
    for (const auto& [name, value] : words) {
        if (word == QLatin1String(name))
            return value;
    }
    r.fail(QStringLiteral("%1“%2”").arg(unknown, word));
}

// Reads x, y, width and height in steps, relative to the band's origin, and requires the box to
// lie within its band.
StepBox readBox(const Reader& r, const QJsonObject& o, const FormBand& band, const QString& name)
{
    const QJsonArray box = r.array(o, "box", name);
    if (box.size() != 4)
        r.fail(QStringLiteral("%1：“box”应为 x、y、宽、高四个数").arg(name));
    const StepBox b{
        r.whole(box[0], name + QStringLiteral("：x")), r.whole(box[1], name + QStringLiteral("：y")),
        r.whole(box[2], name + QStringLiteral("：宽")), r.whole(box[3], name + QStringLiteral("：高"))};
    // whole() has already refused negative numbers, so only the right and bottom edges need
    // testing. Touching the edge is allowed: x 90 with width 10 fits a band of 100 steps, width 11
    // does not.
    if (b.x + b.width > band.widthSteps || b.y + b.height > band.heightSteps)
        r.fail(QStringLiteral("%1 超出所在区 %2（框 %3, %4, %5 × %6 步；区 %7 × %8 步）")
                   .arg(name, band.name)
                   .arg(b.x)
                   .arg(b.y)
                   .arg(b.width)
                   .arg(b.height)
                   .arg(band.widthSteps)
                   .arg(band.heightSteps));
    return b;
}

// Adds one entry to text and one to pieces for each line, even an empty one, so the same index
// means the same line in both lists.
void readTextLines(const Reader& r, const QJsonObject& o, const FormBand& band, FormElement& e)
{
    for (const QJsonValue& line : r.array(o, "text", e.name)) {
        if (!line.isString())
            r.fail(QStringLiteral("%1：“text”的每一行应为文字").arg(e.name));
        e.text << line.toString();
        e.pieces.push_back(parseLine(r, line.toString(), band, e.name));
    }
}

// Joins one horizontal and one vertical flag. Only left or centre and top or middle are accepted,
// the same combinations that PageItem documents.
Qt::Alignment readAlignment(const Reader& r, const QJsonObject& o, const QString& name)
{
    const Qt::Alignment h = namedValue<Qt::Alignment>(r, r.string(o, "horizontal", name),
                                                      {{"left", Qt::AlignLeft}, {"centre", Qt::AlignHCenter}},
                                                      name + QStringLiteral("：未知的水平对齐方式"));
    const Qt::Alignment v = namedValue<Qt::Alignment>(r, r.string(o, "vertical", name),
                                                      {{"top", Qt::AlignTop}, {"middle", Qt::AlignVCenter}},
                                                      name + QStringLiteral("：未知的垂直对齐方式"));
    return h | v;
}

void readFont(const Reader& r, const QJsonObject& o, FormElement& e)
{
    const QString where = e.name + QStringLiteral("：字体");
    const QJsonObject font = r.object(o, "font", e.name);
    e.fontFamily = r.string(font, "family", where);
    // A missing or non-numeric size becomes 0 and is then refused by the range test, whose limits
    // are exclusive: 0.5 passes, 0 and 200 do not.
    e.pointSize = font.value(QLatin1String("pointSize")).toDouble(0);
    if (!(e.pointSize > 0 && e.pointSize < 200))
        r.fail(QStringLiteral("%1：“pointSize”应为磅数").arg(where));
    e.bold = r.flag(font, "bold", where);
}

// The reverse of the rule for text fields: a picture must read a Blob column. Like them, it is
// confined to the record band.
void readPictureColumn(const Reader& r, const QJsonObject& o, const FormBand& band, FormElement& e)
{
    e.column = r.string(o, "column", e.name);
    const auto index = store::schema::indexOf(e.column);
    if (!index)
        r.fail(QStringLiteral("%1：字段“%2”不存在").arg(e.name, e.column));
    // fail() does not return, so the index is known to hold a value here.
    if (store::schema::Columns[static_cast<size_t>(*index)].kind != store::ColumnKind::Blob)
        r.fail(QStringLiteral("%1：字段“%2”不是图片").arg(e.name, e.column));
    if (band.kind != FormBand::Kind::Record)
        r.fail(QStringLiteral("%1 读取记录，但所在区 %2 不属于记录").arg(e.name, band.name));
}

// Reads the common part first, then the keys that belong to the kind; fields of other kinds keep
// their defaults. The band is needed to bound the box and to decide whether record values may be
// read. Whether this name should have this kind is checked by the caller afterwards.
FormElement readElement(const Reader& r, const QJsonObject& o, const FormBand& band, const QString& name)
{
    FormElement e;
    e.name = name;
    e.kind = namedValue<ElementKind>(r, r.string(o, "kind", name),
                                     {{"text", ElementKind::Text},
                                      {"line", ElementKind::Line},
                                      {"rectangle", ElementKind::Rectangle},
                                      {"picture", ElementKind::Picture}},
                                     name + QStringLiteral("：未知的元素类型"));
    e.box = readBox(r, o, band, name);
    switch (e.kind) {
    case ElementKind::Text:
        readTextLines(r, o, band, e);
        e.alignment = readAlignment(r, o, name);
        e.wrap = r.flag(o, "wrap", name);
        readFont(r, o, e);
        break;
    case ElementKind::Line:
        e.direction = namedValue<LineDirection>(
            r, r.string(o, "direction", name),
            {{"horizontal", LineDirection::Horizontal}, {"vertical", LineDirection::Vertical}},
            name + QStringLiteral("：未知的线条方向"));
        break;
    case ElementKind::Picture:
        readPictureColumn(r, o, band, e);
        break;
    // A rectangle has nothing to read beyond its box.
    case ElementKind::Rectangle:
        break;
    }
    return e;
}

// Edges count as inside, so a box equal to the outer one, or a line lying on its border, is
// contained.
bool contains(const StepBox& outer, const StepBox& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Separates broken JSON, reported with the parser's offset, from valid JSON whose top level is not
// an object, such as a list.
QJsonObject documentRoot(const Reader& r, const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        r.fail(
            QStringLiteral("第 %1 个字符处不是有效的 JSON：%2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        r.fail(QStringLiteral("表单应为 JSON 对象"));
    return document.object();
}

// Paper and margins are kept in tenths of a millimetre.
QSizeF readPaperSize(const Reader& r, const QJsonObject& root)
{
    const QJsonObject paper = r.object(root, "paper", QStringLiteral("表单"));
    if (r.string(paper, "orientation", QStringLiteral("纸张")) != QLatin1String("portrait"))
        r.fail(QStringLiteral("纸张：只能纵向打印"));
    // A width of 2100 in the template becomes 210.0 mm.
    return {r.whole(paper, "width", QStringLiteral("纸张")) / 10.0,
            r.whole(paper, "height", QStringLiteral("纸张")) / 10.0};
}

QMarginsF readMargins(const Reader& r, const QJsonObject& root)
{
    const QJsonObject margins = r.object(root, "margins", QStringLiteral("表单"));
    // QMarginsF takes left, top, right, bottom; the values must keep this order.
    return {r.whole(margins, "left", QStringLiteral("页边距")) / 10.0,
            r.whole(margins, "top", QStringLiteral("页边距")) / 10.0,
            r.whole(margins, "right", QStringLiteral("页边距")) / 10.0,
            r.whole(margins, "bottom", QStringLiteral("页边距")) / 10.0};
}

// The header band, then the record band: there are exactly these two, and
// both fit the printable area.
std::vector<FormBand> readBands(const Reader& r, const QJsonObject& root, const QSizeF& printable)
{
    // All bands are read before any is picked, so the template may list them in either order while
    // the result has a fixed one.
    const QJsonArray bands = r.array(root, "bands", QStringLiteral("表单"));
    std::vector<FormBand> read;
    for (qsizetype i = 0; i < bands.size(); ++i) {
        if (!bands[i].isObject())
            r.fail(QStringLiteral("第 %1 个区应为对象").arg(i + 1));
        read.push_back(readBand(r, bands[i].toObject(), static_cast<int>(i)));
    }
    std::vector<FormBand> ordered;
    // Scans the whole list instead of stopping at the first match, since that is how a duplicate
    // is noticed. The pointer stays valid because read no longer grows at this point.
    const auto takeBand = [&](const char* name, FormBand::Kind kind) {
        const FormBand* found = nullptr;
        for (const FormBand& b : read) {
            if (b.name != QLatin1String(name))
                continue;
            if (found)
                r.fail(QStringLiteral("区 %1 出现了两次").arg(QLatin1String(name)));
            found = &b;
        }
        if (!found || found->kind != kind)
            r.fail(QStringLiteral("缺少区 %1").arg(QLatin1String(name)));
        // Whole steps seldom land on tenths of a millimetre, hence the tolerance of 0.05 mm: 756
        // steps are 200.025 mm and still fit a printable width of 200 mm, while 757 steps, about
        // 200.29 mm, do not.
        if (stepsToMm(found->widthSteps) > printable.width() + 0.05)
            r.fail(QStringLiteral("区 %1 比可打印区域宽").arg(QLatin1String(name)));
        ordered.push_back(*found);
    };
    // The order of these two calls is what header() and recordBand() depend on: they return
    // m_bands[0] and m_bands[1].
    takeBand("header", FormBand::Kind::Header);
    takeBand("record", FormBand::Kind::Record);
    if (read.size() != 2)
        r.fail(QStringLiteral("表单有 %1 个区，只应有 header 和 record").arg(read.size()));
    // Each record gets a page of its own, so the header and one record band together must fit the
    // printable height.
    if (ordered[0].heightMm() + ordered[1].heightMm() > printable.height() + 0.05)
        r.fail(QStringLiteral("页眉区和一个记录区放不进一页"));
    return ordered;
}

// Every element the program expects, once, in a band that exists, of its kind.
void readElements(const Reader& r, const QJsonObject& root, std::vector<FormBand>& bands)
{
    // Refusing duplicates and unknown names in the loop and missing names after it leaves exactly
    // the expected set. The hash answers both whether a name is known and which kind it must have.
    QHash<QString, ElementKind> expected;
    for (const ExpectedElement& e : expectedElements())
        expected.insert(e.name, e.kind);
    QSet<QString> seen;
    const QJsonArray elements = r.array(root, "elements", QStringLiteral("表单"));
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (!elements[i].isObject())
            r.fail(QStringLiteral("第 %1 个元素应为对象").arg(i + 1));
        const QJsonObject o = elements[i].toObject();
        const QString name = r.string(o, "name", QStringLiteral("第 %1 个元素").arg(i + 1));
        if (seen.contains(name))
            r.fail(QStringLiteral("%1 出现了两次").arg(name));
        seen.insert(name);
        if (!expected.contains(name))
            r.fail(QStringLiteral("未知的元素 %1").arg(name));
        const QString bandName = r.string(o, "band", name);
        FormBand* band = nullptr;
        // The pointer refers into the caller's vector, which keeps its size here; only the element
        // lists inside the bands grow.
        for (FormBand& b : bands)
            if (b.name == bandName)
                band = &b;
        if (!band)
            r.fail(QStringLiteral("%1：未知的区“%2”").arg(name, bandName));
        FormElement element = readElement(r, o, *band, name);
        if (element.kind != expected.value(name))
            r.fail(QStringLiteral("%1 应为%2，而不是%3")
                       .arg(name, kindName(expected.value(name)), kindName(element.kind)));
        // Appending keeps the template's order within each band, and that order is the drawing
        // order.
        band->elements.push_back(std::move(element));
    }
    // Walks the list rather than the hash, so that the same missing element is reported first on
    // every run.
    for (const ExpectedElement& e : expectedElements())
        if (!seen.contains(e.name))
            r.fail(QStringLiteral("缺少 %1").arg(e.name));
}

// The frame's white fill would cover whatever inside it were drawn first.
void requireFrameDrawnFirst(const Reader& r, const FormTemplate& form)
{
    // Only the frame's own band is examined, because boxes are relative to their band and cannot
    // be compared across bands. This runs after readElements, which guarantees that the frame
    // exists.
    const FormBand& frameBand = form.bandOf(QString::fromLatin1(FrameName));
    bool frameDrawn = false;
    for (const FormElement& e : frameBand.elements) {
        if (e.name == QLatin1String(FrameName)) {
            frameDrawn = true;
            continue;
        }
        if (!frameDrawn && contains(form.element(QString::fromLatin1(FrameName)).box, e.box))
            r.fail(QStringLiteral("%1 位于 %2 之内，却在它之前绘制").arg(e.name, QLatin1String(FrameName)));
    }
}

} // namespace

// Each step relies on the one before: the printable area needs paper and margins, the bands are
// measured against that area, the elements against their bands, and the frame check needs the
// elements in place. A failure throws, so no partly read form is returned.
FormTemplate FormTemplate::fromJson(const QByteArray& json, const QString& origin)
{
    const Reader r(origin);
    const QJsonObject root = documentRoot(r, json);
    FormTemplate form;
    form.m_paperSize = readPaperSize(r, root);
    form.m_margins = readMargins(r, root);
    const QSizeF printable(form.m_paperSize.width() - form.m_margins.left() - form.m_margins.right(),
                           form.m_paperSize.height() - form.m_margins.top() - form.m_margins.bottom());
    // Margins that leave no area are refused here, before any band is measured against it.
    if (printable.width() <= 0 || printable.height() <= 0)
        r.fail(QStringLiteral("页边距占满了整张纸"));
    form.m_bands = readBands(r, root, printable);
    readElements(r, root, form.m_bands);
    requireFrameDrawnFirst(r, form);
    return form;
}

// The path doubles as the origin in error messages. QFile also opens resource paths beginning with
// ":/", so the built-in form takes this same route.
FormTemplate FormTemplate::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("%1：无法读取表单：%2").arg(path, file.errorString()));
    return fromJson(file.readAll(), path);
}

const FormTemplate& FormTemplate::standard()
{
    // The local static is initialised on the first call, and the language makes concurrent first
    // calls wait for it. If loading throws, it stays uninitialised and the next call tries again.
    // The resource must be registered before load() can open it.
    static const FormTemplate form = [] {
        initReportResources();
        return load(QStringLiteral(":/report/ExaminationForm.json"));
    }();
    return form;
}

// Returns null for an unknown name. The pointer refers into this template's own bands, so it must
// not outlive the template.
const FormElement* FormTemplate::find(const QString& name) const
{
    for (const FormBand& band : m_bands)
        for (const FormElement& e : band.elements)
            if (e.name == name)
                return &e;
    return nullptr;
}

// For callers that need the element to exist: an unknown name throws instead of giving null.
const FormElement& FormTemplate::element(const QString& name) const
{
    if (const FormElement* e = find(name))
        return *e;
    throw TemplateError(QStringLiteral("表单中没有元素 %1").arg(name));
}

// Finds the band through an element's name, not through the band's own name.
const FormBand& FormTemplate::bandOf(const QString& elementName) const
{
    for (const FormBand& band : m_bands)
        for (const FormElement& e : band.elements)
            if (e.name == elementName)
                return band;
    throw TemplateError(QStringLiteral("表单中没有元素 %1").arg(elementName));
}

// Counts over both bands together.
int FormTemplate::count(ElementKind kind) const
{
    int n = 0;
    for (const FormBand& band : m_bands)
        for (const FormElement& e : band.elements)
            n += e.kind == kind ? 1 : 0;
    return n;
}

// Lists each column once, in order of first appearance. The header adds nothing, since loading
// refuses fields and pictures there.
QStringList FormTemplate::columns() const
{
    QStringList names;
    for (const FormBand& band : m_bands)
        for (const FormElement& e : band.elements) {
            for (const TextLinePieces& line : e.pieces)
                for (const TextPiece& piece : line)
                    if (!piece.column.isEmpty() && !names.contains(piece.column))
                        names << piece.column;
            // Only pictures have this column set; the fields of text boxes were collected from
            // their pieces above.
            if (!e.column.isEmpty() && !names.contains(e.column))
                names << e.column;
        }
    return names;
}

} // namespace tervalo::report
