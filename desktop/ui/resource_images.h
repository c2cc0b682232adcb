// The program's pictures, looked up by resource number and resource type.
//
// Every picture is a file compiled into the program (pictures/ beside this
// header, named <TYPE>_<number>_<width>x<height>.svg) or one registered at
// run time. Types are "BITMAP" (opaque pictures, drawn as they are or
// through a transparent colour) and "PNG" (pictures with an alpha channel,
// which the image button draws). Type names compare ignoring case.
//
// A number that is not there gives a null QImage: the calling control then
// shows its "no picture" look.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace palomer::ui {

inline const QString kBitmapType = QStringLiteral("BITMAP");
inline const QString kPngType = QStringLiteral("PNG");

class ResourceImages {
 public:
  // The one registry of the process. It reads the compiled-in pictures of
  // its picture folder on first use; it may be used from any thread.
  static ResourceImages& Instance();
  // The resource folder the registry reads (":/palomer/pictures" unless
  // changed). A program with its own numbering of pictures (the local file
  // player) names its folder here before the registry's first use.
  static void SetPictureFolder(const QString& folder);

  bool Contains(int id, const QString& type) const;
  // The stored bytes of a resource (SVG or an image format Qt reads); empty
  // when there is no such resource.
  QByteArray Data(int id, const QString& type) const;
  // The size of the decoded picture; an empty size when it is missing.
  QSize Size(int id, const QString& type) const;
  // The size SVG data is drawn at (as registered); empty for other data.
  QSize DrawSize(int id, const QString& type) const;
  // The decoded picture; null when missing or not decodable.
  QImage Image(int id, const QString& type) const;

  // Adds or replaces a resource. `size` is the drawing size of SVG data and
  // is ignored for other formats, which keep their own size.
  void Register(int id, const QString& type, const QByteArray& data, QSize size = {});
  void Unregister(int id, const QString& type);

  // Decodes picture bytes: SVG is rendered at `size`; other data is read by
  // Qt at its own size. Opaque pictures are composed on black and returned
  // without alpha; the others keep their alpha. Null when not decodable.
  static QImage Decode(const QByteArray& data, QSize size, bool opaque);

 private:
  explicit ResourceImages(const QString& folder);
  struct Entry {
    QByteArray data;
    QSize size;
    mutable QImage decoded;
    mutable bool tried = false;
  };
  using Key = std::pair<QString, int>;
  static Key MakeKey(int id, const QString& type);
  const Entry* Find(int id, const QString& type) const;

  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
};

// The picture with every pixel of colour `key` (alpha ignored) made fully
// transparent: how bitmaps are drawn "through a transparent colour".
QImage CutOutKeyColour(const QImage& picture, QRgb key);

// Shorthands for the common case.
QImage LoadBitmapResource(int id);
QImage LoadPngResource(int id);

}  // namespace palomer::ui
