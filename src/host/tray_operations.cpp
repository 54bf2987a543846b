/*
 * Registers the status item's operations on the bridge, each as a handler that reads its JSON
 * arguments and acts on the one StatusItem. The handlers that change something first compare the
 * id through isOurItem, and a foreign id leaves the item untouched. Such a mismatch is logged and
 * answered with null, not raised as an error.
 */
#include "tray_operations.h"

#include "host_bridge.h"
#include "host_log.h"
#include "status_item.h"

namespace tallyfern {

namespace {

const ArgSpec idArg{QStringLiteral("id"), ArgType::String};

bool isOurItem(const QJsonObject &args)
{
    if (args.value(QLatin1String("id")).toString() == StatusItem::itemId)
        return true;
    qCInfo(lcHost) << "no status item with the id" << args.value(QLatin1String("id")).toString();
    return false;
}

}  // namespace

// The handlers keep a reference to the item, so it must outlive every call the bridge makes to
// them.
void addTrayOperations(HostBridge &bridge, StatusItem &item)
{
    bridge.addBuiltin(QStringLiteral("tray|get_by_id"), {idArg}, [](const QJsonObject &args) {
        const QString id = args.value(QLatin1String("id")).toString();
        // A lookup may miss, so this compares directly and logs nothing.
        if (id != StatusItem::itemId)
            return QJsonValue();
        return QJsonValue(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("slot"), StatusItem::slotShape()}});
    });
    bridge.addBuiltin(QStringLiteral("tray|set_icon"), {idArg, {QStringLiteral("icon"), ArgType::String}},
                      [&item](const QJsonObject &args) {
                          if (!isOurItem(args))
                              return QJsonValue();
                          // Without the abort flag Qt would skip invalid characters and decode the
                          // rest.
                          const auto png = QByteArray::fromBase64Encoding(
                              args.value(QLatin1String("icon")).toString().toLatin1(),
                              QByteArray::AbortOnBase64DecodingErrors);
                          // The failed decode is tested first, so only decoded bytes reach
                          // setImagePng. When either step fails the item keeps its current image,
                          // and the caller still gets null.
                          if (!png || !item.setImagePng(*png))
                              qCWarning(lcHost) << "tray|set_icon: the icon is not base64-encoded PNG data";
                          return QJsonValue();
                      });
    bridge.addBuiltin(QStringLiteral("tray|set_title"), {idArg}, [](const QJsonObject &args) {
        // Qt's status item shows no text beside its image; the panel only ever clears the title.
        isOurItem(args);
        // The id check above runs only for its log line; the answer is null either way.
        return QJsonValue();
    });
    bridge.addBuiltin(QStringLiteral("tray|set_tooltip"), {idArg, {QStringLiteral("tooltip"), ArgType::String}},
                      [&item](const QJsonObject &args) {
                          if (isOurItem(args))
                              item.setTooltip(args.value(QLatin1String("tooltip")).toString());
                          return QJsonValue();
                      });
    bridge.addBuiltin(QStringLiteral("tray|set_visible"), {idArg, {QStringLiteral("visible"), ArgType::Bool}},
                      [&item](const QJsonObject &args) {
                          if (isOurItem(args))
                              item.setVisible(args.value(QLatin1String("visible")).toBool());
                          return QJsonValue();
                      });
}

}  // namespace tallyfern
