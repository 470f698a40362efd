// kestrom-pack-lang: the "lang" commands of kestrom-pack alone, which the build runs to make the built-in packs.
#include <CLI/CLI.hpp>

#include "lang_command.h"

int main(int argc, char** argv) {
  CLI::App app("kestrom-pack-lang: build and show language packs (the build's own copy of kestrom-pack lang)");
  app.require_subcommand(1);
  kestrom::pack_tool::LangCommand lang(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }
  return lang.Parsed() ? lang.Run() : 2;
}
