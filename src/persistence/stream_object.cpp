// Stream objects: clearing, assignment, loading, and the bytes of their "Data" and "CData" properties.
#include "persistence/stream_object.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "persistence/inflate_ahead.h"
#include "persistence/stream_io_internal.h"
#include "persistence/zstream.h"
#include "platform/file_stream.h"

namespace kestrom {

namespace {

// Besides the "Data" copy, this size also sets the block LoadData copies with and the buffer
// ReadDataProperty allocates for plain reads.
constexpr std::int64_t kPlainBlock = 0x100000;   // "Data" is copied in 1 MiB blocks
constexpr std::int64_t kInflateBlock = 0x10000;  // "CData" is inflated in 64 KiB blocks

// The extension of the file name in `path` with its dot, ASCII letters lowered: the text from the last "." of
// the name on, unless that "." starts the name.
std::string LowerCaseExtension(const std::string& path) {
  // Only '/' counts as a separator here, so any other separator character stays part of the name.
  const std::size_t name_start = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  // `dot < name_start` covers a dot inside a directory name ("dir.v2/pack" gives none); `dot ==
  // name_start` covers a leading dot ("/x/.cfg" gives none); "a/B.XLG" gives ".xlg".
  if (dot == std::string::npos || dot <= name_start) return {};
  std::string extension = path.substr(dot);
  for (char& c : extension) {
    // Only ASCII A–Z change; every other byte, including bytes of multibyte characters, is kept as
    // it is.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

// Compressed and Stored are not reset, so LoadData and LoadDataFromFile keep the flags the object
// already had.
void TXStreamObject::DoClear() {
  TXLocalizedPersistent::DoClear();
  data_class_.clear();
  file_name_.clear();
  version_.clear();
  data_stream_.Clear();
  location_ = {};
  size_ = 0;
  time_stamp_ = 0;
}

// Size and the other metadata are left as they were; from now on ReadData and WriteDataProperty
// read from the location, because a non-empty location takes precedence over DataStream.
void TXStreamObject::SetLocation(XItemLocation location) {
  data_stream_.Clear();
  location_ = std::move(location);
}

std::int64_t TXStreamObject::ReadData(const XItemPieceSink& sink) const {
  // A location takes precedence even if DataStream still holds bytes.
  if (!location_.Empty()) return ReadItemData(location_, sink);
  const std::vector<std::uint8_t>& bytes = data_stream_.Bytes();
  const auto total = static_cast<std::int64_t>(bytes.size());
  // Example: 0 bytes never call the sink and return 0; otherwise the last piece carries the
  // remainder. DataStream's position is neither used nor moved.
  for (std::int64_t done = 0; done < total; done += kItemPieceSize) {
    sink(bytes.data() + done, static_cast<std::size_t>(std::min(kItemPieceSize, total - done)));
  }
  return total;
}

bool TXStreamObject::AssignFrom(Persistent* source) {
  // Answered before Clear, which would otherwise erase the source's own fields.
  if (source == this) return true;
  Clear();
  // Clear runs before the type check, so a source of another type still leaves this object
  // cleared.
  auto* from = dynamic_cast<TXStreamObject*>(source);
  if (from == nullptr) return false;
  data_class_ = from->data_class_;
  data_stream_.Bytes() = from->data_stream_.Bytes();
  data_stream_.SetPosition(0);
  file_name_ = from->file_name_;
  version_ = from->version_;
  time_stamp_ = from->time_stamp_;
  compressed_ = from->compressed_;
  location_ = from->location_;
  // Bytes held in memory get their real count, even if the source's Size was set by hand to
  // another value.
  size_ = location_.Empty() ? data_stream_.Size() : from->size_;
  // The base runs last, and its answer becomes the result.
  return TXLocalizedPersistent::AssignFrom(source);
}

bool TXStreamObject::LoadData(const std::string& data_class, XStream& stream) {
  if (&stream == &data_stream_) {
    // Clear would empty the source first.
    XMemoryStream own_bytes(data_stream_.Bytes());
    return LoadData(data_class, own_bytes);
  }
  Clear();
  try {
    data_class_ = data_class;
    // Size is taken, then the stream is rewound, so the whole stream is read whatever its position
    // was.
    const std::int64_t size = stream.Size();
    stream.SetPosition(0);
    internal::CopyExactly(data_stream_, stream, size, kPlainBlock);
    data_stream_.SetPosition(0);
    size_ = data_stream_.Size();
    return true;
  } catch (const Exception&) {
    // Cleared again so that no partial bytes or DataClass survive a failed copy.
    Clear();
    return false;
  }
}

bool TXStreamObject::LoadDataFromFile(const std::string& file_name) {
  // Cleared first so that a file that cannot be opened leaves the object empty; the error text is
  // dropped.
  Clear();
  std::string error;
  std::unique_ptr<XFileStream> file =
      XFileStream::Open(file_name, XFileMode::kOpenRead, XFileShare::kDenyWrite, &error);
  if (file == nullptr) return false;
  // The file is held open, denying writers, until LoadData returns and the unique_ptr frees it.
  return LoadData(LowerCaseExtension(file_name), *file);
}

std::string TXStreamObject::DataPropertyName() const {
  // IsEmpty also treats a location with StoredSize 0 as empty, so such an object writes no
  // property.
  if (!stored_ || IsEmpty()) return {};
  return std::string(compressed_ ? kCompressedDataProperty : kDataProperty);
}

bool TXStreamObject::WriteDataProperty(XStream& dest) const {
  if (DataPropertyName().empty()) return false;
  // Located bytes are streamed piece by piece through ReadData, so they are never held in memory
  // whole.
  if (!location_.Empty()) {
    if (compressed_) {
      TXZCompressionStream deflater(dest, TXCompressionLevel::clDefault);
      ReadData([&deflater](const std::uint8_t* piece, std::size_t size) {
        deflater.Write(piece, static_cast<std::int64_t>(size));
      });
      // The destructor would also finish but swallows errors, so this explicit call lets a failed
      // trailer write raise here.
      deflater.Finish();
    } else {
      ReadData([&dest](const std::uint8_t* piece, std::size_t size) {
        dest.WriteBuffer(piece, static_cast<std::int64_t>(size));
      });
    }
    return true;
  }
  const std::vector<std::uint8_t>& bytes = data_stream_.Bytes();
  const auto total = static_cast<std::int64_t>(bytes.size());
  if (compressed_) {
    // Bytes in memory are deflated in one libdeflate call; the streaming deflater is needed only
    // for located bytes.
    const std::vector<std::uint8_t> deflated =
        CompressZlibStream(bytes.data(), bytes.size(), TXCompressionLevel::clDefault);
    dest.WriteBuffer(deflated.data(), static_cast<std::int64_t>(deflated.size()));
  } else {
    // Example: 2.5 MiB go out as 1 MiB, 1 MiB and 0.5 MiB.
    for (std::int64_t done = 0; done < total; done += kPlainBlock) {
      dest.WriteBuffer(bytes.data() + done, std::min(kPlainBlock, total - done));
    }
  }
  return true;
}

bool TXStreamObject::ReadDataProperty(std::string_view name, XStream& source, std::int64_t max_size) {
  const bool compressed = name == kCompressedDataProperty;
  if (!compressed && name != kDataProperty) return false;
  // Bytes are collected apart, so a throw anywhere below leaves DataStream and Location unchanged.
  XMemoryStream bytes;
  auto too_large = [&] {
    return EStreamError("The \"" + std::string(name) + "\" property holds more than " + std::to_string(max_size) +
                        " bytes");
  };
  if (compressed) {
    TXZDecompressionStream inflater(source);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kInflateBlock));
    while (!inflater.Finished()) {
      const std::int64_t made = inflater.Read(block.data(), kInflateBlock);
      // Written as a subtraction so that `bytes.Size() + made` cannot overflow. Example: max_size
      // 100 with 96 held and a 10-byte block gives 10 > 4, which raises.
      if (made > max_size - bytes.Size()) throw too_large();
      bytes.WriteBuffer(block.data(), made);
    }
  } else {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kPlainBlock));
    for (;;) {
      const std::int64_t moved = source.Read(block.data(), kPlainBlock);
      // Reads from the source's current position until it answers 0 or less.
      if (moved <= 0) break;
      if (moved > max_size - bytes.Size()) throw too_large();
      bytes.WriteBuffer(block.data(), moved);
    }
  }
  data_stream_.Bytes() = std::move(bytes.Bytes());
  data_stream_.SetPosition(0);
  // Size is not touched here; the "Size" property carries it separately.
  location_ = {};
  return true;
}

bool TXCustomSizeStreamObject::AssignFrom(Persistent* source) {
  // The base has already cleared this object, so Width and Height stay 0 when the source is a
  // plain stream object.
  if (!TXStreamObject::AssignFrom(source)) return false;
  // Skipping `this` avoids pointless self-copying; self-assignment returned early in the base.
  if (auto* from = dynamic_cast<TXCustomSizeStreamObject*>(source); from != nullptr && from != this) {
    width_ = from->width_;
    height_ = from->height_;
  }
  return true;
}

void TXCustomSizeStreamObject::DoClear() {
  TXStreamObject::DoClear();
  width_ = 0;
  height_ = 0;
}

void TXStreamObject::DescribeProperties(XPropertyBuilder<TXStreamObject>& p) {
  p.Boolean("Compressed", &TXStreamObject::compressed_).WithDefault(0);
  p.String("DataClass", &TXStreamObject::data_class_);
  p.String("FileName", &TXStreamObject::file_name_);
  p.String("Version", &TXStreamObject::version_);
  p.Int64("Size", &TXStreamObject::size_).WithDefault(0);
  p.Float("TimeStamp", &TXStreamObject::time_stamp_);
}

void TXStreamObject::DefineProperties(XPropertyDefiner& definer) {
  TXLocalizedPersistent::DefineProperties(definer);
  // Computed once; only the name it matches is flagged for writing in the last argument below.
  const std::string written = DataPropertyName();
  // Both names are defined so that either one can be read back, whichever this object would write.
  for (const std::string_view name : {kDataProperty, kCompressedDataProperty}) {
    definer.DefineBinaryProperty(
        std::string(name),
        [this, name](XStream& source) {
          // The bytes come from a document whose size bounds the hexadecimal text; deflate cannot expand more
          // than about 1032 times, so anything claiming more is damaged.
          const std::int64_t limit = source.Size() > (std::numeric_limits<std::int64_t>::max() >> 11)
                                         ? std::numeric_limits<std::int64_t>::max()
                                         : source.Size() * 1032 + 1024;
          // The answer is ignored because `name` is always one of the two accepted names.
          ReadDataProperty(name, source, limit);
        },
        [this](XStream& dest) { WriteDataProperty(dest); }, written == name);
  }
}

}  // namespace kestrom
