// Start-up of the kestrom program (process start to its first painted window, resident memory at that paint)
// beside a minimal Qt program that shows one empty 624 x 410 window, both on Qt's offscreen platform.
//
// This file builds two programs. startup_bench_minimal (KESTROM_STARTUP_MINIMAL_ONLY defined) is the minimal Qt
// program and nothing else: QApplication and a fixed-size 624 x 410 QWidget, shown, linked against Qt Widgets
// only. startup_bench links the whole setup program; started plainly it is the parent, which makes a private
// home (bench_home.h), sets QT_QPA_PLATFORM=offscreen and starts one child per measurement:
//
//   startup_bench_minimal          the minimal Qt program                               (the baseline)
//   startup_bench_minimal --text   the same with one line of text in its window         (for reading only)
//   startup_bench --child=linked   the same window from this program: kestrom's libraries loaded and their
//                                  static initialisers run, none of kestrom's own start-up
//   startup_bench --child=kestrom  kestrom::RunKestrom, the whole setup program up to its welcome page
//
// The middle side splits kestrom's extra cost into what loading its executable costs and what running its
// start-up costs. Each child watches its window's first QEvent::Paint exactly as RunKestrom's first-paint hook
// does (an event filter that posts a zero-time timer behind the paint), and there writes one line to standard
// output: its steady_clock reading in nanoseconds, its VmRSS and RssAnon in kB (/proc/self/status) and its CPU
// time in microseconds (all its threads); then it ends its loop with exit code 0. steady_clock is
// CLOCK_MONOTONIC, one clock for the whole system, so the parent sets the child's reading against its own,
// taken just before the spawn: the time covers exec, the dynamic loader, static initialisers, Qt's start and the
// first paint.
//
// The sides take turns (minimal, linked, kestrom, minimal, ...) after one untimed warm-up run each (page cache,
// the fontconfig cache of the fresh home), so that a change in the machine's load reaches all of them. The table
// gives the median, minimum and maximum of each side, and kestrom / minimal as the ratio of the medians and as
// the median of the per-round ratios. Not a test: it reports, and fails only when a child does not run.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/first_paint_watcher.h"

#ifndef KESTROM_STARTUP_MINIMAL_ONLY
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/kestrom_program.h"
#include "bench_home.h"
#include "read_line.h"

extern char** environ;
#endif

namespace kestrom::bench {
namespace {

constexpr int kWindowWidth = 624;
constexpr int kWindowHeight = 410;

// ---- What every child does --------------------------------------------------------------------------------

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

void EndAtFirstPaint() {
  ReportFirstPaint();
  QCoreApplication::exit(0);
}

// The minimal Qt program; with `with_text` its window also shows one line of text (a QLabel), which makes Qt
// load its font database and a font: the cost any window with words pays. Qt sees the program's name only.
int RunMinimalChild(char* program, bool with_text = false) {
  int argc = 1;
  char* arguments[] = {program, nullptr};
  QApplication application(argc, arguments);
  QWidget window;
  window.setFixedSize(kWindowWidth, kWindowHeight);
  if (with_text) (new QLabel(QStringLiteral("Orvel Calendar"), &window))->move(86, 165);
  XFirstPaintWatcher first_paint(&EndAtFirstPaint);
  window.installEventFilter(&first_paint);
  window.show();
  return application.exec();
}

#ifndef KESTROM_STARTUP_MINIMAL_ONLY

int RunKestromChild(char* program) {
  // The wizard reads the command line: it sees the program's name only, as when a user starts it.
  char* arguments[] = {program, nullptr};
  XKestromHooks hooks;
  hooks.FirstPaint = &EndAtFirstPaint;
  return RunKestrom(1, arguments, hooks);
}

// ---- The parent -----------------------------------------------------------------------------------------

namespace fs = std::filesystem;

constexpr const char* kMinimalProgram = KESTROM_STARTUP_MINIMAL_PROGRAM;
constexpr int kDefaultRounds = 15;
constexpr int kMaxRounds = 1000;
// A child that has not painted (or not ended) by then is killed and the run fails.
constexpr auto kChildLimit = std::chrono::seconds(60);
constexpr double kGoalRatio = 1.5;
constexpr std::string_view kChildSwitch = "--child=";
constexpr std::string_view kRoundsSwitch = "--rounds=";
constexpr std::string_view kLinkedChild = "linked";
constexpr std::string_view kKestromChild = "kestrom";
// The setup server the wizard would ask, should anything reach for it before the first paint: a closed port on
// loopback, so that the benchmark never touches the network.
constexpr const char* kUnreachableServer = "http://127.0.0.1:9";

// One child's figures.
struct XSample {
  double first_paint_ms = 0;  // from just before the spawn to the child's first paint
  double cpu_ms = 0;          // the child's CPU time (user and system, all threads) up to its first paint
  double rss_mb = 0;          // VmRSS at the first paint
  double anon_mb = 0;         // RssAnon at the first paint: the child's own heap and stacks, no file pages
};

// A program the parent measures, and its figures by round.
struct XSide {
  const char* label;     // for the table
  std::string program;   // the executable
  std::string argument;  // its one argument; empty for none
  std::vector<XSample> samples;
};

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

// Runs `side`'s program once, its standard error into `log`; its figures, or nullopt after printing why the
// child failed.
std::optional<XSample> MeasureChild(const XSide& side, const fs::path& log) {
  std::vector<char*> argv{const_cast<char*>(side.program.c_str())};
  if (!side.argument.empty()) argv.push_back(const_cast<char*>(side.argument.c_str()));
  argv.push_back(nullptr);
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
  const int started = posix_spawn(&pid, side.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", side.program.c_str(), std::strerror(started));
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
    std::fprintf(stderr, "startup_bench: %s %s failed (exit status %d, report line \"%s\"); its standard error:\n%s\n",
                 side.program.c_str(), side.argument.c_str(), status, line.c_str(), FileText(log).c_str());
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

// One figure of every round, for every side.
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

std::vector<double> Values(const XSide& side, double XSample::*field) {
  std::vector<double> values;
  for (const XSample& sample : side.samples) values.push_back(sample.*field);
  return values;
}

double MedianOf(const XSide& side, double XSample::*field) { return Median(Values(side, field)); }

void PrintTable(const XSide& minimal, const XSide& text, const XSide& linked, const XSide& kestrom) {
  std::printf("\n%-44s %9s %9s %9s\n", "", "median", "min", "max");
  for (const XFigure& figure : kFigures) {
    std::printf("%s, %s (%s)\n", figure.title, figure.unit, figure.note);
    for (const XSide* side : {&minimal, &text, &linked, &kestrom}) {
      const std::vector<double> values = Values(*side, figure.field);
      std::printf("  %-42s %9.1f %9.1f %9.1f\n", side->label, Median(values),
                  *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    }
  }

  std::printf("\nkestrom / minimal Qt program   %9s %9s   goal\n", "medians", "per-round");
  for (const XFigure& figure : kFigures) {
    const double of_medians = MedianOf(kestrom, figure.field) / MedianOf(minimal, figure.field);
    std::vector<double> per_round;
    for (std::size_t round = 0; round < minimal.samples.size(); ++round) {
      per_round.push_back(kestrom.samples[round].*figure.field / minimal.samples[round].*figure.field);
    }
    std::printf("  %-28s %8.2fx %8.2fx   ", figure.title, of_medians, Median(per_round));
    if (figure.has_goal) {
      std::printf("<= %.2fx: %s\n", kGoalRatio, of_medians <= kGoalRatio ? "met" : "NOT met");
    } else {
      std::printf("none (helps read the figures above)\n");
    }
  }

  std::printf(
      "\nkestrom / minimal Qt program with one line of text (no goal: the first words' fonts, which the\n"
      "empty window never loads, taken out)\n");
  for (const XFigure& figure : kFigures) {
    std::printf("  %-28s %8.2fx\n", figure.title, MedianOf(kestrom, figure.field) / MedianOf(text, figure.field));
  }

  std::printf("\nwhere kestrom's extra goes (differences of the medians)\n");
  std::printf("  %-28s %22s %22s\n", "", "loading its executable", "running its start-up");
  std::printf("  %-28s %22s %22s\n", "", "(linked - minimal)", "(kestrom - linked)");
  for (const XFigure& figure : kFigures) {
    const double loading = MedianOf(linked, figure.field) - MedianOf(minimal, figure.field);
    const double running = MedianOf(kestrom, figure.field) - MedianOf(linked, figure.field);
    std::printf("  %-28s %+18.1f %-3s %+18.1f %-3s\n", figure.title, loading, figure.unit, running, figure.unit);
  }
  std::printf(
      "\n\"medians\" is the median of kestrom over the median of the minimal Qt program; \"per-round\" the median\n"
      "of kestrom's figure over the minimal program's in the same round. The goals are read from \"medians\".\n");
}

int RunParent(const char* self, int rounds) {
  // Every child inherits the private home, the offscreen platform and a setup server on a closed loopback port.
  const BenchHome home;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("KESTROM_SETUP_SERVER", kUnreachableServer, 1);
  // Nothing to connect to: the offscreen platform needs no display, and with none named it opens none. Nothing
  // from the caller's desktop changes Qt's look or scale.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR",
                           "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"}) {
    unsetenv(name);
  }
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    std::fprintf(stderr, "%s: cannot find its own program: %s\n", self, error.message().c_str());
    return 1;
  }
  const fs::path log = home.Temporary() / "child-stderr.log";
  XSide minimal{"minimal Qt program", kMinimalProgram, "", {}};
  XSide text{"minimal Qt program, one line of text", kMinimalProgram, "--text", {}};
  XSide linked{"minimal window in kestrom's executable",
               program.string(),
               std::string(kChildSwitch) + std::string(kLinkedChild),
               {}};
  XSide kestrom{"kestrom (welcome page)", program.string(), std::string(kChildSwitch) + std::string(kKestromChild), {}};

  std::printf(
      "Start-up of kestrom against a minimal Qt program (QApplication + one empty %d x %d QWidget, linked\n"
      "against Qt Widgets only). Qt platform offscreen, private home; time runs from just before the spawn\n"
      "to the first painted window, memory is read at that paint. %d rounds, each side in turn, after one\n"
      "untimed warm-up run of each. \"linked\" is the minimal window shown by kestrom's own executable: its\n"
      "libraries loaded, none of its start-up run.\n\n",
      kWindowWidth, kWindowHeight, rounds);
  for (const XSide* side : {&minimal, &text, &linked, &kestrom}) {
    if (!MeasureChild(*side, log)) return 1;
  }
  for (int round = 1; round <= rounds; ++round) {
    std::printf("round %2d:", round);
    for (XSide* side : {&minimal, &text, &linked, &kestrom}) {
      const std::optional<XSample> sample = MeasureChild(*side, log);
      if (!sample) return 1;
      side->samples.push_back(*sample);
      std::printf("  %s %6.1f ms %5.1f MiB",
                  side == &minimal  ? "minimal"
                  : side == &text   ? "text"
                  : side == &linked ? "linked"
                                    : "kestrom",
                  sample->first_paint_ms, sample->rss_mb);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  PrintTable(minimal, text, linked, kestrom);
  return 0;
}

#endif  // KESTROM_STARTUP_MINIMAL_ONLY

}  // namespace
}  // namespace kestrom::bench

#ifdef KESTROM_STARTUP_MINIMAL_ONLY

int main(int argc, char** argv) {
  return kestrom::bench::RunMinimalChild(argv[0], argc > 1 && std::string_view(argv[1]) == "--text");
}

#else

int main(int argc, char** argv) {
  using namespace kestrom::bench;
  int rounds = kDefaultRounds;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument.substr(0, kChildSwitch.size()) == kChildSwitch) {
      const std::string_view child = argument.substr(kChildSwitch.size());
      if (child == kLinkedChild) return RunMinimalChild(argv[0]);
      if (child == kKestromChild) return RunKestromChild(argv[0]);
      std::fprintf(stderr, "%s: unknown child \"%s\"\n", argv[0], argv[index]);
      return 2;
    }
    if (argument.substr(0, kRoundsSwitch.size()) == kRoundsSwitch) {
      rounds = std::atoi(argv[index] + kRoundsSwitch.size());
      if (rounds >= 1 && rounds <= kMaxRounds) continue;
    }
    std::fprintf(stderr, "usage: %s [--rounds=N]   (N from 1 to %d, default %d)\n", argv[0], kMaxRounds,
                 kDefaultRounds);
    return 2;
  }
  return RunParent(argv[0], rounds);
}

#endif
