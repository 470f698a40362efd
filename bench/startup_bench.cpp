// Start-up of the kestrom program (process start to its first painted window, resident memory at that paint)
// beside a minimal Qt program that shows one empty 624 x 410 window, both on Qt's offscreen platform.
//
// One executable plays three roles. Started plainly it is the parent: it makes a private home (bench_home.h),
// sets QT_QPA_PLATFORM=offscreen and runs itself (/proc/self/exe) as a child, once per measurement:
//
//   startup_bench --child=minimal   QApplication + a fixed-size 624 x 410 QWidget, shown
//   startup_bench --child=kestrom   kestrom::RunKestrom, the whole setup program up to its welcome page
//
// Each child watches its window's first QEvent::Paint exactly as RunKestrom's first-paint hook does (an event
// filter that posts a zero-time timer behind the paint), and there writes one line to standard output: its
// steady_clock reading in nanoseconds, its VmRSS and RssAnon in kB (/proc/self/status) and its CPU time in
// microseconds (all its threads), then ends its loop with exit code 0. steady_clock is CLOCK_MONOTONIC, one
// clock for the whole system, so the parent sets the child's reading against its own, taken just before the
// spawn: the time covers exec, the dynamic loader, static initialisers, Qt's start and the first paint.
//
// The sides take turns (minimal, kestrom, minimal, ...) after one untimed warm-up run each (page cache, the
// fontconfig cache of the fresh home), so that a change in the machine's load reaches both. The table gives
// the median, minimum and maximum of each side, and kestrom / minimal as the ratio of the medians and as the
// median of the per-round ratios. Not a test: it reports, and fails only when a child does not run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/kestrom_program.h"
#include "bench_home.h"

extern char** environ;

namespace kestrom::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kDefaultRounds = 15;
constexpr int kMaxRounds = 1000;
constexpr int kWindowWidth = 624;
constexpr int kWindowHeight = 410;
// A child that has not painted (or not ended) by then is killed and the run fails.
constexpr auto kChildLimit = std::chrono::seconds(60);
constexpr double kGoalRatio = 1.5;
constexpr std::string_view kChildSwitch = "--child=";
constexpr std::string_view kRoundsSwitch = "--rounds=";
// The setup server the wizard would ask, should anything reach for it before the first paint: a closed port on
// loopback, so that the benchmark never touches the network.
constexpr const char* kUnreachableServer = "http://127.0.0.1:9";

enum class Side { kMinimal, kKestrom };

constexpr std::string_view SideName(Side side) { return side == Side::kMinimal ? "minimal" : "kestrom"; }

// ---- The children ---------------------------------------------------------------------------------------

// The value of the field `name` (say "VmRSS:") of /proc/self/status in kB; -1 when it is missing.
long long StatusKilobytes(std::string_view name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, name.size(), name) == 0) return std::atoll(line.c_str() + name.size());
  }
  return -1;
}

// Writes the child's report line (see the file comment) to standard output and flushes it.
void ReportFirstPaint() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000 + static_cast<long long>(time.tv_usec);
  };
  std::printf("%lld %lld %lld %lld\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
              StatusKilobytes("VmRSS:"), StatusKilobytes("RssAnon:"), micros(usage.ru_utime) + micros(usage.ru_stime));
  std::fflush(stdout);
}

// Calls its hook once, after the watched widget's first paint has been handled; the same watch as
// RunKestrom's first-paint hook, so that both sides are measured alike.
class XFirstPaintWatcher : public QObject {
 public:
  explicit XFirstPaintWatcher(std::function<void()> hook) : hook_(std::move(hook)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && hook_) {
      QTimer::singleShot(0, this, [hook = std::move(hook_)] { hook(); });
      hook_ = nullptr;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> hook_;
};

void EndAtFirstPaint() {
  ReportFirstPaint();
  QCoreApplication::exit(0);
}

int RunMinimalChild(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setFixedSize(kWindowWidth, kWindowHeight);
  XFirstPaintWatcher first_paint(&EndAtFirstPaint);
  window.installEventFilter(&first_paint);
  window.show();
  return application.exec();
}

int RunKestromChild(char* program) {
  // The wizard reads the command line: it sees the program's name only, as when a user starts it.
  char* arguments[] = {program, nullptr};
  XKestromHooks hooks;
  hooks.FirstPaint = &EndAtFirstPaint;
  return RunKestrom(1, arguments, hooks);
}

// ---- The parent -----------------------------------------------------------------------------------------

// One child's figures.
struct XSample {
  double first_paint_ms = 0;  // from just before the spawn to the child's first paint
  double cpu_ms = 0;          // the child's CPU time (user and system, all threads) up to its first paint
  double rss_mb = 0;          // VmRSS at the first paint
  double anon_mb = 0;         // RssAnon at the first paint: the child's own heap and stacks, no file pages
};

// The first line `descriptor` delivers before `deadline` (without its line end); what came when the time ran
// out or the writer closed its end.
std::string ReadLine(int descriptor, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  char c = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{descriptor, POLLIN, 0};
    if (poll(&entry, 1, 100) <= 0) continue;
    if (read(descriptor, &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

// Waits for `pid` until `deadline`, then kills it; its exit status, or -1 when it did not exit normally in time.
int WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (true) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ended < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `program --child=SIDE` once, its standard error into `log`; its figures, or nullopt after printing why
// the child failed.
std::optional<XSample> MeasureChild(const std::string& program, Side side, const fs::path& log) {
  const std::string child_switch = std::string(kChildSwitch) + std::string(SideName(side));
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(child_switch.c_str()), nullptr};
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "startup_bench: cannot make a pipe: %s\n", std::strerror(errno));
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const auto spawned_at = std::chrono::steady_clock::now();
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", program.c_str(), std::strerror(started));
    return std::nullopt;
  }
  const auto deadline = spawned_at + kChildLimit;
  const std::string line = ReadLine(out[0], deadline);
  close(out[0]);
  const int status = WaitForChild(pid, deadline);

  long long painted_ns = 0;
  long long rss_kb = -1;
  long long anon_kb = -1;
  long long cpu_us = -1;
  std::istringstream fields(line);
  const bool parsed = static_cast<bool>(fields >> painted_ns >> rss_kb >> anon_kb >> cpu_us);
  if (status != 0 || !parsed || rss_kb < 0 || anon_kb < 0 || cpu_us < 0) {
    std::fprintf(stderr,
                 "startup_bench: the %.*s child failed (exit status %d, report line \"%s\"); its standard error:\n%s\n",
                 static_cast<int>(SideName(side).size()), SideName(side).data(), status, line.c_str(),
                 FileText(log).c_str());
    return std::nullopt;
  }
  const long long spawned_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(spawned_at.time_since_epoch()).count();
  XSample sample;
  sample.first_paint_ms = static_cast<double>(painted_ns - spawned_ns) / 1e6;
  sample.cpu_ms = static_cast<double>(cpu_us) / 1e3;
  sample.rss_mb = static_cast<double>(rss_kb) / 1024.0;
  sample.anon_mb = static_cast<double>(anon_kb) / 1024.0;
  return sample;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One figure of every round, for both sides.
struct XFigure {
  const char* title;
  const char* unit;
  const char* note;  // what the figure counts, printed beside its title
  double XSample::*field;
  bool has_goal;
};

constexpr XFigure kFigures[] = {
    {"time to first paint", "ms", "wall time, spawn to the paint", &XSample::first_paint_ms, true},
    {"VmRSS at first paint", "MiB", "all resident pages, the libraries' included", &XSample::rss_mb, true},
    {"CPU to first paint", "ms", "user + system, all threads", &XSample::cpu_ms, false},
    {"RssAnon at first paint", "MiB", "heap and stacks, no file pages", &XSample::anon_mb, false},
};

std::vector<double> Values(const std::vector<XSample>& samples, double XSample::*field) {
  std::vector<double> values;
  for (const XSample& sample : samples) values.push_back(sample.*field);
  return values;
}

void PrintTable(const std::vector<XSample>& minimal, const std::vector<XSample>& kestrom) {
  std::printf("\n%-26s %10s %10s %10s\n", "", "median", "min", "max");
  for (const XFigure& figure : kFigures) {
    std::printf("%s, %s (%s)\n", figure.title, figure.unit, figure.note);
    for (const auto& [name, samples] : {std::pair{"  minimal Qt program", &minimal}, std::pair{"  kestrom", &kestrom}}) {
      const std::vector<double> values = Values(*samples, figure.field);
      std::printf("%-26s %10.1f %10.1f %10.1f\n", name, Median(values),
                  *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    }
  }

  std::printf("\nkestrom / minimal         %10s %10s   goal\n", "medians", "per-round");
  for (const XFigure& figure : kFigures) {
    const double of_medians = Median(Values(kestrom, figure.field)) / Median(Values(minimal, figure.field));
    std::vector<double> per_round;
    for (std::size_t round = 0; round < minimal.size(); ++round) {
      per_round.push_back(kestrom[round].*figure.field / minimal[round].*figure.field);
    }
    std::printf("  %-24s %9.2fx %9.2fx   ", figure.title, of_medians, Median(per_round));
    if (figure.has_goal) {
      std::printf("<= %.2fx: %s\n", kGoalRatio, of_medians <= kGoalRatio ? "met" : "NOT met");
    } else {
      std::printf("none (helps read the figures above)\n");
    }
  }
  std::printf(
      "\n\"medians\" is the median of kestrom over the median of the minimal program; \"per-round\" the median of\n"
      "kestrom's figure over the minimal program's in the same round. The goals are read from \"medians\".\n");
}

int RunParent(int rounds) {
  // Every child inherits the private home, the offscreen platform and a setup server on a closed loopback port.
  const BenchHome home;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("KESTROM_SETUP_SERVER", kUnreachableServer, 1);
  // Nothing to connect to: the offscreen platform needs no display, and with none named it opens none.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR",
                           "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"}) {
    unsetenv(name);
  }
  std::error_code error;
  const std::string program = fs::read_symlink("/proc/self/exe", error).string();
  if (error) {
    std::fprintf(stderr, "startup_bench: cannot find its own program: %s\n", error.message().c_str());
    return 1;
  }
  const fs::path log = home.Temporary() / "child-stderr.log";

  std::printf("Start-up of kestrom against a minimal Qt program (QApplication + one empty %d x %d QWidget)\n",
              kWindowWidth, kWindowHeight);
  std::printf("Qt platform offscreen, private home; time runs from just before the spawn to the first painted\n");
  std::printf("window, memory is read at that paint. %d rounds, alternating minimal / kestrom, after one untimed\n",
              rounds);
  std::printf("warm-up run of each.\n\n");
  for (const Side side : {Side::kMinimal, Side::kKestrom}) {
    if (!MeasureChild(program, side, log)) return 1;
  }

  std::vector<XSample> minimal;
  std::vector<XSample> kestrom;
  for (int round = 1; round <= rounds; ++round) {
    const std::optional<XSample> base = MeasureChild(program, Side::kMinimal, log);
    if (!base) return 1;
    const std::optional<XSample> ours = MeasureChild(program, Side::kKestrom, log);
    if (!ours) return 1;
    minimal.push_back(*base);
    kestrom.push_back(*ours);
    std::printf("round %2d: minimal %7.1f ms %6.1f MiB | kestrom %7.1f ms %6.1f MiB\n", round, base->first_paint_ms,
                base->rss_mb, ours->first_paint_ms, ours->rss_mb);
    std::fflush(stdout);
  }
  PrintTable(minimal, kestrom);
  return 0;
}

}  // namespace
}  // namespace kestrom::bench

int main(int argc, char** argv) {
  using namespace kestrom::bench;
  int rounds = kDefaultRounds;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument.substr(0, kChildSwitch.size()) == kChildSwitch) {
      const std::string_view side = argument.substr(kChildSwitch.size());
      if (side == SideName(Side::kMinimal)) return RunMinimalChild(1, argv);
      if (side == SideName(Side::kKestrom)) return RunKestromChild(argv[0]);
      std::fprintf(stderr, "startup_bench: unknown child \"%s\"\n", argv[index]);
      return 2;
    }
    if (argument.substr(0, kRoundsSwitch.size()) == kRoundsSwitch) {
      rounds = std::atoi(argv[index] + kRoundsSwitch.size());
      if (rounds >= 1 && rounds <= kMaxRounds) continue;
    }
    std::fprintf(stderr, "usage: startup_bench [--rounds=N]   (N from 1 to %d, default %d)\n", kMaxRounds,
                 kDefaultRounds);
    return 2;
  }
  return RunParent(rounds);
}
