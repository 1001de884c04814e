#pragma once
// The user's settings, kept between runs in one file of the XDG config folder:
// $XDG_CONFIG_HOME/brovanel/brovanel.ini, or ~/.config/brovanel/brovanel.ini when that
// variable is unset or not an absolute path. An INI file of our own:
//
//   [view]
//   moves=1
//   moveswidth=240
//   [game]
//   promotetoqueen=1
//   [pace]
//   kind=move            ("move": a time per move; "clocks")
//   seconds=5
//   minutes=5
//   increment=3
//   moves=0
//   depth=0
//   strength=0           (a UCI engine's Elo or skill level; 0: full strength)
//   [engines]
//   engine1=uci /usr/games/stockfish
//
// A missing file gives the defaults, silently; one that cannot be read, or a value that
// makes no sense, gives the defaults for what it could not say, and a note naming the
// file for the status line. Nothing of it ever stops the program's start.

#include <map>
#include <string>

#include "app/game/EnginePace.h"
#include "app/game/EngineProtocol.h"

struct TUserSettings {
  bool MovesShown = true;           // the board page's move list
  int MovesWidth = 0;               // its width in pixels; 0: the window's choice
  bool AlwaysPromoteToQueen = true;
  TEnginePace Pace;
  // The protocol of each engine file, by its path, as found at its first load or set
  // by hand on the engine page.
  std::map<std::string, TEngineProtocol> EngineProtocols;
  bool operator==(const TUserSettings&) const = default;
};

// Where the settings are kept, from the environment (XDG_CONFIG_HOME, HOME).
std::string UserSettingsPath();

// Reads the settings of `path` into `settings`, starting from the defaults. Empty when
// all went well or there is no file; else the note for the user: "The settings file
// F ... : the defaults are used for ...".
std::string ReadUserSettings(const std::string& path, TUserSettings& settings);

// Writes `settings` to `path` whole (WriteFileAtomically), making its folder first.
// Raises EFileError.
void WriteUserSettings(const std::string& path, const TUserSettings& settings);
