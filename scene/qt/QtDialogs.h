#pragma once
// The program's messages and questions through the toolkit's dialogs; lines still go
// to standard output. Needs a running QApplication and the main thread; install with
// SetDialogs.
//
// Messages open without a nested event loop: ShowMessage returns at once, and the
// program's work (an engine's lines, its deadlines, the slides) goes on in order while
// the box is open. The questions (files, colours, text) wait for their answer.

#include <deque>
#include <string>

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include "base/Dialogs.h"



class TQtDialogs : public TConsoleDialogs {
public:
  TQtDialogs() = default;
  // Closes the message box still open and drops the messages waiting.
  ~TQtDialogs() override;
  TQtDialogs(const TQtDialogs&) = delete;
  TQtDialogs& operator=(const TQtDialogs&) = delete;

  // A message box with an OK button, captioned with the application's name, the text
  // as plain text; modal to the application, so that the user answers it before going
  // on, but shown without waiting for the answer. Messages come one box after the
  // other, in the order they were given.
  void ShowMessage(const std::string& text) override;
  // The message box open now, or null.
  QMessageBox* OpenMessage() const { return FOpenMessage.data(); }
  std::string InputQuery(const std::string& caption, const std::string& prompt,
                         const std::string& defaultText) override;
  // Offers the picture files the picture loader reads (BMP and JPEG).
  bool OpenPicture(std::string& fileName) override;
  bool OpenFile(const std::string& filter, std::string& fileName) override;
  bool SaveFile(const std::string& filter, std::string& fileName) override;
  bool ChooseColour(int& colour) override;
  // A small dialog, "PromotionDialog", of four buttons: Queen (the default, which Return
  // takes), Rook, Bishop and Knight; Escape cancels.
  bool ChoosePromotion(char& piece) override;

private:
  // Opens the box of the next message waiting, if no box is open.
  void ShowNextMessage();

  std::deque<std::string> FWaitingMessages;
  QPointer<QMessageBox> FOpenMessage;
  // The context of the boxes' connections: they end with this object.
  QObject FMessageContext;
};
