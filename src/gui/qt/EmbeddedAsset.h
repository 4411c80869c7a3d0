#pragma once

#include <QByteArray>
#include <QResource>
#include <QString>

namespace quorvane::gui {

// The bytes of a picture or sound carried in the program, read in place when
// it is stored uncompressed (no copy), unpacked otherwise; empty when missing.
inline QByteArray EmbeddedAsset(const QString& path) {
    const QResource resource(path);
    if (!resource.isValid()) {
        return {};
    }
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                       static_cast<qsizetype>(resource.size()));
    }
    return resource.uncompressedData();
}

}  // namespace quorvane::gui
