/*
 * Reads and writes a single record of text fields kept as an XML document with its XSD schema.
 * parseFile turns either file into a tree of Node objects, SchemaWalker derives the field list
 * from the schema tree, and read pairs those fields with the elements of the record by case-folded
 * name. write works the other way: it checks names and values, builds both files in memory and
 * hands them to replaceFiles. Fields and values are parallel lists joined by index, and elements
 * the schema does not name travel as extras.
 */
#include "platform/xmlrecord/xmlrecord.h"

#include "platform/codepage/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <memory>
#include <vector>

namespace tez::xmlrecord {

namespace {

const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// A record file needs a handful of levels; a deeper file is refused before it is read into a
// tree, so that nothing about it can exhaust the stack.
constexpr int kMaxDepth = 32;

// A parsed element: enough of the document to walk a schema or pick out one record.
struct Node {
    QString ns;
    QString name;  // local name
    QXmlStreamAttributes attrs;
    // Pieces before, between and after child elements are joined: <a>x<b>y</b>z</a> gives "xz" for
    // a and "y" for b.
    QString text;  // character data directly inside the element
    std::vector<std::unique_ptr<Node>> children;
    // Where its start tag ends (the line and column of its ">"), 1-based.
    qint64 line = 0;
    qint64 column = 0;

    Node() = default;
    // SchemaWalker and the parser's stack keep raw pointers to nodes, so a node stays at one
    // address for its whole life.
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
    // Destroys the subtree without recursion.
    ~Node() {
        // Each node taken from the list hands its children over before it is destroyed, so its own
        // destructor finds nothing left to do and the call depth stays constant.
        std::vector<std::unique_ptr<Node>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<Node> n = std::move(pending.back());
            pending.pop_back();
            for (auto &c : n->children)
                pending.push_back(std::move(c));
            n->children.clear();
        }
    }

    // An absent attribute and an empty one both give an empty string; use hasAttribute where the
    // difference matters, as restrict does.
    QString attr(const char *n) const { return attrs.value(QLatin1String(n)).toString(); }
    bool isXsd(QStringView local) const { return ns == kXsdNs && name == local; }
};

// The message of a malformed file: what is wrong, the file, the line and the column.
QString placed(const QString &what, const QString &path, qint64 line, qint64 column) {
    return QStringLiteral("%1 (%2, %3. sor, %4. oszlop)").arg(what, path).arg(line).arg(column);
}

[[noreturn]] void malformedAt(const QString &path, const Node &at, const QString &what) {
    throw Error(Error::Malformed, path, placed(what, path, at.line, at.column), at.line,
                at.column);
}

// "xs:int" becomes "int". The prefix is dropped without being resolved to a namespace, so type
// names are compared by their local part alone.
QString localPart(const QString &qname) {
    const auto colon = qname.indexOf(u':');
    return colon < 0 ? qname : qname.mid(colon + 1);
}

// The encoding the XML declaration names when the bytes carry no byte-order mark.
QString declaredEncoding(const QByteArray &bytes) {
    // With a byte-order mark the empty result matches no code page, and the raw bytes go to the
    // XML reader, which detects the encoding itself.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF"))
        return {};
    static const QRegularExpression decl(
        QStringLiteral(R"(^\s*<\?xml\s[^?>]*encoding\s*=\s*["']([^"']+)["'])"));
    // Latin-1 maps each byte to one character, so the ASCII declaration can be matched before the
    // real encoding is known. Only the first 512 bytes are searched: <?xml version="1.0"
    // encoding="windows-1250"?> yields "windows-1250".
    const auto m = decl.match(QString::fromLatin1(bytes.left(512)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Builds the tree of a whole file. The result is never null: a file that is missing, unreadable,
// malformed or without a root element ends in an Error.
std::unique_ptr<Node> parseFile(const QString &path) {
    QFile file(path);
    // Tested before opening so that a missing file is reported as Missing and not as Unreadable.
    if (!QFileInfo::exists(path))
        throw Error(Error::Missing, path, QStringLiteral("A fájl nem található: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(Error::Unreadable, path,
                    QStringLiteral("A fájl nem olvasható: %1 (%2)").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a broken
    // read from a short file.
    if (file.error() != QFileDevice::NoError)
        throw Error(Error::Unreadable, path,
                    QStringLiteral("A fájl nem olvasható: %1 (%2)").arg(path, file.errorString()));

    // Qt decodes the Windows code pages only when built with ICU; decode them ourselves so
    // that a workstation's file reads the same everywhere.
    QXmlStreamReader reader;
    if (const auto page = codepage::byName(declaredEncoding(bytes)))
        reader.addData(codepage::decode(*page, bytes));
    else
        reader.addData(bytes);

    std::unique_ptr<Node> root;
    // The path from the root to the innermost open element. These pointers own nothing; root owns
    // the tree, and growing a children vector moves the owning pointers but not the nodes.
    std::vector<Node *> open;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<Node>();
            node->line = reader.lineNumber();
            // Qt counts columns from 0, while Node promises 1-based positions.
            node->column = std::max<qint64>(reader.columnNumber(), 1);
            // open.size() is the number of ancestors, so the 32nd level is still accepted and the
            // 33rd refused; siblings do not count. The position is set above because the message
            // needs it.
            if (open.size() >= std::size_t(kMaxDepth))
                malformedAt(path, *node,
                            QStringLiteral("Hibás XML fájl: az elemek legfeljebb %1 szint mélyen "
                                           "ágyazhatók egymásba")
                                .arg(kMaxDepth));
            node->ns = reader.namespaceUri().toString();
            node->name = reader.name().toString();
            node->attrs = reader.attributes();
            // Taken before the move below, which leaves node empty.
            Node *raw = node.get();
            if (open.empty())
                root = std::move(node);
            else
                open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader reports an end tag only when it matches an open start tag, so the stack
            // cannot be empty here.
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // The reader may deliver one text in several pieces, for instance around a CDATA
            // section, hence the append.
            if (!open.empty())
                open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    // A syntax error ends the loop above like a normal end does, so it must be told apart here;
    // the partly built tree is then discarded by the throw.
    if (reader.hasError() || !root) {
        // This node only carries the position to malformedAt and never joins the tree.
        Node at;
        at.line = reader.lineNumber();
        at.column = std::max<qint64>(reader.columnNumber(), 1);
        malformedAt(path, at,
                    reader.hasError()
                        ? QStringLiteral("Hibás XML fájl: %1").arg(reader.errorString())
                        : QStringLiteral("Üres XML fájl"));
    }
    return root;
}

// Schema type names that are kept as they are; typeByName turns a name outside this set into
// "string".
const QSet<QString> &builtinTypes() {
    static const QSet<QString> names = {
        "string", "normalizedString", "token", "boolean", "decimal", "integer", "int", "long",
        "short", "byte", "unsignedInt", "unsignedLong", "unsignedShort", "unsignedByte",
        "nonNegativeInteger", "positiveInteger", "negativeInteger", "nonPositiveInteger",
        "float", "double", "date", "dateTime", "time", "duration", "base64Binary",
        "hexBinary", "anyURI", "language", "Name", "NCName", "anySimpleType"};
    return names;
}

// Walks a parsed schema: named types and the element declarations of one record. Every walk
// is bounded by the parser's depth limit and every lookup is hashed, so a schema of many
// fields reads in linear time.
class SchemaWalker {
public:
    // Indexes the named types once. The walker keeps a reference to the root and pointers into its
    // tree, so the tree must outlive it.
    SchemaWalker(const Node &root, QString path) : root_(root), path_(std::move(path)) {
        if (!root.isXsd(u"schema"))
            fail(root, QStringLiteral("A fájl nem XML séma"));
        for (const auto &c : root.children) {
            if (c->ns != kXsdNs)
                continue;
            const QString name = c->attr("name");
            if (c->name == u"complexType" && !complexTypes_.contains(name))
                complexTypes_.insert(name, c.get());
            else if (c->name == u"simpleType" && !simpleTypes_.contains(name))
                simpleTypes_.insert(name, c.get());
        }
    }

    // Returns the fields in schema order and never an empty list. The record's type may be written
    // inside its element declaration or named by its type attribute; the inline one is preferred.
    QList<Field> recordFields(const QString &recordName) {
        const Node *decl = findElement(recordName);
        if (!decl)
            fail(root_, QStringLiteral("A séma nem írja le a(z) %1 rekordot").arg(recordName));
        const Node *complex = childXsd(*decl, u"complexType");
        // An unknown type name gives a null pointer here, which leaves the list empty and ends in
        // the error below.
        if (!complex && !decl->attr("type").isEmpty())
            complex = complexTypes_.value(localPart(decl->attr("type")));
        QList<Field> fields;
        // Shared by the nested calls of collect, so a name repeated in another group of the same
        // record is found too.
        QSet<QString> seen;
        if (complex)
            collect(*complex, fields, seen);
        if (fields.isEmpty())
            fail(*decl, QStringLiteral("A séma nem nevezi meg a(z) %1 rekord mezőit").arg(recordName));
        return fields;
    }

private:
    [[noreturn]] void fail(const Node &at, const QString &message) const {
        malformedAt(path_, at, message);
    }

    static const Node *childXsd(const Node &n, QStringView local) {
        for (const auto &c : n.children)
            if (c->isXsd(local))
                return c.get();
        return nullptr;
    }

    // The first element declaration of that name in document order.
    const Node *findElement(const QString &name) const {
        // An explicit stack replaces recursion and visits a node before its descendants.
        std::vector<const Node *> pending{&root_};
        while (!pending.empty()) {
            const Node *n = pending.back();
            pending.pop_back();
            if (n->isXsd(u"element") && n->attr("name").compare(name, Qt::CaseInsensitive) == 0)
                return n;
            // Pushed in reverse so that the first child is popped first: for children A and B, A
            // and all its descendants are visited before B, which is document order.
            for (auto c = n->children.rbegin(); c != n->children.rend(); ++c)
                pending.push_back(c->get());
        }
        return nullptr;
    }

    // Flattens nested groups into one list; every alternative of a choice becomes a field. An
    // element found here is not entered, so only the record's own level is collected.
    void collect(const Node &n, QList<Field> &fields, QSet<QString> &seen) const {
        for (const auto &c : n.children) {
            if (c->isXsd(u"sequence") || c->isXsd(u"all") || c->isXsd(u"choice")) {
                collect(*c, fields, seen);
            } else if (c->isXsd(u"element")) {
                Field f = field(*c);
                // Names differing only in case count as duplicates, because read matches elements
                // to fields by the same folding and could not tell them apart.
                const QString key = f.name.toCaseFolded();
                if (seen.contains(key))
                    fail(*c, QStringLiteral("A séma kétszer nevezi meg a(z) %1 mezőt").arg(f.name));
                seen.insert(key);
                fields.append(std::move(f));
            }
        }
    }

    // Derives one field from its declaration. An inline simpleType takes precedence over a type
    // attribute; with neither, the type stays as Field initialises it.
    Field field(const Node &el) const {
        Field f;
        f.name = el.attr("name");
        if (f.name.isEmpty())
            fail(el, QStringLiteral("A séma egy mezőjének nincs neve"));
        // The writer makes an element of every field: a name that is no XML name would give
        // a settings file that can never be read again.
        if (!isFieldName(f.name))
            fail(el, QStringLiteral("A séma \"%1\" mezőneve nem érvényes XML név").arg(f.name));
        if (const Node *simple = childXsd(el, u"simpleType"))
            restrict(*simple, f, 0);
        else if (!el.attr("type").isEmpty())
            typeByName(localPart(el.attr("type")), f, 0);
        return f;
    }

    // Resolves a type name through the schema's own types down to a built-in one. The schema's
    // types are looked up first, so a simpleType named "int" hides the built-in of that name. The
    // depth limit ends a chain in which a type is restricted by itself; such a field falls back to
    // "string".
    void typeByName(const QString &name, Field &f, int depth) const {
        if (const Node *simple = simpleTypes_.value(name); simple && depth < 8)
            restrict(*simple, f, depth + 1);
        else
            f.type = builtinTypes().contains(name) ? name : QStringLiteral("string");
    }

    // Works in turn with typeByName: if Code restricts xs:string with maxLength 20,
    // typeByName("Code") comes here, the base gives type "string" and the facet {"maxLength",
    // "20"} is added. A simpleType without a restriction leaves the field unchanged.
    void restrict(const Node &simple, Field &f, int depth) const {
        const Node *r = childXsd(simple, u"restriction");
        if (!r)
            return;
        // The base is resolved before the own facets are read, so facets of a base type precede
        // those of the type restricting it.
        typeByName(localPart(r->attr("base")), f, depth);
        for (const auto &facet : r->children)
            if (facet->ns == kXsdNs && facet->attrs.hasAttribute(QLatin1String("value")))
                f.facets.append({facet->name, facet->attr("value")});
    }

    const Node &root_;
    QString path_;
    // Named types of the schema's top level; the first of a name wins.
    QHash<QString, const Node *> complexTypes_;
    QHash<QString, const Node *> simpleTypes_;
};

void writeText(QXmlStreamWriter &w, const QString &text) {
    // QXmlStreamWriter drops a carriage return; a character reference keeps it.
    const QStringList parts = text.split(u'\r');
    // A reference goes between neighbouring parts, one for each carriage return: "a\rb" is written
    // as a&#13;b, and "\r\n" as &#13; followed by the plain line feed.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            w.writeEntityReference(QStringLiteral("#13"));
        if (!parts[i].isEmpty())
            w.writeCharacters(parts[i]);
    }
}

// Writes a schema that recordFields can read back: the document element holds one record element,
// whose sequence lists the fields. Types taken from named declarations are written out in each
// field, so no named types are needed.
QByteArray schemaBytes(const QString &recordName, const Record &record) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    // Binds the prefix "xs", which the type and base values below use inside plain attribute text,
    // where the writer adds no prefix itself.
    w.writeNamespace(kXsdNs, QStringLiteral("xs"));
    w.writeStartElement(kXsdNs, QStringLiteral("schema"));
    w.writeStartElement(kXsdNs, QStringLiteral("element"));
    w.writeAttribute(QStringLiteral("name"), record.documentElement);
    w.writeStartElement(kXsdNs, QStringLiteral("complexType"));
    w.writeStartElement(kXsdNs, QStringLiteral("sequence"));
    w.writeStartElement(kXsdNs, QStringLiteral("element"));
    w.writeAttribute(QStringLiteral("name"), recordName);
    w.writeStartElement(kXsdNs, QStringLiteral("complexType"));
    w.writeStartElement(kXsdNs, QStringLiteral("sequence"));
    for (const Field &f : record.fields) {
        w.writeStartElement(kXsdNs, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("name"), f.name);
        // A field may be absent from the document; read gives it an empty value then.
        w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        // A type attribute and an inline simpleType exclude each other in XSD, so a field with
        // facets names its type as the base of a restriction instead.
        if (f.facets.isEmpty()) {
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("xs:") + f.type);
        } else {
            w.writeStartElement(kXsdNs, QStringLiteral("simpleType"));
            w.writeStartElement(kXsdNs, QStringLiteral("restriction"));
            w.writeAttribute(QStringLiteral("base"), QStringLiteral("xs:") + f.type);
            for (const auto &[facet, value] : f.facets) {
                // An empty element needs no matching end call, and the attribute written next
                // still belongs to it.
                w.writeEmptyElement(kXsdNs, facet);
                w.writeAttribute(QStringLiteral("value"), value);
            }
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (!record.extras.isEmpty()) {
        // Elements kept from the document that this schema does not name.
        w.writeEmptyElement(kXsdNs, QStringLiteral("any"));
        w.writeAttribute(QStringLiteral("processContents"), QStringLiteral("skip"));
        w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
    }
    w.writeEndDocument();  // closes every open element
    return out;
}

// Writes the fields in schema order and the extras after them, matching the place of the wildcard
// in the schema.
QByteArray documentBytes(const QString &recordName, const QString &schemaFileName,
                         const Record &record) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeNamespace(kXsiNs, QStringLiteral("xsi"));
    w.writeStartElement(record.documentElement);
    w.writeAttribute(kXsiNs, QStringLiteral("noNamespaceSchemaLocation"), schemaFileName);
    w.writeStartElement(recordName);
    auto field = [&](const QString &name, const QString &value) {
        w.writeStartElement(name);
        writeText(w, value);
        w.writeEndElement();
    };
    // values may be shorter than fields; the fields without a value are written as empty elements.
    for (qsizetype i = 0; i < record.fields.size(); ++i)
        field(record.fields[i].name, i < record.values.size() ? record.values[i] : QString());
    for (const auto &[name, value] : record.extras)
        field(name, value);
    w.writeEndDocument();
    return out;
}

[[noreturn]] void unwritable(const QSaveFile &file) {
    throw Error(Error::Unwritable, file.fileName(),
                QStringLiteral("A fájl nem írható: %1 (%2)").arg(file.fileName(), file.errorString()));
}

// Both files are written in full before either replaces its old copy, so a full disk or a
// refused folder changes neither.
void replaceFiles(const QString &firstPath, const QByteArray &first, const QString &secondPath,
                  const QByteArray &second) {
    // QSaveFile writes to a temporary file and replaces the target only in commit. When unwritable
    // throws, the destructors discard whatever has not been committed.
    QSaveFile a(firstPath), b(secondPath);
    // A write that takes fewer bytes than given counts as a failure too.
    if (!a.open(QIODevice::WriteOnly) || a.write(first) != first.size())
        unwritable(a);
    if (!b.open(QIODevice::WriteOnly) || b.write(second) != second.size())
        unwritable(b);
    if (!a.commit())
        unwritable(a);
    if (!b.commit())
        unwritable(b);
}

} // namespace

// The first usable length limit, or -1 when there is none. Blanks around the number are ignored,
// so " 20 " gives 20; text that is no number and negative values are passed over and the search
// goes on.
int Field::maxLength() const {
    for (const auto &[facet, value] : facets) {
        if (facet == u"maxLength" || facet == u"length") {
            bool ok = false;
            const int n = value.trimmed().toInt(&ok);
            if (ok && n >= 0)
                return n;
        }
    }
    return -1;
}

// Ignores case and returns -1 for an unknown name. Each call scans the list, which is why read
// builds a hash for its own lookups.
int Record::indexOf(const QString &name) const {
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

namespace {

// XML 1.0 (fifth edition) name characters, without ":" (a field is an unqualified element).
bool isNameStart(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'_' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

// Works on code points rather than UTF-16 units, so a character above U+FFFF is tested as one.
// "st1" passes; "1st" fails on its first character, "xs:a" on the colon, and an empty name is
// refused.
bool isFieldName(const QString &name) {
    const QList<uint> code = name.toUcs4();
    if (code.isEmpty() || !isNameStart(code.front()))
        return false;
    for (uint c : code)
        if (!isNameChar(c))
            return false;
    return true;
}

// Tells whether XML 1.0 can carry the text: control characters below U+0020 other than tab, line
// feed and carriage return, unpaired surrogates, U+FFFE and U+FFFF are refused. An empty text
// passes.
bool isStorable(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            // Steps over the low half of the pair, which would otherwise be taken for an unpaired
            // one in the next round.
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF ||
                   (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) {
            return false;
        }
    }
    return true;
}

QList<Field> readSchema(const QString &xsdPath, const QString &recordName) {
    // Kept in a local variable because the walker points into this tree; the returned fields are
    // copies and outlive it.
    const auto root = parseFile(xsdPath);
    return SchemaWalker(*root, xsdPath).recordFields(recordName);
}

Record read(const QString &xmlPath, const QString &xsdPath, const QString &recordName) {
    const auto root = parseFile(xmlPath);
    // malformedAt always throws, so no code after a call of fail runs with the bad state; rec is
    // set once the checks below are passed.
    auto fail = [&](const Node &at, const QString &message) { malformedAt(xmlPath, at, message); };
    const Node *rec = nullptr;
    // Only direct children of the root are considered, and their names are compared without regard
    // to case.
    for (const auto &c : root->children) {
        if (c->name.compare(recordName, Qt::CaseInsensitive) != 0)
            continue;
        if (rec)
            fail(*c, QStringLiteral("A fájl több %1 rekordot tartalmaz").arg(recordName));
        rec = c.get();
    }
    if (!rec)
        fail(*root, QStringLiteral("A fájlban nincs %1 rekord").arg(recordName));

    Record record;
    // Kept so that write can give the document the same root element again.
    record.documentElement = root->name;
    record.fields = readSchema(xsdPath, recordName);
    // One empty value per field from the start, so index i means the same field in both lists and
    // a field absent from the document reads as empty.
    record.values = QStringList(record.fields.size(), QString());
    // Field names ignore case; one lookup per element keeps a large record linear.
    QHash<QString, qsizetype> position;
    position.reserve(record.fields.size());
    for (qsizetype i = 0; i < record.fields.size(); ++i)
        position.insert(record.fields[i].name.toCaseFolded(), i);
    QList<bool> seen(record.fields.size(), false);
    for (const auto &c : rec->children) {
        // Tested before the lookup, so an element bound for the extras must be plain text as well.
        if (!c->children.empty())
            fail(*c, QStringLiteral("A(z) %1 mező értéke nem szöveg").arg(c->name));
        const qsizetype i = position.value(c->name.toCaseFolded(), -1);
        if (i < 0) {
            // Unknown elements are kept in document order, and a repeated name is kept each time;
            // only schema fields are limited to one occurrence.
            record.extras.append({c->name, c->text});
            continue;
        }
        if (seen[i])
            fail(*c, QStringLiteral("A(z) %1 mező kétszer szerepel").arg(c->name));
        seen[i] = true;
        record.values[i] = c->text;
    }
    return record;
}

// Checks everything first, then builds both files, then replaces them, so a refused name or value
// leaves the disk untouched.
void write(const QString &xmlPath, const QString &xsdPath, const QString &recordName,
           const Record &record, const QString &schemaLocation) {
    // A copy, so that filling in the default root name does not alter the caller's record.
    Record out = record;
    if (out.documentElement.isEmpty())
        out.documentElement = QStringLiteral("data");
    auto refuse = [&](const QString &name) {
        throw Error(Error::Unwritable, xmlPath,
                    QStringLiteral("A(z) %1 mező értéke XML-ben nem tárolható karaktert tartalmaz: %2")
                        .arg(name, xmlPath));
    };
    // Every field becomes an element: a name that is no XML name would make a file that
    // cannot be read back.
    for (const Field &f : out.fields)
        if (!isFieldName(f.name))
            throw Error(Error::Unwritable, xmlPath,
                        QStringLiteral("A(z) \"%1\" mezőnév nem érvényes XML név: %2")
                            .arg(f.name, xmlPath));
    // Values beyond the number of fields are not checked here because documentBytes does not write
    // them.
    for (qsizetype i = 0; i < out.fields.size(); ++i)
        if (i < out.values.size() && !isStorable(out.values[i]))
            refuse(out.fields[i].name);
    for (const auto &[name, value] : out.extras)
        if (!isStorable(value))
            refuse(name);

    const QByteArray schema = schemaBytes(recordName, out);
    // Without a given location only the file name of the schema is written, so the reference is
    // relative to the document's own folder.
    const QByteArray document = documentBytes(
        recordName, schemaLocation.isEmpty() ? QFileInfo(xsdPath).fileName() : schemaLocation, out);
    replaceFiles(xsdPath, schema, xmlPath, document);
}

} // namespace tez::xmlrecord
