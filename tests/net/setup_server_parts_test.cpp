// Tests of kestrom-server's parts in this process: opening files below the root by either resolution (the
// fallback walk cannot be reached through a kernel with openat2), and which download URLs name the server's
// own files.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "download_hashes.h"
#include "file_root.h"
#include "setup_server_fixture.h"

namespace kestrom {
namespace {

using setup_server::PathOnServer;
using setup_server::TFileRoot;
using setup_server::TResolveMethod;
using setup_server::TServeOutcome;
using setup_server::TServerOrigin;
using setup_server_test::WriteFile;

namespace fs = std::filesystem;

TEST(SetupServerFileRootTest, EitherResolutionStaysBelowTheRootAndFollowsNoLink) {
  const fs::path folder = fs::temp_directory_path() / "file_root";
  fs::remove_all(folder);
  const fs::path root = folder / "root";
  WriteFile(root / "packages" / "base.pkg", "package");
  WriteFile(folder / "secret.txt", "outside");
  fs::create_directory_symlink(folder, root / "escape");
  fs::create_symlink(root / "packages" / "base.pkg", root / "inner-link.pkg");
  fs::create_directory_symlink(root / "packages", root / "inner-folder");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  struct Case {
    const char* path;
    TServeOutcome outcome;
  };
  const Case cases[] = {
      {"/packages/base.pkg", TServeOutcome::kFound},
      {"/./packages//base.pkg", TServeOutcome::kFound},
      {"/packages/missing.pkg", TServeOutcome::kMissing},
      {"/packages", TServeOutcome::kMissing},  // a folder
      {"/", TServeOutcome::kMissing},
      {"/pipe", TServeOutcome::kMissing},  // opened without waiting for a writer, and not a regular file
      {"/escape/secret.txt", TServeOutcome::kRefused},
      {"/inner-link.pkg", TServeOutcome::kRefused},  // a link, though its target is inside
      {"/inner-folder/base.pkg", TServeOutcome::kRefused},
      {"/packages/../packages/base.pkg", TServeOutcome::kRefused},
      {"//etc/passwd", TServeOutcome::kRefused},
      {"/packages\\base.pkg", TServeOutcome::kRefused},
  };
  for (const TResolveMethod method : {TResolveMethod::kBeneath, TResolveMethod::kWalk}) {
    const TFileRoot served_root(root, method);
    ASSERT_TRUE(served_root.IsOpen());
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.path) + (method == TResolveMethod::kWalk ? " (walk)" : " (beneath)"));
      const setup_server::TServedFile served = served_root.Open(test.path);
      EXPECT_EQ(served.outcome, test.outcome);
      EXPECT_EQ(served.file.IsOpen(), test.outcome == TServeOutcome::kFound);
      if (served.outcome == TServeOutcome::kFound) {
        EXPECT_EQ(served.size, 7u);
      }
    }
  }
}

TEST(SetupServerDownloadHashTest, AUrlNamesAFileOfTheServerOnlyOnItsOrigin) {
  const TServerOrigin origin{"https", "Files.Example", 8443, {}};
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/packages/base.pkg", "/packages/base.pkg"},
      {"https://files.example:8443/packages/a%20b.pkg?v=2#top", "/packages/a b.pkg"},
      {"HTTPS://FILES.EXAMPLE:8443", "/"},
      {"https://files.example/packages/base.pkg", std::nullopt},  // port 443
      {"http://files.example:8443/packages/base.pkg", std::nullopt},
      {"https://other.example:8443/packages/base.pkg", std::nullopt},
      {"https://user@files.example:8443/packages/base.pkg", std::nullopt},
      {"https://files.example:8443.evil/packages/base.pkg", std::nullopt},
      {"//files.example:8443/packages/base.pkg", std::nullopt},
      {"packages/base.pkg", std::nullopt},  // relative to the request's path, not the root
      {"/packages/bad%2", std::nullopt},
      {"/packages/bad%zz", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.url);
    EXPECT_EQ(PathOnServer(test.url, origin), test.path);
  }
  const TServerOrigin plain{"http", "127.0.0.1", 80, {}};
  EXPECT_EQ(PathOnServer("http://127.0.0.1/a.pkg", plain), "/a.pkg");
  EXPECT_EQ(PathOnServer("http://[::1]/a.pkg", plain), std::nullopt);

  // A published base: the rest of the URL is the path, at a "/" boundary only.
  const TServerOrigin behind_proxy{"http", "0.0.0.0", 8080, {"https://cdn.example/orvel"}};
  EXPECT_EQ(PathOnServer("https://cdn.example/orvel/base.pkg", behind_proxy), "/base.pkg");
  EXPECT_EQ(PathOnServer("https://cdn.example/orvel-other/base.pkg", behind_proxy), std::nullopt);
  EXPECT_EQ(PathOnServer("https://cdn.example/base.pkg", behind_proxy), std::nullopt);
}

}  // namespace
}  // namespace kestrom
