// Small files for the settings tests.
#pragma once

#include "common/files.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <ostream>
#include <utility>
#include <vector>

// Readable QString values in test failures.

namespace fixtures {

using testfiles::readFile;
using testfiles::writeFile;

// A schema in a style of its own ("xsd:" prefix, a choice around the record, widths as
// restrictions), as a schema served from elsewhere may look. Width 0: no limit.
inline QByteArray schema(const std::vector<std::pair<QString, int>> &fields,
                         const QString &record = QStringLiteral("ini")) {
    QByteArray s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
        " <xsd:element name=\"Beallitas\">\n  <xsd:complexType>\n"
        "   <xsd:choice maxOccurs=\"unbounded\">\n"
        "    <xsd:element name=\"" + record.toUtf8() + "\" minOccurs=\"0\">\n"
        "     <xsd:complexType><xsd:sequence>\n";
    for (const auto &[name, width] : fields) {
        if (width == 0) {
            s += "      <xsd:element name=\"" + name.toUtf8() + "\" type=\"xsd:string\"/>\n";
        } else {
            s += "      <xsd:element name=\"" + name.toUtf8() +
                 "\"><xsd:simpleType><xsd:restriction base=\"xsd:string\"><xsd:maxLength value=\"" +
                 QByteArray::number(width) + "\"/></xsd:restriction></xsd:simpleType></xsd:element>\n";
        }
    }
    s += "     </xsd:sequence></xsd:complexType>\n    </xsd:element>\n"
         "   </xsd:choice>\n  </xsd:complexType>\n </xsd:element>\n</xsd:schema>\n";
    return s;
}

// The settings schema with its six fields.
inline QByteArray settingsSchema(int sqlcsWidth = 0) {
    return schema({{"sqlcs", sqlcsWidth},
                   {"tgame_cs", 0},
                   {"tglobal_cs", 0},
                   {"tavoliverziofajl", 254},
                   {"helyiverziofajl", 254},
                   {"hatodik", 254}});
}

// A document: the XML declaration's encoding, the document element, the record's children.
inline QByteArray document(const std::vector<std::pair<QString, QString>> &fields,
                           const char *encoding = "UTF-8", const QString &root = "beallitasok") {
    QString s = QStringLiteral("<%1>\n <ini>\n").arg(root);
    for (const auto &[name, value] : fields)
        s += QStringLiteral("  <%1>%2</%1>\n").arg(name, value.toHtmlEscaped());
    s += QStringLiteral(" </ini>\n</%1>\n").arg(root);
    return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" + s.toUtf8();
}

} // namespace fixtures
