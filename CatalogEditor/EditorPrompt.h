#pragma once
// The questions the catalog editor asks beyond the client's prompt: the three-way
// unsaved-changes question, a save dialog that starts from the current file name, and
// handing a local document to the desktop. Tests answer them with their own.
#include <optional>

#include <QString>

#include "Prompt.h"

class QWidget;

namespace NBRCatalogEditor {

class EditorPrompt {
 public:
  enum class Answer { Yes, No, Cancel };

  virtual ~EditorPrompt() = default;
  // A question with Yes, No and Cancel.
  virtual Answer AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) = 0;
  // The save dialog preset to `initialFile`; nothing when the user cancels.
  virtual std::optional<QString> SaveFileNameFrom(QWidget* parent, const QString& filter, const QString& initialFile) = 0;
  // Opens a local file with the desktop's program for it; false when that fails.
  virtual bool OpenDocument(const QString& file) = 0;
};

// The desktop's message boxes, file dialogs and document opening.
class DesktopEditorPrompt : public NBRClient::DesktopPrompt, public EditorPrompt {
 public:
  Answer AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> SaveFileNameFrom(QWidget* parent, const QString& filter, const QString& initialFile) override;
  bool OpenDocument(const QString& file) override;
};

}  // namespace NBRCatalogEditor
