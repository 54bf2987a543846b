/*
 * Writes the launch agent's property list as text, with fixed markup around the label and one
 * string element per argument. Both pass through the same escaping, so a path cannot break the
 * XML.
 */
#include "launch_agent_plist.h"

namespace tallyfern {

namespace {

// Escapes in a single pass, so the ampersand of an entity just written is not escaped again: "A&B"
// becomes "A&amp;B". Quotes can stay as they are, because the result goes between tags and not
// into an attribute.
QString characterData(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

QByteArray launchAgentPlist(const QString &label, const QStringList &arguments)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>Label</key>\n");
    xml += QLatin1String("\t<string>") + characterData(label) + QLatin1String("</string>\n");
    xml += QLatin1String("\t<key>ProgramArguments</key>\n\t<array>\n");
    for (const QString &argument : arguments)
        xml += QLatin1String("\t\t<string>") + characterData(argument) + QLatin1String("</string>\n");
    xml += QLatin1String(
        "\t</array>\n"
        "\t<key>RunAtLoad</key>\n"
        "\t<true/>\n"
        "</dict>\n"
        "</plist>\n");
    return xml.toUtf8();
}

}  // namespace tallyfern
