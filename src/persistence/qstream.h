// TXQStream: the concrete record-stream container: scanning, appending, items with CRC-32, the packed copy.
#pragma once

#include "persistence/container.h"

namespace kestrom {

// A header whose table is read and written as count x 16 bytes, checked against the record's table CRC.
class TXQHeaderObject : public TXRHeaderObject {
 public:
  KX_CLASS(TXQHeaderObject, TXRHeaderObject)
  bool ReadTable(XStream& stream) override;
  bool WriteTable(XStream& stream) override;
};

// A group whose data is stored as one zlib stream (default level) after its record.
class TXQGroupObject : public TXRGroupObject {
 public:
  KX_CLASS(TXQGroupObject, TXRGroupObject)
  bool ReadData(XStream& stream, std::int64_t base) override;
  bool WriteData(XStream& stream, std::uint32_t magic, std::int64_t base) override;
};

// The container every part of the program creates.
//
//   XOwned<TXQStream> pack(XCreate<TXQStream>());
//   pack->OpenFile(ofReadable, "orvel.xlg", /*raise=*/true);
//   pack->ReadItem("Language", 0, words, 0);
//
// States: closed (after creation and Close) -> Open/OpenFile (scan, or create) -> open for reading and/or
// writing as the flags say; OpenAppend/OpenFileAppend -> open for appending (no groups known). Every append
// keeps the container terminated: the end record is written before the new record, and the link that makes
// the record reachable is written last, followed by a new end record.
// Thread-safety: one thread at a time.
class TXQStream : public TXRStream {
 public:
  KX_CLASS(TXQStream, TXRStream)

  void SetSignature(std::uint32_t signature) override { signature_ = signature; }
  bool Scan() override;
  bool AddGroup(std::uint32_t id, const std::string& name, TXProgress* progress, XStream* source) override;
  bool BeginHeader(std::uint32_t group_id, std::uint32_t kind, TXProgress* progress, std::uint16_t count) override;
  bool WriteItemBuffer(std::int32_t id, const void* buffer, TXProgress* progress, std::int64_t size) override;
  bool WriteItemStream(std::int32_t id, XStream& source, std::int64_t start, std::int64_t size,
                       TXProgress* progress) override;
  bool WriteStoredItem(std::int32_t id, std::uint32_t crc, XStream& stored, std::int64_t size,
                       TXProgress* progress) override;
  bool EndHeader() override;
  bool ReadItemBuffer(TXRHeaderObject& header, int index, TXProgress* progress,
                      std::vector<std::uint8_t>& buffer) override;
  bool ReadItemStream(TXRHeaderObject& header, int index, TXProgress* progress, XStream& dest) override;
  bool CopyTo(XStream& dest, TXProgress* progress = nullptr, bool raise = false) override;
  std::int64_t ItemPosition(const TXRHeaderObject& header, int index) const override {
    return ItemOffset(header, index);
  }

  // The offset (relative to the base) of item `index`'s stored bytes; -1 when the table is inconsistent
  // (a negative size, or offsets beyond what a stream can hold).
  static std::int64_t ItemOffset(const TXRHeaderObject& header, int index);

 protected:
  void InitDefaults() override;

 private:
  // Records `code` with `text` (a code recorded first is kept, and gets the text when it has none) and raises:
  // a fault of the scan.
  [[noreturn]] static void ScanFault(std::int32_t code, const std::string& text);
  // The strict scan's reading of the payload record `found` (null when none was read) at offset `at`, whose
  // link points to `next`: the record, its table or data, and its extent must all be intact.
  void ReadRecordStrictly(TXRObject* found, std::int64_t at, std::int64_t next);
  // A strict scan's last check: every group that headers name has its group record.
  void CheckNoPlaceholders();
  // Writes one item's bytes (already in `source` from `start`) into the current header's next entry.
  bool WriteEntry(std::int32_t id, XStream& source, std::int64_t start, std::int64_t size, TXProgress* progress);
  bool WriteHeaderRecord(TXRHeaderObject& header);
};

// How much an inflated block may produce: deflate cannot expand data more than about 1032 times, so a stored
// block that claims more is damaged (and must not exhaust memory).
std::int64_t MaxInflatedSize(std::int64_t stored_size);

}  // namespace kestrom
