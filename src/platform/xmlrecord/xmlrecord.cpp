#include "platform/xmlrecord/xmlrecord.h"

#include "platform/codepage/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>
#include <vector>

namespace tez::xmlrecord {

namespace {

const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// A parsed element: enough of the document to walk a schema or pick out one record.
struct Node {
    QString ns;
    QString name;  // local name
    QXmlStreamAttributes attrs;
    QString text;  // character data directly inside the element
    std::vector<std::unique_ptr<Node>> children;

    QString attr(const char *n) const { return attrs.value(QLatin1String(n)).toString(); }
    bool isXsd(QStringView local) const { return ns == kXsdNs && name == local; }
};

QString localPart(const QString &qname) {
    const auto colon = qname.indexOf(u':');
    return colon < 0 ? qname : qname.mid(colon + 1);
}

// The encoding the XML declaration names when the bytes carry no byte-order mark.
QString declaredEncoding(const QByteArray &bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF"))
        return {};
    static const QRegularExpression decl(
        QStringLiteral(R"(^\s*<\?xml\s[^?>]*encoding\s*=\s*["']([^"']+)["'])"));
    const auto m = decl.match(QString::fromLatin1(bytes.left(512)));
    return m.hasMatch() ? m.captured(1) : QString();
}

std::unique_ptr<Node> parseFile(const QString &path) {
    QFile file(path);
    if (!QFileInfo::exists(path))
        throw Error(Error::Missing, path, QStringLiteral("A fájl nem található: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(Error::Unreadable, path,
                    QStringLiteral("A fájl nem olvasható: %1 (%2)").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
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
    std::vector<Node *> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<Node>();
            node->ns = reader.namespaceUri().toString();
            node->name = reader.name().toString();
            node->attrs = reader.attributes();
            Node *raw = node.get();
            if (open.empty())
                root = std::move(node);
            else
                open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw Error(Error::Malformed, path,
                    QStringLiteral("Hibás XML fájl: %1 (%2. sor, %3. oszlop: %4)")
                        .arg(path)
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber())
                        .arg(reader.errorString()));
    if (!root)
        throw Error(Error::Malformed, path, QStringLiteral("Üres XML fájl: %1").arg(path));
    return root;
}

const QSet<QString> &builtinTypes() {
    static const QSet<QString> names = {
        "string", "normalizedString", "token", "boolean", "decimal", "integer", "int", "long",
        "short", "byte", "unsignedInt", "unsignedLong", "unsignedShort", "unsignedByte",
        "nonNegativeInteger", "positiveInteger", "negativeInteger", "nonPositiveInteger",
        "float", "double", "date", "dateTime", "time", "duration", "base64Binary",
        "hexBinary", "anyURI", "language", "Name", "NCName", "anySimpleType"};
    return names;
}

// Walks a parsed schema: named types and the element declarations of one record.
class SchemaWalker {
public:
    SchemaWalker(const Node &root, QString path) : root_(root), path_(std::move(path)) {
        if (!root.isXsd(u"schema"))
            fail(QStringLiteral("A fájl nem XML séma: %1").arg(path_));
    }

    QList<Field> recordFields(const QString &recordName) {
        const Node *decl = findElement(root_, recordName);
        if (!decl)
            fail(QStringLiteral("A séma nem írja le a(z) %1 rekordot: %2").arg(recordName, path_));
        const Node *complex = childXsd(*decl, u"complexType");
        if (!complex && !decl->attr("type").isEmpty())
            complex = named(u"complexType", localPart(decl->attr("type")));
        QList<Field> fields;
        if (complex)
            collect(*complex, fields);
        if (fields.isEmpty())
            fail(QStringLiteral("A séma nem nevezi meg a(z) %1 rekord mezőit: %2")
                     .arg(recordName, path_));
        return fields;
    }

private:
    [[noreturn]] void fail(const QString &message) const {
        throw Error(Error::Malformed, path_, message);
    }

    static const Node *childXsd(const Node &n, QStringView local) {
        for (const auto &c : n.children)
            if (c->isXsd(local))
                return c.get();
        return nullptr;
    }

    const Node *named(QStringView kind, const QString &name) const {
        for (const auto &c : root_.children)
            if (c->isXsd(kind) && c->attr("name") == name)
                return c.get();
        return nullptr;
    }

    static const Node *findElement(const Node &n, const QString &name) {
        if (n.isXsd(u"element") && n.attr("name").compare(name, Qt::CaseInsensitive) == 0)
            return &n;
        for (const auto &c : n.children)
            if (const Node *hit = findElement(*c, name))
                return hit;
        return nullptr;
    }

    void collect(const Node &n, QList<Field> &fields) const {
        for (const auto &c : n.children) {
            if (c->isXsd(u"sequence") || c->isXsd(u"all") || c->isXsd(u"choice")) {
                collect(*c, fields);
            } else if (c->isXsd(u"element")) {
                Field f = field(*c);
                for (const Field &seen : fields)
                    if (seen.name.compare(f.name, Qt::CaseInsensitive) == 0)
                        fail(QStringLiteral("A séma kétszer nevezi meg a(z) %1 mezőt: %2")
                                 .arg(f.name, path_));
                fields.append(std::move(f));
            }
        }
    }

    Field field(const Node &el) const {
        Field f;
        f.name = el.attr("name");
        if (f.name.isEmpty())
            fail(QStringLiteral("A séma egy mezőjének nincs neve: %1").arg(path_));
        if (const Node *simple = childXsd(el, u"simpleType"))
            restrict(*simple, f, 0);
        else if (!el.attr("type").isEmpty())
            typeByName(localPart(el.attr("type")), f, 0);
        return f;
    }

    void typeByName(const QString &name, Field &f, int depth) const {
        if (const Node *simple = named(u"simpleType", name); simple && depth < 8)
            restrict(*simple, f, depth + 1);
        else
            f.type = builtinTypes().contains(name) ? name : QStringLiteral("string");
    }

    void restrict(const Node &simple, Field &f, int depth) const {
        const Node *r = childXsd(simple, u"restriction");
        if (!r)
            return;
        typeByName(localPart(r->attr("base")), f, depth);
        for (const auto &facet : r->children)
            if (facet->ns == kXsdNs && facet->attrs.hasAttribute(QLatin1String("value")))
                f.facets.append({facet->name, facet->attr("value")});
    }

    const Node &root_;
    QString path_;
};

void writeText(QXmlStreamWriter &w, const QString &text) {
    // QXmlStreamWriter drops a carriage return; a character reference keeps it.
    const QStringList parts = text.split(u'\r');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            w.writeEntityReference(QStringLiteral("#13"));
        if (!parts[i].isEmpty())
            w.writeCharacters(parts[i]);
    }
}

QByteArray schemaBytes(const QString &recordName, const Record &record) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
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
        w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        if (f.facets.isEmpty()) {
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("xs:") + f.type);
        } else {
            w.writeStartElement(kXsdNs, QStringLiteral("simpleType"));
            w.writeStartElement(kXsdNs, QStringLiteral("restriction"));
            w.writeAttribute(QStringLiteral("base"), QStringLiteral("xs:") + f.type);
            for (const auto &[facet, value] : f.facets) {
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
    QSaveFile a(firstPath), b(secondPath);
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

int Record::indexOf(const QString &name) const {
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool isStorable(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF ||
                   (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) {
            return false;
        }
    }
    return true;
}

QList<Field> readSchema(const QString &xsdPath, const QString &recordName) {
    const auto root = parseFile(xsdPath);
    return SchemaWalker(*root, xsdPath).recordFields(recordName);
}

Record read(const QString &xmlPath, const QString &xsdPath, const QString &recordName) {
    const auto root = parseFile(xmlPath);
    auto fail = [&](const QString &message) {
        throw Error(Error::Malformed, xmlPath, message);
    };
    const Node *rec = nullptr;
    for (const auto &c : root->children) {
        if (c->name.compare(recordName, Qt::CaseInsensitive) != 0)
            continue;
        if (rec)
            fail(QStringLiteral("A fájl több %1 rekordot tartalmaz: %2").arg(recordName, xmlPath));
        rec = c.get();
    }
    if (!rec)
        fail(QStringLiteral("A fájlban nincs %1 rekord: %2").arg(recordName, xmlPath));

    Record record;
    record.documentElement = root->name;
    record.fields = readSchema(xsdPath, recordName);
    record.values = QStringList(record.fields.size(), QString());
    QList<bool> seen(record.fields.size(), false);
    for (const auto &c : rec->children) {
        if (!c->children.empty())
            fail(QStringLiteral("A(z) %1 mező értéke nem szöveg: %2").arg(c->name, xmlPath));
        const int i = record.indexOf(c->name);
        if (i < 0) {
            record.extras.append({c->name, c->text});
            continue;
        }
        if (seen[i])
            fail(QStringLiteral("A(z) %1 mező kétszer szerepel: %2").arg(c->name, xmlPath));
        seen[i] = true;
        record.values[i] = c->text;
    }
    return record;
}

void write(const QString &xmlPath, const QString &xsdPath, const QString &recordName,
           const Record &record, const QString &schemaLocation) {
    Record out = record;
    if (out.documentElement.isEmpty())
        out.documentElement = QStringLiteral("data");
    auto refuse = [&](const QString &name) {
        throw Error(Error::Unwritable, xmlPath,
                    QStringLiteral("A(z) %1 mező értéke XML-ben nem tárolható karaktert tartalmaz: %2")
                        .arg(name, xmlPath));
    };
    for (qsizetype i = 0; i < out.fields.size(); ++i)
        if (i < out.values.size() && !isStorable(out.values[i]))
            refuse(out.fields[i].name);
    for (const auto &[name, value] : out.extras)
        if (!isStorable(value))
            refuse(name);

    const QByteArray schema = schemaBytes(recordName, out);
    const QByteArray document = documentBytes(
        recordName, schemaLocation.isEmpty() ? QFileInfo(xsdPath).fileName() : schemaLocation, out);
    replaceFiles(xsdPath, schema, xmlPath, document);
}

} // namespace tez::xmlrecord
