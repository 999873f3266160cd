#pragma once

#include <QWidget>

#include <string>

#include "ui_Unit1.h"
#include "browse/name_list_text.h"

class QFileDialog;

namespace tarnwick {

// The main window: the drive, folder and file choosers, the two name lists the page is
// made from, the tool bar and its status texts. Its layout, texts and bindings come from
// resources/Unit1.ui.
class TForm1 : public QWidget, public ::Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The title of the page to be made; empty until the title dialog writes it.
    std::string ListTitle;

    // The file dialog in which the HTML editor is chosen; kept for the window's life.
    QFileDialog* OpenDialog1 = nullptr;

    // The leading part of a path up to and including its last "/".
    std::string FolderOfPath(const std::string& path) const;

    // The creation handler, run once at the end of construction.
    void FormCreate();
    // Its list part: the caption and the subfolder name list from the folder list.
    void FillListsAtCreate();

public slots:
    void DirectoryListBox1Change();
    void FileListBox1Change();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton1MouseMove();
    void SpeedButton2MouseMove();
    void SpeedButton3MouseMove();
    void SpeedButton4MouseMove();
    void SpeedButton5MouseMove();
    void SpeedButton6MouseMove();
    void SpeedButton7MouseMove();
    void Panel1MouseMove();

private:
    void CreateOpenDialog();
    void FillFolderNames(const char* captionPrefix);
    void SetStatus(const QString& text);

    // The folder OpenDialog1 opens in the first time it is shown: the folder the window
    // started in. Empty once it has been shown.
    QString openDialogFirstFolder_;
    // What Memo1 and Memo2 were filled with: each shown line back to its name's bytes.
    ShownNames folderNamesShown_;
    ShownNames fileNamesShown_;
};

// The one main window, set before its components are built.
extern TForm1* Form1;

}  // namespace tarnwick
