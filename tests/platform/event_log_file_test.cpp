// The event log file: one line per event, appended across openings, and a clear error for a path it cannot use.
#include "platform/event_log_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kestrom {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(EventLogFileTest, EachEventIsOneTimestampedLineAppendedToTheFile) {
  const std::string path = std::string(std::getenv("TMPDIR")) + "/setup.log";
  std::string error;
  {
    const auto log = XEventLogFile::Open(path, error);
    ASSERT_NE(log, nullptr) << error;
    log->Write({XEventKind::kInfo, "http", "GET https://h/a.pkg: status 200"});
  }
  {
    // A second opening (the next run, the new program after a self-update) adds to the same file.
    const auto log = XEventLogFile::Open(path, error);
    ASSERT_NE(log, nullptr) << error;
    log->Write({XEventKind::kQuestion, "dialog", "Overwrite?\r\nReally\tnow -> Yes"});
    log->Write({XEventKind::kError, "install", "disk full"});
  }
  const std::string text = ReadAll(path);
  std::istringstream lines(text);
  std::string line;
  const char* const expected[] = {
      " info  http: GET https://h/a.pkg: status 200",
      " ask   dialog: Overwrite?\\nReally\\x09now -> Yes",
      " ERROR install: disk full",
  };
  for (const char* tail : expected) {
    ASSERT_TRUE(std::getline(lines, line)) << text;
    // "2026-12-13T09:12:01.123Z" then the rest.
    ASSERT_EQ(line.size(), 24 + std::string(tail).size()) << line;
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], 'T');
    EXPECT_EQ(line[23], 'Z');
    EXPECT_EQ(line.substr(24), tail);
  }
  EXPECT_FALSE(std::getline(lines, line));
}

TEST(EventLogFileTest, APathThatCannotBeOpenedIsNamedWithTheSystemsReason) {
  std::string error;
  EXPECT_EQ(XEventLogFile::Open(std::string(std::getenv("TMPDIR")) + "/missing/setup.log", error), nullptr);
  EXPECT_NE(error.find("missing/setup.log"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace kestrom
