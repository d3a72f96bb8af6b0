/*
 * Exercises reading and writing one XML record whose fields are defined by a schema file. A test
 * puts raw bytes into a document and a schema in a temporary folder, reads the record, and often
 * changes it, writes it and reads it again to see that nothing was lost. The failure tests check
 * the kind of the error, the file it names and the line and column in its message, and that a
 * refused or failed write leaves both files alone. Large and deeply nested inputs hold the reader
 * to its depth limit and to linear time.
 */
#include "fixtures.h"
#include "platform/xmlrecord/xmlrecord.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tez;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

// GoogleTest builds a new object for each test, so each one starts with an empty folder of its
// own, which QTemporaryDir removes afterwards.
class XmlRecordTest : public ::testing::Test {
protected:
    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths are made from dir.
    QTemporaryDir dir;
    QString xml = dir.filePath("r.xml");
    QString xsd = dir.filePath("r.xsd");
};

// The bytes of a text in Windows-1250, for the letters the fixtures use.
QByteArray cp1250(const QString &text) {
    QByteArray out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'ő': out += '\xF5'; break;
        case u'ű': out += '\xFB'; break;
        case u'Ő': out += '\xD5'; break;
        case u'Ű': out += '\xDB'; break;
        case u'á': out += '\xE1'; break;
        case u'é': out += '\xE9'; break;
        // Keeps only the low byte, which is right for ASCII. A fixture letter whose Windows-1250
        // byte differs from that needs a case of its own above.
        default: out += char(c.unicode()); break;
        }
    }
    return out;
}

} // namespace

TEST_F(XmlRecordTest, AccentedTextReadsInEveryDeclaredEncodingAndRoundTrips) {
    const QString text = QStringLiteral("őű ŐŰ áé");
    struct Case { const char *name; QByteArray bytes; };
    const QByteArray body = "<a><ini><f>";
    // The BOM case has no XML declaration, so nothing in it names an encoding. In the Windows-1250
    // cases ő is the single byte F5, which is not valid UTF-8, so ignoring the declaration cannot
    // give the expected text.
    const Case cases[] = {
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body + text.toUtf8() + "</f></ini></a>"},
        {"utf-8 bom", "\xEF\xBB\xBF" + body + text.toUtf8() + "</f></ini></a>"},
        {"windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + body + cp1250(text) +
                             "</f></ini></a>"},
        {"Windows-1250 single quotes", "<?xml version='1.0' encoding='Windows-1250' standalone='yes'?>" +
                                           body + cp1250(text) + "</f></ini></a>"},
    };
    writeFile(xsd, fixtures::schema({{"f", 0}}));
    for (const auto &c : cases) {
        writeFile(xml, c.bytes);
        auto rec = xmlrecord::read(xml, xsd, "ini");
        ASSERT_EQ(rec.values, QStringList{text}) << c.name;
        // Whichever encoding the write uses, the file it leaves must declare it well enough for
        // the next read to give the same text.
        xmlrecord::write(xml, xsd, "ini", rec);
        EXPECT_EQ(xmlrecord::read(xml, xsd, "ini").values, QStringList{text}) << c.name;
    }
    // Windows-1252 differs from Latin-1 in 0x80..0x9F.
    writeFile(xml, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a><ini><f>\x80 \xE9</f></ini></a>");
    // Byte 80 is € in Windows-1252 but a control character in Latin-1; E9 is é in both.
    EXPECT_EQ(xmlrecord::read(xml, xsd, "ini").values, QStringList{QStringLiteral("€ é")});
}

TEST_F(XmlRecordTest, FieldsAndOrderComeFromTheSchemaAndNothingIsDropped) {
    writeFile(xsd, fixtures::schema({{"alfa", 10}, {"beta", 0}, {"gamma", 0}}));
    // Any document element name; field names ignore case; a field the schema lacks is kept.
    writeFile(xml, "<valami><INI><Gamma>g</Gamma><regi>r</regi><alfa> a </alfa></INI></valami>");
    auto rec = xmlrecord::read(xml, xsd, "ini");
    ASSERT_EQ(rec.fields.size(), 3);
    EXPECT_EQ(rec.fields[0].name, "alfa");
    EXPECT_EQ(rec.fields[0].maxLength(), 10);
    // -1 stands for no limit; the fixture left the width out of the schema for this field.
    EXPECT_EQ(rec.fields[1].maxLength(), -1);
    // Values stand at the index of their schema field, not in document order: Gamma comes first in
    // the file but last here. The absent beta gives an empty string, and the spaces around "a" are
    // kept.
    EXPECT_EQ(rec.values, (QStringList{" a ", "", "g"}));
    EXPECT_EQ(rec.documentElement, "valami");

    xmlrecord::write(xml, xsd, "ini", rec);
    const auto again = xmlrecord::read(xml, xsd, "ini");
    EXPECT_EQ(again.values, rec.values);
    EXPECT_EQ(again.fields[0].maxLength(), 10);
    EXPECT_EQ(again.documentElement, "valami");
    // The field unknown to the schema travels in extras as a name and value pair, and the write
    // has to put it back.
    ASSERT_EQ(again.extras.size(), 1);
    EXPECT_EQ(again.extras[0], (QPair<QString, QString>{"regi", "r"}));
    const QByteArray doc = readFile(xml);
    // The search for beta leaves out the closing bracket, because an empty element may be written
    // as <beta/>.
    EXPECT_LT(doc.indexOf("<alfa>"), doc.indexOf("<beta"));
    EXPECT_LT(doc.indexOf("<beta"), doc.indexOf("<gamma>"));
    EXPECT_TRUE(doc.contains("noNamespaceSchemaLocation=\"r.xsd\""));
}

TEST_F(XmlRecordTest, SchemaTypesByNameAndReference) {
    writeFile(xsd, R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="rovid"><xs:restriction base="xs:string"><xs:maxLength value="5"/></xs:restriction></xs:simpleType>
  <xs:complexType name="iniTipus"><xs:sequence>
    <xs:element name="a" type="rovid"/><xs:element name="b" type="xs:int"/>
  </xs:sequence></xs:complexType>
  <xs:element name="ini" type="iniTipus"/>
</xs:schema>)");
    // The record's type and the type of field a are given by name here, so both references have to
    // be followed. The limit of 5 is found only in the named simple type.
    const auto fields = xmlrecord::readSchema(xsd, "ini");
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].maxLength(), 5);
    // The type is reported without its namespace prefix: xs:int becomes int.
    EXPECT_EQ(fields[1].type, "int");
}

TEST_F(XmlRecordTest, TextThatXmlCannotCarryIsRefusedBeforeWriting) {
    writeFile(xsd, fixtures::schema({{"f", 0}}));
    writeFile(xml, "<a><ini><f>x</f></ini></a>");
    auto rec = xmlrecord::read(xml, xsd, "ini");
    // An XML parser turns a literal CR LF into a single LF. The text comes back unchanged only if
    // the write puts the CR in the file as a character reference; the markup characters need
    // escaping too.
    rec.values[0] = QStringLiteral("sor1\r\nsor2\t<&>\"'");
    xmlrecord::write(xml, xsd, "ini", rec);
    EXPECT_EQ(xmlrecord::read(xml, xsd, "ini").values, rec.values);

    // Taken after the successful write above, so the comparisons below are with the files that
    // write left.
    const QByteArray before = readFile(xml), schemaBefore = readFile(xsd);
    // XML 1.0 has no way to hold U+0001, not even as a character reference, so escaping cannot
    // help and the write must throw.
    rec.values[0] = QStringLiteral("a\x01");
    EXPECT_THROW(xmlrecord::write(xml, xsd, "ini", rec), xmlrecord::Error);
    EXPECT_EQ(readFile(xml), before);
    EXPECT_EQ(readFile(xsd), schemaBefore);
    // Nor is a field whose name could not be read back as an element.
    rec.values[0] = QStringLiteral("a");
    // The value is valid again, so only the space in the name can cause this refusal.
    rec.fields[0].name = QStringLiteral("megj egyzes");
    EXPECT_THROW(xmlrecord::write(xml, xsd, "ini", rec), xmlrecord::Error);
    EXPECT_EQ(readFile(xml), before);
    EXPECT_EQ(readFile(xsd), schemaBefore);
}

TEST_F(XmlRecordTest, BadFilesGiveAClearErrorOfTheirKind) {
    using K = xmlrecord::Error::Kind;
    const QByteArray goodXsd = fixtures::schema({{"f", 0}});
    const QByteArray goodXml = "<a><ini><f>x</f></ini></a>";
    // A null byte array means that the file is not created, while "" creates an empty one. That is
    // how a missing file and an empty file get different kinds.
    struct Case { const char *name; QByteArray xml, xsd; K kind; const char *file; };
    // In each case one of the two files is good, so the error can be pinned to the other.
    const Case cases[] = {
        {"document missing", {}, goodXsd, K::Missing, "r.xml"},
        {"schema missing", goodXml, {}, K::Missing, "r.xsd"},
        {"not XML", "ez nem XML", goodXsd, K::Malformed, "r.xml"},
        {"cut short", "<a><ini><f>x</f>", goodXsd, K::Malformed, "r.xml"},
        {"empty", "", goodXsd, K::Malformed, "r.xml"},
        {"no record", "<a><beallitas/></a>", goodXsd, K::Malformed, "r.xml"},
        {"two records", "<a><ini/><ini/></a>", goodXsd, K::Malformed, "r.xml"},
        {"field not text", "<a><ini><f><g/></f></ini></a>", goodXsd, K::Malformed, "r.xml"},
        {"field twice", "<a><ini><f>1</f><f>2</f></ini></a>", goodXsd, K::Malformed, "r.xml"},
        {"schema not XML", goodXml, "<xs:schema", K::Malformed, "r.xsd"},
        {"schema of something else", goodXml, "<schema/>", K::Malformed, "r.xsd"},
        {"schema without the record", goodXml, fixtures::schema({{"f", 0}}, "masik"), K::Malformed, "r.xsd"},
        {"schema record without fields", goodXml,
         R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="ini"/></xs:schema>)",
         K::Malformed, "r.xsd"},
    };
    for (const auto &c : cases) {
        // Files left by the previous case would otherwise turn a missing file into a present one.
        QFile::remove(xml);
        QFile::remove(xsd);
        if (!c.xml.isNull()) writeFile(xml, c.xml);
        if (!c.xsd.isNull()) writeFile(xsd, c.xsd);
        try {
            xmlrecord::read(xml, xsd, "ini");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const xmlrecord::Error &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
            EXPECT_TRUE(e.file().endsWith(c.file)) << c.name;
            EXPECT_TRUE(e.message().contains(c.file)) << c.name << ": " << e.what();
        }
        EXPECT_EQ(readFile(xml), c.xml) << c.name;  // reading never writes
    }
}

TEST_F(XmlRecordTest, AFailedWriteLeavesBothFilesAsTheyWere) {
    writeFile(xsd, fixtures::schema({{"f", 0}}));
    writeFile(xml, "<a><ini><f>x</f></ini></a>");
    auto rec = xmlrecord::read(xml, xsd, "ini");
    rec.values[0] = "y";
    const QByteArray schemaBefore = readFile(xsd);
    // The document's place is taken by a folder: it cannot be replaced.
    QFile::rename(xml, dir.filePath("keep.xml"));
    // The record was read before the swap, so the failure can come only from the write.
    ASSERT_TRUE(QDir(dir.path()).mkdir("r.xml"));
    try {
        xmlrecord::write(xml, xsd, "ini", rec);
        ADD_FAILURE() << "no error";
    } catch (const xmlrecord::Error &e) {
        EXPECT_EQ(e.kind(), xmlrecord::Error::Unwritable);
        EXPECT_TRUE(e.file().endsWith("r.xml"));
    }
    // Guards the order of work inside write: the schema must not be left replaced when the
    // document cannot be.
    EXPECT_EQ(readFile(xsd), schemaBefore);
}

// --- untrusted files: nesting, size, names -----------------------------------------------

namespace {

// An element nested `depth` levels below the document element, in one line of text.
QByteArray nested(int depth) {
    QByteArray s;
    // Seven bytes a level: three for the start tag and four for the end tag.
    s.reserve(depth * 7);
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

// The line and column the message names, as "<line>. sor, <column>. oszlop".
QString placeOf(const QString &message) {
    static const QRegularExpression re(QStringLiteral("(\\d+)\\. sor, (\\d+)\\. oszlop"));
    const auto m = re.match(message);
    // Without a place in the message the result is an empty string, so the caller's comparison
    // fails and shows the message.
    return m.hasMatch() ? m.captured(0) : QString();
}

} // namespace

TEST_F(XmlRecordTest, NestingBeyondThirtyTwoLevelsIsRefusedWithoutCrashing) {
    writeFile(xsd, fixtures::schema({{"f", 0}}));
    // 32 levels hold any record; one more is refused, and so is a deep file of 300,000 levels
    // (a crash before: the tree was destroyed and walked recursively).
    writeFile(xml, "<a><ini><f>x</f></ini><b>" + nested(30) + "</b></a>");
    // Exactly at the limit: a is level 1, b is level 2, and nested(30) reaches level 32.
    EXPECT_EQ(xmlrecord::read(xml, xsd, "ini").values, QStringList{"x"});
    for (int depth : {33, 300000}) {
        SCOPED_TRACE(depth);
        // The limit holds for the schema as well as for the document. Both files are first made
        // good again, so only the target is at fault.
        for (const QString &target : {xml, xsd}) {
            writeFile(xml, "<a><ini><f>x</f></ini></a>");
            writeFile(xsd, fixtures::schema({{"f", 0}}));
            writeFile(target, nested(depth));
            try {
                xmlrecord::read(xml, xsd, "ini");
                ADD_FAILURE() << "read";
            } catch (const xmlrecord::Error &e) {
                EXPECT_EQ(e.kind(), xmlrecord::Error::Malformed);
                EXPECT_EQ(e.file(), target);
                EXPECT_TRUE(e.message().contains("32")) << e.what();
                // Each start tag is three characters long, so the 33rd ends at column 33 × 3 = 99.
                // The deep file must give the same place, which shows that it is refused at that
                // tag and not at its end.
                EXPECT_EQ(placeOf(e.message()), "1. sor, 99. oszlop") << e.what();
            }
        }
    }
}

TEST_F(XmlRecordTest, HundredsOfThousandsOfFieldsAreReadAndWrittenInLinearTime) {
    // Each field was looked up by a scan of all fields: 40,000 took 25 s, and 200,000 ran far
    // past the test time-out. In linear time they take a few seconds.
    constexpr int kFields = 200000;
    std::vector<std::pair<QString, int>> fields;
    fields.reserve(kFields);
    QByteArray doc = "<a><ini>";
    for (int i = 0; i < kFields; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        fields.push_back({name, 0});
        // Only even fields are in the document, each holding its own number, so a value put at the
        // wrong index shows.
        if (i % 2 == 0)
            doc += "<" + name.toUtf8() + ">" + QByteArray::number(i) + "</" + name.toUtf8() + ">";
    }
    for (int i = 0; i < kFields; ++i)  // as many the schema does not name
        doc += "<x" + QByteArray::number(i) + "/>";
    doc += "</ini></a>";
    writeFile(xsd, fixtures::schema(fields));
    writeFile(xml, doc);

    auto rec = xmlrecord::read(xml, xsd, "ini");
    ASSERT_EQ(rec.fields.size(), kFields);
    // 199998 is even and so has its number as value; 199999 is odd, is missing from the document
    // and reads as empty.
    EXPECT_EQ(rec.values[kFields - 2], QString::number(kFields - 2));
    EXPECT_EQ(rec.values[kFields - 1], "");
    EXPECT_EQ(rec.extras.size(), kFields);
    xmlrecord::write(xml, xsd, "ini", rec);
    const auto back = xmlrecord::read(xml, xsd, "ini");
    EXPECT_EQ(back.values, rec.values);
    EXPECT_EQ(back.extras.size(), kFields);
}

TEST_F(XmlRecordTest, ASchemaFieldThatIsNoXmlNameIsRefusedWhereItStands) {
    writeFile(xml, "<a><ini><f>x</f></ini></a>");
    struct Case { const char *name; bool valid; };
    // The rule is narrower than XML's own: a colon is refused, as it would be read as a namespace
    // prefix. Accented letters are allowed, as are digits, dots and hyphens after the first
    // character.
    const Case cases[] = {
        {"megj egyzes", false}, {"1mezo", false}, {"-mezo", false}, {"a<b", false},
        {"ns:mezo", false},     {"", false},      {"mező_2", true},  {"_x.y-z", true},
        {"sqlcs", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xmlrecord::isFieldName(QString::fromUtf8(c.name)), c.valid);
        // Without escaping, "a<b" would make the schema malformed XML, and the error would no
        // longer be about the name.
        const QString escaped = QString::fromUtf8(c.name).toHtmlEscaped();
        writeFile(xsd, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                       "<xs:element name=\"ini\"><xs:complexType><xs:sequence>\n"
                       "<xs:element name=\"f\"/>\n  <xs:element name=\"" + escaped.toUtf8() +
                       "\"/>\n</xs:sequence></xs:complexType></xs:element></xs:schema>");
        if (c.valid) {
            EXPECT_EQ(xmlrecord::readSchema(xsd, "ini").size(), QString(c.name) == "f" ? 1 : 2);
            continue;
        }
        try {
            xmlrecord::readSchema(xsd, "ini");
            ADD_FAILURE() << "read";
        } catch (const xmlrecord::Error &e) {
            EXPECT_EQ(e.kind(), xmlrecord::Error::Malformed);
            EXPECT_TRUE(e.message().contains(xsd)) << e.what();
            // Only the line is compared, since the column depends on the length of the name.
            EXPECT_TRUE(placeOf(e.message()).startsWith("4. sor,")) << e.what();
        }
    }
}

TEST_F(XmlRecordTest, EveryErrorOfAFileNamesItsLineAndColumn) {
    const QByteArray goodXsd = fixtures::schema({{"f", 0}});
    const QByteArray goodXml = "<a><ini><f>x</f></ini></a>";
    struct Case { const char *name; QByteArray xml, xsd; const char *file; const char *place; };
    // A place is the end of the start tag at fault. For two records, the third line is a space and
    // the six characters of the second <ini/>, hence column 7. For a missing record it is the
    // parent's start tag, <a>, ending at column 3. Text that is cut short is reported where it
    // ends, after 16 characters. The fields f and F count as the same name, so the second one is
    // at fault.
    const Case cases[] = {
        {"cut short", "<a><ini><f>x</f>", goodXsd, "r.xml", "1. sor, 16. oszlop"},
        {"two records", "<a>\n<ini/>\n <ini/></a>", goodXsd, "r.xml", "3. sor, 7. oszlop"},
        {"no record", "<a>\n<b/></a>", goodXsd, "r.xml", "1. sor, 3. oszlop"},
        {"field not text", "<a><ini>\n<f><g/></f></ini></a>", goodXsd, "r.xml", "2. sor, 3. oszlop"},
        {"field twice", "<a><ini><f>1</f>\n<f>2</f></ini></a>", goodXsd, "r.xml", "2. sor, 3. oszlop"},
        {"schema of something else", goodXml, "\n<schema/>", "r.xsd", "2. sor, 9. oszlop"},
        {"field twice in the schema", goodXml,
         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"ini\">"
         "<xs:complexType><xs:sequence><xs:element name=\"f\"/>\n<xs:element name=\"F\"/>"
         "</xs:sequence></xs:complexType></xs:element></xs:schema>", "r.xsd", "2. sor, 22. oszlop"},
        {"schema without the record", goodXml, fixtures::schema({{"f", 0}}, "masik"), "r.xsd",
         "2. sor, 57. oszlop"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(xml, c.xml);
        writeFile(xsd, c.xsd);
        try {
            xmlrecord::read(xml, xsd, "ini");
            ADD_FAILURE() << "no error";
        } catch (const xmlrecord::Error &e) {
            // The message must hold the full path, not just the file name.
            EXPECT_TRUE(e.message().contains(dir.filePath(c.file))) << e.what();
            EXPECT_EQ(placeOf(e.message()), c.place) << e.what();
        }
    }
}
