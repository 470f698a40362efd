// Tests of the stream wrapper and the sub-stream window: sizes, cut windows, relative seeking, bounded reads.
#include "persistence/sub_stream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/test_streams.h"

namespace kestrom {
namespace {

// Each byte equals its own index. Every size used in these tests stays within 256, so a read byte
// tells the position it came from.
std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

TEST(SubStreamTest, AWindowReachingBeyondTheEndIsCutThere) {
  XMemoryStream stream(Counting(105));
  // The arguments are size, then start. A 10-byte window at 100 in a 105-byte stream keeps only
  // 105 - 100 = 5 bytes.
  TXSubStream window(&stream, 10, 100, false);
  EXPECT_EQ(window.Size(), 5);
  std::uint8_t buffer[10] = {};
  EXPECT_EQ(window.Read(buffer, 10), 5);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 5), (std::vector<std::uint8_t>{100, 101, 102, 103, 104}));
  // The second read returns 0 at the window's end, not an error.
  EXPECT_EQ(window.Read(buffer, 10), 0);
}

// The expected size is the requested size cut to what lies between start and the wrapped end, and
// never below 0. For "past the end", 50 + 151 > 200 gives 150; INT64_MAX from 10 gives 190.
TEST(SubStreamTest, WindowSizes) {
  struct Case {
    const char* name;
    std::int64_t wrapped_size, start, size, expected;
  };
  const Case cases[] = {
      {"inside", 200, 50, 100, 100},          {"to the end exactly", 200, 50, 150, 150},
      {"past the end", 200, 50, 151, 150},    {"negative size", 200, 50, -1, 0},
      {"start at the end", 200, 200, 10, 0},  {"start beyond the end", 200, 300, 10, 0},
      {"huge size", 200, 10, INT64_MAX, 190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XMemoryStream stream(Counting(static_cast<std::size_t>(c.wrapped_size)));
    TXSubStream window(&stream, c.size, c.start, false);
    EXPECT_EQ(window.Size(), c.expected);
    // Asking again for the same size after construction must give the same cut.
    window.SetSize(c.size);
    EXPECT_EQ(window.Size(), c.expected) << "SetSize cuts the same way";
  }
  XMemoryStream stream(Counting(10));
  // A negative start throws EStreamError, while a negative size only gives an empty window.
  EXPECT_THROW(TXSubStream(&stream, 5, -1, false), EStreamError);
}

// Window reads use the wrapped stream's own position. They move it to Start only when it lies
// before the window and never move it back when it lies past the end.
TEST(SubStreamTest, ReadingFirstMovesAWrappedStreamThatIsBeforeTheWindowToItsStart) {
  XMemoryStream stream(Counting(100));
  TXSubStream window(&stream, 20, 40, false);
  std::uint8_t byte = 0;
  {
    SCOPED_TRACE("wrapped stream before the window");
    stream.SetPosition(3);
    ASSERT_EQ(window.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 40);
  }
  {
    SCOPED_TRACE("wrapped stream inside the window: reading goes on from there");
    stream.SetPosition(45);
    ASSERT_EQ(window.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 45);
    std::uint8_t rest[100];
    // After byte 45 the stream stands at 46. The window ends at 40 + 20 = 60, so 14 bytes remain,
    // the last of them 59.
    EXPECT_EQ(window.Read(rest, 100), 14) << "up to the window's end at 60";
    EXPECT_EQ(rest[13], 59);
  }
  {
    SCOPED_TRACE("wrapped stream past the window");
    stream.SetPosition(70);
    EXPECT_EQ(window.Read(&byte, 1), 0);
  }
}

// Window positions are wrapped positions minus Start (40). kEnd counts from the window size of 20,
// so -4 gives 16, which is stream position 56.
TEST(SubStreamTest, SeeksRelativeToTheWindow) {
  XMemoryStream stream(Counting(100));
  TXSubStream window(&stream, 20, 40, false);
  EXPECT_EQ(window.Position(), 0) << "a wrapped stream before Start counts as standing at Start";
  EXPECT_EQ(window.Seek(5, XSeekOrigin::kBeginning), 5);
  EXPECT_EQ(stream.Position(), 45);
  EXPECT_EQ(window.Seek(3, XSeekOrigin::kCurrent), 8);
  EXPECT_EQ(stream.Position(), 48);
  EXPECT_EQ(window.Seek(-2, XSeekOrigin::kCurrent), 6);
  EXPECT_EQ(window.Seek(-4, XSeekOrigin::kEnd), 16);
  EXPECT_EQ(stream.Position(), 56);
  std::uint8_t byte = 0;
  ASSERT_EQ(window.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 56);
  EXPECT_EQ(window.Position(), 17);
  // Seeking past the window succeeds and later reads give 0. Seeking to a position below 0 throws,
  // whether from the beginning or from the current position: 30 - 31 = -1.
  EXPECT_EQ(window.Seek(30, XSeekOrigin::kBeginning), 30) << "beyond the window's end, like any stream";
  EXPECT_EQ(window.Read(&byte, 1), 0);
  EXPECT_THROW(window.Seek(-1, XSeekOrigin::kBeginning), EStreamError);
  EXPECT_THROW(window.Seek(-31, XSeekOrigin::kCurrent), EStreamError);
}

// The loop reads until 0 and does not need each read to fill the buffer. It does need the window
// to keep going on short wrapped reads until all 100 bytes have arrived.
TEST(SubStreamTest, ReadsThroughAWrappedStreamThatDeliversPieces) {
  testing::PiecewiseStream stream(Counting(200));
  TXSubStream window(&stream, 100, 50, false);
  std::vector<std::uint8_t> all;
  std::uint8_t buffer[64];
  for (std::int64_t moved; (moved = window.Read(buffer, sizeof buffer)) > 0;) {
    all.insert(all.end(), buffer, buffer + moved);
  }
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all.front(), 50);
  EXPECT_EQ(all.back(), 149);
}

// Counts destructions through the caller's int, so the test can see which streams a wrapper freed.
class CountedStream : public XMemoryStream {
 public:
  explicit CountedStream(int* destroyed) : destroyed_(destroyed) {}
  ~CountedStream() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(StreamWrapperTest, ForwardsAndFreesAnOwnedStream) {
  int destroyed = 0;
  {
    // True means owned: leaving the scope must delete this stream, bringing the count to 1.
    TXStreamWrapper wrapper(new CountedStream(&destroyed), true);
    const std::string text = "abcdef";
    EXPECT_EQ(wrapper.Write(text.data(), 6), 6);
    EXPECT_EQ(wrapper.Size(), 6);
    EXPECT_EQ(wrapper.Seek(1, XSeekOrigin::kBeginning), 1);
    char two[2];
    EXPECT_EQ(wrapper.Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "bc");
    // SetSize is forwarded and truncates the wrapped memory stream itself.
    wrapper.SetSize(2);
    EXPECT_EQ(static_cast<XMemoryStream*>(wrapper.Wrapped())->Bytes().size(), 2u);
  }
  EXPECT_EQ(destroyed, 1);
  {
    CountedStream kept(&destroyed);
    // False means not owned. Only the destruction of kept at the end of its scope may raise the
    // count, to exactly 2.
    TXSubStream window(&kept, 0, 0, false);
  }
  EXPECT_EQ(destroyed, 2) << "a stream that is not owned is freed by its owner only";
}

}  // namespace
}  // namespace kestrom
