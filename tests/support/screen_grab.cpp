// screen_grab: saves a PNG of an X window (or the whole screen) of the display in DISPLAY, for screenshots.
//
//   screen_grab OUT.png [WINDOW_ID]      WINDOW_ID in decimal or 0x hex, as xdotool prints it; none: the screen
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUT.png [WINDOW_ID]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "screen_grab: no screen\n");
    return 1;
  }
  const WId window = argc == 3 ? static_cast<WId>(std::stoull(argv[2], nullptr, 0)) : 0;
  const QPixmap shot = screen->grabWindow(window);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "screen_grab: cannot grab or save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
