// The pictures of the electronic map's scenes: whole BMP files, read from
// a file the operator picks and decoded in memory for showing.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace palomer {

enum class PictureRead {
  kOk,
  kUnreadable,  // the file cannot be opened or read
  kNotBmp,      // not a BMP that decodes, or its header claims more bytes than the file holds
};

// Reads a picture file for a scene. Taken only when it is a BMP whose
// header's file size does not exceed the bytes read and which decodes;
// `bytes` then holds the file up to that size (the rest of a longer file
// is not kept). On failure `bytes` is left as it was.
PictureRead ReadPictureFile(const QString& path, QByteArray* bytes);

// The picture of a scene's bytes (as many as the BMP header states); null
// when they do not decode.
QImage DecodeScenePicture(const QByteArray& picture);

}  // namespace palomer
