// Stream objects: a named blob with its data class, file name, version, size, time stamp and compression flag.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/persistent.h"
#include "core/stream.h"
#include "persistence/item_source.h"

namespace kestrom {

// A named blob and its metadata. The bytes live in DataStream, or, for an object loaded from a container that
// stays open, at Location in that container (DataStream then stays empty and the bytes are read, inflated and
// checked by ReadData when they are needed); Size, DataClass and the rest describe them.
//
//   XOwned<TXStreamObject> pack = XMakeOwned<TXStreamObject>();
//   if (!pack->LoadDataFromFile(path)) ...;   // DataClass ".xlg", Size the file's length
//
// Written by component streaming, the bytes go into one binary property (see DataPropertyName): "Data" holds
// them as they are, "CData" as one zlib stream at the default level. Nothing is written while Stored is false
// or the stream is empty.
// Thread-safety: one thread at a time.
class TXStreamObject : public TXLocalizedPersistent {
 public:
  KX_CLASS(TXStreamObject, TXLocalizedPersistent)

  // The name of the "Data" property (the bytes as they are) and of the "CData" property (a zlib stream).
  static constexpr std::string_view kDataProperty = "Data";
  static constexpr std::string_view kCompressedDataProperty = "CData";

  TXStreamObject() = default;

  static void DescribeProperties(XPropertyBuilder<TXStreamObject>& p);
  // The bytes as the binary property DataPropertyName names ("Data" or "CData").
  void DefineProperties(XPropertyDefiner& definer) override;

  // Published properties, in their streaming order (Name is inherited).
  bool Compressed() const { return compressed_; }
  void SetCompressed(bool value) { compressed_ = value; }
  const std::string& DataClass() const { return data_class_; }
  void SetDataClass(std::string value) { data_class_ = std::move(value); }
  XMemoryStream& DataStream() { return data_stream_; }
  const XMemoryStream& DataStream() const { return data_stream_; }
  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string value) { file_name_ = std::move(value); }
  const std::string& Version() const { return version_; }
  void SetVersion(std::string value) { version_ = std::move(value); }
  std::int64_t Size() const { return size_; }
  void SetSize(std::int64_t value) { size_ = value; }
  TDateTime TimeStamp() const { return time_stamp_; }
  void SetTimeStamp(TDateTime value) { time_stamp_ = value; }

  // Whether the bytes are written when the object is streamed (true after construction).
  bool Stored() const { return stored_; }
  void SetStored(bool value) { stored_ = value; }

  // Where the bytes lie when they were left in their container (empty otherwise).
  const XItemLocation& Location() const { return location_; }
  // Leaves the bytes at `location`: DataStream is emptied.
  void SetLocation(XItemLocation location);
  bool HasLocation() const { return !location_.Empty(); }

  // True when there are no bytes: DataStream is empty and there is no location, or one of no stored bytes.
  bool IsEmpty() const { return data_stream_.Bytes().empty() && (location_.Empty() || location_.StoredSize == 0); }

  // Delivers the bytes to `sink` in pieces of at most kItemPieceSize: from DataStream, or read from Location
  // (inflated and CRC-checked by ReadItemData, which raises EItemDataDamaged). Answers the count.
  std::int64_t ReadData(const XItemPieceSink& sink) const;

  // The assignment hook: Clear, then, from a TXStreamObject, copy DataClass, the bytes (or their location, which
  // the copies then share), FileName, Version, TimeStamp and Compressed (Size becomes the copied stream's size,
  // or stays the source's Size for located bytes) and let the base copy the name and LgID;
  // true then. Any other source answers false (Assign then lets the source try AssignTo). Stored is not copied.
  bool AssignFrom(Persistent* source) override;

  // Clear; DataClass := `data_class`; DataStream := the whole of `stream` from its start; Size := its size.
  // False, with the object cleared, when the stream cannot be read to its end.
  bool LoadData(const std::string& data_class, XStream& stream);
  // Clear; DataStream := the file's bytes; DataClass := the file name's extension in lower case with its dot
  // (".XLG" gives ".xlg"; none when the name has no "." after its last "/" or only one that starts the name);
  // Size := its length. False, with the object cleared, when the file cannot be opened or read.
  bool LoadDataFromFile(const std::string& file_name);

  // Hook for the component-streaming and document layers. Writing an object, they ask DataPropertyName for the
  // binary property to write ("Data", "CData", or "" for none) and take its bytes from WriteDataProperty.
  // Reading, they hand each binary property they find, by name, to ReadDataProperty.
  virtual std::string DataPropertyName() const;
  // Writes the bytes of the property DataPropertyName names to `dest`: the stream as it is (1 MiB blocks) for
  // "Data", a zlib stream of it at the default level (begins 78 9C) for "CData". Answers false and writes
  // nothing when there is no property to write. Located bytes are read from their container on the way. Raises
  // EStreamError or EZlibError when writing fails, EItemDataDamaged when located bytes are damaged.
  virtual bool WriteDataProperty(XStream& dest) const;
  // Replaces DataStream by the bytes of the property `name` read from `source` (its current position to its
  // end): copied for "Data", inflated in 64 KiB blocks for "CData"; DataStream's position is then 0. Answers
  // false for another name. Raises EZlibError for damaged compressed data and EStreamError when the bytes
  // would pass `max_size` or the source fails; DataStream is then left as it was.
  virtual bool ReadDataProperty(std::string_view name, XStream& source,
                                std::int64_t max_size = std::numeric_limits<std::int64_t>::max());

 protected:
  // DataClass, FileName and Version emptied, DataStream and Location emptied, Size and TimeStamp 0.
  void DoClear() override;

 private:
  bool compressed_ = false;
  std::string data_class_;
  XMemoryStream data_stream_;
  XItemLocation location_;
  std::string file_name_;
  std::string version_;
  std::int64_t size_ = 0;
  TDateTime time_stamp_ = 0;
  bool stored_ = true;
};

// A stream object with a picture size; image objects derive from it. Width and Height are 0 after a reset and
// copied on assignment (from another sized object; from a plain stream object they become 0).
class TXCustomSizeStreamObject : public TXStreamObject {
 public:
  KX_CLASS(TXCustomSizeStreamObject, TXStreamObject)

  TXCustomSizeStreamObject() = default;

  static void DescribeProperties(XPropertyBuilder<TXCustomSizeStreamObject>& p) {
    p.Integer("Width", &TXCustomSizeStreamObject::width_).WithDefault(0);
    p.Integer("Height", &TXCustomSizeStreamObject::height_).WithDefault(0);
  }

  std::int32_t Width() const { return width_; }
  void SetWidth(std::int32_t value) { width_ = value; }
  std::int32_t Height() const { return height_; }
  void SetHeight(std::int32_t value) { height_ = value; }

  bool AssignFrom(Persistent* source) override;

 protected:
  void DoClear() override;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};

}  // namespace kestrom
