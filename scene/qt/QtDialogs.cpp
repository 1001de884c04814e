#include "scene/qt/QtDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include "base/GLCrossPlatform.h"

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// The files our picture loader reads (it chooses BMP or JPEG by the extension), not
// those of the toolkit's own image readers: a PNG offered here could not be opened.
QStringList PictureFilters() {
  return {QStringLiteral("All pictures (*.bmp *.jpg *.jpeg)"), QStringLiteral("Bitmaps (*.bmp)"),
          QStringLiteral("JPEG pictures (*.jpg *.jpeg)")};
}

// Whether the user lets the existing file `name` be replaced; the question is the one
// the toolkit's save dialog would ask.
bool AskToReplace(const QString& name) {
  QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                  QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name),
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

// A file dialog of `mode` for `filters`, starting at `fileName`: a folder, or a file or
// pattern whose folder it opens. True and the chosen name in `fileName` on confirmation.
bool RunFileDialog(QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode, const QStringList& filters,
                   std::string& fileName, const QString& defaultSuffix = QString()) {
  // A stack object: freed on every path out.
  QFileDialog dialog(nullptr);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Whether to replace a file is asked below, about the name written: the dialog's own
  // question is about the name typed, before the suffix it lacks is added.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(mode);
  // Added to a name typed without an extension.
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.setFileMode(fileMode);
  dialog.setNameFilters(filters);
  if (!fileName.empty()) {
    QFileInfo start(ToQString(fileName));
    if (start.isDir()) {
      dialog.setDirectory(start.filePath());
    } else {
      dialog.setDirectory(start.path());
      // A pattern such as "*.fen" is not a name to offer.
      if (!start.fileName().contains(QLatin1Char('*'))) dialog.selectFile(start.fileName());
    }
  }
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    QString name = chosen.first();
    // The dialog adds its suffix only to a name typed without any ("b"); one typed with
    // another ("b.txt") gets it too, as the program would add it.
    if (!defaultSuffix.isEmpty() && QFileInfo(name).suffix().compare(defaultSuffix, Qt::CaseInsensitive) != 0)
      name += QLatin1Char('.') + defaultSuffix;
    // No opens the dialog again.
    if (mode == QFileDialog::AcceptSave && QFileInfo::exists(name) && !AskToReplace(name)) continue;
    fileName = name.toStdString();
    return true;
  }
}

// "*.fen" offers those files and, as a second choice, every file; empty, every file.
// Patterns may be separated by ";" ("*.jpg;*.bmp"), which the dialog takes as blanks.
QStringList FileFilters(const std::string& filter) {
  QStringList filters;
  if (!filter.empty()) filters << ToQString(filter).replace(QLatin1Char(';'), QLatin1Char(' '));
  filters << QStringLiteral("All files (*)");
  return filters;
}

// The extension of a filter of one kind of file: "fen" for "*.fen"; empty for any other.
QString ExtensionOfFilter(const std::string& filter) {
  if (filter.size() < 3 || filter.compare(0, 2, "*.") != 0) return QString();
  const std::string extension = filter.substr(2);
  if (extension.find_first_of("*?[]; .") != std::string::npos) return QString();
  return ToQString(extension);
}

}  // namespace

TQtDialogs::~TQtDialogs() {
  FWaitingMessages.clear();
  if (QMessageBox* open = FOpenMessage.data()) {
    QObject::disconnect(open, nullptr, nullptr, nullptr);
    delete open;
  }
}

void TQtDialogs::ShowMessage(const std::string& text) {
  FWaitingMessages.push_back(text);
  ShowNextMessage();
}

void TQtDialogs::ShowNextMessage() {
  if (FOpenMessage || FWaitingMessages.empty()) return;
  // Messages carry text from files, the clipboard and engines: shown as it is, never
  // taken for markup ("<h1>" is no heading, "<script>" does not end the text).
  auto* box = new QMessageBox(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                              ToQString(FWaitingMessages.front()), QMessageBox::Ok);
  FWaitingMessages.pop_front();
  box->setObjectName(QStringLiteral("MessageBox"));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  // The next message once this box has closed, from the event loop rather than from
  // inside the box's own closing.
  QObject::connect(box, &QDialog::finished, &FMessageContext, [this] {
    FOpenMessage = nullptr;
    QTimer::singleShot(0, &FMessageContext, [this] { ShowNextMessage(); });
  });
  FOpenMessage = box;
  box->show();
}

std::string TQtDialogs::InputQuery(const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText) {
  bool ok = false;
  QString text =
      QInputDialog::getText(nullptr, ToQString(caption), ToQString(prompt), QLineEdit::Normal, ToQString(defaultText), &ok);
  return ok ? text.toStdString() : defaultText;
}

bool TQtDialogs::OpenPicture(std::string& fileName) {
  return RunFileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFile, PictureFilters(), fileName);
}

bool TQtDialogs::OpenFile(const std::string& filter, std::string& fileName) {
  return RunFileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFile, FileFilters(filter), fileName);
}

bool TQtDialogs::SaveFile(const std::string& filter, std::string& fileName) {
  return RunFileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, FileFilters(filter), fileName,
                       ExtensionOfFilter(filter));
}

bool TQtDialogs::ChoosePromotion(char& piece) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("PromotionDialog"));
  dialog.setWindowTitle(QStringLiteral("Promotion"));
  auto* layout = new QHBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("The pawn becomes:"), &dialog));
  char chosen = 0;
  const std::pair<char, const char*> pieces[] = {{'q', "&Queen"}, {'r', "&Rook"}, {'b', "&Bishop"}, {'n', "&Knight"}};
  for (const auto& [letter, caption] : pieces) {
    auto* button = new QPushButton(QString::fromLatin1(caption), &dialog);
    button->setObjectName(QStringLiteral("Promote") + QChar::fromLatin1(letter));
    button->setAutoDefault(false);
    if (letter == 'q') button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, letter = letter] {
      chosen = letter;
      dialog.accept();
    });
    layout->addWidget(button);
  }
  if (dialog.exec() != QDialog::Accepted || chosen == 0) return false;
  piece = chosen;
  return true;
}

bool TQtDialogs::ChooseColour(int& colour) {
  QColor start(RedOf(colour), GreenOf(colour), BlueOf(colour));
  QColor chosen = QColorDialog::getColor(start, nullptr, QString(), QColorDialog::DontUseNativeDialog);
  if (!chosen.isValid()) return false;
  colour = MakeRGB(std::uint8_t(chosen.red()), std::uint8_t(chosen.green()), std::uint8_t(chosen.blue()));
  return true;
}
