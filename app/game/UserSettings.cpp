/*
 * Reads and writes the user's settings as an INI file. Reading starts from the defaults and lets
 * each key replace one value only when it is there and makes sense. Keys that make no sense are
 * gathered as "section/key" into a single message, and those values keep their defaults. Writing
 * builds a new text from every value and puts it in place with WriteFileAtomically. Engines are
 * kept as "engine1", "engine2" and so on, each holding a protocol word, a blank and the engine's
 * path.
 */
#include "app/game/UserSettings.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/IniFiles.h"
#include "platform/UserFiles.h"

namespace fs = std::filesystem;

namespace {

// A settings file of ours is a few hundred bytes; an engine list of thousands still
// fits.
constexpr std::size_t MAX_SETTINGS_SIZE = 256 * 1024;

// Passed as ReadString's default so that a missing key can be told apart from a key whose value is
// empty.
constexpr char NOT_THERE[] = "\x01";

// Every protocol other than Uci is written as "xboard", which ReadValues reads back as Winboard.
const char* ProtocolWord(TEngineProtocol protocol) { return protocol == TEngineProtocol::Uci ? "uci" : "xboard"; }

// Reads the values of one file, noting each that makes no sense.
class TSettingsReader {
public:
  explicit TSettingsReader(const TIniFile& ini) : FIni(ini) {}

  // The value of a key when it is there and from `least` to `most`; else `value` stays,
  // and a value that is there but out of range is noted.
  void Number(const char* section, const char* key, int least, int most, int& value) {
    const std::string text = FIni.ReadString(section, key, NOT_THERE);
    if (text == NOT_THERE) return;
    // The default least - 1 lies below the range, so a value ReadInteger cannot take is refused by
    // the range test.
    const int read = FIni.ReadInteger(section, key, least - 1);
    // A text that is not exactly the number's decimal form is refused, such as "07" or "5x". With
    // 0 to 1, "07" either reads as 7 and fails the text test, or gets -1 and fails the range.
    if (read < least || read > most || std::to_string(read) != text) {
      Bad(section, key);
      return;
    }
    value = read;
  }
  // The flag is kept as it was when the key is missing or holds anything but 0 or 1.
  void Flag(const char* section, const char* key, bool& value) {
    int number = value ? 1 : 0;
    Number(section, key, 0, 1, number);
    value = number == 1;
  }
  // Gives NOT_THERE when the key is missing, and callers compare against it.
  std::string Text(const char* section, const char* key) const { return FIni.ReadString(section, key, NOT_THERE); }
  void Bad(const char* section, const char* key) { FBad.push_back(std::string(section) + "/" + key); }
  const std::vector<std::string>& BadKeys() const { return FBad; }

private:
  const TIniFile& FIni;
  std::vector<std::string> FBad;
};

void ReadValues(TUserSettings& settings, TSettingsReader& read) {
  read.Flag("view", "moves", settings.MovesShown);
  read.Number("view", "moveswidth", 0, 100000, settings.MovesWidth);
  read.Flag("game", "promotetoqueen", settings.AlwaysPromoteToQueen);
  TEnginePace& pace = settings.Pace;
  const std::string kind = read.Text("pace", "kind");
  if (kind == "clocks")
    pace.Kind = TEnginePace::TKind::Clocks;
  else if (kind == "move")
    pace.Kind = TEnginePace::TKind::TimePerMove;
  else if (kind != NOT_THERE)
    read.Bad("pace", "kind");
  read.Number("pace", "seconds", 1, MAX_SECONDS_PER_MOVE, pace.SecondsPerMove);
  read.Number("pace", "minutes", 0, MAX_CLOCK_MINUTES, pace.ClockMinutes);
  read.Number("pace", "increment", 0, MAX_INCREMENT_SECONDS, pace.IncrementSeconds);
  read.Number("pace", "moves", 0, MAX_MOVES_PER_PERIOD, pace.MovesPerPeriod);
  read.Number("pace", "depth", 0, MAX_DEPTH_LIMIT, pace.DepthLimit);
  read.Number("pace", "strength", 0, MAX_STRENGTH, pace.Strength);
  // A clock with no minutes and no increment would give no time at all, so the minutes go back to
  // their default and the key is noted.
  if (pace.Kind == TEnginePace::TKind::Clocks && pace.ClockMinutes == 0 && pace.IncrementSeconds == 0) {
    read.Bad("pace", "minutes");
    pace.ClockMinutes = TEnginePace().ClockMinutes;
  }
  // Reading stops at the first missing number, so after "engine1" and "engine3" with no "engine2",
  // "engine3" is never read.
  for (int n = 1;; ++n) {
    const std::string key = "engine" + std::to_string(n);
    const std::string value = read.Text("engines", key.c_str());
    if (value == NOT_THERE) break;
    // The value is split at its first blank, so the path may hold blanks itself, as in "uci
    // /opt/my engine".
    const std::size_t blank = value.find(' ');
    const std::string protocol = value.substr(0, blank);
    const std::string path = blank == std::string::npos ? std::string() : value.substr(blank + 1);
    if ((protocol != "uci" && protocol != "xboard") || path.empty()) {
      read.Bad("engines", key.c_str());
      continue;
    }
    // When two keys name the same path, the later one wins.
    settings.EngineProtocols[path] = protocol == "uci" ? TEngineProtocol::Uci : TEngineProtocol::Winboard;
  }
}

}  // namespace

std::string UserSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path folder;
  // The base directory specification: a relative path is to be ignored.
  if (config && *config && fs::path(config).is_absolute()) {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = fs::path(home && *home ? home : ".") / ".config";
  }
  return (folder / "brovanel" / "brovanel.ini").string();
}

std::string ReadUserSettings(const std::string& path, TUserSettings& settings) {
  // The settings are reset first, so every key that is missing or refused leaves its default.
  settings = TUserSettings();
  std::error_code error;
  // A missing file is not an error: the defaults stand and the message is empty. symlink_status
  // counts a link as present even when it points nowhere.
  if (!fs::exists(fs::symlink_status(path, error))) return std::string();
  try {
    const TIniFile ini(path, MAX_SETTINGS_SIZE, "a settings file");
    TSettingsReader read(ini);
    ReadValues(settings, read);
    if (read.BadKeys().empty()) return std::string();
    std::string keys;
    for (const std::string& key : read.BadKeys()) keys += (keys.empty() ? "" : ", ") + key;
    return "The settings file " + path + " holds values that make no sense (" + keys + "): the defaults are used for them";
  } catch (const EIniFileException& failure) {
    // Reset again, since ReadValues may already have changed some values before the failure.
    settings = TUserSettings();
    return std::string(failure.what()) + ": the default settings are used";
  }
}

void WriteUserSettings(const std::string& path, const TUserSettings& settings) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  TIniFile ini = TIniFile::NewText(path);
  ini.WriteInteger("view", "moves", settings.MovesShown ? 1 : 0);
  ini.WriteInteger("view", "moveswidth", settings.MovesWidth);
  ini.WriteInteger("game", "promotetoqueen", settings.AlwaysPromoteToQueen ? 1 : 0);
  const TEnginePace& pace = settings.Pace;
  ini.WriteString("pace", "kind", pace.Kind == TEnginePace::TKind::Clocks ? "clocks" : "move");
  ini.WriteInteger("pace", "seconds", pace.SecondsPerMove);
  ini.WriteInteger("pace", "minutes", pace.ClockMinutes);
  ini.WriteInteger("pace", "increment", pace.IncrementSeconds);
  ini.WriteInteger("pace", "moves", pace.MovesPerPeriod);
  ini.WriteInteger("pace", "depth", pace.DepthLimit);
  ini.WriteInteger("pace", "strength", pace.Strength);
  int n = 0;
  for (const auto& [enginePath, protocol] : settings.EngineProtocols) {
    // A path a line cannot hold (a line end in it) is not kept.
    if (enginePath.empty() || enginePath.find_first_of("\r\n") != std::string::npos || enginePath.front() == ' ' ||
        enginePath.back() == ' ')
      continue;
    // n counts only the paths that are kept, so the numbers run without gaps and the reader's stop
    // at the first gap loses none of them.
    ini.WriteString("engines", "engine" + std::to_string(++n), std::string(ProtocolWord(protocol)) + " " + enginePath);
  }
  WriteFileAtomically(path, ini.Text());
}
