// Writing and reading the journal file of an install run.
//
// The file, all integers little-endian:
//
//   offset  size  field
//        0     8  magic "KSRUNJ\0\1"
//        8     *  records, each:
//                   +0  4  payload size n (1 to kMaxRecordSize)
//                   +4  4  CRC-32 of the payload
//                   +8  n  payload: a type byte and its fields
//
// Payloads: 'H' header (first record): u32 process id, u32-length store path, u32-length title.
//           'C' change: the bytes of run_change_codec.cpp.
//           'K' committed: nothing more.
#include "install/run/run_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/byte_order.h"
#include "persistence/crc32.h"
#include "platform/descriptor.h"
#include "platform/file_change_watch.h"
#include "platform/temporary_names.h"

namespace kestrom {

namespace {

constexpr char kMagic[8] = {'K', 'S', 'R', 'U', 'N', 'J', '\0', '\1'};
constexpr std::uint32_t kMaxRecordSize = 64u << 20;
constexpr std::uint8_t kHeaderRecord = 'H';
constexpr std::uint8_t kChangeRecord = 'C';
constexpr std::uint8_t kCommittedRecord = 'K';
constexpr std::chrono::seconds kSyncInterval{1};

// Exactly `size` bytes at `offset`; false at the end of the file or on an error.
bool ReadExactly(int descriptor, off_t offset, std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::pread(descriptor, bytes, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  std::uint8_t size[4];
  PutLE32(size, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), size, size + 4);
  out.insert(out.end(), text.begin(), text.end());
}

// The next length-prefixed text of `payload` at `at`; false when it does not fit.
bool TakeText(const std::vector<std::uint8_t>& payload, std::size_t& at, std::string& text) {
  if (payload.size() - at < 4) return false;
  const std::uint32_t size = GetLE32(payload.data() + at);
  at += 4;
  if (payload.size() - at < size) return false;
  text.assign(payload.begin() + static_cast<std::ptrdiff_t>(at),
              payload.begin() + static_cast<std::ptrdiff_t>(at + size));
  at += size;
  return true;
}

}  // namespace

std::unique_ptr<XRunJournal> XRunJournal::Create(const std::string& folder, const std::string& store_path,
                                                 const std::string& title, std::string* error) {
  const auto fail = [error](const std::string& what, int reason) -> std::unique_ptr<XRunJournal> {
    if (error != nullptr) *error = what + ": " + std::strerror(reason);
    return nullptr;
  };
  // The journal's own folder is not a change of the run: no watch may record it.
  IXFileChangeWatch* const watch = SetFileChangeWatch(nullptr);
  int folder_error = 0;
  const bool made = CreateFolderPath(folder, &folder_error);
  SetFileChangeWatch(watch);
  if (!made) return fail("cannot create \"" + folder + "\"", folder_error);

  const std::string suffix = TemporaryNameSuffix();
  const std::string temporary =
      folder + std::string(kNewRunJournalPrefix) + suffix + std::string(kRunJournalSuffix) + ".new";
  const std::string path = folder + std::string(kRunJournalPrefix) + suffix + std::string(kRunJournalSuffix);
  const int descriptor = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return fail("cannot create \"" + temporary + "\"", errno);
  std::unique_ptr<XRunJournal> journal(new XRunJournal(temporary, descriptor));
  std::vector<std::uint8_t> header{kHeaderRecord, 0, 0, 0, 0};
  PutLE32(header.data() + 1, static_cast<std::uint32_t>(::getpid()));
  PutText(header, store_path);
  PutText(header, title);
  // Locked before it has the name that others look for, so that no one takes it for the journal of a dead run.
  if (::flock(descriptor, LOCK_EX) != 0 || !WriteFully(descriptor, kMagic, sizeof kMagic) ||
      !journal->WriteRecord(header, true) || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int reason = errno;
    (void)::unlink(temporary.c_str());
    return fail("cannot write the run's journal \"" + path + "\"", reason);
  }
  journal->path_ = path;
  return journal;
}

XRunJournal::~XRunJournal() { ::close(descriptor_); }

bool XRunJournal::WriteRecord(const std::vector<std::uint8_t>& payload, bool durable) {
  if (payload.size() > kMaxRecordSize) {
    errno = EFBIG;
    return false;
  }
  std::vector<std::uint8_t> record(8 + payload.size());
  PutLE32(record.data(), static_cast<std::uint32_t>(payload.size()));
  PutLE32(record.data() + 4, Crc32(0, payload.data(), payload.size()));
  std::memcpy(record.data() + 8, payload.data(), payload.size());
  if (!WriteFully(descriptor_, record.data(), record.size())) return false;
  unsynced_ = true;
  // The records of changes that only add something reach the disk at least once a second, with the flushes
  // of the run's own data, and whenever a durable one does.
  return !durable && std::chrono::steady_clock::now() - last_sync_ < kSyncInterval ? true : Sync();
}

bool XRunJournal::Append(const internal::XRunChange& change, bool durable) {
  std::vector<std::uint8_t> payload = internal::EncodeRunChange(change);
  payload.insert(payload.begin(), kChangeRecord);
  return WriteRecord(payload, durable);
}

bool XRunJournal::MarkCommitted() { return WriteRecord({kCommittedRecord}, true); }

bool XRunJournal::Sync() {
  if (!unsynced_) return true;
  if (::fdatasync(descriptor_) != 0) return false;
  unsynced_ = false;
  last_sync_ = std::chrono::steady_clock::now();
  return true;
}

void XRunJournal::Remove() { (void)::unlink(path_.c_str()); }

std::optional<XRunJournalContent> ReadRunJournal(int descriptor) {
  std::uint8_t magic[sizeof kMagic];
  if (!ReadExactly(descriptor, 0, magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
    return std::nullopt;
  }
  XRunJournalContent content;
  bool has_header = false;
  off_t offset = sizeof kMagic;
  std::vector<std::uint8_t> payload;
  for (;;) {
    std::uint8_t frame[8];
    if (!ReadExactly(descriptor, offset, frame, sizeof frame)) {
      // A clean end lies exactly between two records.
      std::uint8_t probe = 0;
      content.Cut = ::pread(descriptor, &probe, 1, offset) != 0;
      break;
    }
    const std::uint32_t size = GetLE32(frame);
    if (size == 0 || size > kMaxRecordSize) {
      content.Cut = true;
      break;
    }
    payload.resize(size);
    if (!ReadExactly(descriptor, offset + 8, payload.data(), size) ||
        Crc32(0, payload.data(), size) != GetLE32(frame + 4)) {
      content.Cut = true;
      break;
    }
    offset += 8 + static_cast<off_t>(size);
    const std::uint8_t type = payload[0];
    if (!has_header) {
      std::size_t at = 5;
      if (type != kHeaderRecord || size < 5 || !TakeText(payload, at, content.StorePath) ||
          !TakeText(payload, at, content.Title) || at != payload.size()) {
        return std::nullopt;
      }
      content.Pid = static_cast<pid_t>(GetLE32(payload.data() + 1));
      has_header = true;
    } else if (type == kChangeRecord) {
      std::optional<internal::XRunChange> change =
          internal::DecodeRunChange(std::span<const std::uint8_t>(payload).subspan(1));
      if (!change) {
        content.Cut = true;
        break;
      }
      content.Changes.push_back(std::move(*change));
    } else if (type == kCommittedRecord && size == 1) {
      content.Committed = true;
    } else {
      content.Cut = true;
      break;
    }
  }
  if (!has_header) return std::nullopt;
  return content;
}

}  // namespace kestrom
