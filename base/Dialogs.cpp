/*
 * Implements the console answers to every question and holds the one dialogs object that Dialogs()
 * hands to every caller. Messages and lines are flushed at once, each question answers as a cancel
 * would, and a promotion always gets a queen.
 */
#include "base/Dialogs.h"

#include <cstdio>

void TConsoleDialogs::ShowMessage(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void TConsoleDialogs::WriteLine(const std::string& text) {
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

// Returning the default text is how a cancel is reported, so the caller gets back what it offered.
std::string TConsoleDialogs::InputQuery(const std::string&, const std::string&, const std::string& defaultText) {
  return defaultText;
}

bool TConsoleDialogs::OpenPicture(std::string&) { return false; }

bool TConsoleDialogs::OpenFile(const std::string&, std::string&) { return false; }

bool TConsoleDialogs::SaveFile(const std::string&, std::string&) { return false; }

bool TConsoleDialogs::ChooseColour(int&) { return false; }

bool TConsoleDialogs::ChoosePromotion(char& piece) {
  piece = 'q';
  return true;
}

namespace {

TConsoleDialogs ConsoleDialogs;
// Starts at the console object, so Dialogs() answers before anything is installed;
// SetDialogs(nullptr) comes back here instead of storing a null pointer.
TDialogs* CurrentDialogs = &ConsoleDialogs;

}  // namespace

TDialogs& Dialogs() { return *CurrentDialogs; }

void SetDialogs(TDialogs* dialogs) { CurrentDialogs = dialogs ? dialogs : &ConsoleDialogs; }
